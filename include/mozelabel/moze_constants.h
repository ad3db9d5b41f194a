/**
 * @file moze_constants.h
 * @brief Names for the numbers the functions take and return.
 *
 * Plain preprocessor constants, usable from C89 and C++ alike; every
 * function keeps its int parameters and results, so a number and its name
 * can be used interchangeably.
 */
#ifndef MOZELABEL_MOZE_CONSTANTS_H
#define MOZELABEL_MOZE_CONSTANTS_H

/*
 * Result codes. 0 is success; negative values are the library's own codes;
 * positive values are system error codes passed up unchanged. Each code has
 * an English and a Chinese message (FormatError() in moze_error.h). The
 * codes of the card-reader, head-encryption and LIBUSB families are never
 * returned by this library; they have names so that their messages can be
 * asked for. The LIBUSB family is -1100 plus the libusb error number.
 */
#define MOZE_OK 0
#define MOZE_ERR_PARAMETER (-1)       /**< an argument is out of range or null */
#define MOZE_ERR_NO_BUFFER (-2)       /**< no room for the result or the command */
#define MOZE_ERR_MODEL_TYPE (-3)      /**< the model does not take the label language */
#define MOZE_ERR_UNSUPPORTED (-4)     /**< no backend for this kind of port */
#define MOZE_ERR_INVALID_HANDLE (-6)  /**< null or destroyed handle or port */
#define MOZE_ERR_NOT_IMPLEMENTED (-7) /**< the port does not do this */
#define MOZE_ERR_UNKNOWN_MODEL (-8)   /**< model name not in the table */
#define MOZE_ERR_NO_MEMORY (-9)
#define MOZE_ERR_NOT_TARGET_PRINTER (-10)
#define MOZE_ERR_ENVIRONMENT (-11)
#define MOZE_ERR_IMAGE_LOAD (-21)      /**< picture cannot be decoded */
#define MOZE_ERR_IMAGE_SIZE (-25)      /**< picture too wide or too high */
#define MOZE_ERR_PRINTER_FAULT (-103)  /**< KVAD_WaitPrinted(): the printer reports an error state */
#define MOZE_ERR_WAIT_TIMEOUT (-104)   /**< KVAD_WaitPrinted(): still printing when the time ran out */
#define MOZE_ERR_FONT_NOT_FOUND (-105) /**< KVAD_TextPicture(): no installed family and no font file of that name */
#define MOZE_ERR_NO_GLYPH (-106)       /**< KVAD_TextPicture(): the font draws none of the text's characters */
#define MOZE_ERR_PRINT (-100)
#define MOZE_ERR_DRIVER_DATA (-101)
#define MOZE_ERR_DRIVER_STATE (-102)
#define MOZE_ERR_IO (-300)         /**< the port cannot be used */
#define MOZE_ERR_IO_SETTING (-301) /**< setting string or URI not understood */
#define MOZE_ERR_IO_NAME_TOO_LONG (-302)
#define MOZE_ERR_OS_VERSION (-304)
#define MOZE_ERR_IO_HANDLE (-308) /**< the port has no open device */
#define MOZE_ERR_NOT_OPEN (-309)  /**< the port is not open */
#define MOZE_ERR_ALREADY_OPEN (-310)
#define MOZE_ERR_OPEN_FAILED (-311)
#define MOZE_ERR_GET_ATTRIBUTES (-312) /**< serial line settings cannot be read */
#define MOZE_ERR_SET_ATTRIBUTES (-313) /**< serial line settings cannot be applied */
#define MOZE_ERR_WRITE_FAILED (-321)
#define MOZE_ERR_WRITE_TIMEOUT (-322)
#define MOZE_ERR_READ_FAILED (-331)
#define MOZE_ERR_READ_TIMEOUT (-332)
#define MOZE_ERR_FLUSH_FAILED (-341)
#define MOZE_ERR_BAUD_RATE (-351)
#define MOZE_ERR_NET_CONNECT (-352)
#define MOZE_ERR_NET_ADDRESS (-353)        /**< not an IPv4 address or host name */
#define MOZE_ERR_NET_HOST_NOT_FOUND (-354) /**< the host name does not resolve */
#define MOZE_ERR_HANDSHAKE (-361)
#define MOZE_ERR_USB_PATH (-371)
#define MOZE_ERR_USB_NOT_FOUND (-372)
#define MOZE_ERR_USB_BUSY (-373)
#define MOZE_ERR_MSR_NOT_READY (-401)
#define MOZE_ERR_SCR_NOT_READY (-411)
#define MOZE_ERR_HEAD_ENCRYPT (-501)
#define MOZE_ERR_HEAD_DECRYPT (-511)
#define MOZE_ERR_LIBUSB_SUCCESS (-1100)
#define MOZE_ERR_LIBUSB_IO (-1101)
#define MOZE_ERR_LIBUSB_INVALID_PARAM (-1102)
#define MOZE_ERR_LIBUSB_ACCESS (-1103)
#define MOZE_ERR_LIBUSB_NO_DEVICE (-1104)
#define MOZE_ERR_LIBUSB_NOT_FOUND (-1105)
#define MOZE_ERR_LIBUSB_BUSY (-1106)
#define MOZE_ERR_LIBUSB_TIMEOUT (-1107)
#define MOZE_ERR_LIBUSB_OVERFLOW (-1108)
#define MOZE_ERR_LIBUSB_PIPE (-1109)
#define MOZE_ERR_LIBUSB_INTERRUPTED (-1110)
#define MOZE_ERR_LIBUSB_NO_MEM (-1111)
#define MOZE_ERR_LIBUSB_NOT_SUPPORTED (-1112)
#define MOZE_ERR_LIBUSB_OTHER (-1199)

