# Runs clang-format over every C and C++ file of the source tree: `-DMODE=check` fails on the
# first file that drifts from .clang-format (the format ctest), `-DMODE=fix` rewrites them (the
# format target). Files are found at run time, so a new file is covered without reconfiguring.
cmake_minimum_required(VERSION 3.25)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" LIST_DIRECTORIES false
     "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.c")
# Build trees, the package's own build folders and version control hold no sources of ours.
list(FILTER sources EXCLUDE REGEX "^(build[^/]*|obj-[^/]*|debian/[^/]+/|\\.git)/")
list(FILTER sources EXCLUDE REGEX "(^|/)CMakeFiles/")

if(MODE STREQUAL "fix")
  execute_process(COMMAND "${CLANG_FORMAT}" -i ${sources} WORKING_DIRECTORY "${SOURCE_DIR}"
                  RESULT_VARIABLE result)
elseif(MODE STREQUAL "check")
  # One run over all files; its warnings name the files that drift.
  execute_process(COMMAND "${CLANG_FORMAT}" --dry-run -Werror ${sources}
                  WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE result
                  OUTPUT_QUIET ERROR_VARIABLE warnings)
  if(NOT result EQUAL 0)
    string(REGEX MATCHALL "[^\n:]+:[0-9]+:[0-9]+: (warning|error)" located "${warnings}")
    list(TRANSFORM located REPLACE ":[0-9]+:[0-9]+: (warning|error)$" "")
    list(REMOVE_DUPLICATES located)
    list(JOIN located "\n  " listed)
    message(FATAL_ERROR "These files drift from .clang-format (build the format target):\n  ${listed}")
  endif()
else()
  message(FATAL_ERROR "MODE must be check or fix")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "clang-format failed")
endif()
