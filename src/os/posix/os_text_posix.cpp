// One line of text on Linux: fontconfig finds the face, libraqm lays the
// line out (HarfBuzz shapes it, FriBidi puts it in display order), FreeType
// draws it. Each call has its own FreeType library, so calls on different
// threads share nothing but fontconfig's configuration, which locks itself.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <raqm.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>

#include "mozelabel/moze_constants.h"
#include "os/invisible_chars.h"
#include "os/os_image.h"
#include "os/os_text.h"
#include "os/utf8.h"

#if defined(__SANITIZE_ADDRESS__)
#define MOZE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOZE_LEAK_CHECK 1
#endif
#endif
#ifdef MOZE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace moze::os {
namespace {

// Wider than any label a printer takes, turned or not; it bounds a line's
// coverage (width x height bytes) before any of it is made.
constexpr std::int64_t kMaxLineWidth = 32767;
// Outlines as designed: the advances the shaping uses and the outlines
// drawn agree, and no embedded bitmap stands in for an outline.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING;
// The slant of a made-up italic (16.16, about 12 degrees, as FreeType's own).
constexpr FT_Fixed kObliqueShear = 0x0366A;

struct Library {
    FT_Library handle = nullptr;
    ~Library() {
        if (handle) FT_Done_FreeType(handle);
    }
};

struct Face {
    FT_Face handle = nullptr;
    ~Face() {
        if (handle) FT_Done_Face(handle);
    }
};

struct Layout {
    raqm_t *handle = raqm_create();
    ~Layout() {
        if (handle) raqm_destroy(handle);
    }
};

struct Pattern {
    FcPattern *handle;
    ~Pattern() {
        if (handle) FcPatternDestroy(handle);
    }
};

// Where the face is and what the style must make up because the face does
// not have it.
struct FontChoice {
    std::string file;
    int index = 0;
    bool make_bold = false;
    bool make_italic = false;
};

bool regular_file(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// fontconfig's configuration, loaded by the first call that finds it
// missing (a load that failed for want of memory is tried again).
// fontconfig 2.14 loses a block of its own while it reads its configuration
// files; the leak check of a sanitized build is told to overlook the load.
bool fontconfig_loaded() {
#ifdef MOZE_LEAK_CHECK
    __lsan_disable();
#endif
    const bool ok = FcInit() == FcTrue;
#ifdef MOZE_LEAK_CHECK
    __lsan_enable();
#endif
    return ok;
}

// Family names compare as fontconfig compares them: ASCII case and blanks
// aside.
bool same_family(const char *a, const char *b) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (;;) {
        while (*a == ' ') ++a;
        while (*b == ' ') ++b;
        if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b))) return false;
        if (!*a) return true;
        ++a, ++b;
    }
}

