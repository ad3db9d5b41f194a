// TEXT and BLOCK: a caller's text placed at a point or wrapped in a box.
#include <charconv>
#include <cstring>

#include "label/buffer.h"
#include "mozelabel/label.h"

namespace moze {
namespace {

constexpr const char kScalableFont[] = "ROMAN.TTF";

// The font field holds a number's digits or the scalable font's name; 12
// bytes hold any int.
struct FontField {
    char text[16];
};
static_assert(sizeof kScalableFont <= sizeof FontField::text, "the font's name fits the field");

// The field for a font: its number's digits, or the scalable font's name.
// Written by hand: a formatting pass of its own would cost a quarter of
// what formatting the whole line costs.
FontField font_field(int font, bool digits) {
    FontField field{};
    if (digits) std::to_chars(field.text, field.text + sizeof field.text - 1, font);
    else std::memcpy(field.text, kScalableFont, sizeof kScalableFont);
    return field;
}

// TEXT writes every number up to 9 (negative ones too) as digits.
FontField text_font(int font) { return font_field(font, font <= 9); }

// BLOCK compares unsigned: only 0 to 9 are digits.
FontField block_font(int font) { return font_field(font, static_cast<unsigned>(font) <= 9u); }

}  // namespace
}  // namespace moze

using namespace moze;

MOZE_API(int) KVAD_Text(Printer *handle, int x, int y, int font, int rotation, int x_multiplier, int y_multiplier,
                        const char *content) {
    const PrinterCall call(handle);
    int rc = begin_content_command(handle, content);
    if (rc == 0) {
        rc = append_line(handle->context, "TEXT %d,%d,\"%s\",%d,%d,%d,\"%s\"\r\n", x, y, text_font(font).text,
                         rotation_degrees(rotation), x_multiplier, y_multiplier, content);
    }
    return finish_command(handle, rc);
}

MOZE_API(int) KVAD_Block(Printer *handle, int x, int y, int width, int height, int font, int rotation, int x_multiplier,
                         int y_multiplier, int spacing, int alignment, const char *content) {
    const PrinterCall call(handle);
    int rc = begin_content_command(handle, content);
    if (rc == 0) {
        rc = append_line(handle->context, "BLOCK %d,%d,%d,%d,\"%s\",%d,%d,%d,%d,%d,\"%s\"\r\n", x, y, width, height,
                         block_font(font).text, rotation_degrees(rotation), x_multiplier, y_multiplier, spacing,
                         alignment, content);
    }
    return finish_command(handle, rc);
}
