/**
 * @file label.h
 * @brief Label commands: each call formats one line of the printer's label
 *        language (four for KVAD_Setup) and sends it at once.
 *
 * Every command takes a printer handle (printer.h) whose port is open and
 * returns 0 or a code. The checks run in this order: -6 for an invalid
 * handle, -309 when the port is not open, -9 when the command buffer cannot
 * be enlarged, -3 when the printer's model does not take the label language,
 * -1 for an argument out of range (compared unsigned, so negative values are
 * out of range), -2 when the line cannot be stored for want of memory; then
 * the port's write code. When a write fails, the bytes that did not go out
 * stay buffered and go out in front of the next command.
 *
 * Lengths in millimetres are written as whole numbers with "mm". A rotation
 * argument maps 1 -> 90, 2 -> 180, 3 -> 270 degrees and any other value -> 0
 * (MOZE_ROTATE_* in moze_constants.h, which also names the barcode types,
 * the QR code fields and the result codes).
 * Texts are NUL-terminated bytes in the printer's code page, sent unchanged;
 * a text that holds a carriage return or line feed gives -1, since it would
 * end the line and run the rest as commands. Nothing is appended or sent then.
 */
#ifndef MOZELABEL_LABEL_H
#define MOZELABEL_LABEL_H

#include "moze_api.h"
#include "moze_constants.h"
#include "printer.h"

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Label size, speed, density and media sensor: SIZE, SPEED, DENSITY and GAP
 * (sensor non-zero) or BLINE (sensor 0), in one write.
 *
 * @param[in] handle    the printer
 * @param[in] width     label width in mm
 * @param[in] height    label height in mm
 * @param[in] speed     1 to 7, else -1
 * @param[in] density   0 to 15, else -1
 * @param[in] sensor    non-zero: gap sensor; 0: black-line sensor
 * @param[in] distance  gap or black-line height in mm
 * @param[in] extra     gap or black-line offset in mm
 * @return 0 or a code.
 * @warning Lines before a failed check stay buffered and go out in front of
 *          the next successful command (speed 9 leaves the SIZE line).
 */
MOZE_API(int) KVAD_Setup(Printer *handle, int width, int height, int speed, int density, int sensor, int distance,
                         int extra);

/** Clears the printer's image buffer: "CLS". @param[in] handle the printer @return 0 or a code. */
MOZE_API(int) KVAD_ClearBuffer(Printer *handle);

/**
 * Prints the label: "PRINT sets,copies".
 * @param[in] handle  the printer
 * @param[in] sets    number of label sets
 * @param[in] copies  copies of each
 * @return 0 or a code.
 */
MOZE_API(int) KVAD_Print(Printer *handle, int sets, int copies);

/** Feeds one label: "FORMFEED". @param[in] handle the printer @return 0 or a code. */
MOZE_API(int) KVAD_FormFeed(Printer *handle);

/**
 * Feeds paper: "FEED length".
 * @param[in] handle  the printer
 * @param[in] length  dots, 0 to 65535, else -1
 * @return 0 or a code.
 */
MOZE_API(int) KVAD_Feed(Printer *handle, int length);

/** Feeds to the start of the next label: "HOME". @param[in] handle the printer @return 0 or a code. */
MOZE_API(int) KVAD_Home(Printer *handle);

/**
 * Stop position after printing: "OFFSET distance mm".
 * @param[in] handle    the printer
 * @param[in] distance  mm, negative values allowed
 * @return 0 or a code.
 */
MOZE_API(int) KVAD_Offset(Printer *handle, int distance);

/**
 * Printing direction: "DIRECTION 1" for non-zero, "DIRECTION 0" for 0.
 * @param[in] handle     the printer
 * @param[in] direction  0 or non-zero
 * @return 0 or a code.
 */
MOZE_API(int) KVAD_Direction(Printer *handle, int direction);

/**
 * Tear-off mode: "SET TEAR ON" / "SET TEAR OFF".
 * @param[in] handle  the printer
 * @param[in] on      non-zero for on
 * @return 0 or a code.
 */
MOZE_API(int) KVAD_SetTear(Printer *handle, int on);

/**
 * Ribbon (thermal transfer) mode: "SET RIBBON ON" / "SET RIBBON OFF".
 * @param[in] handle  the printer
 * @param[in] on      non-zero for on
 * @return 0 or a code.
 */
MOZE_API(int) KVAD_SetRibbon(Printer *handle, int on);

