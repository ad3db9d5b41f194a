// Text pictures where the build has no text engine (built without
// libraqm, FreeType or fontconfig): no font can be found.
#include "mozelabel/moze_constants.h"
#include "os/os_text.h"

namespace moze::os {

int draw_text_line(const char *, int height, int, std::string_view, TextLine *out) {
    *out = TextLine{};
    out->height = height;
    return MOZE_ERR_FONT_NOT_FOUND;
}

}  // namespace moze::os
