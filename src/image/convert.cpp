// Picture to one-bit raster. The dithering keeps three rows of values (two
// being diffused, one below them), not the whole picture: every share is
// truncated to an integer before it is added, so the order of the additions
// cannot change a value, and the result is the one a whole-picture array of
// values would give.
#include <new>
#include <utility>

#include "image/image.h"

namespace moze::image {

int load_picture(const char *path, std::unique_ptr<Picture> *out) { return os::open_picture(path, out); }
#ifdef _WIN32
int load_picture(const wchar_t *path, std::unique_ptr<Picture> *out) { return os::open_picture(path, out); }
#endif

int load_picture_data(const unsigned char *data, std::size_t size, std::unique_ptr<Picture> *out) {
    return os::open_picture_data(data, size, out);
}

namespace {

// Products of each channel with its weight, as doubles: a sum of table
// entries is the very sum of the products, so the truncated result is the
// same, with no conversions or multiplications per pixel.
struct LuminanceTables {
    double red[256], green[256], blue[256];
    LuminanceTables() {
        for (int v = 0; v < 256; ++v) {
            green[v] = v * 0.58661;
            red[v] = v * 0.29891;
            blue[v] = v * 0.11448;
        }
    }
};
const LuminanceTables kLuminance;

// The four shares a value hands on - 7/16 right, 3/16 lower left, 5/16
// below, 1/16 lower right - of the error the value leaves (the value itself
// when it becomes black, value - 255 when it becomes white), each truncated
// toward zero, for values in [kShareMin, kShareMax]. Values this far out do
// not happen in practice; outside the table the shares are computed.
constexpr std::int32_t kShareMin = -1024, kShareMax = 1279;
template <typename T>
struct Shares {
    T right, lower_left, below, lower_right;
};
inline Shares<std::int32_t> compute_shares(std::int32_t value) {
    const std::int32_t error = value <= 128 ? value : value - 255;
    return {error * 7 / 16, error * 3 / 16, error * 5 / 16, error / 16};
}
struct ShareTable {
    Shares<std::int16_t> of[kShareMax - kShareMin + 1];
    ShareTable() {
        for (std::int32_t v = kShareMin; v <= kShareMax; ++v) {
            const Shares<std::int32_t> s = compute_shares(v);
            of[v - kShareMin] = {static_cast<std::int16_t>(s.right), static_cast<std::int16_t>(s.lower_left),
                                 static_cast<std::int16_t>(s.below), static_cast<std::int16_t>(s.lower_right)};
        }
    }
};
const ShareTable kShares;

inline Shares<std::int32_t> shares_of(std::int32_t value) {
    if (value < kShareMin || value > kShareMax) return compute_shares(value);
    const Shares<std::int16_t> &s = kShares.of[value - kShareMin];
    return {s.right, s.lower_left, s.below, s.lower_right};
}

}  // namespace

void luminance_row(const unsigned char *rgb, std::int32_t n, std::int32_t *out) {
    const LuminanceTables &t = kLuminance;
    for (std::int32_t i = 0; i < n; ++i, rgb += 3) {
        const double gray = t.green[rgb[1]] + t.red[rgb[0]] + t.blue[rgb[2]];
        out[i] = static_cast<std::int32_t>(gray) & 0xFF;
    }
}

namespace {

// One row's diffusion state between pixels: the share owed to the pixel on
// the right, the shares owed to the row below at x - 1 and x (kept until
// the next pixel has added its own, so each value below is written once),
// and the bits of the byte being packed.
struct Row {
    std::int32_t carry = 0;
    std::int32_t owed_left = 0;
    std::int32_t owed_here = 0;
    std::uint8_t bits = 0;
};

// Pixel x of a row whose value so far (luminance plus the shares from the
// row above) is `value`. error * k / 16 in integers truncates toward zero
// exactly as the double products of error and k / 16 do.
template <bool with_below>
inline void step(Row &r, std::int32_t value, std::int32_t x, std::int32_t *below, unsigned char *out) {
    value += r.carry;
    // Eight bits kept: after the eighth pixel of a byte they are exactly its
    // pixels, so storing at every pixel leaves each full byte right.
    r.bits = static_cast<std::uint8_t>((r.bits << 1) | static_cast<unsigned>(value <= 128));
    out[x >> 3] = r.bits;
    const Shares<std::int32_t> s = shares_of(value);
    r.carry = s.right;
    if (with_below) {
        if (x > 0) below[x - 1] += r.owed_left + s.lower_left;
        r.owed_left = r.owed_here + s.below;
        r.owed_here = s.lower_right;
    }
}

// After the last pixel: the last value below and the last, partial byte.
template <bool with_below>
inline void finish(Row &r, std::int32_t width, std::int32_t *below, unsigned char *out) {
    // The last partial byte: its pixels to the top, the bits of the byte
    // before shifted out, zeros below.
    if (width & 7) out[width >> 3] = static_cast<unsigned char>(r.bits << (8 - (width & 7)));
    if (with_below) below[width - 1] += r.owed_left;
}

template <bool with_below>
void diffuse_one(const std::int32_t *values, std::int32_t *below, std::int32_t width, unsigned char *out) {
    Row r;
    for (std::int32_t x = 0; x < width; ++x) step<with_below>(r, values[x], x, below, out);
    finish<with_below>(r, width, below, out);
}

// Two rows at once: the second follows the first one pixel behind, as soon
// as the value it needs is complete. The two chains of dependent
// arithmetic are independent of each other, so the processor overlaps them.
template <bool with_third>
void diffuse_two(const std::int32_t *a, std::int32_t *b, std::int32_t *c, std::int32_t width, unsigned char *out_a,
                 unsigned char *out_b) {
    Row ra, rb;
    step<true>(ra, a[0], 0, b, out_a);
    for (std::int32_t x = 1; x < width; ++x) {
        step<true>(ra, a[x], x, b, out_a);
        step<with_third>(rb, b[x - 1], x - 1, c, out_b);
    }
    finish<true>(ra, width, b, out_a);
    step<with_third>(rb, b[width - 1], width - 1, c, out_b);
    finish<with_third>(rb, width, c, out_b);
}

}  // namespace

void diffuse_row(const std::int32_t *values, std::int32_t *next, std::int32_t width, unsigned char *out) {
    if (width <= 0) return;
    if (next) diffuse_one<true>(values, next, width, out);
    else diffuse_one<false>(values, next, width, out);
}

void diffuse_rows(const std::int32_t *first, std::int32_t *second, std::int32_t *third, std::int32_t width,
                  unsigned char *out_first, unsigned char *out_second) {
    if (width <= 0) return;
    if (third) diffuse_two<true>(first, second, third, width, out_first, out_second);
    else diffuse_two<false>(first, second, third, width, out_first, out_second);
}

void copy_one_bit_row(const unsigned char *src, std::int32_t width, bool invert, unsigned char *out) {
    const std::size_t n = raster_bytes_per_row(width);
    const unsigned char flip = invert ? 0xFF : 0x00;
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(src[i] ^ flip);
    const int pad = static_cast<int>(8 * n - static_cast<std::size_t>(width));
    if (pad) out[n - 1] = static_cast<unsigned char>(out[n - 1] & (0xFF << pad));
}

void threshold_row(const std::int32_t *values, std::int32_t width, unsigned char *out) {
    for (std::int32_t x = 0; x < width; ++x)
        if (values[x] < 128) out[x >> 3] = static_cast<unsigned char>(out[x >> 3] | (0x80 >> (x & 7)));
}

int picture_to_raster(Picture &picture, unsigned char *raster, int method) {
    const os::PictureInfo &info = picture.info();
    const std::int32_t width = info.width, height = info.height;
    if (width <= 0 || height <= 0) return 0;
    const std::size_t bytes_per_row = raster_bytes_per_row(width);

    if (info.one_bit) {
        std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[bytes_per_row]);
        if (!row) return os::kPictureNoMemory;
        const bool invert = info.entry1_blue == 255;
        for (std::int32_t y = 0; y < height; ++y) {
            const int status = picture.read_row(row.get());
            if (status != 0) return status;
            copy_one_bit_row(row.get(), width, invert, raster + y * bytes_per_row);
        }
        return 0;
    }

