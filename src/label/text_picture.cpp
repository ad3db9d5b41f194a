// KVAD_TextPicture: text drawn line by line by the platform's text engine
// (os/os_text.h), made one bit by a plain threshold, turned, and sent as one
// BITMAP by the path every picture takes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "image/image.h"
#include "label/bitmap_command.h"
#include "mozelabel/graphics.h"
#include "mozelabel/moze_constants.h"
#include "os/os_text.h"
#include "os/utf8.h"

namespace moze {
namespace {

// Line heights that draw something readable and keep a line's coverage
// (width x height bytes) within bounds.
constexpr int kMinTextHeight = 4;
constexpr int kMaxTextHeight = 1000;
constexpr int kKnownStyles = MOZE_STYLE_BOLD | MOZE_STYLE_ITALIC | MOZE_STYLE_UNDERLINE;
// Coverage at or above this is a black dot: half ink, no diffusion.
constexpr std::uint8_t kInkThreshold = 128;

// The text's lines, broken at LF and CR LF.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) return lines;
        text.remove_prefix(end + 1);
    }
}

// A drawn line at one bit per dot, 1 = black, rows as the raster has them.
struct LineBits {
    std::int32_t width = 0;
    std::unique_ptr<unsigned char[]> bits;
};

int threshold_line(const os::TextLine &line, LineBits *out) {
    out->width = line.width;
    if (line.width <= 0) return 0;
    const std::size_t row_bytes = image::raster_bytes_per_row(line.width);
    out->bits.reset(new (std::nothrow) unsigned char[row_bytes * static_cast<std::size_t>(line.height)]());
    if (!out->bits) return MOZE_ERR_NO_MEMORY;
    const std::uint8_t *ink = line.ink.data();
    for (std::int32_t v = 0; v < line.height; ++v) {
        unsigned char *row = out->bits.get() + static_cast<std::size_t>(v) * row_bytes;
        for (std::int32_t u = 0; u < line.width; ++u, ++ink)
            if (*ink >= kInkThreshold) row[u >> 3] = static_cast<unsigned char>(row[u >> 3] | (0x80 >> (u & 7)));
    }
    return 0;
}

inline bool bit(const unsigned char *row, std::int32_t u) { return (row[u >> 3] & (0x80 >> (u & 7))) != 0; }

// The lines stacked height dots apart from the top, left-aligned, turned
// clockwise by degrees into a raster of its own.
struct TextRaster {
    std::int32_t width = 0, height = 0;
    std::unique_ptr<unsigned char[]> bits;
    bool any_ink = false;
};

int compose(const std::vector<LineBits> &lines, int line_height, int degrees, TextRaster *out) {
    std::int32_t wide = 0;
    for (const LineBits &line : lines) wide = line.width > wide ? line.width : wide;
    if (wide == 0) return 0;
    const std::int32_t high = static_cast<std::int32_t>(lines.size()) * line_height;
    const bool turned = degrees == 90 || degrees == 270;
    out->width = turned ? high : wide;
    out->height = turned ? wide : high;
    const std::size_t row_bytes = image::raster_bytes_per_row(out->width);
    out->bits.reset(new (std::nothrow) unsigned char[row_bytes * static_cast<std::size_t>(out->height)]());
    if (!out->bits) return MOZE_ERR_NO_MEMORY;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const LineBits &line = lines[l];
        const std::size_t line_row_bytes = image::raster_bytes_per_row(line.width);
        for (std::int32_t v = 0; v < line_height && line.width > 0; ++v) {
            const unsigned char *row = line.bits.get() + static_cast<std::size_t>(v) * line_row_bytes;
            const std::int32_t y = static_cast<std::int32_t>(l) * line_height + v;
            for (std::int32_t x = 0; x < line.width; ++x) {
                if (!bit(row, x)) continue;
                std::int32_t px = x, py = y;
                switch (degrees) {
                    case 90: px = high - 1 - y, py = x; break;
                    case 180: px = wide - 1 - x, py = high - 1 - y; break;
                    case 270: px = y, py = wide - 1 - x; break;
                    default: break;
                }
                unsigned char &b = out->bits[static_cast<std::size_t>(py) * row_bytes + (px >> 3)];
                b = static_cast<unsigned char>(b | (0x80 >> (px & 7)));
                out->any_ink = true;
            }
        }
    }
    return 0;
}

// Every line drawn and thresholded, each refused as soon as it is wider
// than the turned picture may be, so no more than the model takes is held.
int draw_lines(const char *font, int height, int style, std::string_view text, std::int32_t widest,
               std::vector<LineBits> *out) {
    const std::vector<std::string_view> lines = split_lines(text);
    out->resize(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        os::TextLine line;
        int rc = os::draw_text_line(font, height, style, lines[i], &line);
        if (rc != 0) return rc;
        if (line.width > widest) return MOZE_ERR_IMAGE_SIZE;
        if ((rc = threshold_line(line, &(*out)[i])) != 0) return rc;
    }
    return 0;
}

int text_picture(Printer *printer, int x, int y, const char *font, int height, int rotation, int style,
                 const char *text) {
    if (!font || !text) return MOZE_ERR_PARAMETER;
    if (height < kMinTextHeight || height > kMaxTextHeight) return MOZE_ERR_PARAMETER;
    if ((style & ~kKnownStyles) != 0) return MOZE_ERR_PARAMETER;
    const std::string_view utf8(text);
    if (!os::valid_utf8(utf8)) return MOZE_ERR_PARAMETER;

    // The lines' stack and each line's length must fit the model's picture
    // once turned: checked before anything is drawn.
    const int degrees = rotation_degrees(rotation);
    const bool turned = degrees == 90 || degrees == 270;
    const PictureLimits limits = picture_limits(printer->context);
    const std::int64_t stack = static_cast<std::int64_t>(split_lines(utf8).size()) * height;
    if (stack > (turned ? limits.width : limits.rows)) return MOZE_ERR_IMAGE_SIZE;

    std::vector<LineBits> lines;
    int rc = draw_lines(font, height, style, utf8, turned ? limits.rows : limits.width, &lines);
    if (rc != 0) return rc;
    TextRaster raster;
    if ((rc = compose(lines, height, degrees, &raster)) != 0) return rc;
    lines.clear();
    // A text that prints no dot is an error, never a blank label.
    if (!raster.any_ink) return MOZE_ERR_NO_GLYPH;
    std::unique_ptr<image::Picture> picture;
    const int opened = image::bits_picture(raster.bits.get(), raster.width, raster.height, &picture);
    return bitmap_command(printer, x, y, opened, std::move(picture));
}

}  // namespace
}  // namespace moze

using namespace moze;

MOZE_API(int) KVAD_TextPicture(Printer *handle, int x, int y, const char *font, int height, int rotation, int style,
                               const char *text) {
    const PrinterCall call(handle);
    int rc = check_open_printer(handle);
    if (rc != 0) return rc;
    try {
        rc = text_picture(handle, x, y, font, height, rotation, style, text);
    } catch (const std::bad_alloc &) {
        // The list of lines.
        rc = MOZE_ERR_NO_MEMORY;
    }
    return finish_command(handle, rc);
}
