# mozelabel.lib, the import library Microsoft's linker (and lld-link) reads,
# made from the .def file the DLL's link writes. For the 32-bit DLL the
# tool maps the names MSVC code references (_FormatError) to the plain
# names the DLL exports (FormatError).
find_program(MOZE_DLLTOOL NAMES llvm-dlltool llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14
  DOC "llvm-dlltool, for the MSVC import library")
if(NOT MOZE_DLLTOOL AND MOZE_MINGW_TRIPLE)
  find_program(MOZE_DLLTOOL NAMES ${MOZE_MINGW_TRIPLE}-dlltool)
endif()
if(MOZE_DLLTOOL)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
    set(moze_dll_machine i386)
  else()
    set(moze_dll_machine i386:x86-64)
  endif()
  set(MOZE_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/lib/mozelabel.lib)
  add_custom_command(TARGET mozelabel POST_BUILD
    COMMAND ${MOZE_DLLTOOL} -m ${moze_dll_machine} -D mozelabel.dll -d ${MOZE_DEF_FILE} -l ${MOZE_MSVC_IMPORT_LIBRARY}
    BYPRODUCTS ${MOZE_MSVC_IMPORT_LIBRARY}
    COMMENT "Import library for Microsoft's linker: mozelabel.lib"
    VERBATIM)
else()
  message(STATUS "mozelabel: no llvm-dlltool or dlltool found, so no mozelabel.lib for Microsoft's linker")
endif()
