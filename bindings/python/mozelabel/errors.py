"""Exceptions for the library's result codes, with the library's own messages."""
import ctypes
import errno
import sys
from typing import Dict, Optional, Type

from . import _native
from ._constants import Language, ResultCode

__all__ = [
    "MozeError", "HandleError", "ArgumentError", "PortNotOpenError", "PortTimeoutError",
    "ConnectionFailedError", "error_message", "set_message_language", "message_language", "check",
    "setting_reason", "UnknownModelError", "MODELS",
]

# The model names PrinterCreator takes, as include/mozelabel/printer.h lists them.
MODELS = ("ML-200", "ML-200E", "ML-240", "ML-310", "ML-460", "ML-470", "ML-2100", "ML-330HD", "MR-58", "MR-80",
          "MLR-80", "MR-80L", "MB-80R", "MB-100L", "MM-300", "MM-300W", "unknown")

_language: int = int(Language.ENGLISH)


def set_message_language(language: int) -> None:
    """Chooses the language of the messages exceptions carry: ``Language.ENGLISH``
    (the default), ``Language.CHINESE``, or ``Language.AUTO`` for the user's."""
    global _language
    _language = int(language)


def message_language() -> int:
    """The language exceptions take their messages in."""
    return _language


def error_message(code: int, language: Optional[int] = None) -> str:
    """The library's message for a result code (``FormatError``), decoded from
    the code page it is stored in: UTF-8 on Linux, GBK (code page 936) on
    Windows, where system messages come in the ANSI code page."""
    language = _language if language is None else int(language)
    buffer = ctypes.create_string_buffer(1024)
    _native.function("FormatError")(int(code), language, buffer, 0, len(buffer))
    raw = buffer.value
    if _native.is_windows(sys.platform):
        text = raw.decode("gbk" if code <= 0 else "mbcs", errors="replace")
    else:
        text = raw.decode("utf-8", errors="replace")
    return text or "system error {}".format(code)


def setting_reason(setting: bytes) -> str:
    """Why the library refuses a port setting, naming the field, or what an
    accepted one opens (``moze_io_setting_reason``)."""
    buffer = ctypes.create_string_buffer(512)
    _native.function("moze_io_setting_reason")(setting, buffer, 0, len(buffer))
    return buffer.value.decode("mbcs" if _native.is_windows(sys.platform) else "utf-8", errors="replace")


class MozeError(Exception):
    """A nonzero result code.

    ``code`` is the code, ``function`` the C function that returned it and
    ``message`` the library's text for it; ``detail`` (or None) says what
    the call was given or tried, such as the field of a refused setting.
    Reads and writes that stopped short put what they moved in ``data``
    (bytes received) or ``transferred`` (bytes sent). ``wait_printed`` puts
    the printer's last status flags in ``status``.
    """

    def __init__(self, code: int, function: str, message: Optional[str] = None,
                 data: Optional[bytes] = None, transferred: Optional[int] = None,
                 detail: Optional[str] = None):
        self.code = int(code)
        self.function = function
        self.message = error_message(code) if message is None else message
        self.data = data
        self.transferred = transferred
        self.detail = detail or None
        # wait_printed: the status flags the printer last gave.
        self.status: Optional[int] = None
        super().__init__(self.code, function, self.message)

    def __str__(self) -> str:
        text = "{} returned {}: {}".format(self.function, self.code, " ".join(self.message.split("\n")))
        return text + " ({})".format(self.detail) if self.detail else text


class HandleError(MozeError):
    """The printer or port handle is null, destroyed or not one of the library's."""


class ArgumentError(MozeError, ValueError):
    """An argument out of range (-1)."""


class UnknownModelError(MozeError, ValueError):
    """A model name the library does not know (-8); ``detail`` lists the names."""


class PortNotOpenError(MozeError):
    """The printer's port is not open (-309)."""


class PortTimeoutError(MozeError, TimeoutError):
    """A write or read ran out of time."""


class ConnectionFailedError(MozeError, ConnectionError):
    """The printer could not be reached or dropped the connection."""


def _system_connection_codes() -> Dict[int, Type[MozeError]]:
    if _native.is_windows(sys.platform):
        # WSAECONNREFUSED, WSAECONNRESET, WSAECONNABORTED, WSAENETUNREACH, WSAEHOSTUNREACH, WSAETIMEDOUT
        codes = [10061, 10054, 10053, 10051, 10065, 10060]
    else:
        codes = [errno.ECONNREFUSED, errno.ECONNRESET, errno.ECONNABORTED, errno.ENETUNREACH,
                 errno.EHOSTUNREACH, errno.ETIMEDOUT, errno.EPIPE]
    return {c: ConnectionFailedError for c in codes}


_FAMILIES: Dict[int, Type[MozeError]] = {
    ResultCode.INVALID_HANDLE: HandleError,
    ResultCode.IO_HANDLE: HandleError,
    ResultCode.PARAMETER: ArgumentError,
    ResultCode.UNKNOWN_MODEL: UnknownModelError,
    ResultCode.NOT_OPEN: PortNotOpenError,
    ResultCode.WRITE_TIMEOUT: PortTimeoutError,
    ResultCode.READ_TIMEOUT: PortTimeoutError,
    ResultCode.OPEN_FAILED: ConnectionFailedError,
    ResultCode.NET_CONNECT: ConnectionFailedError,
    ResultCode.NET_HOST_NOT_FOUND: ConnectionFailedError,
}
_FAMILIES.update(_system_connection_codes())


def error_class(code: int) -> Type[MozeError]:
    """The exception class a code raises."""
    return _FAMILIES.get(int(code), MozeError)


def check(code: int, function: str, data: Optional[bytes] = None, transferred: Optional[int] = None,
          detail: Optional[str] = None) -> None:
    """Raises the matching exception for a nonzero code."""
    if code != 0:
        raise error_class(code)(code, function, data=data, transferred=transferred, detail=detail)


def spooler_state(code: int) -> Optional[str]:
    """What a queue call's code says about the system's print service, or None."""
    if _native.is_windows(sys.platform):
        rpc_server_unavailable = 1722
        return "the print spooler service is not running (RPC server unavailable)" \
            if code == rpc_server_unavailable else None
    return "no CUPS scheduler is running (connection refused)" if code == errno.ECONNREFUSED else None


def check_setting(code: int, function: str, setting: bytes) -> None:
    """check() for a call given a port setting: the exception says which
    field was refused, or what the port tried to open."""
    if code != 0:
        handle_codes = (ResultCode.INVALID_HANDLE, ResultCode.IO_HANDLE)
        check(code, function, detail=None if code in handle_codes else setting_reason(setting))
