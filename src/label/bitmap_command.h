// One BITMAP command from an opened picture, whatever made the picture (a
// file, a file's bytes, raw pixels, drawn text), and the model's limits on
// its size.
#pragma once

#include <cstdint>
#include <memory>

#include "image/image.h"
#include "label/buffer.h"

namespace moze {

struct PictureLimits {
    std::int32_t width, rows;
};

// The widest picture and the most rows the printer's model takes (576 dots
// and 65535 rows without a model row).
PictureLimits picture_limits(const LabelContext *context);

// Checks the picture's size against the limits (-25), converts it into the
// command buffer behind the place of its header line and puts the header in
// front: "BITMAP x,y,bytes_per_row,height,0" and the complemented raster.
// opened is the code of the step that made the picture, returned when it
// is not 0. Nothing is sent; on failure nothing stays in the buffer.
int bitmap_command(Printer *printer, int x, int y, int opened, std::unique_ptr<image::Picture> picture);

}  // namespace moze
