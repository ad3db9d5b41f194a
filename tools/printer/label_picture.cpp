/*
 * Maps the conversion names to their values and back, and sends a grey page to the printer as a
 * picture.
 */
#include "printer/label_picture.h"

namespace moze_pa {

// Unknown text leaves conversion as it was, so the caller's default stands.
bool parse_conversion(const std::string &text, Conversion &conversion) {
    if (text == "threshold") conversion = Conversion::threshold;
    else if (text == "diffusion") conversion = Conversion::diffusion;
    else return false;
    return true;
}

const char *conversion_name(Conversion conversion) {
    return conversion == Conversion::threshold ? "threshold" : "diffusion";
}

// The dither mode is set on the handle first, because the picture call has no argument for it.
int put_page_picture(Printer *handle, int x, int y, const GreyPage &page, Conversion conversion) {
    const int rc =
        KVAD_SetDither(handle, conversion == Conversion::threshold ? MOZE_DITHER_THRESHOLD : MOZE_DITHER_DIFFUSION);
    if (rc != 0) return rc;
    return KVAD_BitMapPixels(handle, x, y, 0, page.width, page.height, page.width, MOZE_PIXELS_GRAY8,
                             page.pixels.data());
}

}  // namespace moze_pa
