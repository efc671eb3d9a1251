# The Debian package, built by CPack from the install rules (scripts/package). It installs under
# the prefix the build was configured for, so the library folder and run path stay consistent.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrel)
set(CPACK_PACKAGE_VENDOR "Ostrel developers")
set(CPACK_PACKAGE_CONTACT "Ostrel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop utility for a contactless card reader")
set(CPACK_PACKAGE_DESCRIPTION
    "Ostrel connects to a contactless card reader on a serial port and works
on the MIFARE Classic 1K card in its field: it activates the card, reads
and writes data blocks, works on value blocks, downloads sector keys into
the reader and rewrites sector trailers. Its reader library libzelqor has
a simulated reader with a simulated card, and drives real readers through
libnfc.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file, so packages of programs that link libzelqor depend on ours, and the ldconfig
# trigger Debian expects of a package with a shared library.
configure_file(${PROJECT_SOURCE_DIR}/data/debian/shlibs.in ${PROJECT_BINARY_DIR}/debian/shlibs @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/shlibs
                                       ${PROJECT_SOURCE_DIR}/data/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Beside what the linked libraries bring: Qt loads its platform plugins at run time, libnfc
# drives real readers, and the Chinese texts and the design font's stand-in need their fonts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libnfc6, fonts-noto-cjk, fonts-dejavu-extra")
# PC/SC readers need the daemon at run time; the client library comes through shlibdeps.
if(OSTREL_WITH_PCSC)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pcscd")
endif()

include(CPack)
