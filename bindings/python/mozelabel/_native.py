"""Finding and loading the mozelabel library, and the C prototypes of its exports.

Every export is cdecl, so the library is always loaded with ``ctypes.CDLL``
(``WinDLL`` would assume stdcall and corrupt the stack in a 32-bit Python).
"""
import ctypes
import ntpath
import os
import posixpath
import sys
import threading
from ctypes import POINTER, c_char_p, c_int, c_ubyte, c_void_p, c_wchar_p
from typing import Any, Callable, Dict, List, Mapping, Optional, Sequence, Tuple

ENV_VARIABLE = "MOZELABEL_LIBRARY"
PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))


class Timeouts(ctypes.Structure):
    """The C record ``moze_io_timeout``: six millisecond values."""

    _fields_ = [
        ("read_interval", c_int),
        ("read_multiplier", c_int),
        ("read_constant", c_int),
        ("write_multiplier", c_int),
        ("write_constant", c_int),
        ("open", c_int),
    ]


_int_p = POINTER(c_int)
_handle_p = POINTER(c_void_p)

# name -> (result type, argument types). Text and byte buffers are c_char_p:
# they take bytes, or a ctypes string buffer for output; the UTF-16 names of
# the Windows-only W functions are c_wchar_p. Pointers to opaque records
# (Printer, moze_io_port, moze_io_uri) are c_void_p.
PROTOTYPES: Dict[str, Tuple[object, Sequence[object]]] = {
    # printer.h
    "PrinterCreator": (c_int, [_handle_p, c_char_p]),
    "PrinterCreatorS": (c_void_p, [c_char_p]),
    "PrinterDestroy": (c_int, [c_void_p]),
    "PortOpen": (c_int, [c_void_p, c_char_p]),
    "PortClose": (c_int, [c_void_p]),
    "DirectIO": (c_int, [c_void_p, c_char_p, c_int, c_char_p, c_int, _int_p]),
    "WriteData": (c_int, [c_void_p, c_char_p, c_int]),
    "WriteDataCounted": (c_int, [c_void_p, c_char_p, c_int, _int_p]),
    "ReadData": (c_int, [c_void_p, c_char_p, c_int, _int_p]),
    "ReadDataEOF": (c_int, [c_void_p, c_char_p, c_int, c_int, c_ubyte, c_ubyte, _int_p]),
    "SendPending": (c_int, [c_void_p]),
    "GetPendingBytes": (c_int, [c_void_p, _int_p]),
    "GetPrinterPort": (c_int, [c_void_p, _handle_p]),
    # spooler.h
    "DriverPortOpen": (c_int, [c_void_p, c_char_p]),
    "DriverPortOpenW": (c_int, [c_void_p, c_wchar_p]),  # Windows only
    # moze_error.h
    "FormatError": (c_int, [c_int, c_int, c_char_p, c_int, c_int]),
    "moze_io_format_error": (c_int, [c_int, c_char_p, c_int, c_int]),
    "FormatStatus": (c_int, [c_int, c_int, c_char_p, c_int]),
    # label.h
    "KVAD_Setup": (c_int, [c_void_p, c_int, c_int, c_int, c_int, c_int, c_int, c_int]),
    "KVAD_ClearBuffer": (c_int, [c_void_p]),
    "KVAD_Print": (c_int, [c_void_p, c_int, c_int]),
    "KVAD_FormFeed": (c_int, [c_void_p]),
    "KVAD_Feed": (c_int, [c_void_p, c_int]),
    "KVAD_Home": (c_int, [c_void_p]),
    "KVAD_Offset": (c_int, [c_void_p, c_int]),
    "KVAD_Direction": (c_int, [c_void_p, c_int]),
    "KVAD_SetTear": (c_int, [c_void_p, c_int]),
    "KVAD_SetRibbon": (c_int, [c_void_p, c_int]),
    "KVAD_SetCodePage": (c_int, [c_void_p, c_int]),
    "KVAD_Learn": (c_int, [c_void_p]),
    "KVAD_SelfTest": (c_int, [c_void_p]),
    "KVAD_Text": (c_int, [c_void_p, c_int, c_int, c_int, c_int, c_int, c_int, c_char_p]),
    "KVAD_Block": (c_int, [c_void_p, c_int, c_int, c_int, c_int, c_int, c_int, c_int, c_int, c_int, c_int,
                           c_char_p]),
    "KVAD_BarCode": (c_int, [c_void_p, c_int, c_int, c_int, c_int, c_int, c_int, c_int, c_int, c_char_p]),
    "KVAD_QrCode": (c_int, [c_void_p, c_int, c_int, c_int, c_int, c_int, c_int, c_int, c_int, c_char_p]),
    "KVAD_PDF417": (c_int, [c_void_p, c_int, c_int, c_int, c_int, c_int, c_char_p, c_char_p]),
    "KVAD_GetPrinterStatus": (c_int, [c_void_p, _int_p]),
    "KVAD_WaitPrinted": (c_int, [c_void_p, c_int, _int_p]),
    "KVAD_GetSN": (c_int, [c_void_p, c_char_p]),
    "KVAD_GetDllVersion": (c_int, []),
    # graphics.h
    "KVAD_Box": (c_int, [c_void_p, c_int, c_int, c_int, c_int, c_int]),
    "KVAD_BitMap": (c_int, [c_void_p, c_int, c_int, c_int, c_char_p]),
    "KVAD_BitMapW": (c_int, [c_void_p, c_int, c_int, c_int, c_wchar_p]),  # Windows only
    "KVAD_BitMapSize": (c_int, [c_void_p, c_char_p, _int_p, _int_p, _int_p, _int_p]),
    "KVAD_SetDither": (c_int, [c_void_p, c_int]),
    "KVAD_BitMapData": (c_int, [c_void_p, c_int, c_int, c_int, c_char_p, c_int]),
    "KVAD_BitMapPixels": (c_int, [c_void_p, c_int, c_int, c_int, c_int, c_int, c_int, c_int, c_char_p]),
    "KVAD_TextPicture": (c_int, [c_void_p, c_int, c_int, c_char_p, c_int, c_int, c_int, c_char_p]),
    # moze_io_uri.h
    "moze_io_uri_from_str": (c_int, [c_void_p, c_char_p]),
    "moze_io_uri_to_str": (c_int, [c_void_p, c_char_p, c_int]),
    "moze_io_uri_get_str": (c_int, [c_char_p, c_int, c_char_p, c_char_p, POINTER(c_char_p), POINTER(c_char_p),
                                    c_int]),
    "moze_io_uri_clear": (None, [c_void_p]),
    "moze_io_uri_get_option": (c_char_p, [c_void_p, c_char_p]),
    # moze_io_port.h
    "moze_io_port_creator": (c_int, [_handle_p, c_char_p]),
    "moze_io_setting_reason": (c_int, [c_char_p, c_char_p, c_int, c_int]),
    "moze_io_port_creator2": (c_int, [_handle_p, c_int]),
    "moze_io_port_destroy": (c_int, [c_void_p]),
    "moze_io_set_uri": (c_int, [c_void_p, c_char_p]),
    "moze_io_get_uri": (c_int, [c_void_p, c_char_p, c_int, _int_p]),
    "moze_io_get_type": (c_int, [c_void_p, _int_p]),
    "moze_io_open": (c_int, [c_void_p]),
    "moze_io_close": (c_int, [c_void_p]),
    "moze_io_kill": (c_int, [c_void_p]),
    "moze_io_flush": (c_int, [c_void_p]),
    "moze_io_set_timeout": (c_int, [c_void_p, Timeouts]),
    "moze_io_get_timeout": (c_int, [c_void_p, POINTER(Timeouts)]),
    "moze_io_write": (c_int, [c_void_p, c_char_p, c_int, c_int, _int_p]),
    "moze_io_read": (c_int, [c_void_p, c_char_p, c_int, c_int, _int_p]),
    "moze_io_readexist": (c_int, [c_void_p, c_char_p, c_int, c_int, _int_p]),
    "moze_io_control": (c_int, [c_void_p, c_int, c_int, c_char_p, c_int, c_char_p, c_int, _int_p]),
    "moze_io_set_trace_file": (c_int, [c_char_p]),
    # moze_io_usb.h
    "moze_io_list_usb": (c_int, [c_char_p, c_int, _int_p, c_int]),
}


