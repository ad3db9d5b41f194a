// BOX and the BITMAP commands: a picture from a file, from a file's bytes
// in memory or from raw pixels, each opened once and sent by
// label/bitmap_command.h.
#include <memory>
#include <utility>

#include "image/image.h"
#include "label/bitmap_command.h"
#include "mozelabel/graphics.h"
#include "mozelabel/moze_constants.h"

namespace moze {
namespace {

// A picture file by its 8-bit or (Windows) UTF-16 name.
template <typename Char>
int bitmap_file(Printer *handle, int x, int y, const Char *path) {
    // Held until return, so it spans the check, the load and the send.
    const PrinterCall call(handle);
    const int rc = check_open_printer(handle);
    if (rc != 0) return rc;
    std::unique_ptr<image::Picture> picture;
    // The load's result is not tested here: it travels with the picture into bitmap_command, so a
    // file that fails to open still leaves through finish_command, like a picture that was sent.
    const int opened = image::load_picture(path, &picture);
    return finish_command(handle, bitmap_command(handle, x, y, opened, std::move(picture)));
}

}  // namespace
}  // namespace moze

using namespace moze;

MOZE_API(int) KVAD_Box(Printer *handle, int x1, int y1, int x2, int y2, int thickness) {
    return fixed_line(handle, "BOX %d,%d,%d,%d,%d\r\n", x1, y1, x2, y2, thickness);
}

// Stores the choice in the printer's context and sends nothing. An unknown method is refused
// before the store, so the earlier choice stays in force.
MOZE_API(int) KVAD_SetDither(Printer *handle, int method) {
    const PrinterCall call(handle);
    if (!valid_printer(handle)) return MOZE_ERR_INVALID_HANDLE;
    if (method != MOZE_DITHER_DIFFUSION && method != MOZE_DITHER_THRESHOLD) return MOZE_ERR_PARAMETER;
    handle->context->dither = method;
    return 0;
}

MOZE_API(int) KVAD_BitMap(Printer *handle, int x, int y, int /*mode*/, const char *path) {
    return bitmap_file(handle, x, y, path);
}

#ifdef _WIN32
MOZE_API(int) KVAD_BitMapW(Printer *handle, int x, int y, int /*mode*/, const wchar_t *path) {
    return bitmap_file(handle, x, y, path);
}
#endif

MOZE_API(int) KVAD_BitMapData(Printer *handle, int x, int y, int /*mode*/, const unsigned char *data, int size) {
    const PrinterCall call(handle);
    const int rc = check_open_printer(handle);
    if (rc != 0) return rc;
    // Tested after the printer, so a printer error wins over bad data. Refusing sizes below 1 also
    // keeps a negative int from turning into a huge std::size_t in the cast below.
    if (!data || size < 1) return MOZE_ERR_PARAMETER;
    std::unique_ptr<image::Picture> picture;
    const int opened = image::load_picture_data(data, static_cast<std::size_t>(size), &picture);
    return finish_command(handle, bitmap_command(handle, x, y, opened, std::move(picture)));
}

MOZE_API(int) KVAD_BitMapPixels(Printer *handle, int x, int y, int /*mode*/, int width, int height, int stride,
                                int format, const unsigned char *pixels) {
    const PrinterCall call(handle);
    const int rc = check_open_printer(handle);
    if (rc != 0) return rc;
    std::unique_ptr<image::Picture> picture;
    // The pixel arguments get no check of their own here; pixels_picture's result goes on to
    // bitmap_command as opened.
    const int opened = image::pixels_picture(pixels, width, height, stride, format, &picture);
    return finish_command(handle, bitmap_command(handle, x, y, opened, std::move(picture)));
}

// Sends nothing and needs only a valid handle. All four out pointers are required, and none is
// written until every one has passed.
MOZE_API(int) KVAD_BitMapSize(Printer *handle, const char *path, int *width, int *height, int *max_width,
                              int *max_height) {
    const PrinterCall call(handle);
    if (!valid_printer(handle)) return MOZE_ERR_INVALID_HANDLE;
    if (!width || !height || !max_width || !max_height) return MOZE_ERR_PARAMETER;
    // The limits are written and the size zeroed before the file is opened, so when the load fails
    // the caller still has the maxima, with a size of 0 by 0.
    const PictureLimits limits = picture_limits(handle->context);
    *max_width = limits.width;
    *max_height = limits.rows;
    *width = *height = 0;
    // Opened just to read its dimensions; the picture is released on return.
    std::unique_ptr<image::Picture> picture;
    const int rc = image::load_picture(path, &picture);
    if (rc != 0) return rc;
    *width = picture->info().width;
    *height = picture->info().height;
    return 0;
}
