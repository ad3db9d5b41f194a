# cpack -G DEB: one Debian package with the library, headers, pkg-config
# file, CMake package, the tool and the udev rule.
set(CPACK_PACKAGE_NAME mozelabel)
set(CPACK_PACKAGE_VENDOR "the mozelabel authors")
set(CPACK_PACKAGE_CONTACT "${MOZE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MOZE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A C library that drives thermal label printers over serial lines,
device paths, USB and the network, with the mozelabel tool, the headers,
a pkg-config file and a CMake package.")
# Runtime dependencies from the shared libraries the package's files load,
# and the fonts the virtual printer draws with (it refuses to start
# without them); the ldconfig trigger makes the new library known to the
# loader.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET moze_vprinter)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-wqy-microhei")
endif()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
  ${PROJECT_SOURCE_DIR}/packaging/debian/postrm
  ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Stripped as Debian ships programs; the manual page and the changelog
# are compressed when they are made.
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
