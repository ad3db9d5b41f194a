"""Named constants of the C library, generated from include/mozelabel/moze_constants.h
by bindings/generate_constants.py: do not edit."""
from enum import IntEnum, IntFlag

__all__ = ['ResultCode', 'Language', 'BarcodeType', 'Rotation', 'QrLevel', 'QrMask', 'QrModel', 'QrMode', 'PortType', 'UsbControl', 'LptControl', 'PixelFormat', 'Dither', 'PrinterStatus', 'TextStyle', 'SN_SIZE', 'URI_SIZE']


class ResultCode(IntEnum):
    """Result codes of the library (0 is success)."""

    OK = 0
    PARAMETER = -1
    NO_BUFFER = -2
    MODEL_TYPE = -3
    UNSUPPORTED = -4
    INVALID_HANDLE = -6
    NOT_IMPLEMENTED = -7
    UNKNOWN_MODEL = -8
    NO_MEMORY = -9
    NOT_TARGET_PRINTER = -10
    ENVIRONMENT = -11
    IMAGE_LOAD = -21
    IMAGE_SIZE = -25
    PRINTER_FAULT = -103
    WAIT_TIMEOUT = -104
    FONT_NOT_FOUND = -105
    NO_GLYPH = -106
    PRINT = -100
    DRIVER_DATA = -101
    DRIVER_STATE = -102
    IO = -300
    IO_SETTING = -301
    IO_NAME_TOO_LONG = -302
    OS_VERSION = -304
    IO_HANDLE = -308
    NOT_OPEN = -309
    ALREADY_OPEN = -310
    OPEN_FAILED = -311
    GET_ATTRIBUTES = -312
    SET_ATTRIBUTES = -313
    WRITE_FAILED = -321
    WRITE_TIMEOUT = -322
    READ_FAILED = -331
    READ_TIMEOUT = -332
    FLUSH_FAILED = -341
    BAUD_RATE = -351
    NET_CONNECT = -352
    NET_ADDRESS = -353
    NET_HOST_NOT_FOUND = -354
    HANDSHAKE = -361
    USB_PATH = -371
    USB_NOT_FOUND = -372
    USB_BUSY = -373
    MSR_NOT_READY = -401
    SCR_NOT_READY = -411
    HEAD_ENCRYPT = -501
    HEAD_DECRYPT = -511
    LIBUSB_SUCCESS = -1100
    LIBUSB_IO = -1101
    LIBUSB_INVALID_PARAM = -1102
    LIBUSB_ACCESS = -1103
    LIBUSB_NO_DEVICE = -1104
    LIBUSB_NOT_FOUND = -1105
    LIBUSB_BUSY = -1106
    LIBUSB_TIMEOUT = -1107
    LIBUSB_OVERFLOW = -1108
    LIBUSB_PIPE = -1109
    LIBUSB_INTERRUPTED = -1110
    LIBUSB_NO_MEM = -1111
    LIBUSB_NOT_SUPPORTED = -1112
    LIBUSB_OTHER = -1199


class Language(IntEnum):
    """Message languages for FormatError."""

    AUTO = 0
    CHINESE = 4
    ENGLISH = 9


class BarcodeType(IntEnum):
    """Linear barcode types."""

    CODE128 = 0
    CODE128M = 1
    EAN128 = 2
    CODE25 = 3
    CODE25C = 4
    CODE39 = 5
    CODE39C = 6
    CODE39S = 7
    CODE93 = 8
    EAN13 = 9
    EAN13_2 = 10
    EAN13_5 = 11
    EAN8 = 12
    EAN8_2 = 13
    EAN8_5 = 14
    CODA = 15
    POST = 16
    UPCA = 17
    UPCA_2 = 18
    UPCA_5 = 19
    UPCE = 20
    UPCE_2 = 21
    UPCE_5 = 22
    CPOST = 23
    MSI = 24
    MSIC = 25
    PLESSEY = 26
    ITF14 = 27
    EAN14 = 28
    CODE11 = 29


class Rotation(IntEnum):
    """Rotation indexes of text and symbols."""

    R0 = 0
    R90 = 1
    R180 = 2
    R270 = 3


class QrLevel(IntEnum):
    """QR code error-correction levels."""

    L = 0
    M = 1
    Q = 2
    H = 3


class QrMask(IntEnum):
    """QR code mask patterns, as the printer names them (S0 to S8)."""

    S0 = 0
    S1 = 1
    S2 = 2
    S3 = 3
    S4 = 4
    S5 = 5
    S6 = 6
    S7 = 7
    S8 = 8


class QrModel(IntEnum):
    """QR code models (M1, M2)."""

    M1 = 0
    M2 = 1


class QrMode(IntEnum):
    """QR code data modes."""

    AUTO = 0
    MANUAL = 1


class PortType(IntEnum):
    """Kinds of port."""

    SERIAL = 0
    LPT = 1
    USB = 2
    NET = 3
    FILE = 4


class UsbControl(IntEnum):
    """Control requests of USB ports."""

    GET_SPECIAL = 5
    SET_READ = 6
    GET_READ = 7


class LptControl(IntEnum):
    """Control requests of device-path ports."""

    SET_READ = 1
    GET_READ = 2


class PixelFormat(IntEnum):
    """Layouts of one pixel in memory for KVAD_BitMapPixels."""

    GRAY8 = 0
    RGB24 = 1
    RGBA32 = 2
    BGRA32 = 3


class Dither(IntEnum):
    """How pictures that are not one-bit become black and white."""

    DIFFUSION = 0
    THRESHOLD = 1


class PrinterStatus(IntFlag):
    """Bits of the printer's status byte."""

    HEAD_OPEN = 1
    PAPER_JAM = 2
    OUT_OF_PAPER = 4
    OUT_OF_RIBBON = 8
    PAUSED = 16
    PRINTING = 32
    COVER_OPEN = 64
    OTHER_ERROR = 128
    ERRORS = 207


class TextStyle(IntFlag):
    """Style bits of text pictures (KVAD_TextPicture)."""

    BOLD = 1
    ITALIC = 2
    UNDERLINE = 4


SN_SIZE = 32
URI_SIZE = 256
