// printf for the tool's text: formatted, then written to the stream as
// write_text (platform/console.h) writes it.
#pragma once

#include <cstdio>

namespace moze_platform {

// Formats as the C library's printf does (MinGW's own, which has %zu).
#if defined(__MINGW_PRINTF_FORMAT)
__attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3)))
#elif defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void print_to(std::FILE *stream, const char *format, ...);

}  // namespace moze_platform