/* Languages of FormatError(). Only the value 4 selects Chinese. */
#define MOZE_LANG_AUTO 0 /**< the user's default language */
#define MOZE_LANG_CHINESE 4
#define MOZE_LANG_ENGLISH 9

/* Barcode types of KVAD_BarCode(); each is written as the name after the prefix. */
#define MOZE_BARCODE_128 0
#define MOZE_BARCODE_128M 1
#define MOZE_BARCODE_EAN128 2
#define MOZE_BARCODE_25 3
#define MOZE_BARCODE_25C 4
#define MOZE_BARCODE_39 5
#define MOZE_BARCODE_39C 6
#define MOZE_BARCODE_39S 7
#define MOZE_BARCODE_93 8
#define MOZE_BARCODE_EAN13 9
#define MOZE_BARCODE_EAN13_2 10 /**< "EAN13+2" */
#define MOZE_BARCODE_EAN13_5 11 /**< "EAN13+5" */
#define MOZE_BARCODE_EAN8 12
#define MOZE_BARCODE_EAN8_2 13 /**< "EAN8+2" */
#define MOZE_BARCODE_EAN8_5 14 /**< "EAN8+5" */
#define MOZE_BARCODE_CODA 15
#define MOZE_BARCODE_POST 16
#define MOZE_BARCODE_UPCA 17
#define MOZE_BARCODE_UPCA_2 18 /**< "UPCA+2" */
#define MOZE_BARCODE_UPCA_5 19 /**< "UPCA+5" */
#define MOZE_BARCODE_UPCE 20
#define MOZE_BARCODE_UPCE_2 21 /**< "UPCE+2" */
#define MOZE_BARCODE_UPCE_5 22 /**< "UPCE+5" */
#define MOZE_BARCODE_CPOST 23
#define MOZE_BARCODE_MSI 24
#define MOZE_BARCODE_MSIC 25
#define MOZE_BARCODE_PLESSEY 26
#define MOZE_BARCODE_ITF14 27
#define MOZE_BARCODE_EAN14 28
#define MOZE_BARCODE_11 29

/* Rotation argument of the text, barcode and symbol commands (any other value: 0 degrees). */
#define MOZE_ROTATE_0 0
#define MOZE_ROTATE_90 1
#define MOZE_ROTATE_180 2
#define MOZE_ROTATE_270 3

/* KVAD_QrCode(): error-correction level (any other value: L). */
#define MOZE_QR_LEVEL_L 0
#define MOZE_QR_LEVEL_M 1
#define MOZE_QR_LEVEL_Q 2
#define MOZE_QR_LEVEL_H 3

