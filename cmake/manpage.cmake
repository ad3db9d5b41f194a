# Writes the mozelabel(1) manual page from the tool's own help texts, so
# that the page and `mozelabel help` never differ: the verb list from
# `mozelabel help`, then `mozelabel help VERB` for each verb.
#   cmake -DTOOL=path/to/mozelabel -DVERSION=x.y.z -DOUT=mozelabel.1.gz -P manpage.cmake

# Help text as roff lines kept as they are (no filling, no hyphenation).
function(moze_roff_verbatim text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REGEX REPLACE "-" "\\\\-" text "${text}")
  set(${out} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

function(moze_help out)
  execute_process(COMMAND ${TOOL} help ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc)
    message(FATAL_ERROR "'mozelabel help ${ARGN}' failed: ${rc}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

moze_help(overview)
string(REGEX MATCHALL "\n  [a-z]+ " verb_lines "${overview}")
set(page ".TH MOZELABEL 1 \"\" \"mozelabel ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\nmozelabel \\- send labels to label printers, ask them for their state, and draw labels without one\n")
string(APPEND page ".SH SYNOPSIS\n.B mozelabel\n.I VERB\n.RI [ ARGS ...]\n.br\n.B mozelabel \\-\\-version\n")
moze_roff_verbatim("${overview}" text)
string(APPEND page ".SH DESCRIPTION\n${text}.SH VERBS\n")
foreach(line ${verb_lines})
  string(STRIP "${line}" verb)
  moze_help(help ${verb})
  moze_roff_verbatim("${help}" text)
  string(APPEND page ".SS ${verb}\n${text}")
endforeach()
string(APPEND page ".SH FILES\n.TP\n.I /usr/share/doc/mozelabel/README.md\nthe guide to the library, the tool and the bindings\n")

get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
string(REGEX REPLACE "\\.gz$" "" plain "${OUT}")
file(WRITE "${plain}" "${page}")
# Compressed as Debian keeps manual pages: the most, without a name or time.
execute_process(COMMAND gzip -9nf "${plain}" RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "gzip failed on ${plain}")
endif()
