// The system's message for one of its error codes, as one line.
#pragma once

#include <string>

namespace moze_platform {

// Through the library's platform layer (strerror_r / FormatMessageA),
// without the line break Windows ends its messages with.
std::string system_text(int code);

}  // namespace moze_platform
