#include "cli/columns.h"

#include <cstdint>
#include <string_view>

#include "mozex/mozex.h"

namespace moze_cli {
namespace {

// The wide and full-width ranges of Unicode's East Asian Width that names
// meet: Hangul, CJK punctuation, kana, ideographs, Yi, compatibility forms.
bool wide(std::uint32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

std::size_t text_columns(const std::string &text) {
    std::string_view rest(text);
    std::size_t columns = 0;
    while (!rest.empty()) {
        const moze::os::CodePoint c = moze::os::next_code_point(rest);
        columns += c.length != 0 && wide(c.value) ? 2 : 1;
        rest.remove_prefix(c.length != 0 ? c.length : 1);
    }
    return columns;
}

std::string padded(const std::string &text, std::size_t columns) {
    const std::size_t taken = text_columns(text);
    return taken >= columns ? text : text + std::string(columns - taken, ' ');
}

}  // namespace moze_cli
