"""The printer handle: one method per label command."""
import ctypes
import errno
import os
import sys
from ctypes import byref, c_int, c_void_p
from typing import Any, Optional, Tuple, Union

from . import _native
from ._arguments import int_parameters_checked
from ._constants import BarcodeType, PixelFormat, PrinterStatus, QrLevel, QrMask, ResultCode, Rotation, TextStyle
from ._lifetime import Releasable
from .errors import MODELS, check, check_setting, error_class, spooler_state
from .port import Timeouts

__all__ = ["Printer", "Text", "Picture"]

Text = Union[str, bytes, bytearray, memoryview]
"""A text argument: ``str`` is encoded with the printer's ``encoding``; bytes go as they are."""

Picture = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview, Any]
"""A picture: a file path, the bytes of a BMP/PNG/JPEG file, or a Pillow image."""

_BYTES = (bytes, bytearray, memoryview)


def _c_text(value: Text, encoding: str, what: str) -> bytes:
    if isinstance(value, str):
        data = value.encode(encoding)
    elif isinstance(value, _BYTES):
        data = bytes(value)
    else:
        raise TypeError("{} must be str or bytes, not {}".format(what, type(value).__name__))
    if b"\0" in data:
        raise ValueError("{} holds a NUL byte, which would end it early".format(what))
    return data


def _pillow_pixels(image: Any) -> Tuple[int, int, int, int, bytes]:
    """(width, height, stride, MOZE_PIXELS_* format, pixels) of a Pillow image."""
    if image.mode in ("1", "L"):
        image, fmt, size = image.convert("L"), PixelFormat.GRAY8, 1
    elif image.mode in ("RGBA", "LA", "PA") or "transparency" in image.info:
        image, fmt, size = image.convert("RGBA"), PixelFormat.RGBA32, 4
    else:
        image, fmt, size = image.convert("RGB"), PixelFormat.RGB24, 3
    width, height = image.size
    return width, height, width * size, int(fmt), image.tobytes()


def _no_nul(name: str, what: str) -> str:
    """A name that goes as UTF-16, where a NUL would end it early."""
    if "\0" in name:
        raise ValueError("{} holds a NUL character, which would end it early".format(what))
    return name


_LINE_BREAK = ("a text holds a line break (CR or LF), which would end the printer's command line early: "
               "one text() per line, or block() to wrap")


def _file_missing(code: int) -> bool:
    # ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND on Windows, ENOENT elsewhere.
    return code in ((2, 3) if _native.is_windows(sys.platform) else (errno.ENOENT,))


