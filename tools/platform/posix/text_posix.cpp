/*
 * Passes text through unchanged, as no conversion is done on POSIX; the argument list keeps the
 * program's name as its first entry.
 */
#include "platform/text.h"

namespace moze_platform {

std::vector<std::string> program_arguments(int argc, char **argv) { return {argv, argv + argc}; }

std::string library_text(const char *message) { return message; }

std::string system_8bit_text(const std::string &bytes) { return bytes; }

std::string library_name(const std::string &text) { return text; }

}  // namespace moze_platform
