"""Every family of result codes raises its exception with the library's code,
the C function's name and the library's message, decoded."""
import errno
import socket

import pytest

import mozelabel
from mozelabel import ResultCode


def closed_loopback_port() -> int:
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def destroyed_printer(setting):
    p = mozelabel.Printer("ML-310")
    p.destroy()
    p.text(0, 0, "x")


def argument_out_of_range(setting):
    with mozelabel.Printer("ML-310", setting=setting) as p:
        p.setup(60, 40, speed=9)


def port_not_open(setting):
    with mozelabel.Printer("ML-310") as p:
        p.barcode(0, 0, "1234")


def read_timeout(setting):
    with mozelabel.Port(setting) as port:
        port.timeouts = mozelabel.Timeouts(read_interval=10, read_constant=100, open=1000, write_constant=1000)
        port.open()
        port.read(1)


def connection_refused(setting):
    with mozelabel.Printer("ML-310") as p:
        p.open("NET,127.0.0.1,{}".format(closed_loopback_port()))


def unknown_model(setting):
    mozelabel.Printer("ML-9999")


def label_command_on_a_receipt_printer(setting):
    with mozelabel.Printer("MR-58", setting=setting) as p:
        p.text(0, 0, "x")


FAMILIES = [
    (destroyed_printer, mozelabel.HandleError, ResultCode.INVALID_HANDLE, "KVAD_Text",
     "The handle value specified is incorrect."),
    (argument_out_of_range, mozelabel.ArgumentError, ResultCode.PARAMETER, "KVAD_Setup",
     "Parameter is error. Please check the parameter is corrected."),
    (port_not_open, mozelabel.PortNotOpenError, ResultCode.NOT_OPEN, "KVAD_BarCode",
     "IO port not open.\nPlease open the IO port."),
    (read_timeout, mozelabel.PortTimeoutError, ResultCode.READ_TIMEOUT, "moze_io_read",
     "IO port read timeout.\nPlease read again."),
    (connection_refused, mozelabel.ConnectionFailedError, errno.ECONNREFUSED, "PortOpen", "Connection refused"),
    (unknown_model, mozelabel.UnknownModelError, ResultCode.UNKNOWN_MODEL, "PrinterCreator",
     "Unable to identify the printer model."),
    (label_command_on_a_receipt_printer, mozelabel.MozeError, ResultCode.MODEL_TYPE, "KVAD_Text",
     "Printer model type is error."),
]


@pytest.mark.parametrize("cause,cls,code,function,text", FAMILIES, ids=[f[0].__name__ for f in FAMILIES])
def test_each_family_raises_its_exception(vprinter, cause, cls, code, function, text):
    with pytest.raises(mozelabel.MozeError) as info:
        cause(vprinter.setting)
    e = info.value
    assert type(e) is cls
    assert (e.code, e.function) == (code, function)
    assert e.message.startswith(text)
    assert e.message == mozelabel.error_message(code)
    assert str(e).startswith("{} returned {}: ".format(function, int(code)))
    assert "\n" not in str(e)


def test_families_are_also_the_builtin_kinds():
    assert issubclass(mozelabel.PortTimeoutError, TimeoutError)
    assert issubclass(mozelabel.ConnectionFailedError, ConnectionError)
    assert issubclass(mozelabel.ArgumentError, ValueError)
    for cls in (mozelabel.HandleError, mozelabel.PortNotOpenError, mozelabel.PortTimeoutError):
        assert issubclass(cls, mozelabel.MozeError)


def test_timeout_carries_what_was_read(vprinter):
    with mozelabel.Port(vprinter.setting) as port:
        port.timeouts = mozelabel.Timeouts(read_interval=50, read_constant=300, open=1000, write_constant=1000)
        port.open()
        port.write(b"ZZZGETSN\r\n")
        with pytest.raises(mozelabel.PortTimeoutError) as info:
            port.read(100)                    # the reply is 12 bytes
    assert info.value.data == b"\x02VP00000001\x00"


@pytest.mark.parametrize("code,language,text", [
    (-309, mozelabel.Language.CHINESE, "IO错误：端口未打开。\n请先打开端口！"),
    (-100, mozelabel.Language.CHINESE, "MOZE 打印错误！"),
    (-6, mozelabel.Language.ENGLISH, "The handle value specified is incorrect. Please confirm the handle value is "
                                     "initialed correctly and not been destroied."),
    (-1104, mozelabel.Language.ENGLISH, "LIBUSB：No IO Device. Please confirm the deviced has connected."),
    (-5, mozelabel.Language.CHINESE, "未知错误!"),
    (errno.ENOENT, mozelabel.Language.ENGLISH, "No such file or directory"),
])
def test_messages_are_decoded_in_either_language(code, language, text):
    assert mozelabel.error_message(code, language) == text


def test_exceptions_take_the_chosen_language():
    mozelabel.set_message_language(mozelabel.Language.CHINESE)
    try:
        with pytest.raises(mozelabel.PortNotOpenError) as info:
            with mozelabel.Printer("ML-310") as p:
                p.clear()
        assert info.value.message == "IO错误：端口未打开。\n请先打开端口！"
    finally:
        mozelabel.set_message_language(mozelabel.Language.ENGLISH)


def test_a_queue_that_cannot_be_asked_for_raises(monkeypatch):
    # No print service answers at a closed loopback port.
    monkeypatch.setenv("CUPS_SERVER", "127.0.0.1:{}".format(closed_loopback_port()))
    with mozelabel.Printer("ML-310") as p:
        with pytest.raises(mozelabel.ConnectionFailedError) as info:
            p.open_queue("Warehouse_Label_2")
    assert (info.value.code, info.value.function) == (errno.ECONNREFUSED, "DriverPortOpen")
    assert info.value.detail == "no CUPS scheduler is running (connection refused)"
    assert str(info.value).endswith("(no CUPS scheduler is running (connection refused))")


@pytest.mark.parametrize("setting, code, detail", [
    ("NET,127.0.0.1,99999", ResultCode.IO_SETTING,
     "port (field 3) '99999' refused, a port is a decimal number from 1 to 65535"),
    ("COM1,9601", ResultCode.BAUD_RATE, "baud rate (field 2) '9601' refused, a baud rate is one of 1200, 2400"),
    ("FOO,1", ResultCode.IO_SETTING, "kind (field 1) 'FOO' refused"),
])
def test_a_refused_setting_names_its_field(setting, code, detail):
    with mozelabel.Printer("ML-310") as p:
        with pytest.raises(mozelabel.MozeError) as info:
            p.open(setting)
    assert info.value.code == code
    assert info.value.detail.startswith(detail)
    assert "({}".format(detail) in str(info.value)
    with pytest.raises(mozelabel.MozeError) as made:
        mozelabel.Port(setting)
    assert (made.value.code, made.value.detail) == (code, info.value.detail)


def test_a_port_that_does_not_open_says_what_it_tried(tmp_path):
    missing = tmp_path / "no-such-folder" / "printer"
    with mozelabel.Printer("ML-310") as p:
        with pytest.raises(mozelabel.MozeError) as info:
            p.open("moze:/dev/bus/LPT/{}".format(missing))
    assert info.value.code == errno.ENOENT
    assert info.value.detail == "device path {}".format(missing)
