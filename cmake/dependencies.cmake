# What a configure says when something it needs is missing: the Debian
# package that brings it, and the option that turns the part off.

option(MOZE_REQUIRE_ALL "Stop when a tool of the tests, the bindings or the docs is missing, instead of leaving that part out" OFF)

function(moze_off_hint option out)
  if(option)
    set(${out} " or configure with -D${option}=OFF" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Stops with what to install, or which option turns the part off: for what
# the library and the tool are built from.
function(moze_require_dependency found what debian_package option)
  if(NOT ${found})
    moze_off_hint("${option}" off)
    message(FATAL_ERROR "mozelabel needs ${what}: install it (Debian: apt-get install ${debian_package})${off}.")
  endif()
endfunction()

# For a part that only checks or documents the build (tests, binding
# tests, docs), or a part of the library that can be missing (text
# pictures): without its tool or library the part is left out, saying so once.
# MOZE_REQUIRE_ALL (the test command's setting) makes it an error instead.
function(moze_leave_out_without found part what debian_package option)
  if(NOT ${found})
    set(text "mozelabel: leaving out ${part}, which need ${what} (Debian: apt-get install ${debian_package}); configure with -D${option}=OFF to leave them out without this message.")
    if(MOZE_REQUIRE_ALL)
      message(FATAL_ERROR "${text}")
    else()
      message(WARNING "${text}")
    endif()
  endif()
endfunction()
