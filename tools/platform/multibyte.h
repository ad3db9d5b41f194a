// Text in the Chinese code pages as code points, per OS: iconv on POSIX;
// on Windows, whose own code pages read a few dozen characters otherwise
// (and Wine has no GB18030), tables of what that iconv reads, made at
// build time (win32/chinese_tables.py), so both tools see the same text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace moze_platform {

enum class ChineseCharset { kGb18030, kBig5 };

// A byte sequence the code page does not have becomes one U+FFFD, and the
// text goes on with the next byte.
std::vector<uint32_t> decode_chinese(const std::string &bytes, ChineseCharset charset);

}  // namespace moze_platform
