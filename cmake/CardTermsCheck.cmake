# Fails when a card-geometry or trailer-layout constant is defined outside mifare/, the one home
# of the card's terms: a second block size, sector count or offset of key B drifts from the first
# the day a new layout arrives. Run as `cmake -DSOURCE_DIR=... -P CardTermsCheck.cmake`.
cmake_minimum_required(VERSION 3.25)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" LIST_DIRECTORIES false
     "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.c")
list(FILTER sources EXCLUDE REGEX "^(build[^/]*|obj-[^/]*|debian/[^/]+/|\\.git)/")
list(FILTER sources EXCLUDE REGEX "(^|/)CMakeFiles/")
list(FILTER sources EXCLUDE REGEX "^mifare/")

# The names the card's geometry and trailer go by, whatever prefix a copy gives them.
set(term "(BlockSize|BlockCount|BlocksPerSector|SectorCount|SectorBlocks|KeySize|KeyAOffset|KeyBOffset|AccessOffset|AccessBitsOffset|AccessBytesOffset|UserByteOffset|ImageSize|UidSize|BccOffset|SakOffset)")
set(definition "(constexpr|const)[^=;(]*[ \t]k[A-Za-z0-9]*${term}[ \t]*(=|\\{)")
# A trailer spelled out as bytes: FF 07 80 69 (the factory access bits) in a constant.
set(trailer "(constexpr|const)[^=;]*=?[ \t]*\\{[^}]*0x[Ff][Ff],[ \t]*0x0?7,[ \t]*0x80,[ \t]*0x69")

set(found "")
foreach(source IN LISTS sources)
  # Tests may spell a trailer's bytes as the card data they feed in; they define no terms.
  if(source MATCHES "^tests/")
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "${definition}")
  else()
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "${definition}|${trailer}")
  endif()
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    list(APPEND found "${source}: ${line}")
  endforeach()
endforeach()

if(found)
  list(JOIN found "\n  " listed)
  message(FATAL_ERROR "Card terms defined outside mifare/ (use mifare/Types.h, Layout.h, Trailer.h):\n  ${listed}")
endif()
