"""Label printers from Python: the mozelabel C library through ctypes.

>>> import mozelabel
>>> with mozelabel.Printer("ML-310") as p:
...     p.open("NET,127.0.0.1,9100")
...     p.setup(60, 40)
...     p.clear()
...     p.text(40, 30, "Hello")
...     p.print_label()

The library is found on first use (see :func:`load_library`).
"""
import ctypes
from typing import List, Optional

from . import _native
from ._constants import *  # noqa: F401,F403
from ._constants import __all__ as _constant_names
from ._native import LibraryNotFoundError, library_candidates, library_path, load_library
from .errors import (MODELS, ArgumentError, ConnectionFailedError, HandleError, MozeError, PortNotOpenError,
                     PortTimeoutError, UnknownModelError, error_message, message_language,
                     set_message_language)
from .port import Port, Timeouts
from .printer import Printer

__version__ = "1.0.0"

__all__ = [
    "Printer", "Port", "Timeouts", "MozeError", "HandleError", "ArgumentError", "UnknownModelError",
    "PortNotOpenError", "PortTimeoutError", "ConnectionFailedError", "LibraryNotFoundError", "MODELS",
    "error_message",
    "set_message_language", "message_language", "load_library", "library_path", "library_candidates",
    "version", "list_usb", "set_trace_file",
] + list(_constant_names)


def version() -> int:
    """The library's version number (``KVAD_GetDllVersion``)."""
    return int(_native.library().KVAD_GetDllVersion())


def list_usb(size: int = 4096) -> List[str]:
    """The locations of the attached USB printers of the library's list; each
    opens that printer as the setting ``"USB,<location>"``."""
    from .errors import check
    buffer = ctypes.create_string_buffer(size)
    length = ctypes.c_int(0)
    check(_native.function("moze_io_list_usb")(buffer, size, ctypes.byref(length), 0), "moze_io_list_usb")
    return buffer.value.decode("ascii", errors="replace").split()


def set_trace_file(path: Optional[str]) -> None:
    """Appends a trace of every port operation to ``path``; None turns it off."""
    from .errors import check
    arg = None if path is None else _native.encode_path(path)
    check(_native.function("moze_io_set_trace_file")(arg), "moze_io_set_trace_file")


def __dir__() -> List[str]:
    # What the package offers, not the names its modules import.
    return sorted(__all__ + ["__version__"])
