// The system's message for one of its error codes, as one line.
#pragma once

#include <string>

namespace moze_platform {

// In the tool's text (platform/text.h), without the line break Windows ends
// its messages with: strerror_r through the library's platform layer on
// POSIX, FormatMessageW on Windows (in the language given as FormatError
// takes it, 0 for the user's).
std::string system_text(int code, int language = 0);

}  // namespace moze_platform
