// Text pictures on Windows: the layout through the system's text engine is
// not built yet, so no font is found and nothing is drawn.
#include "mozelabel/moze_constants.h"
#include "os/os_text.h"

namespace moze::os {

int draw_text_line(const char *, int height, int, std::string_view, TextLine *out) {
    *out = TextLine{};
    out->height = height;
    return MOZE_ERR_FONT_NOT_FOUND;
}

}  // namespace moze::os
