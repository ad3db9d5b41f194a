/*
 * Brings the arguments, the library's messages and the system's 8-bit text into UTF-8, and takes
 * UTF-8 back to the ANSI code page for the library's names.
 */
#include "platform/text.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/wide.h"

namespace moze_platform {

namespace {

// The code page of the library's own messages.
constexpr unsigned kGbk = 936;

}  // namespace

std::vector<std::string> program_arguments(int argc, char **argv) {
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // If the command line cannot be split, the 8-bit arguments given to main serve unconverted.
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(from_wide(wide[i]));
    // The array and its strings are one block, freed once the copies are made.
    LocalFree(wide);
    return arguments;
}

std::string library_text(const char *message) { return code_page_to_utf8(message, kGbk); }

std::string system_8bit_text(const std::string &bytes) { return code_page_to_utf8(bytes, CP_ACP); }

std::string library_name(const std::string &text) { return utf8_to_code_page(text, CP_ACP); }

}  // namespace moze_platform
