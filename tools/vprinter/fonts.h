// Text for the virtual printer: the built-in fonts "0" to "9" are
// monospace cells drawn with DejaVu Sans Mono; "ROMAN.TTF" is DejaVu Serif,
// proportional, sized in points. Both come from Debian's fonts-dejavu-core.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vprinter/canvas.h"

namespace moze_vp {

// Cell of a built-in font at 203 dpi, in dots; other resolutions scale it.
struct CellSize {
    const char *name;
    int width, height;
};
extern const CellSize kBuiltinCells[10];

struct TextStyle {
    bool scalable = false;     // ROMAN.TTF
    int64_t cell_width = 0;    // built-in fonts: advance of every character, dots
    int64_t cell_height = 0;   // built-in fonts: line height, dots
    double em_x = 0, em_y = 0; // character size handed to FreeType, dots
};

class Fonts {
public:
    explicit Fonts(const std::string &dir);
    ~Fonts();
    Fonts(const Fonts &) = delete;
    Fonts &operator=(const Fonts &) = delete;

    // Resolves a font field and its multipliers at a resolution. On failure
    // `why` says what is wrong and false is returned.
    bool style(const std::string &name, int64_t x_mul, int64_t y_mul, int dpi, TextStyle &out,
               std::string &why);
    int64_t advance(const TextStyle &style, uint32_t code_point);
    int64_t line_height(const TextStyle &style);
    int64_t width(const TextStyle &style, const std::vector<uint32_t> &text, size_t from, size_t to);
    // Draws one line whose top-left corner is the local point (u, v).
    void draw(Canvas &canvas, const Placement &where, const TextStyle &style,
              const std::vector<uint32_t> &text, size_t from, size_t to, int64_t u, int64_t v);

private:
    struct Face;
    bool select(const TextStyle &style);
    void *library_ = nullptr;
    Face *mono_ = nullptr;
    Face *serif_ = nullptr;
    std::string dir_;
};

// Bytes of a label command as code points: UTF-8 for code page "UTF-8" or
// 65001, one byte per character (Latin-1) otherwise.
std::vector<uint32_t> decode_text(const std::string &bytes, const std::string &codepage);

}  // namespace moze_vp