class LibraryNotFoundError(OSError):
    """No mozelabel library could be loaded; ``tried`` lists (candidate, reason)."""

    def __init__(self, tried: List[Tuple[str, str]]):
        self.tried = tried
        lines = ["the mozelabel library could not be loaded; tried:"]
        lines += ["  {}: {}".format(name, reason) for name, reason in tried]
        lines.append("set {} to the library's path, or pass its path to mozelabel.load_library()"
                     .format(ENV_VARIABLE))
        super().__init__("\n".join(lines))


def is_windows(platform: str) -> bool:
    return platform.startswith("win") or platform == "cygwin"


def library_candidates(explicit: Optional[str] = None, environ: Optional[Mapping[str, str]] = None,
                       platform: Optional[str] = None, pointer_bits: Optional[int] = None,
                       package_dir: Optional[str] = None) -> List[str]:
    """Where the library is looked for, in order.

    An explicit path, else ``MOZELABEL_LIBRARY``, is the only candidate: a
    library the caller named is never silently replaced by another one.
    Otherwise a copy inside the package comes first, then the system's by
    name (the dynamic loader's search). On Windows both are the DLL of the
    running Python's bitness: a 32-bit process cannot load a 64-bit DLL.
    """
    environ = os.environ if environ is None else environ
    platform = sys.platform if platform is None else platform
    pointer_bits = ctypes.sizeof(c_void_p) * 8 if pointer_bits is None else pointer_bits
    package_dir = PACKAGE_DIR if package_dir is None else package_dir
    if explicit:
        return [os.fspath(explicit)]
    if environ.get(ENV_VARIABLE):
        return [environ[ENV_VARIABLE]]
    if is_windows(platform):
        arch = "win64" if pointer_bits == 64 else "win32"
        return [ntpath.join(package_dir, "_lib", arch, "mozelabel.dll"), "mozelabel.dll"]
    return [posixpath.join(package_dir, "_lib", "libmozelabel.so.1"), "libmozelabel.so.1"]


