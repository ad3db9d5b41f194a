// Characters that draw nothing in any font (spaces, controls, marks of
// direction, joiners, variation selectors): they neither need a glyph nor
// count as one. Both text layouts judge a line's glyphs by this one list.
#pragma once

#include <cstdint>

namespace moze::os {

inline bool draws_nothing(std::uint32_t c) {
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || c == 0x1680 || (c >= 0x2000 && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 ||
           (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

}  // namespace moze::os