/**
 * Code page of the texts that follow: "CODEPAGE n".
 * @param[in] handle     the printer
 * @param[in] code_page  written unchanged
 * @return 0 or a code.
 */
MOZE_API(int) KVAD_SetCodePage(Printer *handle, int code_page);

/** Calibrates the media sensor: "ZZZLEARN". @param[in] handle the printer @return 0 or a code. */
MOZE_API(int) KVAD_Learn(Printer *handle);

/** Prints the self-test page: "SELFTEST". @param[in] handle the printer @return 0 or a code. */
MOZE_API(int) KVAD_SelfTest(Printer *handle);

/**
 * One line of text: TEXT x,y,"font",degrees,xm,ym,"content".
 * @param[in] handle        the printer
 * @param[in] x             position in dots
 * @param[in] y             position in dots
 * @param[in] font          0 to 9 (and negative numbers) are written as digits;
 *                          above 9 selects the scalable font "ROMAN.TTF"
 * @param[in] rotation      rotation index
 * @param[in] x_multiplier  horizontal magnification
 * @param[in] y_multiplier  vertical magnification
 * @param[in] content       the text, of any length, written between double
 *                          quotes as it is; null, CR or LF gives -1
 * @return 0 or a code.
 */
MOZE_API(int) KVAD_Text(Printer *handle, int x, int y, int font, int rotation, int x_multiplier, int y_multiplier,
                        const char *content);

/**
 * Text wrapped in a box: BLOCK x,y,w,h,"font",degrees,xm,ym,spacing,alignment,"content".
 * @param[in] handle        the printer
 * @param[in] x             top-left corner in dots
 * @param[in] y             top-left corner in dots
 * @param[in] width         block width in dots
 * @param[in] height        block height in dots
 * @param[in] font          0 to 9 written as digits; any other value, negative
 *                          ones included, selects "ROMAN.TTF"
 * @param[in] rotation      rotation index
 * @param[in] x_multiplier  horizontal magnification
 * @param[in] y_multiplier  vertical magnification
 * @param[in] spacing       line spacing
 * @param[in] alignment     alignment code
 * @param[in] content       the text, of any length, written between double
 *                          quotes as it is; null, CR or LF gives -1
 * @return 0 or a code.
 */
MOZE_API(int) KVAD_Block(Printer *handle, int x, int y, int width, int height, int font, int rotation, int x_multiplier,
                         int y_multiplier, int spacing, int alignment, const char *content);

/**
 * A linear barcode: BARCODE x,y,"type",height,readable,degrees,narrow,wide,"content".
 * @param[in] handle    the printer
 * @param[in] x         position in dots
 * @param[in] y         position in dots
 * @param[in] type      0 "128", 1 "128M", 2 "EAN128", 3 "25", 4 "25C", 5 "39", 6 "39C",
 *                      7 "39S", 8 "93", 9 "EAN13", 10 "EAN13+2", 11 "EAN13+5", 12 "EAN8",
 *                      13 "EAN8+2", 14 "EAN8+5", 15 "CODA", 16 "POST", 17 "UPCA",
 *                      18 "UPCA+2", 19 "UPCA+5", 20 "UPCE", 21 "UPCE+2", 22 "UPCE+5",
 *                      23 "CPOST", 24 "MSI", 25 "MSIC", 26 "PLESSEY", 27 "ITF14",
 *                      28 "EAN14", 29 "11"; anything else gives -1
 * @param[in] height    bar height in dots
 * @param[in] readable  non-zero prints the human-readable line
 * @param[in] rotation  rotation index
 * @param[in] narrow    narrow element width
 * @param[in] wide      wide element width
 * @param[in] content   the data, written between double quotes as it is;
 *                      null, CR or LF gives -1
 * @return 0 or a code.
 */
MOZE_API(int) KVAD_BarCode(Printer *handle, int x, int y, int type, int height, int readable, int rotation, int narrow,
                           int wide, const char *content);

/**
 * A QR code: QRCODE x,y,level,cell,mode,degrees,model,Smask,content.
 * @param[in] handle      the printer
 * @param[in] x           position in dots
 * @param[in] y           position in dots
 * @param[in] ecc_level   1 M, 2 Q, 3 H, anything else L
 * @param[in] cell_width  module size in dots, 1 to 10, else -1
 * @param[in] mode        non-zero M (manual), 0 A (automatic)
 * @param[in] rotation    rotation index
 * @param[in] model       non-zero M2, 0 M1
 * @param[in] mask        0 to 8, anything else is written as 7
 * @param[in] content     the data field as the printer expects it, quotes
 *                        included (none are added); 1020 bytes or more give -2;
 *                        null, CR or LF gives -1
 * @return 0 or a code.
 */
