/*
 * Holds a label as black and white dots and draws, measures, saves and loads it. Drawing code
 * describes shapes in a local frame; Placement turns them into canvas coordinates, and Canvas
 * clips them to the image, so callers may pass positions outside it. The dots lie row by row in
 * one vector whose size is set by reset, and each byte is 0 or 1, a rule that invert and
 * count_black depend on. PNG files hold the opposite sense, 0 for black, so writing and reading
 * convert between the two.
 */
#include "vprinter/canvas.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace moze_vp {

void Placement::map(int64_t u, int64_t v, int64_t &cx, int64_t &cy) const {
    // Dot (u, v) covers [u, u+1) x [v, v+1); turning that square clockwise
    // about the anchor gives the dot named here.
    switch (degrees) {
        // The - 1 is there because a turned square ends, not starts, at the anchor's edge: with
        // the anchor at (100, 50), dot (0, 0) lands on (99, 50).
        case 90:
            cx = x - v - 1;
            cy = y + u;
            break;
        case 180:
            cx = x - u - 1;
            cy = y - v - 1;
            break;
        case 270:
            cx = x + v;
            cy = y - u - 1;
            break;
        default:
            cx = x + u;
            cy = y + v;
            break;
    }
}

// Maps the first and the last dot inside the rectangle, then orders them, as a turn may swap the
// corners. A 30 x 10 rectangle at 90 degrees about (100, 50) has corner dots (99, 50) and (90,
// 79), giving [90, 100) x [50, 80); the + 1 restores the open end. An empty rectangle has no last
// dot and returns early.
Rect Placement::map(const Rect &local) const {
    if (local.empty()) return Rect{};
    int64_t ax, ay, bx, by;
    map(local.x0, local.y0, ax, ay);
    map(local.x1 - 1, local.y1 - 1, bx, by);
    return Rect{std::min(ax, bx), std::min(ay, by), std::max(ax, bx) + 1, std::max(ay, by) + 1};
}

// Negative sizes become 0, and all earlier dots are lost, even at an unchanged size.
void Canvas::reset(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    dots_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
}

void Canvas::clear() { std::fill(dots_.begin(), dots_.end(), 0); }

// Dots outside the image read as white.
bool Canvas::black(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    return dots_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)] != 0;
}

void Canvas::set(int64_t x, int64_t y, bool black) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    dots_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)] = black ? 1 : 0;
}

// The exclusive or turns 1 to 0 and back only while the bytes hold nothing else.
void Canvas::invert(int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    dots_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)] ^= 1;
}

void Canvas::fill(const Rect &r) {
    const int64_t x0 = std::max<int64_t>(r.x0, 0), x1 = std::min<int64_t>(r.x1, width_);
    const int64_t y0 = std::max<int64_t>(r.y0, 0), y1 = std::min<int64_t>(r.y1, height_);
    // std::fill needs its start before its end; a reversed y range needs no test, since the loop
    // then does not run.
    if (x0 >= x1) return;
    for (int64_t y = y0; y < y1; ++y) {
        uint8_t *row = &dots_[static_cast<size_t>(y) * width_];
        std::fill(row + x0, row + x1, 1);
    }
}

void Canvas::fill(const Placement &p, const Rect &local) { fill(p.map(local)); }

Rect Canvas::ink(const Rect &within) const {
    const int64_t x0 = std::max<int64_t>(within.x0, 0), x1 = std::min<int64_t>(within.x1, width_);
    const int64_t y0 = std::max<int64_t>(within.y0, 0), y1 = std::min<int64_t>(within.y1, height_);
    // Starts inside out, so that the first black dot sets all four sides: a lone dot at (5, 7)
    // gives [5, 6) x [7, 8).
    Rect box{x1, y1, x0, y0};
    bool any = false;
    for (int64_t y = y0; y < y1; ++y) {
        for (int64_t x = x0; x < x1; ++x) {
            if (!dots_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)]) continue;
            any = true;
            box.x0 = std::min(box.x0, x);
            box.x1 = std::max(box.x1, x + 1);
            box.y0 = std::min(box.y0, y);
            box.y1 = std::max(box.y1, y + 1);
        }
    }
    return any ? box : Rect{};
}

uint64_t Canvas::count_black(const Rect &within) const {
    uint64_t n = 0;
    for (int64_t y = std::max<int64_t>(within.y0, 0); y < std::min<int64_t>(within.y1, height_); ++y)
        for (int64_t x = std::max<int64_t>(within.x0, 0); x < std::min<int64_t>(within.x1, width_); ++x)
            n += dots_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)];
    return n;
}

std::string Canvas::write_png(std::FILE *file) const {
    if (width_ <= 0 || height_ <= 0) return "empty image";
    std::vector<uint8_t> grey(dots_.size());
    for (size_t i = 0; i < dots_.size(); ++i) grey[i] = dots_[i] ? 0 : 255;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width_);
    image.height = static_cast<png_uint_32>(height_);
    image.format = PNG_FORMAT_GRAY;
    const int ok = png_image_write_to_stdio(&image, file, 0, grey.data(), width_, nullptr);
    std::string error;
    if (!ok) error = image.message;
    // Flushing here brings out errors of buffered writes, such as a full disk, while they can
    // still be reported. An earlier libpng message is kept.
    if (std::fflush(file) != 0 && error.empty()) error = "write failed";
    png_image_free(&image);
    return error;
}

std::string read_png(const std::string &path, Canvas &out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return image.message;
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> grey(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) {
        std::string error = image.message;
        png_image_free(&image);
        return error;
    }
    // Reset only after decoding has succeeded, so a failed read leaves the caller's canvas as it
    // was. Below, grey 127 becomes black and 128 white.
    out.reset(static_cast<int>(image.width), static_cast<int>(image.height));
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) out.set(x, y, grey[size_t(y) * image.width + x] < 128);
    return "";
}

}  // namespace moze_vp
