"""Labels printed to the virtual printer and read back from its PNG files."""
import time

import pytest
from PIL import Image

import mozelabel
from mozelabel import BarcodeType, QrLevel, Rotation

from conftest import zbar


def transparent_picture() -> Image.Image:
    """A black square in the middle of a transparent picture whose hidden
    colour is black too: only the alpha channel keeps the border white."""
    image = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
    for x in range(16, 48):
        for y in range(16, 48):
            image.putpixel((x, y), (0, 0, 0, 255))
    return image


def test_a_label_with_every_command(vprinter):
    with mozelabel.Printer("ML-310", encoding="utf-8") as p:
        p.open(vprinter.setting)
        p.setup(70, 60, speed=3, density=9)
        p.set_code_page(65001)
        p.direction(False)
        p.offset(0)
        p.set_tear(True)
        p.set_ribbon(False)
        p.clear()
        p.text(20, 20, "Grüße", font=3)
        p.block(20, 60, 300, 60, "a block of text that wraps", font=2, alignment=2)
        p.barcode(20, 140, "PY-128-label", height=80, narrow=2)
        p.barcode(20, 260, "590123412345", type=BarcodeType.EAN13, height=60, narrow=2, rotation=Rotation.R0)
        p.qrcode(360, 140, "https://example.org/py", level=QrLevel.Q, cell_width=4)
        p.pdf417(20, 360, 300, 80, "PDF417 from Python")
        p.box(4, 4, 550, 470, thickness=3)
        p.bitmap(400, 360, transparent_picture())
        p.print_label()
        p.feed(10)
        p.home()
        p.form_feed()
        p.learn()
        p.self_test()
    deadline = time.monotonic() + 10
    while not vprinter.labels() and time.monotonic() < deadline:
        time.sleep(0.05)
    labels = vprinter.labels()
    assert len(labels) == 1
    assert zbar(labels[0]) == ["CODE-128:PY-128-label", "EAN-13:5901234123457", "QR-Code:https://example.org/py"]
    log = vprinter.log()
    assert "arrived: BARCODE x2, BITMAP, BLOCK, BOX, CLS, CODEPAGE, DENSITY, DIRECTION, GAP, OFFSET, PDF417, " \
        "PRINT, QRCODE, SET RIBBON, SET TEAR, SIZE, SPEED, TEXT\n" in log
    assert "since the last label: FEED, FORMFEED, HOME, SELFTEST, ZZZLEARN\n" in log

    image = Image.open(labels[0]).convert("L")
    assert image.size == (559, 480)         # 70 x 60 mm at 203 dpi
    # The picture at (400, 360): its transparent border is white, its square black.
    border = [image.getpixel((400 + x, 360 + y)) for x in range(0, 64, 4) for y in range(0, 12, 3)]
    square = [image.getpixel((400 + x, 360 + y)) for x in range(18, 46, 4) for y in range(18, 46, 4)]
    assert min(border) == 255
    assert max(square) == 0


def test_status_and_serial_number(serve):
    vp = serve("--status", "0x44", "--serial", "SN-PYTHON-7")
    with mozelabel.Printer("ML-310", setting=vp.setting) as p:
        assert p.status() == 0x44
        assert p.serial_number() == "SN-PYTHON-7"
        assert p.version() == mozelabel.version() == 1210


def test_status_flags_and_waiting_for_a_label(serve):
    vp = serve("--status", "paused,out-of-ribbon", "--print-time", "400")
    with mozelabel.Printer("ML-310", setting=vp.setting) as p:
        assert p.status_flags() == mozelabel.PrinterStatus.PAUSED | mozelabel.PrinterStatus.OUT_OF_RIBBON
        with pytest.raises(mozelabel.MozeError) as caught:
            p.wait_printed(1000)
        assert caught.value.code == mozelabel.ResultCode.PRINTER_FAULT
        assert caught.value.status == mozelabel.PrinterStatus.PAUSED | mozelabel.PrinterStatus.OUT_OF_RIBBON
    vp = serve("--print-time", "400")
    with mozelabel.Printer("ML-310", setting=vp.setting) as p:
        p.setup(20, 10)
        p.clear()
        p.box(2, 2, 40, 40)
        p.print_label()
        started = time.monotonic()
        with pytest.raises(mozelabel.MozeError) as caught:
            p.wait_printed(0)
        assert caught.value.code == mozelabel.ResultCode.WAIT_TIMEOUT
        assert caught.value.status == mozelabel.PrinterStatus.PRINTING
        assert p.wait_printed(5000) == 0
        assert time.monotonic() - started >= 0.35


def test_raw_bytes_both_ways(vprinter):
    with mozelabel.Printer("ML-310", setting=vprinter.setting) as p:
        p.write(b"\x1b!?")
        assert p.read(1) == b"\x00"
        assert p.transact(b"\x1b!?", 1) == b"\x00"
        p.write(b"ZZZGETSN\r\n")
        assert p.read_reply(0) == b"\x02VP00000001\x00"
