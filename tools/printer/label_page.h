// One page of a job as 8-bit grey (0 black, 255 white), gathered line by
// line from PAPPL's raster and fitted onto the label.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace moze_pa {

struct GreyPage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // width * height, top row first
};

// How raster lines are laid out, from the page header.
struct RasterLayout {
    int width = 0, height = 0;
    int bits_per_pixel = 8;    // 1 or 8
    bool ink_is_high = false;  // device black (K): high values print
};

// Empty when the layout is one this application takes, else why not.
std::string check_layout(const RasterLayout &layout);
// Stores raster line y (of layout's width) into page as grey.
void store_line(const RasterLayout &layout, int y, const unsigned char *line, GreyPage &page);

// A page wider or longer than the label, in dots, is scaled down to fit
// (proportions kept) only when `scale` is set; otherwise the page is
// refused with the reason. A page that fits is left as it is.
bool fit_page(GreyPage &page, int label_width, int label_height, bool scale, std::string &error);

}  // namespace moze_pa
