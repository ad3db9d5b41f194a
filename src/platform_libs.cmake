# System libraries the platform layer needs, per OS.
if(WIN32)
  set(MOZE_PLATFORM_LIBS "")
  list(APPEND MOZE_PLATFORM_LIBS setupapi)  # USB enumeration
  list(APPEND MOZE_PLATFORM_LIBS gdiplus)  # picture decoding
  list(APPEND MOZE_PLATFORM_LIBS ole32)  # pictures from memory: a stream over a copy
  list(APPEND MOZE_PLATFORM_LIBS ws2_32)  # TCP sockets
  list(APPEND MOZE_PLATFORM_LIBS winspool ws2_32)  # printer queues
  # Text pictures: Uniscribe lays lines out, GDI draws them. usp10 comes
  # first: MinGW's gdi32 also names the Script* functions, which only newer
  # Windows' gdi32.dll has.
  list(APPEND MOZE_PLATFORM_LIBS usp10 gdi32)
  # The message table is written in UTF-8; Windows callers read code page 936.
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/io/error_format.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/api/status_words.cpp
    PROPERTIES COMPILE_OPTIONS "-finput-charset=UTF-8;-fexec-charset=CP936")
else()
  set(MOZE_PLATFORM_LIBS "")
  # USB enumeration and bulk transfers
  if(MOZE_WITH_LIBUSB)
    find_package(PkgConfig)
    if(PKG_CONFIG_FOUND)
      pkg_check_modules(MOZE_LIBUSB IMPORTED_TARGET libusb-1.0)
    endif()
    moze_require_dependency(MOZE_LIBUSB_FOUND "libusb-1.0" libusb-1.0-0-dev MOZE_WITH_LIBUSB)
    list(APPEND MOZE_PLATFORM_LIBS PkgConfig::MOZE_LIBUSB)
  endif()
  # Picture decoding: PNG and JPEG (BMP is read by our own code)
  find_package(PNG)
  moze_require_dependency(PNG_FOUND "libpng" libpng-dev "")
  find_package(JPEG)
  moze_require_dependency(JPEG_FOUND "libjpeg" libjpeg62-turbo-dev "")
  list(APPEND MOZE_PLATFORM_LIBS PNG::PNG JPEG::JPEG)
  # Text pictures: libraqm lays lines out (HarfBuzz, FriBidi), FreeType
  # draws them, fontconfig finds families. Without them the part is left out.
  set(MOZE_TEXT_BUILT OFF)
  if(MOZE_WITH_TEXT)
    find_package(PkgConfig)
    if(PKG_CONFIG_FOUND)
      pkg_check_modules(MOZE_TEXT IMPORTED_TARGET raqm fontconfig freetype2)
    endif()
    moze_leave_out_without(MOZE_TEXT_FOUND "text pictures (KVAD_TextPicture finds no font)"
      "libraqm, FreeType and fontconfig" "libraqm-dev libfreetype-dev libfontconfig-dev" MOZE_WITH_TEXT)
    if(MOZE_TEXT_FOUND)
      set(MOZE_TEXT_BUILT ON)
      list(APPEND MOZE_PLATFORM_LIBS PkgConfig::MOZE_TEXT)
    endif()
  endif()
  # Printer queues through CUPS
  if(MOZE_WITH_CUPS)
    find_package(Cups)
    moze_require_dependency(CUPS_FOUND "CUPS (libcups2)" libcups2-dev MOZE_WITH_CUPS)
    list(APPEND MOZE_PLATFORM_LIBS Cups::Cups)
  endif()
endif()
