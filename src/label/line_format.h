// The formatter of command lines. Every line a command sends is built from
// a format holding only %d, %s, %c and %%; this writes those straight into
// the command buffer, several times faster than vsnprintf, and gives the
// same bytes vsnprintf gives.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace moze {

// What format_line returns for a format it does not write itself (a flag, a
// width, a precision, a length modifier, another conversion, or a null %s):
// the caller formats that line with vsnprintf instead.
constexpr std::size_t kNotPlainFormat = SIZE_MAX;

// Formats the line into out, writing at most room bytes and no NUL, and
// returns its full length (which may be more than room), or kNotPlainFormat.
std::size_t format_line(char *out, std::size_t room, const char *format, va_list args);

}  // namespace moze
