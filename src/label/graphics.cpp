// BOX and BITMAP. BITMAP's picture is opened once: its size is checked and
// its raster made from the same decode, so a file that changes in between
// cannot make the conversion write past the raster.
#include <cstdlib>
#include <memory>

#include "api/models.h"
#include "image/image.h"
#include "label/buffer.h"
#include "mozelabel/graphics.h"

namespace moze {
namespace {

// Bounds of a picture: the print width (576 dots without a capability
// record) and 65535 rows, 900 for the model whose buffer holds no more.
constexpr std::int32_t kDefaultPrintWidth = 576;
constexpr std::int32_t kMaxRows = 65535;
constexpr std::uint32_t kShortModel = 5921;
constexpr std::int32_t kShortModelRows = 900;

struct FreeDeleter {
    void operator()(unsigned char *p) const { std::free(p); }
};

int bitmap(Printer *printer, int x, int y, const char *path) {
    LabelContext *context = printer->context;
    std::unique_ptr<image::Picture> picture;
    int rc = image::load_picture(path, &picture);
    if (rc != 0) return rc;

    const std::int32_t width = picture->info().width, height = picture->info().height;
    const std::int32_t max_width = context->capabilities ? context->capabilities->print_width : kDefaultPrintWidth;
    const std::int32_t max_rows = context->model_id == kShortModel ? kShortModelRows : kMaxRows;
    if (width < 1 || width > max_width || height < 1 || height > max_rows) return -25;

    const std::size_t bytes_per_row = image::raster_bytes_per_row(width);
    const std::size_t size = bytes_per_row * static_cast<std::size_t>(height);
    std::unique_ptr<unsigned char, FreeDeleter> raster(static_cast<unsigned char *>(std::calloc(size, 1)));
    if (!raster) return -9;

    const std::int32_t length_before = context->buffer.length;
    rc = image::picture_to_raster(*picture, raster.get());
    picture.reset();  // the decoder's memory goes before the buffer grows
    unsigned char *bytes = raster.get();
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(~bytes[i]);
    if (rc != 0) return rc;

    rc = reserve_for_content(context, size);
    if (rc != 0) return rc;
    rc = check_label_model(context);
    if (rc == 0)
        rc = append_line(context, "BITMAP %d,%d,%d,%d,%d\r\n", x, y, static_cast<int>(bytes_per_row),
                         static_cast<int>(height), 0);
    if (rc == 0) rc = append_bytes(context, bytes, size);
    if (rc != 0) truncate_command_buffer(context, length_before);
    return rc;
}

}  // namespace
}  // namespace moze

using namespace moze;

MOZE_API(int) KVAD_Box(Printer *handle, int x1, int y1, int x2, int y2, int thickness) {
    return fixed_line(handle, "BOX %d,%d,%d,%d,%d\r\n", x1, y1, x2, y2, thickness);
}

MOZE_API(int) KVAD_BitMap(Printer *handle, int x, int y, int /*mode*/, const char *path) {
    const int rc = check_command_printer(handle);
    if (rc != 0) return rc;
    return finish_command(handle, bitmap(handle, x, y, path));
}
