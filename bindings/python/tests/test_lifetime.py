"""Handles are released when their owner is done, and a released handle
raises instead of reaching freed memory."""
import gc
import time

import pytest

import mozelabel
from mozelabel import ResultCode

from conftest import read_in_background


def status_answered(setting: str) -> bool:
    """Whether a second printer gets the status answered. The virtual printer
    serves one connection after another, so a connection that was never
    closed keeps it busy past the read's 2 s limit (for 10 s)."""
    with mozelabel.Printer("ML-310", setting=setting) as p:
        try:
            p.status()
        except mozelabel.PortTimeoutError:
            return False
        return True


def test_the_context_manager_closes_the_connection(vprinter):
    with mozelabel.Printer("ML-310", setting=vprinter.setting) as p:
        assert p.status() == 0
    assert p.destroyed and p.handle is None
    assert status_answered(vprinter.setting)


def test_a_printer_that_is_dropped_closes_the_connection(vprinter):
    p = mozelabel.Printer("ML-310", setting=vprinter.setting)
    assert p.status() == 0
    del p
    gc.collect()
    assert status_answered(vprinter.setting)


def test_a_printer_left_open_holds_the_connection(vprinter):
    # The check above can fail: a printer still alive keeps the far end busy.
    p = mozelabel.Printer("ML-310", setting=vprinter.setting)
    try:
        assert p.status() == 0
        assert not status_answered(vprinter.setting)
    finally:
        p.destroy()


PRINTER_CALLS = [
    lambda p: p.open("FILE,never.prn"), lambda p: p.close(), lambda p: p.write(b"x"), lambda p: p.read(1),
    lambda p: p.transact(b"x", 1), lambda p: p.read_reply(0), lambda p: p.setup(60, 40), lambda p: p.clear(),
    lambda p: p.print_label(), lambda p: p.feed(1), lambda p: p.text(0, 0, "x"), lambda p: p.block(0, 0, 1, 1, "x"),
    lambda p: p.barcode(0, 0, "1"), lambda p: p.qrcode(0, 0, "x"), lambda p: p.pdf417(0, 0, 1, 1, "x"),
    lambda p: p.box(0, 0, 1, 1), lambda p: p.bitmap(0, 0, b"BM"), lambda p: p.status(),
    lambda p: p.serial_number(), lambda p: p.set_code_page(1252),
]


@pytest.mark.parametrize("call", PRINTER_CALLS)
def test_a_destroyed_printer_raises(call, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with mozelabel.Printer("ML-310") as p:
        p.open("FILE,out.prn")
    p.destroy()                               # a second destroy does nothing
    with pytest.raises(mozelabel.HandleError) as info:
        call(p)
    assert info.value.code == ResultCode.INVALID_HANDLE
    assert not (tmp_path / "never.prn").exists()


PORT_CALLS = [
    lambda port: port.open(), lambda port: port.close(), lambda port: port.write(b"x"), lambda port: port.read(1),
    lambda port: port.read_available(), lambda port: port.flush(), lambda port: port.kill(),
    lambda port: port.timeouts, lambda port: port.uri, lambda port: port.type, lambda port: port.control(1, b"\1"),
]


@pytest.mark.parametrize("call", PORT_CALLS)
def test_a_destroyed_port_raises(call, tmp_path):
    port = mozelabel.Port("FILE," + str(tmp_path / "out.prn"))
    port.destroy()
    port.destroy()
    with pytest.raises(mozelabel.HandleError):
        call(port)


def test_destroying_a_port_while_another_thread_reads_ends_the_read_first(vprinter):
    port = mozelabel.Port(vprinter.setting)
    port.timeouts = mozelabel.Timeouts(read_interval=10, read_constant=20000, open=1000, write_constant=1000)
    port.open()
    t, outcome = read_in_background(port)
    start = time.monotonic()
    port.destroy()
    t.join(5)
    assert not t.is_alive()
    assert time.monotonic() - start < 3
    assert port.handle is None
    assert outcome == [b""]
