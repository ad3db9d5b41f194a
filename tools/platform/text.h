// The tool's own text and the texts of the system and the library, per OS.
// The tool works in UTF-8 on Windows, where its arguments come as UTF-16
// and every name goes to the system as UTF-16; on POSIX its text is the
// bytes it was given, which the system takes as they are.
#pragma once

#include <string>
#include <vector>

namespace moze_platform {

// The program's arguments, the program's name first. Windows reads them
// from the UTF-16 command line, whatever the ANSI code page can show.
std::vector<std::string> program_arguments(int argc, char **argv);

// A message of the library (FormatError, FormatStatus) as the tool's text:
// on Windows the library's messages are GBK.
std::string library_text(const char *message);

// Text the system gave in its 8-bit form (queue names from the spooler) as
// the tool's text: the ANSI code page on Windows.
std::string system_8bit_text(const std::string &bytes);

// The tool's text as the library's 8-bit names and settings take it: the
// ANSI code page on Windows, where characters it lacks become '?'.
std::string library_name(const std::string &text);

}  // namespace moze_platform
