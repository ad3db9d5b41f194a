// Fonts Debian installs, for the text tests: their paths as the program
// under test spells them (a Windows program under Wine reaches them on Z:).
#pragma once

#include <string>

namespace moze::test {

constexpr const char *kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char *kWenQuanYi = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr const char *kNotoSansArabic = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
constexpr const char *kNotoSansAdlam = "/usr/share/fonts/truetype/noto/NotoSansAdlam-Regular.ttf";

std::string system_font(const char *path);

}  // namespace moze::test
