// Port URIs through the exported functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mozelabel/mozelabel.h"

namespace {

// Runs port URIs both ways: text is parsed into a moze_io_uri record, and a record or a set of
// separate parts is written back as text. The grammar table joins the two, since canonical turns
// each accepted record into text again for comparison. A record carries its own copy of the text
// and its pointers lead into that copy, so the strings last only as long as the record is neither
// cleared nor parsed into again. The 300-byte buffer here exceeds the 255 characters that the
// parser accepts.
std::string canonical(const moze_io_uri &uri) {
    char buffer[300];
    EXPECT_EQ(moze_io_uri_to_str(&uri, buffer, sizeof buffer), 0);
    return buffer;
}

// Refused rows leave bus and device null, as those fields are compared only after a successful
// parse.
struct ParseCase {
    const char *text;
    int result;
    const char *bus;
    const char *device;
    int options;
    const char *canonical;  // null: same as text
};

// A last piece without "=" is dropped, and what remains may not end in an empty device or value.
// So "a=+b=2" passes, but "a=+junk" is refused because it would shrink to "a=". Eight options fit:
// a ninth with "=" is refused, while a ninth piece without one is merely dropped.
TEST(UriParse, Grammar) {
    const ParseCase cases[] = {
        {"moze:/dev/bus/COM/COM1", 0, "COM", "COM1", 0, nullptr},
        {"moze:/dev/bus/COM/COM1?baudrate=9600", 0, "COM", "COM1", 1, nullptr},
        {"moze:/dev/bus/COM/", -1, nullptr, nullptr, 0, nullptr},
        {"moze:/dev/bus//dev", 0, "", "dev", 0, nullptr},
        {"moze:/dev/bus/X/?a=b", 0, "X", "", 1, nullptr},
        // The dropped text would leave an empty device standing alone.
        {"moze:/dev/bus/X/?abc", -1, nullptr, nullptr, 0, nullptr},
        {"moze:/dev/bus/X/?a=1+junk", 0, "X", "", 1, "moze:/dev/bus/X/?a=1"},
        {"moze:/dev/bus/X/a/b?k=v", 0, "X", "a/b", 1, nullptr},
        {"moze:/dev/bus/X/d?abc", 0, "X", "d", 0, "moze:/dev/bus/X/d"},
        {"moze:/dev/bus/X/d?a=1+junk", 0, "X", "d", 1, "moze:/dev/bus/X/d?a=1"},
        {"moze:/dev/bus/X/d?a=", -1, nullptr, nullptr, 0, nullptr},
        {"moze:/dev/bus/X/d?a=+b=2", 0, "X", "d", 2, nullptr},
        {"moze:/dev/bus/X/d?a=+junk", -1, nullptr, nullptr, 0, nullptr},
        {"moze:/dev/bus/X/d?a=1+b=+junk", -1, nullptr, nullptr, 0, nullptr},
        {"moze:/dev/bus/X/d?", -1, nullptr, nullptr, 0, nullptr},
        {"moze:/dev/bus/X/d?a=1+", -1, nullptr, nullptr, 0, nullptr},
        {"moze:/dev/bus/X/d?=1", 0, "X", "d", 1, nullptr},
        {"moze:/dev/bus/X/d?a=1+a=2", 0, "X", "d", 2, nullptr},
        {"moze:/dev/bus/X/d?1=1+2=2+3=3+4=4+5=5+6=6+7=7+8=8", 0, "X", "d", 8, nullptr},
        {"moze:/dev/bus/X/d?1=1+2=2+3=3+4=4+5=5+6=6+7=7+8=8+9=9", -1, nullptr, nullptr, 0, nullptr},
        {"moze:/dev/bus/X/d?1=1+2=2+3=3+4=4+5=5+6=6+7=7+8=8+tail", 0, "X", "d", 8,
         "moze:/dev/bus/X/d?1=1+2=2+3=3+4=4+5=5+6=6+7=7+8=8"},
        {"MOZE:/dev/bus/COM/COM1", -1, nullptr, nullptr, 0, nullptr},
        {"moze:/dev/bus/", -1, nullptr, nullptr, 0, nullptr},
        {"moze:/dev/bus/COM", -1, nullptr, nullptr, 0, nullptr},
        {"moze:/dev/bu", -1, nullptr, nullptr, 0, nullptr},
        {"", -1, nullptr, nullptr, 0, nullptr},
        {"COM1,9600", -1, nullptr, nullptr, 0, nullptr},
    };
    for (const ParseCase &c : cases) {
        // Each row gets a fresh, uninitialised record, so no result can be left over from an
        // earlier row.
        moze_io_uri uri;
        ASSERT_EQ(moze_io_uri_from_str(&uri, c.text), c.result) << c.text;
        if (c.result != 0) continue;
        EXPECT_STREQ(uri.bus, c.bus) << c.text;
        EXPECT_STREQ(uri.device, c.device) << c.text;
        EXPECT_EQ(uri.option_count, c.options) << c.text;
        EXPECT_EQ(canonical(uri), c.canonical ? c.canonical : c.text);
    }
}

TEST(UriParse, OptionsAndPointersLiveInTheRecord) {
    moze_io_uri uri;
    ASSERT_EQ(moze_io_uri_from_str(&uri, "moze:/dev/bus/X/d?a=+b=2+b=3"), 0);
    // An option with an empty value yields an empty string, while an absent key yields null;
    // callers can tell the two apart.
    EXPECT_STREQ(moze_io_uri_get_option(&uri, "a"), "");
    EXPECT_STREQ(moze_io_uri_get_option(&uri, "b"), "2");  // the first of a repeated key
    EXPECT_EQ(moze_io_uri_get_option(&uri, "B"), nullptr);
    EXPECT_EQ(moze_io_uri_get_option(&uri, "c"), nullptr);
    // Keys and values must lie inside the record's own text array. A memberwise copy of the record
    // would therefore still point into the original.
    const char *text_begin = uri.text, *text_end = uri.text + sizeof uri.text;
    for (int i = 0; i < uri.option_count; ++i) {
        EXPECT_TRUE(uri.options[i].key >= text_begin && uri.options[i].key < text_end);
        EXPECT_TRUE(uri.options[i].value >= text_begin && uri.options[i].value < text_end);
    }

    // The same record is parsed into again without a clear in between.
    ASSERT_EQ(moze_io_uri_from_str(&uri, "moze:/dev/bus/COM/COM1?baudrate=9600"), 0);
    EXPECT_STREQ(moze_io_uri_get_option(&uri, "baudrate"), "9600");
    EXPECT_EQ(moze_io_uri_get_option(&uri, "Baudrate"), nullptr);

    moze_io_uri_clear(&uri);
    EXPECT_EQ(uri.text[0], '\0');
    EXPECT_EQ(uri.bus, nullptr);
    EXPECT_EQ(uri.device, nullptr);
    EXPECT_EQ(uri.option_count, 0);
    // With the option count at zero, a lookup in a cleared record finds nothing and returns null.
    EXPECT_EQ(moze_io_uri_get_option(&uri, "baudrate"), nullptr);
}

TEST(UriParse, LengthLimit) {
    const std::string prefix = "moze:/dev/bus/X/";
    // The prefix has 16 characters, so 239 letters bring the text to exactly 255.
    const std::string exact = prefix + std::string(255 - prefix.size(), 'd');
    moze_io_uri uri;
    EXPECT_EQ(moze_io_uri_from_str(&uri, exact.c_str()), 0);
    EXPECT_EQ(std::strlen(uri.device), 255 - prefix.size());
    // One character more is refused with -301, which sets excess length apart from the -1 of a
    // grammar error.
    EXPECT_EQ(moze_io_uri_from_str(&uri, (exact + "d").c_str()), -301);
}

TEST(UriWrite, BufferMustHoldTheTerminator) {
    moze_io_uri uri;
    const char *text = "moze:/dev/bus/NET/DEVICE?ip=10.0.0.5+port=9100";
    ASSERT_EQ(moze_io_uri_from_str(&uri, text), 0);
    const int length = static_cast<int>(std::strlen(text));
    // The text has 46 characters, so sizes 0 to 46 must fail and 47 is the first to succeed. The
    // largest size also stays below the 64-byte buffer, leaving a byte beyond it to inspect.
    for (int size = 0; size <= length + 1; ++size) {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        const int result = moze_io_uri_to_str(&uri, buffer, size);
        EXPECT_EQ(result, size > length ? 0 : -2) << size;
        // Even a failed write must leave a terminator within the given size; size 0 has no room
        // for one and is left out.
        if (size > 0) {
            EXPECT_NE(std::memchr(buffer, '\0', static_cast<std::size_t>(size)), nullptr) << size;
        }
        // This is the first byte beyond the permitted size, so it must keep its filler after
        // success and failure alike.
        EXPECT_EQ(buffer[size], 'x') << "wrote past the size " << size;
        if (result == 0) {
            EXPECT_STREQ(buffer, text);
        }
    }
}

TEST(UriWrite, FromParts) {
    const char *keys[] = {"ip", "port", "skipped", "x"};
    const char *values[] = {"10.0.0.5", "9100", nullptr, ""};
    char buffer[128];
    ASSERT_EQ(moze_io_uri_get_str(buffer, sizeof buffer, "NET", nullptr, keys, values, 4), 0);
    // A null device is written as DEVICE, a null value drops its option, and an empty value keeps
    // it as "x=".
    EXPECT_STREQ(buffer, "moze:/dev/bus/NET/DEVICE?ip=10.0.0.5+port=9100+x=");
    // Null first value: the next option written takes the "?".
    const char *values2[] = {nullptr, "9100"};
    // The key array is reused, but the count of 2 limits the call to "ip" and "port".
    ASSERT_EQ(moze_io_uri_get_str(buffer, sizeof buffer, "NET", "d", keys, values2, 2), 0);
    EXPECT_STREQ(buffer, "moze:/dev/bus/NET/d?port=9100");
    // With no options the arrays may be null, and no "?" is written.
    ASSERT_EQ(moze_io_uri_get_str(buffer, sizeof buffer, "LPT", "LPT1", nullptr, nullptr, 0), 0);
    EXPECT_STREQ(buffer, "moze:/dev/bus/LPT/LPT1");
    std::memset(buffer, 'x', sizeof buffer);
    // Twenty bytes hold 19 characters, while the part before the options alone has 24, so the text
    // cannot fit; the buffer must still be terminated.
    EXPECT_EQ(moze_io_uri_get_str(buffer, 20, "NET", nullptr, keys, values, 2), -2);
    EXPECT_NE(std::memchr(buffer, '\0', 20), nullptr);
}

TEST(UriNullArguments, RefusedWithoutCrashing) {
    moze_io_uri uri;
    char buffer[64];
    EXPECT_EQ(moze_io_uri_from_str(nullptr, "moze:/dev/bus/X/d"), -1);
    EXPECT_EQ(moze_io_uri_from_str(&uri, nullptr), -1);
    EXPECT_EQ(moze_io_uri_to_str(nullptr, buffer, sizeof buffer), -1);
    // The record is made valid first, so that the null buffer is the only cause left for the next
    // refusal.
    ASSERT_EQ(moze_io_uri_from_str(&uri, "moze:/dev/bus/X/d"), 0);
    EXPECT_EQ(moze_io_uri_to_str(&uri, nullptr, 64), -1);
    EXPECT_EQ(moze_io_uri_get_str(nullptr, 64, "X", "d", nullptr, nullptr, 0), -1);
    // Clearing has no result to report, so a null record simply has to be tolerated. The lookups
    // below answer null, the same as for an absent key.
    moze_io_uri_clear(nullptr);
    EXPECT_EQ(moze_io_uri_get_option(nullptr, "a"), nullptr);
    EXPECT_EQ(moze_io_uri_get_option(&uri, nullptr), nullptr);
}

}  // namespace
