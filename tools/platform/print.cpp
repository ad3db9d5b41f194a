/*
 * Formats printf-style text in two passes, the first to measure it and the second to fill a string
 * of that size, then passes it to write_text; empty or failed formatting writes nothing.
 */
#include "platform/print.h"

#include <cstdarg>
#include <string>

#include "platform/console.h"

namespace moze_platform {

void print_to(std::FILE *stream, const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    // The measuring pass uses args up, so the second pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
        write_text(stream, text);
    }
    va_end(again);
}

}  // namespace moze_platform
