"""The port object of the port I/O library (``moze_io_*``)."""
import ctypes
import dataclasses
import threading
from ctypes import byref, c_int, c_void_p
from typing import Any, Optional, Union

from . import _native
from ._arguments import int_parameters_checked
from ._constants import PortType, ResultCode
from ._lifetime import Releasable
from .errors import check, check_setting

__all__ = ["Port", "Timeouts"]

_Bytes = Union[bytes, bytearray, memoryview]


@dataclasses.dataclass
class Timeouts:
    """A port's six timeouts in milliseconds (``moze_io_timeout``)."""

    read_interval: int = 0
    read_multiplier: int = 0
    read_constant: int = 0
    write_multiplier: int = 0
    write_constant: int = 0
    open: int = 0

    def _record(self) -> _native.Timeouts:
        return _native.Timeouts(*(int(getattr(self, f.name)) for f in dataclasses.fields(self)))

    @classmethod
    def _of_port(cls, handle: Optional[int]) -> "Timeouts":
        record = _native.Timeouts()
        check(_native.function("moze_io_get_timeout")(handle, byref(record)), "moze_io_get_timeout")
        return cls(*(getattr(record, name) for name, _ in _native.Timeouts._fields_))


@int_parameters_checked
class Port(Releasable):
    """A port made from a setting string or port URI, closed until :meth:`open`::

        with mozelabel.Port("NET,127.0.0.1,9100") as port:
            port.open()
            port.write(b"SELFTEST\\r\\n")

    :meth:`kill` may be called from another thread while a write or read
    runs: that transfer stops at its next check of the kill, and every later
    one moves nothing. Every other method is
    for one thread at a time. Leaving the ``with`` block, or :meth:`destroy`,
    closes and releases the port; a transfer still running in another thread
    is killed and waited for first.
    """

    def __init__(self, setting: Optional[str] = None, *, type: Optional[int] = None):
        if (setting is None) == (type is None):
            raise TypeError("give either a setting or a port type")
        handle = c_void_p()
        if setting is not None:
            encoded = _native.encode_path(setting)
            check_setting(_native.function("moze_io_port_creator")(byref(handle), encoded), "moze_io_port_creator",
                          encoded)
        else:
            check(_native.function("moze_io_port_creator2")(byref(handle), int(type)),  # type: ignore[arg-type]
                  "moze_io_port_creator2")
        self._handle: Optional[int] = handle.value
        self._own(self._handle, _native.function("moze_io_port_destroy"))
        self._users = 0
        self._idle = threading.Condition()

    # -- lifetime ---------------------------------------------------------

    @property
    def handle(self) -> Optional[int]:
        """The C handle (``moze_io_port *``) as an integer, None once destroyed."""
        return self._handle

    def _acquire(self) -> Optional[int]:
        with self._idle:
            self._users += 1
            return self._handle

    def _release(self) -> None:
        with self._idle:
            self._users -= 1
            self._idle.notify_all()

    def _call(self, name: str, *args: Any) -> int:
        handle = self._acquire()
        try:
            return int(_native.function(name)(handle, *args))  # type: ignore[call-overload]
        finally:
            self._release()

    def destroy(self) -> None:
        """Closes the port and releases it. Calling it again does nothing."""
        with self._idle:
            handle = self._handle
            if handle is None:
                return
            if self._users:
                _native.function("moze_io_kill")(handle)
                self._idle.wait_for(lambda: self._users == 0)
            self._handle = None
            self._disown()
        check(_native.function("moze_io_port_destroy")(handle), "moze_io_port_destroy")

    # -- state ------------------------------------------------------------

    @property
    def type(self) -> PortType:
        """The kind of port (``moze_io_get_type``)."""
        kind = c_int(0)
        check(self._call("moze_io_get_type", byref(kind)), "moze_io_get_type")
        return PortType(kind.value)

    @property
    def uri(self) -> str:
        """The port's canonical URI ("" when none is set)."""
        from ._constants import URI_SIZE
        buffer = ctypes.create_string_buffer(URI_SIZE)
        length = c_int(0)
        check(self._call("moze_io_get_uri", buffer, len(buffer), byref(length)), "moze_io_get_uri")
        return buffer.value.decode("utf-8", errors="surrogateescape")

    @uri.setter
    def uri(self, value: str) -> None:
        check(self._call("moze_io_set_uri", _native.encode_path(value)), "moze_io_set_uri")

    @property
    def timeouts(self) -> Timeouts:
        """The six timeouts; assign a :class:`Timeouts` to change them."""
        handle = self._acquire()
        try:
            return Timeouts._of_port(handle)
        finally:
            self._release()

    @timeouts.setter
    def timeouts(self, value: Timeouts) -> None:
        check(self._call("moze_io_set_timeout", value._record()), "moze_io_set_timeout")

    # -- operations -------------------------------------------------------

    def open(self) -> None:
        """Opens the device or connection."""
        check(self._call("moze_io_open"), "moze_io_open")

    def close(self) -> None:
        """Closes it; the port can be opened again."""
        check(self._call("moze_io_close"), "moze_io_close")

    def flush(self) -> None:
        """Checks the port; nothing is discarded (0 from a network port always)."""
        check(self._call("moze_io_flush"), "moze_io_flush")

    def kill(self) -> None:
        """Stops a running write or read (from any thread) at its next check,
        and every later one; the port is of no further use."""
        check(self._call("moze_io_kill"), "moze_io_kill")

    def write(self, data: _Bytes) -> int:
        """Writes all of ``data`` and returns the count sent (less only after a
        kill). A write out of time raises :class:`~mozelabel.PortTimeoutError`
        whose ``transferred`` is the count sent."""
        data = bytes(data)
        written = c_int(0)
        rc = self._call("moze_io_write", data, 0, len(data), byref(written))
        check(rc, "moze_io_write", transferred=written.value)
        return written.value

    def read(self, count: int) -> bytes:
        """Reads ``count`` bytes under the read timeouts. Running out of time
        raises :class:`~mozelabel.PortTimeoutError` whose ``data`` holds what came."""
        buffer = ctypes.create_string_buffer(max(count, 1))
        got = c_int(0)
        rc = self._call("moze_io_read", buffer, 0, count, byref(got))
        check(rc, "moze_io_read", data=buffer.raw[:got.value])
        return buffer.raw[:got.value]

    def read_available(self, size: int = 4096) -> bytes:
        """What has arrived, at most ``size`` bytes (``moze_io_readexist``)."""
        buffer = ctypes.create_string_buffer(max(size, 1))
        got = c_int(0)
        rc = self._call("moze_io_readexist", buffer, 0, size, byref(got))
        check(rc, "moze_io_readexist", data=buffer.raw[:got.value])
        return buffer.raw[:got.value]

    readexist = read_available

    def control(self, id: int, data: _Bytes = b"", *, value: int = 0, out_size: int = 16) -> bytes:
        """A backend-specific request; returns the bytes the backend answered."""
        data = bytes(data)
        out = ctypes.create_string_buffer(max(out_size, 1))
        got = c_int(0)
        rc = self._call("moze_io_control", id, value, data, len(data), out, out_size, byref(got))
        check(rc, "moze_io_control")
        return out.raw[:got.value]
