/**
 * @file graphics.h
 * @brief Graphics on labels: rectangle outlines, pictures and text drawn as pictures.
 *
 * Both run as every label command does (label.h): -6 for an invalid handle,
 * -309 when the port is not open, then their own steps, then the port's
 * write code.
 */
#ifndef MOZELABEL_GRAPHICS_H
#define MOZELABEL_GRAPHICS_H

#include "moze_api.h"
#include "printer.h"

#ifdef _WIN32
#include <stddef.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/**
 * A rectangle outline: "BOX x1,y1,x2,y2,thickness". Values are written
 * unchanged (negative or reversed corners too).
 *
 * @param[in] handle     the printer
 * @param[in] x1, y1     one corner, in dots
 * @param[in] x2, y2     the opposite corner, in dots
 * @param[in] thickness  line thickness in dots
 * @return 0 or a code: -9 when the command buffer cannot be enlarged, -3 when
 *         the model does not take the label language, -2 without memory for
 *         the line.
 */
MOZE_API(int) KVAD_Box(Printer *handle, int x1, int y1, int x2, int y2, int thickness);

/**
 * A picture file printed at (x, y): the line "BITMAP x,y,bytes_per_row,height,0"
 * followed by height rows of (width + 7) / 8 bytes, top row first, leftmost
 * pixel in the most significant bit, 0 for a black dot and 1 for a white one
 * (the unused bits at the end of each row are 1).
 *
 * One-bit pictures are copied; all others are reduced to grey and dithered
 * (Floyd-Steinberg), or made black below the middle grey once
 * KVAD_SetDither() chose MOZE_DITHER_THRESHOLD. Transparent parts of a picture print as white. The
 * formats are BMP, PNG and JPEG (Windows: whatever GDI+ decodes, GIF too).
 *
 * @param[in] handle  the printer
 * @param[in] x, y    top-left corner in dots
 * @param[in] mode    ignored; the line always carries mode 0
 * @param[in] path    the picture file, in the system's 8-bit code page
 * @return 0 or a code: the system's error code for a file that cannot be
 *         opened; -21 for a file that cannot be decoded (or when the system
 *         gives no code); -25 when the width is not 1 to the model's print
 *         width (576 dots for a model without one) or the height not 1 to
 *         65535 (900 for "MM-300" and "MM-300W"); -9 without memory; -3
 *         when the model does not take the label language (reported after
 *         the picture's own failures).
 * @warning A large picture makes the command buffer as large as its raster;
 *          the buffer keeps that size while the printer lives.
 */
MOZE_API(int) KVAD_BitMap(Printer *handle, int x, int y, int mode, const char *path);

#ifdef _WIN32
/**
 * KVAD_BitMap() with the picture file named in UTF-16 (Windows only): the
 * name reaches the system as it is, so any file name opens whatever the
 * system's 8-bit code page (a Chinese name on an English Windows too). The
 * command, the limits and the codes are those of KVAD_BitMap().
 *
 * @param[in] handle  the printer
 * @param[in] x, y    top-left corner in dots
 * @param[in] mode    ignored; the line always carries mode 0
 * @param[in] path    the picture file, NUL-terminated UTF-16
 * @return as KVAD_BitMap().
 */
MOZE_API(int) KVAD_BitMapW(Printer *handle, int x, int y, int mode, const wchar_t *path);
#endif

/**
 * The size of a picture and the largest one KVAD_BitMap() takes for the
 * printer's model, so that a -25 can say what did not fit. The picture is
 * decoded as KVAD_BitMap() decodes it; nothing is sent or queued, and the
 * port need not be open.
 *
 * @param[in]  handle      the printer
 * @param[in]  path        the picture file, as for KVAD_BitMap()
 * @param[out] width       the picture's width in dots
 * @param[out] height      the picture's height in dots (rows)
 * @param[out] max_width   the widest picture the model takes, in dots
 * @param[out] max_height  the most rows the model takes
 * @return 0; -6 for an invalid handle; -1 for a null out pointer; the codes
 *         of KVAD_BitMap() for a picture that cannot be opened or decoded
 *         (the out values are then 0, the limits still set).
 */
MOZE_API(int) KVAD_BitMapSize(Printer *handle, const char *path, int *width, int *height, int *max_width,
                              int *max_height);

/**
 * Chooses how the printer's later pictures that are not one-bit become
 * black and white: MOZE_DITHER_DIFFUSION (error diffusion, the default,
 * for photographs) or MOZE_DITHER_THRESHOLD (each pixel black below the
 * middle grey, no diffusion: for barcodes and text, whose edges diffusion
 * turns into grey dots a scanner cannot read).
 *
 * @param[in] handle  the printer; its port need not be open
 * @param[in] method  MOZE_DITHER_DIFFUSION or MOZE_DITHER_THRESHOLD
 * @return 0; -6 for an invalid handle; -1 for any other method.
 */
