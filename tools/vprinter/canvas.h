// The label image of the virtual printer: one byte per dot, 1 for black.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace moze_vp {

// A half-open rectangle [x0, x1) x [y0, y1) in dots. 64-bit so that no
// coordinate a sender writes can overflow the arithmetic.
struct Rect {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Where a drawing lands: its local frame (u to the right, v down) is turned
// clockwise by `degrees` (0, 90, 180, 270) about the anchor point.
struct Placement {
    int64_t x = 0, y = 0;
    int degrees = 0;
    // The canvas dot that local dot (u, v) becomes.
    void map(int64_t u, int64_t v, int64_t &cx, int64_t &cy) const;
    // The canvas rectangle that a local rectangle becomes.
    Rect map(const Rect &local) const;
};

class Canvas {
public:
    Canvas() = default;
    Canvas(int width, int height) { reset(width, height); }
    void reset(int width, int height);
    void clear();
    int width() const { return width_; }
    int height() const { return height_; }
    bool black(int64_t x, int64_t y) const;
    void set(int64_t x, int64_t y, bool black);
    void invert(int64_t x, int64_t y);
    // Fills a canvas rectangle, clipped to the image.
    void fill(const Rect &r);
    // Fills a local rectangle placed on the canvas.
    void fill(const Placement &p, const Rect &local);
    // The bounding box of the black dots inside `within` (empty if none).
    Rect ink(const Rect &within) const;
    Rect bounds() const { return Rect{0, 0, width_, height_}; }
    uint64_t count_black(const Rect &within) const;
    // Writes an 8-bit grey PNG to a stream opened for binary writing,
    // which stays open. Returns an error text, empty on success.
    std::string write_png(std::FILE *file) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> dots_;
};

// Reads a grey or colour PNG file into a canvas (dark dots are black); for
// tests and tools. Returns an error text, empty on success.
std::string read_png(const std::string &path, Canvas &out);

}  // namespace moze_vp
