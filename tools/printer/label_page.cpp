/*
 * Gathers a page's raster lines as 8-bit grey and shrinks the page when it is larger than its
 * label. check_layout has to pass first, because the later steps rely on positive sides and on 1
 * or 8 bits per pixel. store_line then writes each line into a page the caller has already sized,
 * and fit_page works on the finished page, replacing it with a smaller one if needed.
 */
#include "printer/label_page.h"

#include <algorithm>

namespace moze_pa {

std::string check_layout(const RasterLayout &layout) {
    if (layout.width <= 0 || layout.height <= 0) return "the page has no pixels";
    if (layout.bits_per_pixel != 1 && layout.bits_per_pixel != 8)
        return "the page has " + std::to_string(layout.bits_per_pixel) +
               " bits per pixel; grey (8) or black (1) prints";
    return "";
}

void store_line(const RasterLayout &layout, int y, const unsigned char *line, GreyPage &page) {
    // Lines outside the page are dropped, since writing them would run past the pixels.
    if (y < 0 || y >= page.height) return;
    std::uint8_t *out = &page.pixels[static_cast<std::size_t>(y) * page.width];
    const int width = std::min(layout.width, page.width);
    for (int x = 0; x < width; ++x) {
        unsigned value;
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 with mask 0x20.
        if (layout.bits_per_pixel == 1) value = (line[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        else value = line[x];
        // The page holds 0 as black, so full ink of 255 in a K raster is stored as 0.
        out[x] = static_cast<std::uint8_t>(layout.ink_is_high ? 255 - value : value);
    }
}

namespace {

// Box-filter reduction: each target pixel is the mean of the source pixels
// it covers, so thin bars keep their weight instead of vanishing.
GreyPage shrink(const GreyPage &page, int width, int height) {
    GreyPage out;
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(width) * height, 255);
    for (int ty = 0; ty < height; ++ty) {
        // Each band ends where the next begins, so no source row is skipped: 10 rows onto 3 gives
        // 0-3, 3-6 and 6-10. The product is taken in long long because it can exceed an int, and
        // the max below keeps at least one row in a band, which also avoids dividing by zero.
        const int y0 = static_cast<int>(static_cast<long long>(ty) * page.height / height);
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(ty + 1) * page.height / height));
        for (int tx = 0; tx < width; ++tx) {
            const int x0 = static_cast<int>(static_cast<long long>(tx) * page.width / width);
            const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(tx + 1) * page.width / width));
            unsigned long sum = 0;
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t *row = &page.pixels[static_cast<std::size_t>(y) * page.width];
                for (int x = x0; x < x1; ++x) sum += row[x];
            }
            // The mean is cut to a whole number: one black pixel among nine white-ground ones
            // gives 2040 / 9 = 226.
            out.pixels[static_cast<std::size_t>(ty) * width + tx] =
                static_cast<std::uint8_t>(sum / static_cast<unsigned long>((y1 - y0) * (x1 - x0)));
        }
    }
    return out;
}

}  // namespace

bool fit_page(GreyPage &page, int label_width, int label_height, bool scale, std::string &error) {
    if (page.width <= label_width && page.height <= label_height) return true;
    if (!scale) {
        error = "the page is " + std::to_string(page.width) + "x" + std::to_string(page.height) +
                " dots and the label " + std::to_string(label_width) + "x" + std::to_string(label_height) +
                "; print with print-scaling=fit to shrink it";
        return false;
    }
    // The smaller of the two ratios, in integers so that no side overshoots.
    int width = label_width;
    // Tries the full label width first. A 1200x1800 page on an 800x1000 label would be 1200 high,
    // which is too much, so the height becomes 1000 and the width 1200 * 1000 / 1800 = 666. A page
    // that is only too long always ends in that second case, so it is not widened.
    int height = static_cast<int>(static_cast<long long>(page.height) * label_width / page.width);
    if (height > label_height) {
        height = label_height;
        width = static_cast<int>(static_cast<long long>(page.width) * label_height / page.height);
    }
    // A very long or very wide page can come out with a side of 0, so each side keeps at least one
    // dot.
    page = shrink(page, std::max(width, 1), std::max(height, 1));
    return true;
}

}  // namespace moze_pa
