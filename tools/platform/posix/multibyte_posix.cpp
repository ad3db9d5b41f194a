#include "platform/multibyte.h"

#include <cerrno>

#include <iconv.h>

namespace moze_platform {

// Through iconv, one character at a time, so that a bad sequence costs one
// U+FFFD and the text goes on after it.
std::vector<uint32_t> decode_chinese(const std::string &bytes, ChineseCharset charset) {
    std::vector<uint32_t> out;
    iconv_t cd = iconv_open("UTF-32LE", charset == ChineseCharset::kBig5 ? "BIG5" : "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (unsigned char c : bytes) out.push_back(c < 0x80 ? c : 0xFFFD);
        return out;
    }
    out.reserve(bytes.size());
    char *in = const_cast<char *>(bytes.data());
    size_t in_left = bytes.size();
    while (in_left > 0) {
        unsigned char u[4];
        char *o = reinterpret_cast<char *>(u);
        size_t o_left = sizeof u;
        const size_t before = in_left;
        const size_t r = iconv(cd, &in, &in_left, &o, &o_left);
        const bool failed = r == static_cast<size_t>(-1) && errno != E2BIG;
        if (o_left == 0) {
            out.push_back(uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24);
            continue;  // E2BIG after one character: the next call goes on
        }
        if (failed || in_left == before) {
            // An invalid or unfinished sequence: one replacement, one byte on.
            out.push_back(0xFFFD);
            ++in;
            --in_left;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace moze_platform
