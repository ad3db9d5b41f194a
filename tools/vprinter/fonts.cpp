#include "vprinter/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/files.h"
#include "platform/multibyte.h"

namespace moze_vp {

// Cells grow with the font number so that a larger name is always a larger
// font; the first ones are the usual small thermal-printer sizes.
const CellSize kBuiltinCells[10] = {
    {"0", 6, 10},  {"1", 8, 12},  {"2", 12, 20}, {"3", 16, 24}, {"4", 24, 32},
    {"5", 32, 48}, {"6", 40, 56}, {"7", 48, 64}, {"8", 56, 80}, {"9", 64, 96},
};

struct Fonts::Face {
    FT_Face face = nullptr;
    double size_x = -1, size_y = -1;
};

namespace {

// FreeType reads the font through a stream on a file the platform opened,
// so that a font in a folder of any name opens (FreeType's own fopen would
// take the name in the ANSI code page on Windows).
unsigned long read_font(FT_Stream stream, unsigned long offset, unsigned char *buffer, unsigned long count) {
    std::FILE *file = static_cast<std::FILE *>(stream->descriptor.pointer);
    // A seek alone (count 0) reports failure as non-zero.
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return count == 0 ? 1 : 0;
    return count == 0 ? 0 : static_cast<unsigned long>(std::fread(buffer, 1, count, file));
}

void close_font(FT_Stream stream) {
    std::fclose(static_cast<std::FILE *>(stream->descriptor.pointer));
    delete stream;
}

FT_Error open_face(FT_Library library, const std::string &path, FT_Face *face) {
    std::FILE *file = moze_platform::open_file(path, "rb");
    if (!file) return FT_Err_Cannot_Open_Resource;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size <= 0) {
        std::fclose(file);
        return FT_Err_Cannot_Open_Stream;
    }
    FT_Stream stream = new FT_StreamRec{};
    stream->descriptor.pointer = file;
    stream->size = static_cast<unsigned long>(size);
    stream->read = read_font;
    stream->close = close_font;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    // FreeType closes the stream, on failure too.
    return FT_Open_Face(library, &args, 0, face);
}

constexpr int64_t kMaxMultiplier = 10;
constexpr int64_t kMaxPoints = 500;

}  // namespace

Fonts::Fonts(const std::string &dir, const std::string &fallback) : dir_(dir) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        missing_ = "FreeType cannot start";
        return;
    }
    library_ = library;
    struct File {
        Face **face;
        std::string path;
        const char *package;
    };
    const File files[] = {{&mono_, dir + "/DejaVuSansMono.ttf", "fonts-dejavu-core"},
                          {&serif_, dir + "/DejaVuSerif.ttf", "fonts-dejavu-core"},
                          {&fallback_, fallback, "fonts-wqy-microhei"}};
    for (const File &file : files) {
        if (file.path.empty()) continue;  // no fallback font asked for
        FT_Face f = nullptr;
        if (open_face(library, file.path, &f) == 0) {
            *file.face = new Face;
            (*file.face)->face = f;
        } else if (missing_.empty()) {
            missing_ =
                "font file " + file.path + " is missing (" + moze_platform::missing_font_hint(file.package) + ")";
        }
    }
}

