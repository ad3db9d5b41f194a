// Text for the virtual printer: the built-in fonts "0" to "9" are
// monospace cells drawn with DejaVu Sans Mono; "ROMAN.TTF" is DejaVu Serif,
// proportional, sized in points. Both come from Debian's fonts-dejavu-core.
// A character neither has (Chinese, Japanese, Korean) comes from the
// fallback font, WenQuanYi Micro Hei from fonts-wqy-microhei; in the cell
// fonts a wide character takes two cells and keeps its own square shape.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/font_paths.h"
#include "vprinter/canvas.h"

namespace moze_vp {

// Cell of a built-in font at 203 dpi, in dots; other resolutions scale it.
struct CellSize {
    const char *name;
    int width, height;
};
extern const CellSize kBuiltinCells[10];

struct TextStyle {
    bool scalable = false;      // ROMAN.TTF
    int64_t cell_width = 0;     // built-in fonts: advance of every character, dots
    int64_t cell_height = 0;    // built-in fonts: line height, dots
    double em_x = 0, em_y = 0;  // character size handed to FreeType, dots
};

// Where the fonts are looked up: every font path of the virtual printer is
// made here, from the platform's folders (platform/font_paths.h), and in
// Fonts' constructor.
inline const std::string kFontDir = moze_platform::default_font_dir();
inline const std::string kFallbackFont = moze_platform::default_fallback_font();

// Code points that no font has, with how often each was asked for.
using MissingGlyphs = std::map<uint32_t, int>;

class Fonts {
public:
    Fonts(const std::string &dir, const std::string &fallback);
    ~Fonts();
    Fonts(const Fonts &) = delete;
    Fonts &operator=(const Fonts &) = delete;

    // Empty when every font file opened, else which did not and the Debian
    // package that has it: a label drawn without them would lose its text.
    const std::string &missing() const { return missing_; }

    // Resolves a font field and its multipliers at a resolution. On failure
    // `why` says what is wrong and false is returned.
    bool style(const std::string &name, int64_t x_mul, int64_t y_mul, int dpi, TextStyle &out, std::string &why);
    int64_t advance(const TextStyle &style, uint32_t code_point);
    int64_t line_height(const TextStyle &style);
    int64_t width(const TextStyle &style, const std::vector<uint32_t> &text, size_t from, size_t to);
    // Draws one line whose top-left corner is the local point (u, v); adds
    // the characters no font has to `missing`.
    void draw(Canvas &canvas, const Placement &where, const TextStyle &style, const std::vector<uint32_t> &text,
              size_t from, size_t to, int64_t u, int64_t v, MissingGlyphs *missing = nullptr);

private:
    struct Face;
    enum class Source { kPrimary, kFallback, kNone };
    // The face that draws the code point in this style, sized for it (null
    // if it cannot be sized), and where the glyph comes from.
    Face *face_for(const TextStyle &style, uint32_t code_point, Source &source);
    bool size(Face *face, double em_x, double em_y);
    void *library_ = nullptr;
    Face *mono_ = nullptr;
    Face *serif_ = nullptr;
    Face *fallback_ = nullptr;
    std::string dir_;
    std::string missing_;
};

// Whether a character is drawn two cells wide in the cell fonts.
bool wide_character(uint32_t code_point);

// Bytes of a label command as code points: UTF-8 for code page "UTF-8" or
// 65001; GB18030 (which holds GBK) for 936, 54936, GBK, GB2312 and GB18030;
// Big5 for 950 and BIG5; one byte per character (Latin-1) otherwise. A
// byte sequence the code page does not have becomes U+FFFD.
std::vector<uint32_t> decode_text(const std::string &bytes, const std::string &codepage);

}  // namespace moze_vp
