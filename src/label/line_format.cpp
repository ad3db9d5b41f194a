/*
 * Expands a command line's format in one pass, copying each run of plain text whole and each
 * conversion's bytes through a sink that stops writing at the end of the room but keeps counting.
 * A caller can therefore compare the returned length with the room to see whether the line was
 * cut.
 */
#include "label/line_format.h"

#include <charconv>
#include <cstring>

namespace moze {
namespace {

// The bytes of a line as they are written: what fits in the room goes in,
// and the length counts everything, as vsnprintf's result does.
class LineSink {
public:
    LineSink(char *out, std::size_t room) : out_(out), room_(room) {}

    void put(const char *bytes, std::size_t n) {
        // With room 8 and length 6, putting 5 bytes copies 2 and makes the length 11. Later puts
        // must skip the copy, since room_ - length_ would wrap.
        if (length_ < room_) {
            const std::size_t fits = room_ - length_;
            std::memcpy(out_ + length_, bytes, n < fits ? n : fits);
        }
        length_ += n;
    }

    std::size_t length() const { return length_; }

private:
    char *out_;
    std::size_t room_;
    std::size_t length_ = 0;
};

}  // namespace

std::size_t format_line(char *out, std::size_t room, const char *format, va_list args) {
    LineSink sink(out, room);
    const char *p = format;
    for (;;) {
        const char *run = p;
        while (*p != '\0' && *p != '%') ++p;
        if (p != run) sink.put(run, static_cast<std::size_t>(p - run));
        if (*p == '\0') return sink.length();
        switch (p[1]) {
            case 'd': {
                // The longest int, -2147483648, takes 11 characters, so the conversion always
                // fits.
                char digits[16];
                const auto end = std::to_chars(digits, digits + sizeof digits, va_arg(args, int)).ptr;
                sink.put(digits, static_cast<std::size_t>(end - digits));
                break;
            }
            case 's': {
                const char *text = va_arg(args, const char *);
                if (text == nullptr) return kNotPlainFormat;
                sink.put(text, std::strlen(text));
                break;
            }
            case 'c': {
                const char c = static_cast<char>(va_arg(args, int));
                sink.put(&c, 1);
                break;
            }
            case '%': sink.put("%", 1); break;
            // Also taken by a lone % at the end. Earlier bytes stay in out and args may be partly
            // consumed, so a fallback needs its own va_list copy.
            default: return kNotPlainFormat;
        }
        p += 2;
    }
}

}  // namespace moze