@int_parameters_checked
class Printer(Releasable):
    """A printer handle for one model of the library's table.

    Use it as a context manager, which destroys the handle (and closes its
    port) at the end::

        with mozelabel.Printer("ML-310") as p:
            p.open("NET,192.168.1.100")
            p.setup(60, 40)
            p.clear()
            p.text(40, 30, "Hello")
            p.print_label()

    ``encoding`` turns ``str`` texts into the bytes the printer receives;
    it should match the printer's code page (:meth:`set_code_page`), for
    instance ``encoding="utf-8"`` with ``set_code_page(65001)``. The default,
    ASCII, refuses any other character rather than guessing. ``bytes`` are
    always sent unchanged.

    Calls from several threads run one after another, each whole (a label
    made of several calls from two threads can still interleave: keep one
    label to one thread). :meth:`kill` and :meth:`destroy` from another
    thread stop a call that waits for a stalled printer. After
    :meth:`destroy` every method raises :class:`~mozelabel.HandleError`
    (the library's -6).
    """

    def __init__(self, model: str = "unknown", *, encoding: str = "ascii", setting: Optional[str] = None):
        if not isinstance(model, str):
            raise TypeError("Printer() argument 'model' must be a str, not {}".format(type(model).__name__))
        lib = _native.library()
        handle = c_void_p()
        created = lib.PrinterCreator(byref(handle), model.encode("utf-8"))
        check(created, "PrinterCreator",
              detail="unknown model {!r}; the models are {}".format(model, ", ".join(MODELS))
              if created == ResultCode.UNKNOWN_MODEL else None)
        self._handle: Optional[int] = handle.value
        self._own(self._handle, lib.PrinterDestroy)
        self.model = model
        self.encoding = encoding
        if setting is not None:
            try:
                self.open(setting)
            except BaseException:
                self.destroy()
                raise

    # -- lifetime ---------------------------------------------------------

    @property
    def handle(self) -> Optional[int]:
        """The C handle (``Printer *``) as an integer, None once destroyed."""
        return self._handle

    @property
    def destroyed(self) -> bool:
        return self._handle is None

    def destroy(self) -> None:
        """Releases the handle and its port. Calling it again does nothing."""
        handle, self._handle = self._handle, None
        if handle is not None:
            self._disown()
            check(_native.library().PrinterDestroy(handle), "PrinterDestroy")

    def __repr__(self) -> str:
        state = "destroyed" if self._handle is None else "0x{:x}".format(self._handle)
        return "<mozelabel.Printer {!r} {} encoding={!r}>".format(self.model, state, self.encoding)

    def _call(self, name: str, *args: Any) -> None:
        code = _native.function(name)(self._handle, *args)
        line_break = code == ResultCode.PARAMETER and name.startswith("KVAD_") and any(
            isinstance(a, bytes) and (b"\r" in a or b"\n" in a) for a in args)
        check(code, name, detail=_LINE_BREAK if line_break else None)

    def _text(self, value: Text, what: str = "content") -> bytes:
        return _c_text(value, self.encoding, what)

    # -- port -------------------------------------------------------------

    def open(self, setting: str) -> None:
        """Opens the port named by a setting string or port URI, for instance
        ``"NET,192.168.1.100"``, ``"COM1,9600"``, ``"USB"``, ``"FILE,label.prn"``.
        An earlier port is closed first."""
        encoded = _native.encode_path(setting)
        check_setting(_native.function("PortOpen")(self._handle, encoded), "PortOpen", encoded)

    def open_queue(self, name: str) -> None:
        """Opens the port that the installed printer queue ``name`` prints
        through (the Windows spooler or CUPS), directly."""
        # On Windows a queue name goes as UTF-16, so any name is reached.
        wide = _native.wide_function("DriverPortOpenW") if isinstance(name, str) else None
        if wide is not None:
            code, function = wide(self._handle, _no_nul(name, "name")), "DriverPortOpenW"
        else:
            code, function = _native.function("DriverPortOpen")(self._handle, _native.encode_path(name)), "DriverPortOpen"
        check(code, function, detail=spooler_state(code))

    def close(self) -> None:
        """Closes the port; :class:`~mozelabel.PortNotOpenError` when none is open."""
        self._call("PortClose")

    def _port(self) -> Optional[int]:
        port = c_void_p()
        self._call("GetPrinterPort", byref(port))
        return port.value

    @property
    def timeouts(self) -> Timeouts:
        """The open port's six timeouts; assign a :class:`~mozelabel.Timeouts`
        to change them. :class:`~mozelabel.PortNotOpenError` without an open port."""
        return Timeouts._of_port(self._port())

    @timeouts.setter
    def timeouts(self, value: Timeouts) -> None:
        check(_native.function("moze_io_set_timeout")(self._port(), value._record()), "moze_io_set_timeout")

    def kill(self) -> None:
        """Stops the write or read that the open port runs, from any thread
        (the call waiting on the printer returns); every later transfer on
        that port moves nothing, so :meth:`open` again to print on."""
        check(_native.function("moze_io_kill")(self._port()), "moze_io_kill")

    # -- raw bytes --------------------------------------------------------

    def write(self, data: Union[bytes, bytearray, memoryview]) -> None:
        """Sends raw bytes to the printer."""
        data = bytes(data)
        self._call("WriteData", data, len(data))

    def read(self, size: int) -> bytes:
        """Reads up to ``size`` bytes within the port's read timeouts."""
        buffer = ctypes.create_string_buffer(max(size, 1))
        got = c_int(0)
        rc = _native.function("ReadData")(self._handle, buffer, size, byref(got))
        check(rc, "ReadData", data=buffer.raw[:got.value])
        return buffer.raw[:got.value]

    def transact(self, data: Union[bytes, bytearray, memoryview], size: int) -> bytes:
        """Sends ``data``, then reads up to ``size`` bytes of the answer (``DirectIO``)."""
        data = bytes(data)
        buffer = ctypes.create_string_buffer(max(size, 1))
        got = c_int(0)
        rc = _native.function("DirectIO")(self._handle, data, len(data), buffer, size, byref(got))
        check(rc, "DirectIO", data=buffer.raw[:got.value])
        return buffer.raw[:got.value]

    def read_reply(self, end: int, *, start: int = 0, size: int = 256) -> bytes:
        """Reads one reply up to and including the byte ``end``, after the byte
        ``start`` (0: none), at most ``size`` bytes (``ReadDataEOF``)."""
        buffer = ctypes.create_string_buffer(max(size, 1))
        got = c_int(0)
        rc = _native.function("ReadDataEOF")(self._handle, buffer, 0, size, start, end, byref(got))
        check(rc, "ReadDataEOF", data=buffer.raw[:got.value])
        return buffer.raw[:got.value]

    # -- bytes waiting after a failed write -------------------------------

    def send_pending(self) -> None:
        """Sends the bytes a failed write left waiting, without a new command."""
        self._call("SendPending")

    @property
    def pending_bytes(self) -> int:
        """How many bytes a failed write left waiting for the next send."""
        count = c_int(0)
        self._call("GetPendingBytes", byref(count))
        return count.value

    # -- media and print control ------------------------------------------

    def setup(self, width: int, height: int, *, speed: int = 4, density: int = 8, gap: bool = True,
              distance: int = 3, offset: int = 0) -> None:
        """Label size in mm, speed (1 to 7), density (0 to 15) and media sensor:
        the gap sensor (``gap=True``) or the black-line sensor, with the gap or
        line height ``distance`` and its ``offset`` in mm."""
        self._call("KVAD_Setup", width, height, speed, density, 1 if gap else 0, distance, offset)

    def clear(self) -> None:
        """Clears the printer's image buffer (``CLS``)."""
        self._call("KVAD_ClearBuffer")

    def print_label(self, sets: int = 1, copies: int = 1) -> None:
        """Prints the label: ``sets`` sets of ``copies`` copies each."""
        self._call("KVAD_Print", sets, copies)

    def form_feed(self) -> None:
        """Feeds one label."""
        self._call("KVAD_FormFeed")

    def feed(self, length: int) -> None:
        """Feeds ``length`` dots of paper (0 to 65535)."""
        self._call("KVAD_Feed", length)

    def home(self) -> None:
        """Feeds to the start of the next label."""
        self._call("KVAD_Home")

    def offset(self, distance: int) -> None:
        """Stop position after printing, in mm (may be negative)."""
        self._call("KVAD_Offset", distance)

    def direction(self, reverse: bool) -> None:
        """Printing direction: ``DIRECTION 1`` when ``reverse``, else ``DIRECTION 0``."""
        self._call("KVAD_Direction", 1 if reverse else 0)

    def set_tear(self, on: bool = True) -> None:
        """Tear-off mode on or off."""
        self._call("KVAD_SetTear", 1 if on else 0)

    def set_ribbon(self, on: bool = True) -> None:
        """Ribbon (thermal transfer) mode on or off."""
        self._call("KVAD_SetRibbon", 1 if on else 0)

    def set_code_page(self, code_page: int) -> None:
        """The printer's code page for the texts that follow (``CODEPAGE n``).
        Keep :attr:`encoding` in step: 65001 with ``"utf-8"``, 1252 with ``"cp1252"``..."""
        self._call("KVAD_SetCodePage", code_page)

    def learn(self) -> None:
        """Calibrates the media sensor."""
        self._call("KVAD_Learn")

    def self_test(self) -> None:
        """Prints the self-test page."""
        self._call("KVAD_SelfTest")

    # -- content ----------------------------------------------------------

    def text(self, x: int, y: int, content: Text, *, font: int = 3, rotation: int = Rotation.R0,
             x_multiplier: int = 1, y_multiplier: int = 1) -> None:
        """One line of text at (x, y) dots. ``font`` 0 to 9 picks a built-in
        font, above 9 the scalable ``ROMAN.TTF``."""
        self._call("KVAD_Text", x, y, font, rotation, x_multiplier, y_multiplier, self._text(content))

    def block(self, x: int, y: int, width: int, height: int, content: Text, *, font: int = 3,
              rotation: int = Rotation.R0, x_multiplier: int = 1, y_multiplier: int = 1, spacing: int = 0,
              alignment: int = 0) -> None:
        """Text wrapped in a box of ``width`` x ``height`` dots; ``alignment``
        0 or 1 left, 2 centre, 3 right."""
        self._call("KVAD_Block", x, y, width, height, font, rotation, x_multiplier, y_multiplier, spacing,
                   alignment, self._text(content))

    def barcode(self, x: int, y: int, content: Text, *, type: int = BarcodeType.CODE128, height: int = 60,
                readable: bool = True, rotation: int = Rotation.R0, narrow: int = 2, wide: int = 2) -> None:
        """A linear barcode of ``type`` (:class:`~mozelabel.BarcodeType`), ``height``
        dots high, with the human-readable line when ``readable``."""
        self._call("KVAD_BarCode", x, y, type, height, 1 if readable else 0, rotation, narrow, wide,
                   self._text(content))

    def qrcode(self, x: int, y: int, content: Text, *, level: int = QrLevel.M, cell_width: int = 4,
               manual: bool = False, rotation: int = Rotation.R0, model2: bool = True,
               mask: int = QrMask.S7, quote: bool = True) -> None:
        """A QR code of ``content``, cells of ``cell_width`` dots (1 to 10).

        The printer takes the data field in double quotes: with ``quote`` (the
        default) they are added, and a content holding a double quote is
        refused; ``quote=False`` sends the field exactly as given (manual
        mode's own data syntax, for instance).
        """
        data = self._text(content)
        if quote:
            if b'"' in data:
                raise ValueError('content holds a double quote: pass the field as the printer takes it '
                                 'with quote=False')
            data = b'"' + data + b'"'
        self._call("KVAD_QrCode", x, y, level, cell_width, 1 if manual else 0, rotation, 1 if model2 else 0,
                   mask, data)

    def pdf417(self, x: int, y: int, width: int, height: int, content: Text, *,
               rotation: int = Rotation.R0, options: Text = "") -> None:
        """A PDF417 symbol fitted into ``width`` x ``height`` dots; ``options``
        are further option fields as the printer takes them (``"E4,W3"``)."""
        self._call("KVAD_PDF417", x, y, width, height, rotation, self._text(options, "options") or None,
                   self._text(content))

    def box(self, x1: int, y1: int, x2: int, y2: int, *, thickness: int = 2) -> None:
        """A rectangle outline between two corners, ``thickness`` dots wide."""
        self._call("KVAD_Box", x1, y1, x2, y2, thickness)

    def text_picture(self, x: int, y: int, text: Text, *, font: "str | os.PathLike[str]", height: int,
                     rotation: int = Rotation.R0, style: int = TextStyle(0)) -> None:
        """Text in any script and typeface, drawn by the library and printed
        as one picture at (x, y) dots, for what the printer has no font for.

        ``font`` is an installed family (``"WenQuanYi Micro Hei"``) or the
        path of a font file; ``height`` the line height in dots (4 to 1000);
        ``style`` :class:`~mozelabel.TextStyle` flags (``TextStyle.BOLD |
        TextStyle.UNDERLINE``). A ``str`` goes to the library as UTF-8,
        whatever the printer's ``encoding``; ``bytes`` must be UTF-8
        already. Line breaks start new lines. A font that is not there
        raises :class:`~mozelabel.MozeError` with ``ResultCode.FONT_NOT_FOUND``.
        """
        name = os.fspath(font) if isinstance(font, os.PathLike) else font
        code = _native.function("KVAD_TextPicture")(self._handle, x, y, _c_text(name, "utf-8", "font"), height,
                                                    int(rotation), int(style), _c_text(text, "utf-8", "text"))
        check(code, "KVAD_TextPicture", detail="no installed font family and no font file {!r}".format(name)
              if code == ResultCode.FONT_NOT_FOUND else None)

    def dither(self, method: int) -> None:
        """How later pictures that are not one-bit become black and white:
        ``Dither.DIFFUSION`` (the default, for photographs) or
        ``Dither.THRESHOLD`` (black below the middle grey, for barcodes)."""
        self._call("KVAD_SetDither", int(method))

    def bitmap(self, x: int, y: int, picture: Picture, *, mode: int = 0) -> None:
        """A picture at (x, y), dithered to black and white by the library.

        ``picture`` is a file path (BMP, PNG, JPEG; on Windows whatever GDI+
        reads), the bytes of such a file (``KVAD_BitMapData``), or a Pillow
        image, whose pixels go as they are (``KVAD_BitMapPixels``); no
        temporary file is written. Transparent parts print white; ``dither``
        chooses how grey becomes black and white.
        """
        if isinstance(picture, (str, os.PathLike)):
            name = os.fspath(picture)
            # On Windows a file name goes as UTF-16, so any name is reached.
            wide = _native.wide_function("KVAD_BitMapW") if isinstance(name, str) else None
            if wide is not None:
                code, function = wide(self._handle, x, y, mode, _no_nul(name, "path")), "KVAD_BitMapW"
            else:
                code, function = _native.function("KVAD_BitMap")(self._handle, x, y, mode,
                                                                 _native.encode_path(name)), "KVAD_BitMap"
            if _file_missing(code):
                raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), name)
            check(code, function, detail=self._picture_size(name) if code == ResultCode.IMAGE_SIZE else None)
        elif isinstance(picture, _BYTES):
            data = bytes(picture)
            self._call("KVAD_BitMapData", x, y, mode, data, len(data))
        elif hasattr(picture, "tobytes") and hasattr(picture, "mode"):
            width, height, stride, fmt, pixels = _pillow_pixels(picture)
            self._call("KVAD_BitMapPixels", x, y, mode, width, height, stride, fmt, pixels)
        else:
            raise TypeError("picture must be a path, image file bytes or a Pillow image, not {}"
                            .format(type(picture).__name__))

    def _picture_size(self, name: "str | bytes") -> str:
        """What did not fit when a picture is refused for its size (-25)."""
        try:
            path = _native.encode_path(name)
        except UnicodeEncodeError:      # a name outside the ANSI code page: no 8-bit call reaches it
            return ""
        sizes = [c_int(0) for _ in range(4)]
        if _native.function("KVAD_BitMapSize")(self._handle, path, *[byref(s) for s in sizes]) != 0:
            return ""
        width, height, max_width, max_height = (s.value for s in sizes)
        return "picture {} x {} dots; the {} takes 1 to {} dots wide and 1 to {} rows".format(
            width, height, self.model, max_width, max_height)

    # -- queries ----------------------------------------------------------

    def status(self) -> int:
        """The printer's status byte (0 to 255), as the printer answers it."""
        value = c_int(255)
        self._call("KVAD_GetPrinterStatus", byref(value))
        return value.value

    def status_flags(self) -> PrinterStatus:
        """The printer's status byte as ``PrinterStatus`` flags."""
        return PrinterStatus(self.status())

    def wait_printed(self, timeout_ms: int = 30000) -> PrinterStatus:
        """Waits until the printer neither prints nor pauses and returns its
        status flags. Raises ``MozeError`` with code ``PRINTER_FAULT`` when an
        error bit is set and ``WAIT_TIMEOUT`` when the time runs out; the
        error's ``status`` holds the flags the printer last gave."""
        value = c_int(255)
        rc = _native.function("KVAD_WaitPrinted")(self._handle, int(timeout_ms), byref(value))
        if rc != 0:
            error = error_class(rc)(rc, "KVAD_WaitPrinted")
            error.status = PrinterStatus(value.value & 0xFF)
            raise error
        return PrinterStatus(value.value)

    def serial_number(self) -> str:
        """The printer's serial number."""
        from ._constants import SN_SIZE
        buffer = ctypes.create_string_buffer(SN_SIZE)
        rc = _native.function("KVAD_GetSN")(self._handle, buffer)
        text = buffer.value.decode(self.encoding, errors="replace")
        if rc != 0:
            raise error_class(rc)(rc, "KVAD_GetSN", data=buffer.value)
        return text

    @staticmethod
    def version() -> int:
        """The library's version number."""
        return int(_native.library().KVAD_GetDllVersion())
