// Text pictures refused before any text is laid out, on every platform:
// the arguments' own rules, and stacks of lines the model cannot take.
// Nothing is sent for any of them.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "mozelabel/graphics.h"
#include "mozelabel/moze_constants.h"
#include "support/fake_printer.h"

namespace {

using moze::test::FakePort;
using moze::test::printer_on;

// Each row breaks one rule and keeps its other arguments plain, so the code can be traced to that
// rule. A check moved behind the font lookup could show up here as a font error instead.
TEST(TextPictureArguments, RefusedBeforeAnyLayoutAndNothingSent) {
    // The malformed texts are one per kind of UTF-8 fault: C0 AF is a two-byte slash, ED A0 80
    // would be U+D800, F4 90 80 80 would be U+110000, and E9 opens a three-byte sequence that
    // never continues. The stacks are sums: ten lines at 100 need 1000 rows, and three at 200 make
    // 600 dots, which rotation 3 turns into width.
    const struct Case {
        const char *why;
        const char *font;
        int height, rotation, style;
        const char *text;
        const char *model;
        int code;
    } cases[] = {
        {"overlong slash", "Any", 40, 0, 0, "a\xC0\xAF", "ML-310", MOZE_ERR_PARAMETER},
        {"surrogate half", "Any", 40, 0, 0, "\xED\xA0\x80", "ML-310", MOZE_ERR_PARAMETER},
        {"cut short", "Any", 40, 0, 0, "\xE4\xB8", "ML-310", MOZE_ERR_PARAMETER},
        {"past U+10FFFF", "Any", 40, 0, 0, "\xF4\x90\x80\x80", "ML-310", MOZE_ERR_PARAMETER},
        {"lone continuation", "Any", 40, 0, 0, "ab\x80", "ML-310", MOZE_ERR_PARAMETER},
        {"Latin-1 byte", "Any", 40, 0, 0, "caf\xE9", "ML-310", MOZE_ERR_PARAMETER},
        {"null text", "Any", 40, 0, 0, nullptr, "ML-310", MOZE_ERR_PARAMETER},
        {"null font", nullptr, 40, 0, 0, "A", "ML-310", MOZE_ERR_PARAMETER},
        {"height 3", "Any", 3, 0, 0, "A", "ML-310", MOZE_ERR_PARAMETER},
        {"height 1001", "Any", 1001, 0, 0, "A", "ML-310", MOZE_ERR_PARAMETER},
        {"height INT_MAX", "Any", INT_MAX, 0, 0, "A", "ML-310", MOZE_ERR_PARAMETER},
        {"height negative", "Any", -40, 0, 0, "A", "ML-310", MOZE_ERR_PARAMETER},
        {"style bit 8", "Any", 40, 0, 8, "A", "ML-310", MOZE_ERR_PARAMETER},
        {"style -1", "Any", 40, 0, -1, "A", "ML-310", MOZE_ERR_PARAMETER},
        {"more lines than rows", "Any", 100, 0, 0, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10", "MM-300", MOZE_ERR_IMAGE_SIZE},
        {"turned: stack wider than the model", "Any", 200, 3, 0, "1\n2\n3", "ML-310", MOZE_ERR_IMAGE_SIZE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        FakePort port;
        auto printer = printer_on(port, c.model);
        EXPECT_EQ(KVAD_TextPicture(printer.get(), 0, 0, c.font, c.height, c.rotation, c.style, c.text), c.code);
        EXPECT_TRUE(port.wire.empty());
    }
    // The other arguments are acceptable, so only the null handle can be refused.
    EXPECT_EQ(KVAD_TextPicture(nullptr, 0, 0, "Any", 40, 0, 0, "A"), MOZE_ERR_INVALID_HANDLE);
}

}  // namespace
