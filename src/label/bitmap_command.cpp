// The one path of every BITMAP: the picture is opened once, so its size is
// checked and its raster made from the same decode, and a file that changes
// in between cannot make the conversion write past the room made for it.
#include "label/bitmap_command.h"

#include <cstdio>
#include <cstring>

#include "api/models.h"
#include "api/printer_record.h"

namespace moze {
namespace {

// Width bound for a printer without a model row.
constexpr std::int32_t kDefaultPrintWidth = 576;
constexpr std::int32_t kDefaultMaxRows = 65535;

}  // namespace

PictureLimits picture_limits(const LabelContext *context) {
    const ModelEntry *model = context->model;
    return model ? PictureLimits{model->print_width, model->max_picture_rows}
                 : PictureLimits{kDefaultPrintWidth, kDefaultMaxRows};
}

// The picture is converted straight into the command buffer behind the
// place of its header line, so its raster exists once; the header goes in
// front of it when the raster is complete.
int bitmap_command(Printer *printer, int x, int y, int opened, std::unique_ptr<image::Picture> picture) {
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

}  // namespace moze
