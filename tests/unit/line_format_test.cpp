// The command-line formatter against vsnprintf: the same bytes for every
// format it takes, the room never overrun, and the formats it leaves to
// vsnprintf still formatted by append_line.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "label/buffer.h"
#include "label/line_format.h"
#include "support/fake_printer.h"

namespace {

constexpr char kGuard = '#';

struct Formatted {
    std::size_t length;
    std::string room;  // the room after formatting, guard bytes included
};

// format_line into a room of the given size with guard bytes behind it.
Formatted formatted(std::size_t room, const char *format, ...) {
    std::string area(room + 8, kGuard);
    va_list args;
    va_start(args, format);
    const std::size_t length = moze::format_line(&area[0], room, format, args);
    va_end(args);
    return {length, area};
}

std::string by_vsnprintf(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return std::string(line, static_cast<std::size_t>(n));
}

// The expected room: the line's first bytes as far as they fit, then the
// guard bytes untouched.
std::string expected_room(const std::string &line, std::size_t room) {
    std::string area(room + 8, kGuard);
    area.replace(0, std::min(room, line.size()), line, 0, std::min(room, line.size()));
    return area;
}

#define EXPECT_LIKE_VSNPRINTF(room, ...)                                   \
    do {                                                                   \
        const std::string line = by_vsnprintf(__VA_ARGS__);                \
        const Formatted f = formatted(room, __VA_ARGS__);                  \
        EXPECT_EQ(f.length, line.size()) << line;                          \
        EXPECT_EQ(f.room, expected_room(line, room)) << "room " << (room); \
    } while (0)

TEST(LineFormat, WritesWhatVsnprintfWrites) {
    for (const std::size_t room : {std::size_t{256}, std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{17}}) {
        EXPECT_LIKE_VSNPRINTF(room, "CLS\r\n");
        EXPECT_LIKE_VSNPRINTF(room, "%s", "");
        EXPECT_LIKE_VSNPRINTF(room, "TEXT %d,%d,\"%s\",%d,%d,%d,\"%s\"\r\n", 20, 40, "3", 90, 1, 1, "Order \"42\"");
        EXPECT_LIKE_VSNPRINTF(room, "BOX %d,%d,%d,%d,%d\r\n", INT_MIN, INT_MAX, 0, -1, -10);
        EXPECT_LIKE_VSNPRINTF(room, "QRCODE %d,%d,%c,%d,%c,%d,%s,S%d,%s\r\n", 1, 2, 'M', 4, 'A', 0, "M2", 7, "\"x\"");
        EXPECT_LIKE_VSNPRINTF(room, "100%% %c%c|%d%%", 'a', '\xe9', 999999999);
        EXPECT_LIKE_VSNPRINTF(room, "%s%s%s", "", "\xe6\xa0\x87\xe7\xad\xbe", "");
    }
}

TEST(LineFormat, LeavesOtherFormsToVsnprintf) {
    // A flag, width, precision or length modifier, another conversion, a
    // lone % at the end, or a null text: vsnprintf's own business.
    EXPECT_EQ(formatted(64, "%5d", 1).length, moze::kNotPlainFormat);
    EXPECT_EQ(formatted(64, "%-d", 1).length, moze::kNotPlainFormat);
    EXPECT_EQ(formatted(64, "%.3s", "abcdef").length, moze::kNotPlainFormat);
    EXPECT_EQ(formatted(64, "%ld", 1L).length, moze::kNotPlainFormat);
    EXPECT_EQ(formatted(64, "a%xb", 255u).length, moze::kNotPlainFormat);
    EXPECT_EQ(formatted(64, "%s", static_cast<const char *>(nullptr)).length, moze::kNotPlainFormat);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#endif
    EXPECT_EQ(formatted(64, "ends in %").length, moze::kNotPlainFormat);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}

std::string pending(const Printer *printer) {
    const CommandBuffer &b = printer->context->buffer;
    return std::string(reinterpret_cast<const char *>(b.data), static_cast<std::size_t>(b.length));
}

TEST(LineFormat, AppendLineStillFormatsTheOtherForms) {
    moze::test::FakePort port;
    auto printer = moze::test::printer_on(port, "ML-310");
    ASSERT_EQ(moze::append_line(printer->context, "A %05d|%x|%.2s\r\n", 42, 255u, "xyz"), 0);
    ASSERT_EQ(moze::append_line(printer->context, "B %d\r\n", 7), 0);
    const std::string long_text(400, 'w');
    ASSERT_EQ(moze::append_line(printer->context, "C %.300s\r\n", long_text.c_str()), 0);
    EXPECT_EQ(pending(printer.get()), "A 00042|ff|xy\r\nB 7\r\nC " + long_text.substr(0, 300) + "\r\n");
    const CommandBuffer &b = printer->context->buffer;
    for (std::int32_t i = b.length; i < b.capacity; ++i) ASSERT_EQ(b.data[i], 0) << i;
}

}  // namespace
