#include "platform/multibyte.h"

#include <algorithm>

#include "platform/win32/chinese_tables.h"

namespace moze_platform {

namespace {

// The code point of the two bytes at `at`, or 0.
uint32_t pair_at(const std::string &bytes, size_t at, ChineseCharset charset) {
    const unsigned lead = static_cast<unsigned char>(bytes[at]), trail = static_cast<unsigned char>(bytes[at + 1]);
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) return 0;
    const uint32_t *table = charset == ChineseCharset::kBig5 ? kBig5Pairs : kGb18030Pairs;
    return table[(lead - 0x81) * kTrailBytes + (trail - 0x40)];
}

// The code point of the four GB18030 bytes at `at`, or 0.
uint32_t quad_at(const std::string &bytes, size_t at) {
    const auto b = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[at + k])); };
    if (b(0) < 0x81 || b(0) > 0xFE || b(1) < 0x30 || b(1) > 0x39 || b(2) < 0x81 || b(2) > 0xFE || b(3) < 0x30 ||
        b(3) > 0x39)
        return 0;
    const uint32_t index = (b(0) - 0x81) * 12600 + (b(1) - 0x30) * 1260 + (b(2) - 0x81) * 10 + (b(3) - 0x30);
    const FourByteRun *end = kGb18030FourByteRuns + kGb18030FourByteRunCount;
    const FourByteRun *run = std::upper_bound(kGb18030FourByteRuns, end, index,
                                              [](uint32_t i, const FourByteRun &r) { return i < r.first_index; });
    if (run == kGb18030FourByteRuns) return 0;
    --run;
    return index - run->first_index < run->count ? run->first_code_point + (index - run->first_index) : 0;
}

}  // namespace

// The C library's reading of the code pages (the Linux tool's), one
// character at a time: a sequence the code page lacks costs one U+FFFD and
// the text goes on with the next byte, as iconv does there.
std::vector<uint32_t> decode_chinese(const std::string &bytes, ChineseCharset charset) {
    std::vector<uint32_t> out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        const bool four =
            charset == ChineseCharset::kGb18030 && i + 1 < bytes.size() && bytes[i + 1] >= '0' && bytes[i + 1] <= '9';
        const size_t length = four ? 4 : 2;
        const uint32_t cp = i + length > bytes.size() ? 0 : four ? quad_at(bytes, i) : pair_at(bytes, i, charset);
        if (cp == 0) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += length;
    }
    return out;
}

}  // namespace moze_platform