def _default_loader(name: str, platform: str) -> ctypes.CDLL:
    if is_windows(platform) and os.path.basename(name) == name and sys.version_info >= (3, 8):
        # A bare name: search like LoadLibrary does (PATH included), not only
        # the default directories that Python 3.8+ uses.
        return ctypes.CDLL(name, winmode=0)
    return ctypes.CDLL(name)


def load(explicit: Optional[str] = None, environ: Optional[Mapping[str, str]] = None,
         platform: Optional[str] = None, pointer_bits: Optional[int] = None,
         package_dir: Optional[str] = None,
         loader: Optional[Callable[[str], ctypes.CDLL]] = None) -> Tuple[ctypes.CDLL, str]:
    """Loads the first candidate that loads and has the library's exports."""
    platform = sys.platform if platform is None else platform
    candidates = library_candidates(explicit, environ, platform, pointer_bits, package_dir)
    tried: List[Tuple[str, str]] = []
    for name in candidates:
        is_path = ("/" in name) or (is_windows(platform) and "\\" in name)
        if is_path and not os.path.exists(name):
            tried.append((name, "no such file"))
            continue
        try:
            lib = loader(name) if loader else _default_loader(name, platform)
        except OSError as e:
            reason = str(e) or e.__class__.__name__
            if is_windows(platform) and getattr(e, "winerror", None) == 193:
                reason += " (a DLL of the other bitness: this Python is {}-bit)".format(
                    ctypes.sizeof(c_void_p) * 8)
            tried.append((name, reason))
            continue
        if not hasattr(lib, "KVAD_GetDllVersion"):
            tried.append((name, "loads, but is not the mozelabel library (no KVAD_GetDllVersion)"))
            continue
        return lib, name
    raise LibraryNotFoundError(tried)


def bind(lib: ctypes.CDLL) -> None:
    """Gives every export the library has its prototype; absent ones stay absent."""
    for name, (restype, argtypes) in PROTOTYPES.items():
        try:
            fn = getattr(lib, name)
        except AttributeError:
            continue
        fn.restype = restype
        fn.argtypes = list(argtypes)


_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None
_library_path: Optional[str] = None


def load_library(path: Optional[str] = None) -> ctypes.CDLL:
    """Loads the library (see :func:`library_candidates`) and makes it the one
    the package uses. Without a path, a library already loaded is kept."""
    global _library, _library_path
    with _lock:
        if _library is not None and path is None:
            return _library
        lib, name = load(path)
        bind(lib)
        _library, _library_path = lib, name
        return lib


def library() -> ctypes.CDLL:
    """The library in use, loaded on first need."""
    lib = _library
    return lib if lib is not None else load_library()


def library_path() -> Optional[str]:
    """The candidate the library in use was loaded from, or None before loading."""
    return _library_path


def function(name: str) -> Callable[..., Any]:
    """An export by name; a clear error when the loaded library lacks it."""
    try:
        return getattr(library(), name)
    except AttributeError:
        raise NotImplementedError("the loaded mozelabel library ({}) has no {}".format(_library_path, name)) \
            from None


def wide_function(name: str, platform: Optional[str] = None, lib: Any = None) -> Optional[Callable[..., Any]]:
    """The export ``name`` (a W function, which takes UTF-16 names) on Windows
    when the library has it, else None: elsewhere, and with an older DLL,
    names go through the 8-bit function."""
    platform = sys.platform if platform is None else platform
    if not is_windows(platform):
        return None
    return getattr(library() if lib is None else lib, name, None)


def text_codec() -> str:
    """The code page the library's messages are stored in."""
    return "gbk" if is_windows(sys.platform) else "utf-8"


def encode_path(path: "os.PathLike[str] | str | bytes") -> bytes:
    """A file name as the library opens it: the system's 8-bit code page."""
    if isinstance(path, bytes):
        return path
    text = os.fspath(path)
    if isinstance(text, bytes):
        return text
    if is_windows(sys.platform):
        return text.encode("mbcs")
    return os.fsencode(text)