MOZE_API(int) KVAD_SetDither(Printer *handle, int method);

/**
 * A picture from the bytes of a picture file in memory, printed as
 * KVAD_BitMap() prints the file: every format it reads, the same limits and
 * the same raster (Windows decodes them with GDI+ through a memory stream).
 *
 * @param[in] handle  the printer
 * @param[in] x, y    top-left corner in dots
 * @param[in] mode    ignored; the line always carries mode 0
 * @param[in] data    the file's bytes
 * @param[in] size    how many, at least 1
 * @return as KVAD_BitMap(), with -21 for bytes that are not a picture it
 *         reads, and -1 for null @p data or a @p size below 1.
 */
MOZE_API(int) KVAD_BitMapData(Printer *handle, int x, int y, int mode, const unsigned char *data, int size);

/**
 * A picture from raw pixels in memory, converted as KVAD_BitMap() converts
 * a picture file of those colours (KVAD_SetDither() chooses how), with the
 * same limits. Alpha is flattened over white: transparent parts print white.
 *
 * @param[in] handle  the printer
 * @param[in] x, y    top-left corner in dots
 * @param[in] mode    ignored; the line always carries mode 0
 * @param[in] width, height  the picture's size in pixels
 * @param[in] stride  bytes from the start of one row to the next, the top
 *                    row first; at least a row's bytes
 * @param[in] format  MOZE_PIXELS_GRAY8, MOZE_PIXELS_RGB24, MOZE_PIXELS_RGBA32
 *                    or MOZE_PIXELS_BGRA32 (a Windows 32-bit bitmap)
 * @param[in] pixels  height rows of stride bytes (the last row only needs
 *                    its own width)
 * @return as KVAD_BitMap(); -1 for null @p pixels, an unknown @p format or
 *         a @p stride shorter than width times the pixel's bytes; -25 for a
 *         width or height outside the limits (below 1 included).
 */
MOZE_API(int) KVAD_BitMapPixels(Printer *handle, int x, int y, int mode, int width, int height, int stride, int format,
                                const unsigned char *pixels);

/**
 * Text in any script drawn on the host and printed as one picture, for
 * the scripts and typefaces the printer has no font for. The text is laid
 * out by the system's text engine (Linux: HarfBuzz, FriBidi and FreeType
 * through libraqm, fonts found by fontconfig; Windows: the system's text
 * layout): letters are joined and shaped as their script wants, and a
 * right-to-left line (Arabic, Hebrew) is put in display order. It is made
 * black and white by a plain threshold whatever KVAD_SetDither() chose, and
 * sent as KVAD_BitMapPixels() sends a picture, with the same limits.
 *
 * A line feed (or carriage return and line feed) starts a new line; lines
 * are @p height dots apart and begin at the picture's left edge. The
 * picture is turned clockwise by @p rotation, as KVAD_Text() turns text,
 * and its top-left corner is at (x, y) whatever the rotation.
 *
 * @param[in] handle    the printer
 * @param[in] x, y      top-left corner of the picture in dots
 * @param[in] font      the family name of an installed font ("WenQuanYi
 *                      Micro Hei", "DejaVu Sans"), or the path of a font
 *                      file (the first font of a collection). A family the
 *                      system would only replace by another one is not
 *                      found.
 * @param[in] height    the line height in dots, 4 to 1000
 * @param[in] rotation  MOZE_ROTATE_0, _90, _180 or _270; any other value
 *                      is 0 degrees
 * @param[in] style     0 or MOZE_STYLE_BOLD, MOZE_STYLE_ITALIC and
 *                      MOZE_STYLE_UNDERLINE combined. Bold and italic use
 *                      the family's own faces where it has them and make
 *                      the regular face heavier or slanted where it has not.
 * @param[in] text      the text, UTF-8
 * @return 0 or a code: -1 for a null @p font or @p text, text that is not
 *         valid UTF-8, a height outside 4 to 1000 or a style bit other than
 *         the three; -105 (MOZE_ERR_FONT_NOT_FOUND) when @p font names no
 *         installed family and no readable font file; -106
 *         (MOZE_ERR_NO_GLYPH) when the font has a glyph for none of a
 *         line's characters (white space aside), or the text would print
 *         no dot at all; -25 when the picture is wider than the model's
 *         print width or has more rows than it takes (as for KVAD_BitMap());
 *         -9 without memory; -3 when the model does not take the label
 *         language.
 */
MOZE_API(int) KVAD_TextPicture(Printer *handle, int x, int y, const char *font, int height, int rotation, int style,
                               const char *text);

#ifdef __cplusplus
}
#endif

#endif