Fonts::~Fonts() {
    for (Face *face : {mono_, serif_, fallback_}) {
        if (!face) continue;
        FT_Done_Face(face->face);
        delete face;
    }
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool Fonts::style(const std::string &name, int64_t x_mul, int64_t y_mul, int dpi, TextStyle &out, std::string &why) {
    out = TextStyle{};
    if (name == "ROMAN.TTF") {
        if (x_mul < 1 || y_mul < 1 || x_mul > kMaxPoints || y_mul > kMaxPoints) {
            why = "ROMAN.TTF sizes are 1 to 500 points";
            return false;
        }
        if (!serif_) {
            why = "font file " + dir_ + "/DejaVuSerif.ttf is missing";
            return false;
        }
        out.scalable = true;
        out.em_x = double(x_mul) * dpi / 72.0;
        out.em_y = double(y_mul) * dpi / 72.0;
        return true;
    }
    const CellSize *cell = nullptr;
    for (const CellSize &c : kBuiltinCells)
        if (name == c.name) cell = &c;
    if (!cell) {
        why = "unknown font \"" + name + "\"";
        return false;
    }
    if (x_mul < 1 || y_mul < 1 || x_mul > kMaxMultiplier || y_mul > kMaxMultiplier) {
        why = "multipliers are 1 to 10";
        return false;
    }
    if (!mono_) {
        why = "font file " + dir_ + "/DejaVuSansMono.ttf is missing";
        return false;
    }
    const double scale = dpi / 203.0;
    out.cell_width = std::max<int64_t>(1, std::lround(cell->width * scale)) * x_mul;
    out.cell_height = std::max<int64_t>(1, std::lround(cell->height * scale)) * y_mul;
    const FT_Face f = mono_->face;
    const double upem = f->units_per_EM;
    // Stretch the glyphs so that the advance fills the cell's width and
    // ascender plus descender fill its height.
    out.em_x = out.cell_width * upem / std::max<double>(f->max_advance_width, 1);
    out.em_y = out.cell_height * upem / std::max<double>(f->ascender - f->descender, 1);
    return true;
}

bool Fonts::size(Face *face, double em_x, double em_y) {
    if (face->size_x != em_x || face->size_y != em_y) {
        const FT_F26Dot6 w = std::max<FT_F26Dot6>(64, std::lround(em_x * 64));
        const FT_F26Dot6 h = std::max<FT_F26Dot6>(64, std::lround(em_y * 64));
        if (FT_Set_Char_Size(face->face, w, h, 72, 72) != 0) return false;
        face->size_x = em_x;
        face->size_y = em_y;
    }
    return true;
}

Fonts::Face *Fonts::face_for(const TextStyle &style, uint32_t code_point, Source &source) {
    Face *primary = style.scalable ? serif_ : mono_;
    source = Source::kNone;
    if (!primary) return nullptr;
    source = Source::kPrimary;
    if (FT_Get_Char_Index(primary->face, code_point) == 0) {
        if (!fallback_ || FT_Get_Char_Index(fallback_->face, code_point) == 0) {
            source = Source::kNone;  // the primary face's "no glyph" box stands in
        } else {
            source = Source::kFallback;
        }
    }
    if (source != Source::kFallback) return size(primary, style.em_x, style.em_y) ? primary : nullptr;
    double em_x = style.em_x, em_y = style.em_y;
    if (!style.scalable) {
        const FT_Face f = fallback_->face;
        const double full_height =
            style.cell_height * double(f->units_per_EM) / std::max<double>(f->ascender - f->descender, 1);
        if (wide_character(code_point)) {
            // A square em as tall as the cell allows and no wider than its
            // two cells: the character keeps its own shape, as a printer's
            // Chinese font does.
            em_x = em_y = std::min(full_height, 2.0 * double(style.cell_width));
        } else {
            // An em across the cell, its full height in the cell.
            em_x = double(style.cell_width);
            em_y = full_height;
        }
    }
    return size(fallback_, em_x, em_y) ? fallback_ : nullptr;
}

int64_t Fonts::advance(const TextStyle &style, uint32_t code_point) {
    Source source = Source::kNone;
    Face *face = face_for(style, code_point, source);
    if (!style.scalable) return style.cell_width * (source == Source::kFallback && wide_character(code_point) ? 2 : 1);
    if (!face || FT_Load_Char(face->face, code_point, FT_LOAD_DEFAULT) != 0) return 0;
    return (face->face->glyph->advance.x + 32) >> 6;
}

int64_t Fonts::line_height(const TextStyle &style) {
    if (!style.scalable) return style.cell_height;
    if (!serif_ || !size(serif_, style.em_x, style.em_y)) return 0;
    const FT_Size_Metrics &m = serif_->face->size->metrics;
    return (m.ascender - m.descender + 32) >> 6;
}

int64_t Fonts::width(const TextStyle &style, const std::vector<uint32_t> &text, size_t from, size_t to) {
    int64_t w = 0;
    for (size_t i = from; i < to; ++i) w += advance(style, text[i]);
    return w;
}

void Fonts::draw(Canvas &canvas, const Placement &where, const TextStyle &style, const std::vector<uint32_t> &text,
                 size_t from, size_t to, int64_t u, int64_t v, MissingGlyphs *missing) {
    Face *primary = style.scalable ? serif_ : mono_;
    if (!primary || !size(primary, style.em_x, style.em_y)) return;
    const int64_t line = line_height(style);
    // Proportional text shares the serif face's baseline; a cell holds each
    // face's own ascent.
    const int64_t serif_baseline = style.scalable ? v + ((primary->face->size->metrics.ascender + 32) >> 6) : 0;
    int64_t pen = u;
    for (size_t i = from; i < to; ++i) {
        const int64_t adv = advance(style, text[i]);
        Source source = Source::kNone;
        Face *face = face_for(style, text[i], source);
        if (source == Source::kNone && missing) ++(*missing)[text[i]];
        // Glyphs wholly off the label are not rendered at all, so that a very
        // long text costs no more than the part that shows.
        Rect cell = where.map(Rect{pen - adv, v - line, pen + 2 * adv + 1, v + 2 * line});
        const Rect b = canvas.bounds();
        const bool visible = cell.x1 > b.x0 && cell.x0 < b.x1 && cell.y1 > b.y0 && cell.y0 < b.y1;
        const bool own_shape = !style.scalable && source == Source::kFallback && wide_character(text[i]);
        // A wide character's strokes are thinner than a dot at the small
        // cells; drawn hinted in black and white, each keeps a row or column.
        const FT_Int32 load = own_shape ? FT_LOAD_RENDER | FT_LOAD_TARGET_MONO : FT_LOAD_RENDER;
        if (face && visible && text[i] != ' ' && FT_Load_Char(face->face, text[i], load) == 0) {
            const FT_Face f = face->face;
            int64_t baseline =
                style.scalable ? serif_baseline : v + std::lround(face->size_y * f->ascender / f->units_per_EM);
            int64_t left = pen + f->glyph->bitmap_left;
            if (own_shape) {
                // Centred in its two cells: the em is square, the cells are not.
                left += (adv - ((f->glyph->advance.x + 32) >> 6)) / 2;
                baseline += (line - std::lround(face->size_y * (f->ascender - f->descender) / f->units_per_EM)) / 2;
            }
            const FT_Bitmap &bm = f->glyph->bitmap;
            const int64_t top = baseline - f->glyph->bitmap_top;
            for (unsigned row = 0; row < bm.rows; ++row) {
                const unsigned char *src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
                for (unsigned col = 0; col < bm.width; ++col) {
                    const bool on =
                        bm.pixel_mode == FT_PIXEL_MODE_MONO ? (src[col >> 3] >> (7 - (col & 7))) & 1 : src[col] >= 128;
                    if (!on) continue;
                    int64_t cx, cy;
                    where.map(left + col, top + row, cx, cy);
                    canvas.set(cx, cy, true);
                }
            }
        }
        pen += adv;
    }
}

bool wide_character(uint32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

namespace {

// The Chinese charset a code page names; false for any other.
bool chinese_charset(const std::string &codepage, moze_platform::ChineseCharset &charset) {
    std::string cp;
    for (char c : codepage) cp += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (cp == "936" || cp == "54936" || cp == "GBK" || cp == "GB2312" || cp == "GB18030" || cp == "CP936") {
        charset = moze_platform::ChineseCharset::kGb18030;
        return true;
    }
    if (cp == "950" || cp == "BIG5" || cp == "BIG-5" || cp == "CP950") {
        charset = moze_platform::ChineseCharset::kBig5;
        return true;
    }
    return false;
}

}  // namespace

std::vector<uint32_t> decode_text(const std::string &bytes, const std::string &codepage) {
    if (moze_platform::ChineseCharset charset; chinese_charset(codepage, charset))
        return moze_platform::decode_chinese(bytes, charset);
    std::vector<uint32_t> out;
    out.reserve(bytes.size());
    const bool utf8 = codepage == "UTF-8" || codepage == "65001";
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (!utf8 || c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        uint32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : c & 0x1F;
        bool ok = extra > 0;
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + k >= bytes.size()) {
                ok = false;
                break;
            }
            const unsigned char n = static_cast<unsigned char>(bytes[i + k]);
            if ((n & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (n & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

}  // namespace moze_vp
