// One line of text laid out and drawn by the platform's text engine:
// shaped, in display order for right-to-left scripts, in a font given by
// family name or file path. Linux uses HarfBuzz, FriBidi and FreeType;
// Windows uses Uniscribe and GDI. The rest of the library sees only this.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace moze::os {

struct TextLine {
    int width = 0;   // dots; 0 for an empty line
    int height = 0;  // dots; the line height asked for
    // width * height coverage bytes, top row first: 0 paper, 255 full ink.
    std::vector<std::uint8_t> ink;
};

// Draws utf8 (valid UTF-8, no line breaks) in font at a line height of
// height dots with the MOZE_STYLE_* bits of style. 0;
// MOZE_ERR_FONT_NOT_FOUND when font names no installed family and no
// readable font file; MOZE_ERR_NO_GLYPH when the font has a glyph for none
// of the line's characters (white space aside); kPictureNoMemory.
int draw_text_line(const char *font, int height, int style, std::string_view utf8, TextLine *out);

}  // namespace moze::os