// A family fontconfig knows by this very name (case and blanks aside, as
// fontconfig compares them), in its face nearest the style. A family it
// would only replace by another is not found.
int find_family(const char *family, int style, FontChoice *out) {
    if (!fontconfig_loaded()) return MOZE_ERR_FONT_NOT_FOUND;
    Pattern want{FcPatternCreate()};
    if (!want.handle) return kPictureNoMemory;
    const bool bold = (style & MOZE_STYLE_BOLD) != 0, italic = (style & MOZE_STYLE_ITALIC) != 0;
    FcPatternAddString(want.handle, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
    FcPatternAddInteger(want.handle, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(want.handle, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, want.handle, FcMatchPattern);
    FcDefaultSubstitute(want.handle);
    FcResult result = FcResultNoMatch;
    Pattern match{FcFontMatch(nullptr, want.handle, &result)};
    if (!match.handle) return MOZE_ERR_FONT_NOT_FOUND;
    bool named = false;
    FcChar8 *name = nullptr;
    for (int i = 0; !named && FcPatternGetString(match.handle, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        named = same_family(reinterpret_cast<const char *>(name), family);
    FcChar8 *file = nullptr;
    if (!named || FcPatternGetString(match.handle, FC_FILE, 0, &file) != FcResultMatch) return MOZE_ERR_FONT_NOT_FOUND;
    out->file = reinterpret_cast<const char *>(file);
    if (FcPatternGetInteger(match.handle, FC_INDEX, 0, &out->index) != FcResultMatch) out->index = 0;
    return 0;
}

// The face of a font file (the first of a collection) or of a family.
int open_face(FT_Library library, const char *font, int style, Face *face, FontChoice *choice) {
    if (!*font) return MOZE_ERR_FONT_NOT_FOUND;
    const bool file = regular_file(font);
    if (file) {
        choice->file = font;
    } else {
        const int rc = find_family(font, style, choice);
        if (rc != 0) return rc;
    }
    const FT_Error opened = FT_New_Face(library, choice->file.c_str(), choice->index, &face->handle);
    if (opened == FT_Err_Out_Of_Memory) return kPictureNoMemory;
    if (opened != 0) return MOZE_ERR_FONT_NOT_FOUND;
    // Only outlines scale to any height.
    if (!FT_IS_SCALABLE(face->handle)) return MOZE_ERR_FONT_NOT_FOUND;
    // The face itself says what it is: fontconfig's match reports the style
    // asked for when its own rules would make that style up, so a family
    // without an italic face would otherwise be drawn upright.
    choice->make_bold = (style & MOZE_STYLE_BOLD) && !(face->handle->style_flags & FT_STYLE_FLAG_BOLD);
    choice->make_italic = (style & MOZE_STYLE_ITALIC) && !(face->handle->style_flags & FT_STYLE_FLAG_ITALIC);
    return 0;
}

bool has_a_glyph(FT_Face face, std::string_view utf8) {
    bool needs_one = false;
    while (!utf8.empty()) {
        const CodePoint c = next_code_point(utf8);
        if (c.length == 0) return false;
        utf8.remove_prefix(c.length);
        if (draws_nothing(c.value)) continue;
        if (FT_Get_Char_Index(face, c.value) != 0) return true;
        needs_one = true;
    }
    return !needs_one;
}

// The line's face at its size: the em chosen so that ascender to descender
// fill the line height; the baseline that many dots below the top.
struct Sizing {
    int baseline = 0;      // dots from the top
    FT_Pos bold_step = 0;  // 26.6: how much a made-up bold widens a glyph
};

int size_face(FT_Face face, int height, Sizing *out) {
    const FT_Long span = face->ascender - face->descender > 0 ? face->ascender - face->descender : face->units_per_EM;
    const double em = static_cast<double>(height) * face->units_per_EM / static_cast<double>(span);
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72) != 0)
        return MOZE_ERR_FONT_NOT_FOUND;
    const double scale = static_cast<double>(height) / static_cast<double>(span);
    out->baseline = static_cast<int>(std::lround(face->ascender * scale));
    out->bold_step = std::lround(em * 64 / 24);
    return 0;
}

// Loads a glyph's outline with the made-up styles applied, the ink kept
// right of the glyph's own left edge; false when it has no outline to draw.
bool load_glyph(FT_Face face, unsigned index, const FontChoice &choice, const Sizing &sizing) {
    if (FT_Load_Glyph(face, index, kLoadFlags) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    if (choice.make_bold) {
        FT_Outline_EmboldenXY(&slot->outline, sizing.bold_step, sizing.bold_step);
        FT_Outline_Translate(&slot->outline, sizing.bold_step / 2, 0);
    }
    if (choice.make_italic) {
        FT_Matrix shear = {0x10000, kObliqueShear, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
    }
    return true;
}

inline FT_Pos floor_dot(FT_Pos v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }
inline FT_Pos ceil_dot(FT_Pos v) { return -floor_dot(-v); }

// A glyph of the laid-out line: its origin in 26.6 dots from the pen start
// (y up) and its advance with a made-up bold's widening.
struct Placed {
    FT_Pos x, y;
};

void draw_glyph(FT_GlyphSlot slot, const Placed &at, std::int64_t left, int baseline, TextLine *out) {
    const FT_Pos ix = floor_dot(at.x), iy = floor_dot(at.y);
    FT_Outline_Translate(&slot->outline, at.x - ix * 64, at.y - iy * 64);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap &bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return;
    const std::int64_t x0 = ix + slot->bitmap_left - left, y0 = baseline - iy - slot->bitmap_top;
    for (unsigned r = 0; r < bitmap.rows; ++r) {
        const std::int64_t y = y0 + r;
        if (y < 0 || y >= out->height) continue;
        const unsigned char *src = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
        std::uint8_t *row = out->ink.data() + y * out->width;
        for (unsigned c = 0; c < bitmap.width; ++c) {
            const std::int64_t x = x0 + c;
            if (x < 0 || x >= out->width) continue;
            row[x] = std::max(row[x], src[c]);
        }
    }
}

// The font's underline (its own position and thickness, or a plain one
// where the font names none) across the line's advance.
void draw_underline(FT_Face face, int baseline, std::int64_t from, std::int64_t to, TextLine *out) {
    const FT_Fixed scale = face->size->metrics.y_scale;
    FT_Short position = face->underline_position, thickness = face->underline_thickness;
    if (thickness <= 0) {
        thickness = static_cast<FT_Short>(face->units_per_EM / 14);
        position = static_cast<FT_Short>(-face->units_per_EM / 8);
    }
    const int dots = std::max<int>(1, static_cast<int>(std::lround(FT_MulFix(thickness, scale) / 64.0)));
    const int centre = baseline - static_cast<int>(std::lround(FT_MulFix(position, scale) / 64.0));
    const int top = std::clamp(centre - dots / 2, 0, std::max(0, out->height - dots));
    for (int y = top; y < top + dots && y < out->height; ++y)
        for (std::int64_t x = std::max<std::int64_t>(from, 0); x < std::min<std::int64_t>(to, out->width); ++x)
            out->ink[y * out->width + x] = 255;
}

int lay_out(FT_Face face, const FontChoice &choice, const Sizing &sizing, int style, std::string_view utf8,
            TextLine *out) {
    Layout layout;
    if (!layout.handle) return kPictureNoMemory;
    if (!raqm_set_text_utf8(layout.handle, utf8.data(), utf8.size()) || !raqm_set_freetype_face(layout.handle, face) ||
        !raqm_set_par_direction(layout.handle, RAQM_DIRECTION_DEFAULT) ||
        !raqm_set_freetype_load_flags(layout.handle, kLoadFlags) || !raqm_layout(layout.handle))
        return kPictureNoMemory;
    std::size_t count = 0;
    const raqm_glyph_t *glyphs = raqm_get_glyphs(layout.handle, &count);
    if (!glyphs && count) return kPictureNoMemory;

    // A character that draws nothing and that the font has no glyph for
    // (a tab) keeps its advance but not the missing glyph's box.
    const auto drawn = [&](const raqm_glyph_t &g) {
        return g.index != 0 || g.cluster >= utf8.size() ||
               !draws_nothing(next_code_point(utf8.substr(g.cluster)).value);
    };

    // First the line's extent: the advances, and any ink that reaches
    // past them (a slant, a negative side bearing).
    FT_Pos pen = 0;
    std::int64_t left = 0, right = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const raqm_glyph_t &g = glyphs[i];
        const Placed at{pen + g.x_offset, g.y_offset};
        if (drawn(g) && load_glyph(face, g.index, choice, sizing)) {
            FT_BBox box;
            FT_Outline_Get_CBox(&face->glyph->outline, &box);
            if (box.xMax > box.xMin) {
                left = std::min<std::int64_t>(left, floor_dot(at.x + box.xMin));
                right = std::max<std::int64_t>(right, ceil_dot(at.x + box.xMax));
            }
        }
        pen += g.x_advance + (choice.make_bold && g.x_advance ? sizing.bold_step : 0);
        right = std::max<std::int64_t>(right, ceil_dot(pen));
        if (right - left > kMaxLineWidth) return MOZE_ERR_IMAGE_SIZE;
    }
    out->width = static_cast<int>(right - left);
    if (out->width == 0) return 0;
    out->ink.assign(static_cast<std::size_t>(out->width) * static_cast<std::size_t>(out->height), 0);

    pen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const raqm_glyph_t &g = glyphs[i];
        if (drawn(g) && load_glyph(face, g.index, choice, sizing))
            draw_glyph(face->glyph, Placed{pen + g.x_offset, g.y_offset}, left, sizing.baseline, out);
        pen += g.x_advance + (choice.make_bold && g.x_advance ? sizing.bold_step : 0);
    }
    if (style & MOZE_STYLE_UNDERLINE) draw_underline(face, sizing.baseline, -left, ceil_dot(pen) - left, out);
    return 0;
}

void nothing_drawn(TextLine *out) {
    out->width = 0;
    out->ink.clear();
}

}  // namespace

int draw_text_line(const char *font, int height, int style, std::string_view utf8, TextLine *out) {
    *out = TextLine{};
    out->height = height;
    if (!font) return MOZE_ERR_FONT_NOT_FOUND;
    try {
        Library library;
        if (FT_Init_FreeType(&library.handle) != 0) return kPictureNoMemory;
        Face face;
        FontChoice choice;
        int rc = open_face(library.handle, font, style, &face, &choice);
        if (rc != 0) return rc;
        if (!has_a_glyph(face.handle, utf8)) return MOZE_ERR_NO_GLYPH;
        if (utf8.empty()) return 0;
        Sizing sizing;
        if ((rc = size_face(face.handle, height, &sizing)) != 0) return rc;
        rc = lay_out(face.handle, choice, sizing, style, utf8, out);
        if (rc != 0) nothing_drawn(out);
        return rc;
    } catch (const std::bad_alloc &) {
        nothing_drawn(out);
        return kPictureNoMemory;
    }
}

}  // namespace moze::os
