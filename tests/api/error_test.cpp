// FormatError and moze_io_format_error through the shared library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <set>
#include <string>

#include "mozelabel/mozelabel.h"
#include "support/text.h"

namespace {

using moze::test::native;

std::string message(int code, int language) {
    char buffer[512];
    std::memset(buffer, 'x', sizeof buffer);
    const int result = FormatError(code, language, buffer, 0, sizeof buffer);
    EXPECT_EQ(result, 0) << "code " << code;
    return buffer;
}

struct MessageCase {
    int code;
    int language;
    const char *utf8;
};

TEST(FormatError, LibraryMessagesInBothLanguages) {
    const MessageCase cases[] = {
        {0, 9, "The operation completed successfully."},
        {0, 4, "操作成功完成。"},
        {-5, 9, "Printer Unknown Error!"},
        {-5, 4, "未知错误!"},
        {-99999, 9, "Printer Unknown Error!"},
        {-100, 4, "MOZE 打印错误！"},
        {-6, 9,
         "The handle value specified is incorrect. Please confirm the handle value is initialed correctly and not "
         "been destroied."},
        {-1104, 9, "LIBUSB：No IO Device. Please confirm the deviced has connected."},
        {-1103, 9, "LIBUSB：IO Access Error. Please confirm have assigned access right."},
        {-1110, 9, "LIBUSB error:  Operate interrupted.Please try again."},
        {-309, 9, "IO port not open.\nPlease open the IO port."},
        {-309, 4, "IO错误：端口未打开。\n请先打开端口！"},
        {-1199, 4, "LIBUSB未知错误。"},
        {-1100, 9, "The LIBUSB operation completed successfully."},
        {-25, 9, "Image size out of range. Please check image."},
        // Only the primary language 4 selects Chinese; a full identifier does not.
        {-6, 0x0804,
         "The handle value specified is incorrect. Please confirm the handle value is initialed "
         "correctly and not been destroied."},
    };
    for (const MessageCase &c : cases) {
        EXPECT_EQ(message(c.code, c.language), native(c.utf8)) << "code " << c.code << " language " << c.language;
    }
}

// The public names of the result codes, read from the header as a binding
// generator reads them, against the codes that have messages.
TEST(FormatError, EveryCodeNameHasAMessageAndEveryMessageAName) {
    const char *fixtures = std::getenv("MOZE_FIXTURES");
    ASSERT_NE(fixtures, nullptr);
    std::ifstream in(std::string(fixtures) + "/../../include/mozelabel/moze_constants.h", std::ios::binary);
    ASSERT_TRUE(in.good());
    const std::string header((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<int, std::string> named;
    std::istringstream lines(header);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string directive, name, value;
        words >> directive >> name >> value;
        if (directive != "#define" || (name != "MOZE_OK" && name.rfind("MOZE_ERR_", 0) != 0)) continue;
        if (value.size() > 2 && value.front() == '(' && value.back() == ')') value = value.substr(1, value.size() - 2);
        const int code = std::stoi(value);
        EXPECT_EQ(std::to_string(code), value) << name;
        EXPECT_TRUE(named.emplace(code, name).second) << name << " repeats " << code;
    }
    ASSERT_EQ(named.count(0), 1u);
    EXPECT_EQ(named[0], "MOZE_OK");

    const std::string fallback = message(-5, 9);
    std::set<int> with_message;
    for (int code = -2000; code <= 0; ++code) {
        if (message(code, 9) != fallback) with_message.insert(code);
    }
    for (const auto &entry : named) EXPECT_EQ(with_message.count(entry.first), 1u) << entry.second << " has no message";
    for (int code : with_message) EXPECT_EQ(named.count(code), 1u) << "code " << code << " has no name";
    // The library's own names agree with the header's.
    EXPECT_EQ(named[MOZE_ERR_NOT_OPEN], "MOZE_ERR_NOT_OPEN");
    EXPECT_EQ(named[MOZE_ERR_LIBUSB_OTHER], "MOZE_ERR_LIBUSB_OTHER");
}

TEST(FormatError, RoomIsCountedFromTheBufferStart) {
    // The message for -2 is 59 characters: it needs 60 bytes of room.
    char buffer[80];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(FormatError(-2, 9, buffer, 0, 59), -2);
    for (int i = 0; i < 59; ++i) ASSERT_EQ(buffer[i], '\0') << i;
    EXPECT_EQ(buffer[59], 'x');

    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(FormatError(-2, 9, buffer, 0, 60), 0);
    EXPECT_EQ(std::strlen(buffer), 59u);

    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(FormatError(-2, 9, buffer, 10, 70), 0);
    EXPECT_EQ(buffer[9], 'x');
    EXPECT_STREQ(buffer + 10, "There is not enough buffer. Please enlarge the buffer size.");
    EXPECT_EQ(FormatError(-2, 9, buffer, 10, 69), -2);
}

TEST(FormatError, RefusesBuffersItWouldOverrun) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(FormatError(0, 9, nullptr, 0, 16), -1);
    EXPECT_EQ(FormatError(0, 9, buffer, 0, -1), -1);
    EXPECT_EQ(FormatError(0, 9, buffer, -1, 16), -1);
    EXPECT_EQ(FormatError(0, 9, buffer, 17, 16), -1);
    EXPECT_EQ(moze_io_format_error(0, buffer, 17, 16), -1);
    for (char c : buffer) EXPECT_EQ(c, 'x');
    // A zero room holds nothing but is not a negative room.
    EXPECT_EQ(FormatError(0, 9, buffer, 16, 16), -2);
}

TEST(FormatError, SystemCodesComeFromTheSystem) {
    char buffer[256];
    std::memset(buffer, 'x', sizeof buffer);
    const int count = FormatError(2, 0, buffer, 0, sizeof buffer);
    ASSERT_GT(count, 0);
    EXPECT_EQ(std::strlen(buffer), static_cast<std::size_t>(count));

    // A code the system has no message for gives the system's reason, and no text.
    std::memset(buffer, 'x', sizeof buffer);
    const int unknown = FormatError(99999, 0, buffer, 0, sizeof buffer);
#ifdef _WIN32
    EXPECT_EQ(unknown, 317);
#else
    EXPECT_EQ(unknown, 22);  // EINVAL
#endif
    EXPECT_EQ(buffer[0], '\0');

    // Too little room: the system's failure code, never a cut message.
    std::memset(buffer, 'x', sizeof buffer);
    const int small = FormatError(2, 0, buffer, 0, 4);
    EXPECT_GT(small, 0);
    EXPECT_EQ(buffer[0], '\0');
}

TEST(FormatError, SystemMessagesEndWithoutALineEnd) {
    // File not found, access denied, connection refused: each system's numbers.
#ifdef _WIN32
    const int codes[] = {2, 5, 10061};
#else
    const int codes[] = {2, 13, 111};
#endif
    for (int code : codes) {
        for (int port_library = 0; port_library < 2; ++port_library) {
            SCOPED_TRACE(testing::Message() << "code " << code << (port_library ? " (port library)" : ""));
            char buffer[256];
            std::memset(buffer, 'x', sizeof buffer);
            const int count = port_library ? moze_io_format_error(code, buffer, 0, sizeof buffer)
                                           : FormatError(code, 0, buffer, 0, sizeof buffer);
            ASSERT_GT(count, 0);
            ASSERT_EQ(std::strlen(buffer), static_cast<std::size_t>(count));
            EXPECT_NE(buffer[count - 1], '\n');
            EXPECT_NE(buffer[count - 1], '\r');
            EXPECT_EQ(std::strchr(buffer, '\r'), nullptr);

            // Room for the message and its NUL is enough, though the system
            // itself wanted room for a line end too; one byte less is not.
            char exact[256];
            std::memset(exact, 'x', sizeof exact);
            EXPECT_EQ(FormatError(code, 0, exact, 0, count + 1), count);
            EXPECT_STREQ(exact, buffer);
            std::memset(exact, 'x', sizeof exact);
            EXPECT_GT(FormatError(code, 0, exact, 0, count), 0);
            EXPECT_EQ(exact[0], '\0');
        }
    }
}

TEST(FormatError, PortLibraryVariantFollowsTheUser) {
    char a[256], b[256];
    ASSERT_EQ(moze_io_format_error(-301, a, 0, sizeof a), 0);
    ASSERT_EQ(FormatError(-301, 0, b, 0, sizeof b), 0);
    EXPECT_STREQ(a, b);
}

TEST(FormatError, LanguageZeroFollowsTheUsersLanguage) {
#ifdef _WIN32
    // The Windows user language is fixed for the process; the test is run
    // once with the default user and once with LC_ALL=zh_CN.UTF-8.
    const char *lc_all = std::getenv("LC_ALL");
    const bool chinese = lc_all && std::strncmp(lc_all, "zh", 2) == 0;
    EXPECT_EQ(message(-100, 0), native(chinese ? "MOZE 打印错误！" : "MOZE print error."));
#else
    const struct {
        const char *lc_all, *lc_messages, *lang;
        bool chinese;
    } cases[] = {
        {"zh_CN.UTF-8", "", "", true},   {"zh_TW.UTF-8", "", "", true},       {"", "zh_CN.UTF-8", "C", true},
        {"", "", "zh_HK.UTF-8", true},   {"en_US.UTF-8", "zh_CN", "", false}, {"", "", "", false},
        {"C", "zh_CN.UTF-8", "", false},
    };
    for (const auto &c : cases) {
        setenv("LC_ALL", c.lc_all, 1);
        setenv("LC_MESSAGES", c.lc_messages, 1);
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(message(-100, 0), c.chinese ? "MOZE 打印错误！" : "MOZE print error.")
            << c.lc_all << "/" << c.lc_messages << "/" << c.lang;
        // An explicit language wins over the user's.
        EXPECT_EQ(message(-100, 9), "MOZE print error.");
    }
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
#endif
}

}  // namespace
