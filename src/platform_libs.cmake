# System libraries the platform layer needs, per OS.
if(WIN32)
  set(MOZE_PLATFORM_LIBS "")
  list(APPEND MOZE_PLATFORM_LIBS setupapi)  # USB enumeration
  list(APPEND MOZE_PLATFORM_LIBS gdiplus)  # picture decoding
  list(APPEND MOZE_PLATFORM_LIBS ws2_32)  # TCP sockets
  list(APPEND MOZE_PLATFORM_LIBS winspool ws2_32)  # printer queues
  # The message table is written in UTF-8; Windows callers read code page 936.
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/io/error_format.cpp
    PROPERTIES COMPILE_OPTIONS "-finput-charset=UTF-8;-fexec-charset=CP936")
else()
  set(MOZE_PLATFORM_LIBS "")
  # USB enumeration and bulk transfers
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MOZE_LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)
  list(APPEND MOZE_PLATFORM_LIBS PkgConfig::MOZE_LIBUSB)
  # Picture decoding: PNG and JPEG (BMP is read by our own code)
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  list(APPEND MOZE_PLATFORM_LIBS PNG::PNG JPEG::JPEG)
  # Printer queues through CUPS
  find_package(Cups REQUIRED)
  list(APPEND MOZE_PLATFORM_LIBS Cups::Cups)
endif()
