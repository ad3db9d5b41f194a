// The font tables the Windows text layout reads itself: the names a face
// calls itself by (from Debian's fonts and from made-up tables) and the
// character map past U+FFFF, with damaged files giving nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "os/font_tables.h"
#include "support/picture_files.h"
#include "support/system_fonts.h"

namespace {

namespace ft = moze::os::font_tables;
using Blob = std::vector<std::uint8_t>;

void put16(Blob &b, unsigned v) { b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)}); }
void put32(Blob &b, std::uint32_t v) {
    b.insert(b.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

struct NameRecord {
    unsigned platform, encoding, language, id;
    std::u16string text;  // written as UTF-16, or as bytes for platform 1
};

Blob name_table(const std::vector<NameRecord> &records) {
    Blob table, strings;
    put16(table, 0);
    put16(table, static_cast<unsigned>(records.size()));
    put16(table, static_cast<unsigned>(6 + 12 * records.size()));
    for (const NameRecord &r : records) {
        const std::size_t at = strings.size();
        for (char16_t c : r.text) r.platform == 1 ? strings.push_back(std::uint8_t(c)) : put16(strings, c);
        for (unsigned v : {r.platform, r.encoding, r.language, r.id}) put16(table, v);
        put16(table, static_cast<unsigned>(strings.size() - at));
        put16(table, static_cast<unsigned>(at));
    }
    table.insert(table.end(), strings.begin(), strings.end());
    return table;
}

// A font file holding only the given tables; a collection whose first
// font it is when collection is set.
Blob font_file(const std::vector<std::pair<std::uint32_t, Blob>> &tables, bool collection) {
    Blob file;
    const std::uint32_t face = collection ? 16 : 0;
    if (collection) {
        put32(file, ft::tag("ttcf"));
        put32(file, 0x00010000);
        put32(file, 1);
        put32(file, face);
    }
    put32(file, 0x00010000);
    put16(file, static_cast<unsigned>(tables.size()));
    put16(file, 0), put16(file, 0), put16(file, 0);
    std::uint32_t offset = face + 12 + 16 * static_cast<std::uint32_t>(tables.size());
    for (const auto &[tag, table] : tables) {
        put32(file, tag);
        put32(file, 0);
        put32(file, offset);
        put32(file, static_cast<std::uint32_t>(table.size()));
        offset += static_cast<std::uint32_t>(table.size());
    }
    for (const auto &table : tables) file.insert(file.end(), table.second.begin(), table.second.end());
    return file;
}

std::vector<std::u16string> family_names(const Blob &file) {
    return ft::names(ft::first_face_table({file.data(), file.size()}, ft::tag("name")), ft::kFamilyName);
}

TEST(FontTables, FamilyNamesOfDebianFonts) {
    struct Case {
        const char *path;
        std::u16string family;
    };
    const Case cases[] = {
        {moze::test::kDejaVuSans, u"DejaVu Sans"},
        // A collection: its first font's; the English name before the
        // Chinese ones the table lists first.
        {moze::test::kWenQuanYi, u"WenQuanYi Micro Hei"},
        {moze::test::kNotoSansArabic, u"Noto Sans Arabic"},
    };
    for (const Case &c : cases) {
        const Blob file = moze::test::read_file(moze::test::system_font(c.path));
        ASSERT_FALSE(file.empty()) << c.path;
        const std::vector<std::u16string> names = family_names(file);
        ASSERT_FALSE(names.empty()) << c.path;
        EXPECT_TRUE(names.front() == c.family) << c.path;
    }
    const Blob wqy = moze::test::read_file(moze::test::system_font(moze::test::kWenQuanYi));
    const std::vector<std::u16string> names = family_names(wqy);
    EXPECT_NE(std::find(names.begin(), names.end(), u"文泉驿微米黑"), names.end());
}

TEST(FontTables, NamesInTheOrderWindowsShowsThem) {
    const Blob table = name_table({
        {1, 0, 0, 1, u"Mac"},
        {1, 0, 0, 1, u"Mac\u00e9"},  // not ASCII: not read
        {3, 1, 0x0804, 1, u"Chinese"},
        {2, 0, 0, 1, u"ISO"},  // a platform nothing reads
        {3, 1, 0x0409, 4, u"Full"},
        {0, 3, 0, 1, u"Unicode"},
        {3, 0, 0x0409, 1, u"Symbol"},
        {3, 1, 0x0409, 1, u"English"},
    });
    const ft::Bytes bytes{table.data(), table.size()};
    const std::vector<std::u16string> expected = {u"Symbol", u"English", u"Chinese", u"Unicode", u"Mac"};
    EXPECT_EQ(ft::names(bytes, ft::kFamilyName), expected);
    EXPECT_EQ(ft::names(bytes, ft::kFullName), std::vector<std::u16string>{u"Full"});
    EXPECT_TRUE(ft::names(bytes, ft::kTypographicFamilyName).empty());
}

TEST(FontTables, CollectionsAndSingleFontsAlike) {
    const Blob table = name_table({{3, 1, 0x0409, 1, u"Made Up"}});
    for (bool collection : {false, true}) {
        const Blob file = font_file({{ft::tag("head"), Blob(54, 0)}, {ft::tag("name"), table}}, collection);
        EXPECT_EQ(family_names(file), std::vector<std::u16string>{u"Made Up"}) << collection;
        EXPECT_EQ(ft::first_face_table({file.data(), file.size()}, ft::tag("cmap")).data, nullptr);
    }
}

// Every shorter copy of a file (a download cut off, a table past the end)
// gives no name or the whole one, and reads nothing past its end.
TEST(FontTables, CutFilesGiveNothing) {
    const Blob table = name_table({{3, 1, 0x0409, 1, u"Made Up"}, {1, 0, 0, 1, u"Mac"}});
    for (bool collection : {false, true}) {
        const Blob whole = font_file({{ft::tag("OS/2"), Blob(8, 1)}, {ft::tag("name"), table}}, collection);
        for (std::size_t size = 0; size < whole.size(); ++size) {
            const Blob cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            const std::vector<std::u16string> names = family_names(cut);
            EXPECT_TRUE(names.empty()) << size;
        }
    }
    // Counts and offsets that point past the table.
    Blob lying = table;
    lying[3] = 200;  // 200 records
    EXPECT_EQ(ft::names({lying.data(), lying.size()}, ft::kFamilyName).size(), 2u);
    lying = table;
    lying[6 + 11] = 0xF0;  // the first string far past the end
    EXPECT_EQ(ft::names({lying.data(), lying.size()}, ft::kFamilyName), std::vector<std::u16string>{u"Mac"});
}

Blob cmap_format12(const std::vector<std::array<std::uint32_t, 3>> &groups, unsigned platform, unsigned encoding) {
    Blob cmap;
    put16(cmap, 0), put16(cmap, 1);
    put16(cmap, platform), put16(cmap, encoding), put32(cmap, 12);
    put16(cmap, 12), put16(cmap, 0);
    put32(cmap, static_cast<std::uint32_t>(16 + 12 * groups.size()));
    put32(cmap, 0);
    put32(cmap, static_cast<std::uint32_t>(groups.size()));
    for (const auto &g : groups)
        for (std::uint32_t v : g) put32(cmap, v);
    return cmap;
}

TEST(FontTables, CharacterMapPastTheBasicPlane) {
    const Blob cmap = cmap_format12({{0x41, 0x5A, 3}, {0x1E900, 0x1E94B, 0}, {0x1F600, 0x1F600, 77}}, 3, 10);
    const ft::Bytes bytes{cmap.data(), cmap.size()};
    struct Case {
        std::uint32_t c;
        bool mapped;
    };
    const Case cases[] = {
        {0x1F600, true},  {0x1F601, false}, {0x1E901, true},  {0x1E94B, true},
        {0x1E94C, false}, {0x20000, false}, {0x1E900, false},  // the group's first code point maps to glyph 0: missing
    };
    for (const Case &c : cases) EXPECT_EQ(ft::maps_code_point(bytes, c.c), c.mapped) << std::hex << c.c;
    // A subtable for another encoding (Windows symbol) is not a Unicode map.
    const Blob symbol = cmap_format12({{0x1F600, 0x1F600, 77}}, 3, 0);
    EXPECT_FALSE(ft::maps_code_point({symbol.data(), symbol.size()}, 0x1F600));
    for (std::size_t size = 0; size < cmap.size(); ++size)
        EXPECT_FALSE(ft::maps_code_point({cmap.data(), size}, 0x1F600)) << size;

    const Blob adlam = moze::test::read_file(moze::test::system_font(moze::test::kNotoSansAdlam));
    const ft::Bytes table = ft::first_face_table({adlam.data(), adlam.size()}, ft::tag("cmap"));
    EXPECT_TRUE(ft::maps_code_point(table, 0x1E900));
    EXPECT_FALSE(ft::maps_code_point(table, 0x1F600));
}

}  // namespace
