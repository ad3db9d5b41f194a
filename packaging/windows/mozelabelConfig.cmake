# mozelabel for Windows from the SDK zip: find_package(mozelabel) with this
# folder (or the SDK's) in CMAKE_PREFIX_PATH or mozelabel_DIR. Picks x86 or
# x64 from the compiler's pointer size, and mozelabel.lib for Visual Studio
# and clang-cl, libmozelabel.dll.a for MinGW.
if(NOT WIN32)
  # The zip holds Windows DLLs only: a Linux program would link them and crash.
  set(mozelabel_FOUND FALSE)
  set(mozelabel_NOT_FOUND_MESSAGE "this is the Windows SDK of mozelabel (DLLs for x86 and x64); \
${CMAKE_SYSTEM_NAME} programs use the library built for ${CMAKE_SYSTEM_NAME} (on Debian the mozelabel .deb, or a build of the sources)")
  return()
endif()
get_filename_component(_moze_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_moze_arch x64)
else()
  set(_moze_arch x86)
endif()
if(MSVC)
  set(_moze_implib mozelabel.lib)
else()
  set(_moze_implib libmozelabel.dll.a)
endif()
if(NOT TARGET mozelabel::mozelabel)
  add_library(mozelabel::mozelabel SHARED IMPORTED)
  set_target_properties(mozelabel::mozelabel PROPERTIES
    IMPORTED_LOCATION "${_moze_root}/${_moze_arch}/mozelabel.dll"
    IMPORTED_IMPLIB "${_moze_root}/${_moze_arch}/${_moze_implib}"
    INTERFACE_INCLUDE_DIRECTORIES "${_moze_root}/include")
endif()
unset(_moze_root)
unset(_moze_arch)
unset(_moze_implib)
