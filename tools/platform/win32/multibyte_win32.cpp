#include "platform/multibyte.h"

#include <windows.h>

namespace moze_platform {

namespace {

// How many bytes the character starting at `at` would take: GB18030 has
// one-, two- and four-byte characters, Big5 one and two. 0 for a byte that
// starts none.
size_t character_length(const std::string &bytes, size_t at, ChineseCharset charset) {
    const unsigned char lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) return 1;
    if (lead == 0x80 || lead == 0xFF) return 0;
    if (charset == ChineseCharset::kGb18030 && at + 1 < bytes.size()) {
        const unsigned char next = static_cast<unsigned char>(bytes[at + 1]);
        if (next >= 0x30 && next <= 0x39) return 4;
    }
    return 2;
}

}  // namespace

// One character at a time through the system, so that a bad sequence costs
// one U+FFFD and the text goes on after it.
std::vector<uint32_t> decode_chinese(const std::string &bytes, ChineseCharset charset) {
    const UINT codepage = charset == ChineseCharset::kBig5 ? 950 : IsValidCodePage(54936) ? 54936 : 936;
    std::vector<uint32_t> out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = character_length(bytes, i, charset);
        wchar_t units[2];
        const int n = length == 0 || i + length > bytes.size()
                          ? 0
                          : MultiByteToWideChar(codepage, MB_ERR_INVALID_CHARS, bytes.data() + i,
                                                static_cast<int>(length), units, 2);
        if (n == 1) {
            out.push_back(units[0]);
        } else if (n == 2 && units[0] >= 0xD800 && units[0] < 0xDC00) {
            out.push_back(0x10000 + ((uint32_t(units[0]) - 0xD800) << 10) + (uint32_t(units[1]) - 0xDC00));
        } else {
            out.push_back(0xFFFD);
            i += 1;
            continue;
        }
        i += length;
    }
    return out;
}

}  // namespace moze_platform
