// What the Windows text layout owes a long-running application: GDI
// objects are a per-process budget, and drawing a line must leave it as it
// found it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "mozelabel/moze_constants.h"
#include "os/os_text.h"
#include "support/system_fonts.h"

namespace {

int draw(const std::string &font, const std::string &text) {
    moze::os::TextLine line;
    return moze::os::draw_text_line(font.c_str(), 32, 0, text, &line);
}

// With only a few objects left, every line is still drawn (found, missing
// or refused), and as many are left afterwards.
TEST(TextLayoutWin32, ReleasesEveryGdiObject) {
    const std::string dejavu = moze::test::system_font(moze::test::kDejaVuSans),
                      arabic = moze::test::system_font(moze::test::kNotoSansArabic);
    std::vector<HGDIOBJ> held;
    while (HGDIOBJ pen = CreatePen(PS_SOLID, 1, 0)) held.push_back(pen);
    constexpr int kLeft = 40;
    for (int i = 0; i < kLeft && !held.empty(); ++i) {
        DeleteObject(held.back());
        held.pop_back();
    }
    int failed = 0;
    for (int i = 0; i < 60; ++i) {
        failed += draw(i % 2 ? dejavu : "DejaVu Sans", "GDI " + std::to_string(i)) != 0;
        failed += draw(arabic, "\xD8\xA8") != 0;  // ب
        failed += draw("No Such Family Qx", "x") != MOZE_ERR_FONT_NOT_FOUND;
        failed += draw(dejavu, "\xE4\xB8\xAD") != MOZE_ERR_NO_GLYPH;  // 中
    }
    int left = 0;
    std::vector<HGDIOBJ> probe;
    while (HGDIOBJ pen = CreatePen(PS_SOLID, 1, 0)) probe.push_back(pen), ++left;
    for (HGDIOBJ o : probe) DeleteObject(o);
    for (HGDIOBJ o : held) DeleteObject(o);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(left, kLeft);
}

}  // namespace
