// UTF-8 read one code point at a time, strictly: no overlong forms, no
// surrogates, nothing past U+10FFFF. The text checks above the platform
// layer and the text layouts below it read text by the same rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace moze::os {

// The code point at the front of text and its length in bytes, or a length
// of 0 when the bytes there are not UTF-8 (or text is empty).
struct CodePoint {
    std::uint32_t value;
    std::size_t length;
};

inline CodePoint next_code_point(std::string_view text) {
    if (text.empty()) return {0, 0};
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    std::size_t length;
    std::uint32_t value, least;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07u, least = 0x10000;
    } else {
        return {0, 0};
    }
    if (text.size() < length) return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {0, 0};
        value = (value << 6) | (byte(i) & 0x3Fu);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {0, 0};
    return {value, length};
}

inline bool valid_utf8(std::string_view text) {
    while (!text.empty()) {
        const CodePoint c = next_code_point(text);
        if (c.length == 0) return false;
        text.remove_prefix(c.length);
    }
    return true;
}

}  // namespace moze::os
