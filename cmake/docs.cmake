# The API reference (Doxygen, from the public headers) into
# <build>/docs/html: cmake --build <build> --target mozelabel_docs.
option(MOZE_BUILD_DOCS "The mozelabel_docs target: the API reference from the headers (needs Doxygen)" ON)
if(NOT MOZE_BUILD_DOCS)
  return()
endif()
find_program(MOZE_DOXYGEN doxygen)
moze_leave_out_without(MOZE_DOXYGEN "the API reference (target mozelabel_docs)" "Doxygen" doxygen MOZE_BUILD_DOCS)
if(NOT MOZE_DOXYGEN)
  return()
endif()
set(MOZE_DOCS_DIR ${PROJECT_BINARY_DIR}/docs)
configure_file(${PROJECT_SOURCE_DIR}/cmake/Doxyfile.in ${MOZE_DOCS_DIR}/Doxyfile @ONLY)
file(GLOB MOZE_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/mozelabel/*.h)
# A warning (a parameter documented that does not exist, a broken
# reference) fails the target, and the log says which.
add_custom_command(OUTPUT ${MOZE_DOCS_DIR}/html/index.html
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${MOZE_DOCS_DIR}/html
  COMMAND ${MOZE_DOXYGEN} ${MOZE_DOCS_DIR}/Doxyfile
  DEPENDS ${MOZE_PUBLIC_HEADERS} ${MOZE_DOCS_DIR}/Doxyfile
  COMMENT "API reference: ${MOZE_DOCS_DIR}/html/index.html" VERBATIM)
add_custom_target(mozelabel_docs DEPENDS ${MOZE_DOCS_DIR}/html/index.html)
if(MOZE_INSTALL)
  # Installed when it was built (scripts/package builds it first).
  install(DIRECTORY ${MOZE_DOCS_DIR}/html DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT development OPTIONAL)
endif()
