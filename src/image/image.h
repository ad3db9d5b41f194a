// Picture files to the packed one-bit raster of the BITMAP command.
//
// Raster: bytes_per_row = (width + 7) / 8, top row first, leftmost pixel in
// the most significant bit, 1 = black, the bits past the width 0.
// One-bit pictures are copied (their colour-table entry 1 decides the
// polarity); every other picture is reduced to luminance and dithered by
// Floyd-Steinberg error diffusion with truncated integer shares. Pictures
// with alpha are flattened over white first, so transparency prints as no ink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "mozelabel/moze_constants.h"
#include "os/os_image.h"

namespace moze::image {

using Picture = os::PictureDecoder;

// Opens a picture once; its size and its rows come from the same decode.
// 0; the platform's positive code when the file cannot be opened; -21 when
// it cannot be decoded (and whenever the platform gives no code); -9.
int load_picture(const char *path, std::unique_ptr<Picture> *out);
#ifdef _WIN32
// The same by a UTF-16 name, with no conversion on the way.
int load_picture(const wchar_t *path, std::unique_ptr<Picture> *out);
#endif

// A picture file's bytes in memory, decoded as load_picture decodes the
// file; the bytes must outlive the picture. The same codes, with -21 for
// no bytes.
int load_picture_data(const unsigned char *data, std::size_t size, std::unique_ptr<Picture> *out);

// Raw pixels in memory as a picture (never one-bit): width x height pixels
// of the MOZE_PIXELS_* format, rows stride bytes apart from the top row
// down; alpha is flattened over white. The pixels must outlive the
// picture. 0; -1 for null pixels, an unknown format, or a stride shorter
// than a row; -25 for a width or height below 1; -9.
int pixels_picture(const unsigned char *pixels, std::int32_t width, std::int32_t height, std::int32_t stride,
                   int format, std::unique_ptr<Picture> *out);

// A one-bit raster in memory as a picture, handed out as it is: rows of
// raster_bytes_per_row(width) bytes, leftmost pixel in the most significant
// bit, 1 = black. The bits must outlive the picture. 0; -25 for a width or
// height below 1; -9.
int bits_picture(const unsigned char *bits, std::int32_t width, std::int32_t height, std::unique_ptr<Picture> *out);

inline std::size_t raster_bytes_per_row(std::int32_t width) { return (static_cast<std::size_t>(width) + 7) / 8; }

// Converts a freshly opened picture into raster, which holds
// raster_bytes_per_row(width) * height zero bytes. Pictures that are not
// one-bit are dithered by method: MOZE_DITHER_DIFFUSION (error diffusion)
// or MOZE_DITHER_THRESHOLD (black where the luminance is below 128). 0, -9
// when the conversion's rows cannot be had (raster untouched), or the
// decoder's code for data damaged part-way (the rows before it are filled).
int picture_to_raster(Picture &picture, unsigned char *raster, int method = MOZE_DITHER_DIFFUSION);

// The conversion's pieces, exposed for tests and the benchmark.
//
// Luminance of n R, G, B triplets: G * 0.58661 + R * 0.29891 + B * 0.11448
// in double precision, added in that order, truncated, low 8 bits kept.
void luminance_row(const unsigned char *rgb, std::int32_t n, std::int32_t *out);

// Diffuses one row of values (left as they are), left to right: values above 128
// become white (error value - 255), the rest black (error value). Shares of
// 7/16 go right, and of 3/16, 5/16, 1/16 to lower left, below and lower
// right in next (null for the last row); each share is truncated toward
// zero. Writes the row's packed bits (1 = black) to out.
void diffuse_row(const std::int32_t *values, std::int32_t *next, std::int32_t width, unsigned char *out);

// Two consecutive rows at once, bit for bit as two diffuse_row calls:
// first diffuses into second, second into third (null when second is the
// last row). first is left as it was.
void diffuse_rows(const std::int32_t *first, std::int32_t *second, std::int32_t *third, std::int32_t width,
                  unsigned char *out_first, unsigned char *out_second);

// One row of values packed with no diffusion: 1 (black) where a value is
// below 128.
void threshold_row(const std::int32_t *values, std::int32_t width, unsigned char *out);

// One-bit rows as the raster wants them: complemented when colour-table
// entry 1 is white (blue 255), the bits past the width cleared.
void copy_one_bit_row(const unsigned char *src, std::int32_t width, bool invert, unsigned char *out);

}  // namespace moze::image