/* KVAD_QrCode(): mask pattern (any other value is written as mask 7). */
#define MOZE_QR_MASK_0 0
#define MOZE_QR_MASK_1 1
#define MOZE_QR_MASK_2 2
#define MOZE_QR_MASK_3 3
#define MOZE_QR_MASK_4 4
#define MOZE_QR_MASK_5 5
#define MOZE_QR_MASK_6 6
#define MOZE_QR_MASK_7 7
#define MOZE_QR_MASK_8 8

/* KVAD_QrCode(): mode and model (any non-zero value: manual, model 2). */
#define MOZE_QR_MODE_AUTO 0
#define MOZE_QR_MODE_MANUAL 1
#define MOZE_QR_MODEL_1 0
#define MOZE_QR_MODEL_2 1

/* KVAD_SetDither(): how pictures that are not one-bit become black and white. */
#define MOZE_DITHER_DIFFUSION 0 /**< Floyd-Steinberg error diffusion, for photographs (the default) */
#define MOZE_DITHER_THRESHOLD 1 /**< black below the middle grey, for barcodes and text in pictures */

/* KVAD_TextPicture(): style bits, combined with |. */
#define MOZE_STYLE_BOLD 0x01      /**< the family's bold face, or the regular one made heavier */
#define MOZE_STYLE_ITALIC 0x02    /**< the family's italic face, or the regular one slanted */
#define MOZE_STYLE_UNDERLINE 0x04 /**< a line at the font's underline position */

/* KVAD_BitMapPixels(): the layout of one pixel in memory. */
#define MOZE_PIXELS_GRAY8 0  /**< one byte: grey, 0 black to 255 white */
#define MOZE_PIXELS_RGB24 1  /**< three bytes: red, green, blue */
#define MOZE_PIXELS_RGBA32 2 /**< four bytes: red, green, blue, alpha (not premultiplied) */
#define MOZE_PIXELS_BGRA32 3 /**< four bytes: blue, green, red, alpha, as a Windows 32-bit bitmap holds them */

/* Port kinds: moze_io_port.type and the argument of moze_io_port_creator2(). */
#define MOZE_PORT_SERIAL 0 /**< bus "COM" or "BSP" */
#define MOZE_PORT_LPT 1    /**< a device path: bus "LPT" */
#define MOZE_PORT_USB 2    /**< bus "USB" */
#define MOZE_PORT_NET 3    /**< bus "NET" */
#define MOZE_PORT_FILE 4   /**< bus "FILE" */

/* moze_io_control() requests of USB ports. */
#define MOZE_USB_GET_SPECIAL 5 /**< out[0]: 1 when the last open took the device with the special hardware id */
#define MOZE_USB_SET_READ 6    /**< in[0]: whether reads reach the special device */
#define MOZE_USB_GET_READ 7    /**< out[0]: that flag */

/* moze_io_control() requests of device-path ports. */
#define MOZE_LPT_SET_READ 1 /**< in[0]: whether reads reach the device */
#define MOZE_LPT_GET_READ 2 /**< out[0]: that flag */

/*
 * Bits of the status byte of KVAD_GetPrinterStatus(); FormatStatus() in
 * moze_error.h puts them into words. COVER_OPEN and OTHER_ERROR come only
 * from models with those sensors.
 */
#define MOZE_STATUS_HEAD_OPEN 0x01
#define MOZE_STATUS_PAPER_JAM 0x02
#define MOZE_STATUS_OUT_OF_PAPER 0x04
#define MOZE_STATUS_OUT_OF_RIBBON 0x08
#define MOZE_STATUS_PAUSED 0x10
#define MOZE_STATUS_PRINTING 0x20
#define MOZE_STATUS_COVER_OPEN 0x40
#define MOZE_STATUS_OTHER_ERROR 0x80
/* All bits but PAUSED and PRINTING: the printer cannot go on until someone sees to it. */
#define MOZE_STATUS_ERRORS 0xCF

/* Buffer sizes the functions expect, terminating NUL included. */
#define MOZE_SN_SIZE 32   /**< the serial number of KVAD_GetSN() */
#define MOZE_URI_SIZE 256 /**< a port URI (255 characters at most) */

#endif