    // Three rows of values: two being diffused and the one below them.
    const std::size_t w = static_cast<std::size_t>(width);
    std::unique_ptr<unsigned char[]> rgb(new (std::nothrow) unsigned char[3 * w]);
    std::unique_ptr<std::int32_t[]> rows(new (std::nothrow) std::int32_t[3 * w]);
    if (!rgb || !rows) return os::kPictureNoMemory;
    std::int32_t *first = rows.get(), *second = rows.get() + w, *third = rows.get() + 2 * w;

    auto load = [&](std::int32_t *dst) {
        const int status = picture.read_row(rgb.get());
        if (status == 0) luminance_row(rgb.get(), width, dst);
        return status;
    };
    int status = 0;
    if (method == MOZE_DITHER_THRESHOLD) {
        for (std::int32_t y = 0; y < height; ++y) {
            if ((status = load(first)) != 0) return status;
            threshold_row(first, width, raster + static_cast<std::size_t>(y) * bytes_per_row);
        }
        return 0;
    }
    if ((status = load(first)) != 0) return status;
    for (std::int32_t y = 0; y < height; y += 2) {
        unsigned char *out = raster + static_cast<std::size_t>(y) * bytes_per_row;
        if (y + 1 == height) {
            diffuse_row(first, nullptr, width, out);
            break;
        }
        if ((status = load(second)) != 0) return status;
        const bool more = y + 2 < height;
        if (more && (status = load(third)) != 0) return status;
        diffuse_rows(first, second, more ? third : nullptr, width, out, out + bytes_per_row);
        std::swap(first, third);
    }
    return 0;
}

}  // namespace moze::image
