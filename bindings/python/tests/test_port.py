"""The port object over the moze_io_* functions."""
import threading
import time

import pytest

import mozelabel
from mozelabel import PortType

from conftest import read_in_background


def test_port_talks_to_the_printer(serve):
    vp = serve("--status", "7")
    with mozelabel.Port(vp.setting) as port:
        assert port.type == PortType.NET
        assert port.uri == "moze:/dev/bus/NET/DEVICE?ip=127.0.0.1+port={}".format(vp.port)
        port.open()
        assert port.write(b"\x1b!?") == 3
        assert port.read(1) == b"\x07"
        port.write(b"ZZZGETSN\r\n")
        time.sleep(0.2)
        assert port.read_available() == b"\x02VP00000001\x00"


def test_timeouts_round_trip():
    with mozelabel.Port(type=PortType.NET) as port:
        wanted = mozelabel.Timeouts(read_interval=1, read_multiplier=2, read_constant=3, write_multiplier=4,
                                    write_constant=5, open=6)
        port.timeouts = wanted
        assert port.timeouts == wanted
        assert port.uri == ""
        port.uri = "moze:/dev/bus/NET/DEVICE?ip=127.0.0.1+port=9"
        assert port.uri == "moze:/dev/bus/NET/DEVICE?ip=127.0.0.1+port=9"


@pytest.mark.parametrize("setting,kind", [
    ("FILE,x.prn", PortType.FILE), ("LPT1", PortType.LPT), ("USB", PortType.USB), ("COM1,9600", PortType.SERIAL),
])
def test_port_kinds(setting, kind):
    with mozelabel.Port(setting) as port:
        assert port.type == kind


def test_file_port_and_its_control_requests(tmp_path):
    path = tmp_path / "raw.prn"
    with mozelabel.Port("FILE," + str(path)) as port:
        port.open()
        assert port.write(b"SELFTEST\r\n") == 10
        assert port.read(4) == b""             # a file port reads nothing
        with pytest.raises(mozelabel.MozeError) as info:
            port.control(1, b"\1")
        assert info.value.code == mozelabel.ResultCode.NOT_IMPLEMENTED
        port.close()
    assert path.read_bytes() == b"SELFTEST\r\n"


def test_kill_from_another_thread_ends_a_read(vprinter):
    with mozelabel.Port(vprinter.setting) as port:
        port.timeouts = mozelabel.Timeouts(read_interval=10, read_constant=20000, open=1000, write_constant=1000)
        port.open()
        reading, outcome = read_in_background(port)
        assert reading.is_alive()
        start = time.monotonic()
        port.kill()                             # the read in the other thread holds no lock kill needs
        reading.join(5)
        assert not reading.is_alive()
        assert time.monotonic() - start < 3     # not the read's 20 s limit
        assert outcome == [b""]                 # the printer sent nothing
        assert port.write(b"HOME\r\n") == 0    # killed for good: nothing more goes out


def test_a_bad_setting_raises_when_the_port_is_made():
    with pytest.raises(mozelabel.MozeError) as info:
        mozelabel.Port("NOPE")
    assert info.value.code == mozelabel.ResultCode.IO_SETTING
    with pytest.raises(TypeError):
        mozelabel.Port()


def test_a_trace_of_the_port_calls_goes_to_the_file(tmp_path):
    trace = tmp_path / "trace.txt"
    mozelabel.set_trace_file(str(trace))
    try:
        with mozelabel.Port("FILE," + str(tmp_path / "out.prn")) as port:
            port.open()
            port.write(b"ABC")
    finally:
        mozelabel.set_trace_file(None)
    text = trace.read_text()
    assert "+moze_io_open" in text and "[DUMP(3):0x41 0x42 0x43 ]." in text
    with mozelabel.Port("FILE," + str(tmp_path / "out2.prn")) as port:
        port.open()                             # tracing is off again
    assert trace.read_text() == text


def test_a_printer_reaches_its_port_for_timeouts_and_kill(vprinter):
    with mozelabel.Printer("ML-310") as p:
        with pytest.raises(mozelabel.PortNotOpenError):
            p.timeouts
        with pytest.raises(mozelabel.PortNotOpenError):
            p.kill()
        p.open(vprinter.setting)
        wanted = mozelabel.Timeouts(read_interval=10, read_constant=20000, open=1000, write_constant=1000)
        p.timeouts = wanted
        assert p.timeouts == wanted
        outcome: list = []
        reading = threading.Thread(target=lambda: outcome.append(p.read(10)))
        reading.start()
        time.sleep(0.2)
        assert reading.is_alive()
        start = time.monotonic()
        p.kill()                                # needs nothing the waiting read holds
        reading.join(5)
        assert not reading.is_alive()
        assert time.monotonic() - start < 3     # not the read's 20 s limit
        assert outcome == [b""]