MOZE_API(int) KVAD_QrCode(Printer *handle, int x, int y, int ecc_level, int cell_width, int mode, int rotation,
                          int model, int mask, const char *content);

/**
 * A PDF417 symbol: PDF417 x,y,w,h,degrees,[options,]"content".
 * @param[in] handle    the printer
 * @param[in] x         position in dots
 * @param[in] y         position in dots
 * @param[in] width     symbol area width in dots
 * @param[in] height    symbol area height in dots
 * @param[in] rotation  rotation index
 * @param[in] options   further option fields, written unchanged and followed
 *                      by a comma; empty or null for none; CR or LF gives -1
 * @param[in] content   the data, written between double quotes as it is;
 *                      null, CR or LF gives -1
 * @return 0 or a code.
 */
MOZE_API(int) KVAD_PDF417(Printer *handle, int x, int y, int width, int height, int rotation, const char *options,
                          const char *content);

/**
 * Sends the bytes a failed send left queued (see GetPendingBytes()), within
 * the port's write timeouts. Use it after -322 instead of repeating the
 * command: a repeated command goes out behind the queue, so its label would
 * print twice.
 *
 * @param[in] handle  the printer
 * @return 0 when the queue is empty afterwards (at once when it was empty);
 *         -6; -309 when the port is not open; else the write's code, with
 *         the bytes that did not go out still queued.
 */
MOZE_API(int) SendPending(Printer *handle);

/**
 * Tells how many bytes are queued: left by a failed send, or by KVAD_Setup()
 * stopping at a bad argument. They go out in front of the next command, or
 * with SendPending(). PortClose() does not send them.
 *
 * @param[in]  handle  the printer; its port need not be open
 * @param[out] count   receives the number of queued bytes
 * @return 0; -6 for an invalid handle; -1 for a null @p count.
 */
MOZE_API(int) GetPendingBytes(Printer *handle, int *count);

/**
 * Asks for the printer's status byte (ESC ! ?), waits 100 ms and reads one byte.
 * @param[in]  handle  the printer
 * @param[out] status  the byte, 0 to 255; 255 when none came; untouched when
 *                     the request could not be sent
 * @return 0; the frame's codes; -1 for a null @p status; the read's code;
 *         -332 when the read ended without a byte.
 */
MOZE_API(int) KVAD_GetPrinterStatus(Printer *handle, int *status);

/**
 * Waits until the printer neither prints nor pauses: asks for the status
 * byte as KVAD_GetPrinterStatus() does, again every 50 ms, until the
 * PRINTING and PAUSED bits are clear, an error bit is set, or the time runs
 * out. FormatStatus() puts the last byte into words.
 * @param[in]  handle      the printer
 * @param[in]  timeout_ms  how long to wait, in milliseconds; 0 asks once
 * @param[out] status      the last status byte (255 when none came); may be null
 * @return 0 when the printer is idle with no error bit; -103
 *         (MOZE_ERR_PRINTER_FAULT) when an error bit (MOZE_STATUS_ERRORS) is
 *         set; -104 (MOZE_ERR_WAIT_TIMEOUT) when it still prints or pauses
 *         after @p timeout_ms; -6; -309; -1 for a negative @p timeout_ms;
 *         the codes of KVAD_GetPrinterStatus() when a request fails.
 */
MOZE_API(int) KVAD_WaitPrinted(Printer *handle, int timeout_ms, int *status);

/**
 * Asks for the printer's serial number (ZZZGETSN) and reads the reply, which
 * ends with a zero byte; its first byte is dropped.
 * @param[in]  handle  the printer
 * @param[out] serial  room for MOZE_SN_SIZE (32) bytes; receives at most 31 characters and a
 *                     NUL, also after a timeout; untouched when the request
 *                     could not be sent
 * @return 0; the frame's codes; -1 for a null @p serial; -332 when no zero
 *         byte came within about 220 ms; a read's code.
 */
MOZE_API(int) KVAD_GetSN(Printer *handle, char *serial);

/** @return the library's version number, 1210. Needs no printer. */
MOZE_API(int) KVAD_GetDllVersion(void);

#ifdef __cplusplus
}
#endif

#endif
