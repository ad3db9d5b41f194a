# Installation: headers, library, CMake package, pkg-config file and, on
# Linux, the udev rule that lets the logged-in user open USB printers.
install(DIRECTORY include/mozelabel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(TARGETS mozelabel EXPORT mozelabelTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT mozelabelTargets NAMESPACE mozelabel::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/mozelabel COMPONENT development)
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/mozelabelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/mozelabelConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/mozelabel)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/mozelabelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/mozelabelConfig.cmake ${PROJECT_BINARY_DIR}/mozelabelConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/mozelabel COMPONENT development)

# A relocatable pkg-config file: the prefix is found from the file's own
# place. Installed in /usr (a system package) it names /usr itself, so that
# pkg-config knows -I/usr/include for the system's own folder.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(MOZE_PC_PREFIX /usr)
else()
  file(RELATIVE_PATH MOZE_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" MOZE_PC_TO_PREFIX "${MOZE_PC_TO_PREFIX}")
  set(MOZE_PC_PREFIX "\${pcfiledir}/${MOZE_PC_TO_PREFIX}")
endif()
# A static library brings its dependencies along.
set(MOZE_PC_CFLAGS "")
set(MOZE_PC_REQUIRES_PRIVATE "")
set(MOZE_PC_LIBS_PRIVATE "")
if(MOZE_STATIC)
  set(MOZE_PC_CFLAGS " -DMOZE_STATIC")
  if(WIN32)
    set(MOZE_PC_LIBS_PRIVATE "-lsetupapi -lgdiplus -lwinspool -lws2_32")
  else()
    set(MOZE_PC_REQUIRES_PRIVATE "libpng libjpeg")
    # libusb, CUPS and the text libraries by name only: their own private lists would ask for
    # static libudev and more, which a program linking them shared never needs.
    if(MOZE_WITH_LIBUSB)
      string(APPEND MOZE_PC_LIBS_PRIVATE "-lusb-1.0 ")
    endif()
    if(MOZE_WITH_CUPS)
      string(APPEND MOZE_PC_LIBS_PRIVATE "-lcups ")
    endif()
    if(MOZE_TEXT_BUILT)
      string(APPEND MOZE_PC_LIBS_PRIVATE "-lraqm -lfontconfig -lfreetype ")
    endif()
    string(APPEND MOZE_PC_LIBS_PRIVATE "-lstdc++ -lpthread")
  endif()
endif()
configure_file(cmake/mozelabel.pc.in ${PROJECT_BINARY_DIR}/mozelabel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/mozelabel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # Relative to the prefix: /usr/lib/udev/rules.d for a package; udev does
  # not read a /usr/local copy (README says where to put it then).
  set(MOZE_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING "Where the udev rule is installed")
  install(FILES packaging/udev/70-mozelabel.rules DESTINATION ${MOZE_UDEV_RULES_DIR} COMPONENT runtime)
endif()

if(MOZE_DEF_FILE)
  # For Microsoft's linker: the .def file and the import library made from it.
  install(FILES ${MOZE_DEF_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  if(MOZE_MSVC_IMPORT_LIBRARY)
    install(FILES ${MOZE_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  endif()
endif()

install(FILES LICENSE README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # What Debian looks for beside the documents: the terms of every file
  # installed, and a changelog in its own format (dated SOURCE_DATE_EPOCH
  # when set, so that two builds of one release agree).
  set(MOZE_PACKAGE_MAINTAINER "the mozelabel authors <mozelabel@example.org>" CACHE STRING
    "Maintainer of the Debian package and its changelog: name <address>")
  string(TIMESTAMP MOZE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(packaging/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
  execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/debian/changelog RESULT_VARIABLE moze_gzip_failed)
  if(moze_gzip_failed)
    message(FATAL_ERROR "gzip could not compress ${PROJECT_BINARY_DIR}/debian/changelog")
  endif()
  install(FILES packaging/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
endif()
