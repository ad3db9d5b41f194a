// FormatStatus through the shared library: every bit and mixtures of them
// in both languages, and the buffer rules it shares with FormatError.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mozelabel/mozelabel.h"
#include "support/text.h"

namespace {

using moze::test::native;

std::string words(int status, int language) {
    char buffer[256];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(FormatStatus(status, language, buffer, sizeof buffer), 0) << "status " << status;
    return buffer;
}

TEST(FormatStatus, EveryBitAndMixturesInBothLanguages) {
    struct Case {
        int status;
        const char *english, *chinese;
    } cases[] = {
        {0, "ready", "就绪"},
        {MOZE_STATUS_HEAD_OPEN, "head open", "打印头打开"},
        {MOZE_STATUS_PAPER_JAM, "paper jam", "卡纸"},
        {MOZE_STATUS_OUT_OF_PAPER, "out of paper", "缺纸"},
        {MOZE_STATUS_OUT_OF_RIBBON, "out of ribbon", "缺碳带"},
        {MOZE_STATUS_PAUSED, "paused", "暂停"},
        {MOZE_STATUS_PRINTING, "printing", "正在打印"},
        {MOZE_STATUS_COVER_OPEN, "cover open", "机盖打开"},
        {MOZE_STATUS_OTHER_ERROR, "other error", "其他错误"},
        // The order is the bits' order, whatever order they are set in.
        {MOZE_STATUS_PRINTING | MOZE_STATUS_OUT_OF_PAPER, "out of paper, printing", "缺纸、正在打印"},
        {0x81, "head open, other error", "打印头打开、其他错误"},
        {0xFF, "head open, paper jam, out of paper, out of ribbon, paused, printing, cover open, other error",
         "打印头打开、卡纸、缺纸、缺碳带、暂停、正在打印、机盖打开、其他错误"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(words(c.status, MOZE_LANG_ENGLISH), c.english) << c.status;
        EXPECT_EQ(words(c.status, MOZE_LANG_CHINESE), native(c.chinese)) << c.status;
    }
    // Any language but Chinese is English, as for FormatError.
    EXPECT_EQ(words(MOZE_STATUS_PAUSED, 1), "paused");
    // The user's language is one of the two.
    const std::string automatic = words(MOZE_STATUS_PAUSED, MOZE_LANG_AUTO);
    EXPECT_TRUE(automatic == "paused" || automatic == native("暂停")) << automatic;
}

TEST(FormatStatus, BufferRulesAreFormatErrors) {
    // "out of paper, printing" is 22 characters: it needs 23 bytes.
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(FormatStatus(0x24, MOZE_LANG_ENGLISH, buffer, 22), MOZE_ERR_NO_BUFFER);
    for (int i = 0; i < 22; ++i) ASSERT_EQ(buffer[i], '\0') << i;
    EXPECT_EQ(buffer[22], 'x');
    EXPECT_EQ(FormatStatus(0x24, MOZE_LANG_ENGLISH, buffer, 23), 0);
    EXPECT_STREQ(buffer, "out of paper, printing");
    EXPECT_EQ(FormatStatus(0, MOZE_LANG_ENGLISH, buffer, 0), MOZE_ERR_NO_BUFFER);

    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(FormatStatus(0, MOZE_LANG_ENGLISH, nullptr, 16), MOZE_ERR_PARAMETER);
    EXPECT_EQ(FormatStatus(0, MOZE_LANG_ENGLISH, buffer, -1), MOZE_ERR_PARAMETER);
    EXPECT_EQ(FormatStatus(256, MOZE_LANG_ENGLISH, buffer, sizeof buffer), MOZE_ERR_PARAMETER);
    EXPECT_EQ(FormatStatus(-1, MOZE_LANG_ENGLISH, buffer, sizeof buffer), MOZE_ERR_PARAMETER);
    for (char c : buffer) EXPECT_EQ(c, 'x');
}

}  // namespace
