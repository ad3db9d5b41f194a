// The few tables of a TrueType or OpenType font that a text layout reads
// itself: the names a face calls itself by, and which code points past
// U+FFFF its character map covers. Every offset is checked against the
// bytes at hand, so a damaged or hostile file gives nothing, never a read
// past its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace moze::os::font_tables {

struct Bytes {
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;

    bool has(std::size_t offset, std::size_t length) const { return offset <= size && length <= size - offset; }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]); }
    std::uint32_t u32(std::size_t at) const {
        return static_cast<std::uint32_t>(data[at]) << 24 | static_cast<std::uint32_t>(data[at + 1]) << 16 |
               static_cast<std::uint32_t>(data[at + 2]) << 8 | data[at + 3];
    }
    Bytes slice(std::size_t offset, std::size_t length) const {
        return has(offset, length) ? Bytes{data + offset, length} : Bytes{};
    }
};

constexpr std::uint32_t tag(const char (&name)[5]) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[2])) << 8 | static_cast<std::uint8_t>(name[3]);
}

// Name ids: the family GDI knows a face by, its full name, and the family
// of a family with more than four faces.
constexpr std::uint16_t kFamilyName = 1;
constexpr std::uint16_t kFullName = 4;
constexpr std::uint16_t kTypographicFamilyName = 16;

// Where a face's table lies in its file; a length of 0 when it has none.
struct TableRecord {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// Where a font file's first face begins (a collection's first font, as a
// font path names it), from the file's first 16 bytes.
inline std::size_t first_face_offset(Bytes head) {
    if (head.has(0, 16) && head.u32(0) == tag("ttcf") && head.u32(8) != 0) return head.u32(12);
    return 0;
}

// The record of a table in the table directory of the face at face; the
// bytes hold the file from its start up to the directory's end at least.
inline TableRecord find_table(Bytes file, std::size_t face, std::uint32_t wanted) {
    if (!file.has(face, 12)) return {};
    const std::size_t count = file.u16(face + 4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = face + 12 + 16 * i;
        if (!file.has(record, 16)) return {};
        if (file.u32(record) == wanted) return {file.u32(record + 8), file.u32(record + 12)};
    }
    return {};
}

// A table of a whole font file's first face; empty when it has none or
// the file ends before the table does.
inline Bytes first_face_table(Bytes file, std::uint32_t wanted) {
    const TableRecord record = find_table(file, first_face_offset(file), wanted);
    return record.length ? file.slice(record.offset, record.length) : Bytes{};
}

// Every name of that id the table holds in a form it can read (Unicode and
// Windows platforms in UTF-16; Macintosh Roman where it is plain ASCII),
// the one a Windows system shows first: English on the Windows platform,
// then Windows in other languages, then the rest.
inline std::vector<std::u16string> names(Bytes table, std::uint16_t id) {
    struct Found {
        int rank;
        std::u16string text;
    };
    std::vector<Found> found;
    if (!table.has(0, 6)) return {};
    const std::size_t count = table.u16(2), strings = table.u16(4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = 6 + 12 * i;
        if (!table.has(record, 12)) break;
        const std::uint16_t platform = table.u16(record), encoding = table.u16(record + 2),
                            language = table.u16(record + 4);
        if (table.u16(record + 6) != id) continue;
        const Bytes text = table.slice(strings + table.u16(record + 10), table.u16(record + 8));
        if (!text.data || text.size == 0) continue;
        std::u16string decoded;
        int rank;
        if (platform == 0 || (platform == 3 && (encoding == 0 || encoding == 1 || encoding == 10))) {
            for (std::size_t at = 0; at + 1 < text.size; at += 2)
                decoded.push_back(static_cast<char16_t>(text.u16(at)));
            rank = platform == 3 ? (language == 0x0409 ? 0 : 1) : 2;
        } else if (platform == 1 && encoding == 0) {
            if (std::any_of(text.data, text.data + text.size, [](std::uint8_t c) { return c >= 0x80; })) continue;
            decoded.assign(text.data, text.data + text.size);
            rank = 3;
        } else {
            continue;
        }
        found.push_back({rank, std::move(decoded)});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.rank < b.rank; });
    std::vector<std::u16string> out;
    for (Found &f : found) out.push_back(std::move(f.text));
    return out;
}

// Whether a character map's segmented coverage subtable (format 12, the
// kind that reaches past U+FFFF) maps code point c to a glyph.
inline bool maps_code_point(Bytes cmap, std::uint32_t c) {
    if (!cmap.has(0, 4)) return false;
    const std::size_t count = cmap.u16(2);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = 4 + 8 * i;
        if (!cmap.has(record, 8)) return false;
        const std::uint16_t platform = cmap.u16(record), encoding = cmap.u16(record + 2);
        if (!(platform == 0 || (platform == 3 && encoding == 10))) continue;
        const std::size_t sub = cmap.u32(record + 4);
        if (!cmap.has(sub, 16) || cmap.u16(sub) != 12) continue;
        const std::size_t groups = cmap.u32(sub + 12);
        for (std::size_t g = 0; g < groups; ++g) {
            const std::size_t group = sub + 16 + 12 * g;
            if (!cmap.has(group, 12)) break;
            const std::uint32_t first = cmap.u32(group), last = cmap.u32(group + 4);
            if (c >= first && c <= last) return cmap.u32(group + 8) + (c - first) != 0;
        }
    }
    return false;
}

}  // namespace moze::os::font_tables
