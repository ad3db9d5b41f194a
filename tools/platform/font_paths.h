// Where the virtual printer finds its fonts, per OS: Debian's font packages
// on POSIX; on Windows the fonts folder beside the tool (or one level up,
// as the SDK lays out x86\ and x64\ beside fonts\).
#pragma once

#include <string>

namespace moze_platform {

// The folder of DejaVuSansMono.ttf and DejaVuSerif.ttf.
std::string default_font_dir();
// WenQuanYi Micro Hei, for the characters the DejaVu fonts lack.
std::string default_fallback_font();
// How to get a missing font back: the Debian package that has it, or on
// Windows the SDK's fonts folder.
std::string missing_font_hint(const std::string &debian_package);

}  // namespace moze_platform
