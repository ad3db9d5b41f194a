// BOX and BITMAP. BITMAP's picture is opened once: its size is checked and
// its raster made from the same decode, so a file that changes in between
// cannot make the conversion write past the room made for it.
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "api/models.h"
#include "image/image.h"
#include "label/buffer.h"
#include "mozelabel/graphics.h"
#include "mozelabel/moze_constants.h"

namespace moze {
namespace {

// Width bound for a printer without a model row.
constexpr std::int32_t kDefaultPrintWidth = 576;
constexpr std::int32_t kDefaultMaxRows = 65535;

struct PictureLimits {
    std::int32_t width, rows;
};

PictureLimits picture_limits(const LabelContext *context) {
    const ModelEntry *model = context->model;
    return model ? PictureLimits{model->print_width, model->max_picture_rows}
                 : PictureLimits{kDefaultPrintWidth, kDefaultMaxRows};
}

// The picture is converted straight into the command buffer behind the
// place of its header line, so its raster exists once; the header goes in
// front of it when the raster is complete. opened is the code of the step
// that made the picture.
int bitmap(Printer *printer, int x, int y, int opened, std::unique_ptr<image::Picture> picture) {
    LabelContext *context = printer->context;
    int rc = opened;
    if (rc != 0) return rc;

    const std::int32_t width = picture->info().width, height = picture->info().height;
    const PictureLimits limits = picture_limits(context);
    if (width < 1 || width > limits.width || height < 1 || height > limits.rows) return MOZE_ERR_IMAGE_SIZE;

    const std::size_t bytes_per_row = image::raster_bytes_per_row(width);
    const std::size_t size = bytes_per_row * static_cast<std::size_t>(height);
    char header[64];
    const int header_length = std::snprintf(header, sizeof header, "BITMAP %d,%d,%d,%d,%d\r\n", x, y,
                                            static_cast<int>(bytes_per_row), static_cast<int>(height), 0);
    const std::size_t total = static_cast<std::size_t>(header_length) + size;
    rc = reserve_for_content(context, size);
    if (rc == 0) rc = ensure_room(context, total);
    if (rc != 0) return rc;

    // The free area is all zero, as the conversion wants its raster.
    CommandBuffer &buffer = context->buffer;
    unsigned char *at = buffer.data + buffer.length;
    unsigned char *raster = at + header_length;
    rc = image::picture_to_raster(*picture, raster, context->dither);
    picture.reset();
    if (rc == 0) rc = check_label_model(context);
    if (rc != 0) {
        std::memset(raster, 0, size);
        return rc;
    }
    // On the wire a 0 bit is a black dot.
    for (std::size_t i = 0; i < size; ++i) raster[i] = static_cast<unsigned char>(~raster[i]);
    std::memcpy(at, header, static_cast<std::size_t>(header_length));
    buffer.length += static_cast<std::int32_t>(total);
    return 0;
}

// A picture file by its 8-bit or (Windows) UTF-16 name.
template <typename Char>
int bitmap_file(Printer *handle, int x, int y, const Char *path) {
    const PrinterCall call(handle);
    const int rc = check_open_printer(handle);
    if (rc != 0) return rc;
    std::unique_ptr<image::Picture> picture;
    const int opened = image::load_picture(path, &picture);
    return finish_command(handle, bitmap(handle, x, y, opened, std::move(picture)));
}

}  // namespace
}  // namespace moze

using namespace moze;

MOZE_API(int) KVAD_Box(Printer *handle, int x1, int y1, int x2, int y2, int thickness) {
    return fixed_line(handle, "BOX %d,%d,%d,%d,%d\r\n", x1, y1, x2, y2, thickness);
}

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
    if (!data || size < 1) return MOZE_ERR_PARAMETER;
    std::unique_ptr<image::Picture> picture;
    const int opened = image::load_picture_data(data, static_cast<std::size_t>(size), &picture);
    return finish_command(handle, bitmap(handle, x, y, opened, std::move(picture)));
}

MOZE_API(int) KVAD_BitMapPixels(Printer *handle, int x, int y, int /*mode*/, int width, int height, int stride,
                                int format, const unsigned char *pixels) {
    const PrinterCall call(handle);
    const int rc = check_open_printer(handle);
    if (rc != 0) return rc;
    std::unique_ptr<image::Picture> picture;
    const int opened = image::pixels_picture(pixels, width, height, stride, format, &picture);
    return finish_command(handle, bitmap(handle, x, y, opened, std::move(picture)));
}

MOZE_API(int) KVAD_BitMapSize(Printer *handle, const char *path, int *width, int *height, int *max_width,
                              int *max_height) {
    const PrinterCall call(handle);
    if (!valid_printer(handle)) return MOZE_ERR_INVALID_HANDLE;
    if (!width || !height || !max_width || !max_height) return MOZE_ERR_PARAMETER;
    const PictureLimits limits = picture_limits(handle->context);
    *max_width = limits.width;
    *max_height = limits.rows;
    *width = *height = 0;
    std::unique_ptr<image::Picture> picture;
    const int rc = image::load_picture(path, &picture);
    if (rc != 0) return rc;
    *width = picture->info().width;
    *height = picture->info().height;
    return 0;
}
