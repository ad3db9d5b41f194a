"""Each method's keyword arguments reach the right C argument: the exact
bytes a FILE port receives."""
import pytest
from PIL import Image

import mozelabel
from mozelabel import BarcodeType, QrLevel, QrMask, Rotation

CASES = [
    (lambda p: p.setup(60, 40), b"SIZE 60mm,40mm\r\nSPEED 4\r\nDENSITY 8\r\nGAP 3mm,0mm\r\n"),
    (lambda p: p.setup(50, 30, speed=2, density=10, gap=False, distance=2, offset=1),
     b"SIZE 50mm,30mm\r\nSPEED 2\r\nDENSITY 10\r\nBLINE 2mm,1mm\r\n"),
    (lambda p: p.clear(), b"CLS\r\n"),
    (lambda p: p.print_label(), b"PRINT 1,1\r\n"),
    (lambda p: p.print_label(2, copies=3), b"PRINT 2,3\r\n"),
    (lambda p: p.form_feed(), b"FORMFEED\r\n"),
    (lambda p: p.feed(120), b"FEED 120\r\n"),
    (lambda p: p.home(), b"HOME\r\n"),
    (lambda p: p.offset(-2), b"OFFSET -2mm\r\n"),
    (lambda p: p.direction(True), b"DIRECTION 1\r\n"),
    (lambda p: p.direction(False), b"DIRECTION 0\r\n"),
    (lambda p: p.set_tear(False), b"SET TEAR OFF\r\n"),
    (lambda p: p.set_ribbon(), b"SET RIBBON ON\r\n"),
    (lambda p: p.set_code_page(1252), b"CODEPAGE 1252\r\n"),
    (lambda p: p.learn(), b"ZZZLEARN\r\n"),
    (lambda p: p.self_test(), b"SELFTEST\r\n"),
    (lambda p: p.text(40, 30, "mozelabel"), b'TEXT 40,30,"3",0,1,1,"mozelabel"\r\n'),
    (lambda p: p.text(1, 2, "x", font=12, rotation=Rotation.R90, x_multiplier=2, y_multiplier=3),
     b'TEXT 1,2,"ROMAN.TTF",90,2,3,"x"\r\n'),
    (lambda p: p.block(10, 20, 300, 100, "wrap me", font=2, rotation=Rotation.R180, y_multiplier=2, spacing=4,
                       alignment=2),
     b'BLOCK 10,20,300,100,"2",180,1,2,4,2,"wrap me"\r\n'),
    (lambda p: p.barcode(40, 80, "12345678"), b'BARCODE 40,80,"128",60,1,0,2,2,"12345678"\r\n'),
    (lambda p: p.barcode(1, 2, "590123412345", type=BarcodeType.EAN13, height=80, readable=False,
                         rotation=Rotation.R270, narrow=3, wide=5),
     b'BARCODE 1,2,"EAN13",80,0,270,3,5,"590123412345"\r\n'),
    (lambda p: p.qrcode(300, 80, "https://example.org"), b'QRCODE 300,80,M,4,A,0,M2,S7,"https://example.org"\r\n'),
    (lambda p: p.qrcode(1, 2, "A0000", level=QrLevel.H, cell_width=6, manual=True, rotation=Rotation.R90,
                        model2=False, mask=QrMask.S0, quote=False),
     b"QRCODE 1,2,H,6,M,90,M1,S0,A0000\r\n"),
    (lambda p: p.pdf417(10, 20, 300, 120, "PDF"), b'PDF417 10,20,300,120,0,"PDF"\r\n'),
    (lambda p: p.pdf417(10, 20, 300, 120, "PDF", rotation=Rotation.R90, options="E4,W3"),
     b'PDF417 10,20,300,120,90,E4,W3,"PDF"\r\n'),
    (lambda p: p.box(1, 2, 30, 40), b"BOX 1,2,30,40,2\r\n"),
    (lambda p: p.box(1, 2, 30, 40, thickness=5), b"BOX 1,2,30,40,5\r\n"),
    (lambda p: p.write(b"RAW \x00\xff\r\n"), b"RAW \x00\xff\r\n"),
]


@pytest.mark.parametrize("call,expected", CASES)
def test_method_sends_its_line(file_printer, call, expected):
    p = file_printer()
    call(p)
    assert p.sent() == expected


def one_bit_picture() -> Image.Image:
    image = Image.new("1", (10, 2), 1)
    for x in range(10):
        image.putpixel((x, 0), 0)          # top row black
    image.putpixel((0, 1), 0)              # one black dot below
    return image


def test_bitmap_takes_path_bytes_and_pillow_image_alike(file_printer, tmp_path):
    image = one_bit_picture()
    path = tmp_path / "pic.png"
    image.save(path)
    raster = b"BITMAP 5,6,2,2,0\r\n" + bytes([0x00, 0x3F, 0x7F, 0xFF])
    for picture in (str(path), path, path.read_bytes(), image):
        p = file_printer()
        p.bitmap(5, 6, picture)
        assert p.sent() == raster, type(picture)


def test_a_picture_named_outside_ascii_is_opened_by_its_name(file_printer, tmp_path):
    # Linux hands the 8-bit function the file system's bytes (UTF-8).
    image = one_bit_picture()
    for name in ("plain.png", "标签 Étiquette.png"):
        image.save(tmp_path / name)
    printed = []
    for name in ("plain.png", "标签 Étiquette.png"):
        p = file_printer()
        p.bitmap(5, 6, tmp_path / name)
        printed.append(p.sent())
    assert printed[1] == printed[0] == b"BITMAP 5,6,2,2,0\r\n" + bytes([0x00, 0x3F, 0x7F, 0xFF])


@pytest.mark.parametrize("picture,error", [
    (b"not a picture", mozelabel.MozeError),
    (Image.new("L", (1000, 10), 0), mozelabel.MozeError),
])
def test_bitmap_writes_no_temporary_file(file_printer, tmp_path, monkeypatch, picture, error):
    import tempfile
    scratch = tmp_path / "scratch"
    scratch.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(scratch))
    p = file_printer()
    with pytest.raises(error) as info:
        p.bitmap(0, 0, picture)
    assert info.value.code in (mozelabel.ResultCode.IMAGE_LOAD, mozelabel.ResultCode.IMAGE_SIZE)
    p.bitmap(0, 0, one_bit_picture())
    assert list(scratch.iterdir()) == []


def gradient(mode: str) -> Image.Image:
    """Colours, greys and partly transparent pixels, in the given mode."""
    image = Image.new("RGBA", (23, 9))
    for x in range(23):
        for y in range(9):
            image.putpixel((x, y), (x * 11, y * 28, 255 - x * 11, 255 if y < 5 else x * 11))
    return image.convert(mode)


@pytest.mark.parametrize("mode", ["RGBA", "RGB", "L", "LA", "P"])
def test_a_pillow_image_prints_as_its_png_file_does(file_printer, tmp_path, mode):
    image = gradient(mode)
    path = tmp_path / "picture.png"
    image.save(path)
    by_file = file_printer()
    by_file.bitmap(3, 4, path)
    by_image = file_printer()
    by_image.bitmap(3, 4, image)
    assert by_image.sent() == by_file.sent()


def test_dither_chooses_the_conversion_of_later_pictures(file_printer):
    # Grey 100 everywhere: below the middle grey, so all black by threshold;
    # diffusion leaves white dots among the black ones.
    grey = Image.new("L", (16, 4), 100)
    p = file_printer()
    p.dither(mozelabel.Dither.THRESHOLD)
    p.bitmap(0, 0, grey)
    p.dither(mozelabel.Dither.DIFFUSION)
    p.bitmap(0, 0, grey)
    header = b"BITMAP 0,0,2,4,0\r\n"
    sent = p.sent()
    assert sent[:len(header) + 8] == header + bytes(8)
    assert sent[len(header) + 8:len(header) * 2 + 8] == header
    assert sent[len(header) * 2 + 8:] != bytes(8)
    with pytest.raises(mozelabel.MozeError) as info:
        p.dither(2)
    assert info.value.code == mozelabel.ResultCode.PARAMETER


def test_bitmap_refuses_other_objects(file_printer):
    with pytest.raises(TypeError):
        file_printer().bitmap(0, 0, 42)


@pytest.mark.parametrize("encoding,text,expected", [
    ("cp1252", "Grüße €", b"Gr\xfc\xdfe \x80"),
    ("utf-8", "Grüße €", "Grüße €".encode("utf-8")),
    ("gbk", "标签", "标签".encode("gbk")),
    ("ascii", b"Gr\xfc\xdfe", b"Gr\xfc\xdfe"),   # bytes go as they are
])
def test_text_is_encoded_with_the_printers_encoding(file_printer, encoding, text, expected):
    p = file_printer(encoding=encoding)
    p.text(0, 0, text)
    p.block(0, 0, 10, 10, text)
    assert p.sent() == b'TEXT 0,0,"3",0,1,1,"' + expected + b'"\r\n' + \
        b'BLOCK 0,0,10,10,"3",0,1,1,0,0,"' + expected + b'"\r\n'


def test_text_that_cannot_be_sent_as_given_is_refused(file_printer):
    p = file_printer()
    with pytest.raises(UnicodeEncodeError):
        p.text(0, 0, "é")                  # ASCII unless the printer's encoding says otherwise
    with pytest.raises(ValueError):
        p.text(0, 0, "a\0b")               # would end the C string early
    with pytest.raises(ValueError):
        p.qrcode(0, 0, 'say "hi"')         # the quotes the printer takes cannot be nested
    with pytest.raises(TypeError):
        p.text(0, 0, 12)                   # type: ignore[arg-type]
    assert p.sent() == b""


def test_bytes_left_by_a_failed_command_can_be_counted_and_sent(file_printer):
    p = file_printer()
    with pytest.raises(mozelabel.ArgumentError):
        p.setup(60, 40, speed=9)           # stops after the SIZE line, which stays queued
    assert p.sent() == b""
    assert p.pending_bytes == len(b"SIZE 60mm,40mm\r\n")
    p.send_pending()
    assert p.pending_bytes == 0
    assert p.sent() == b"SIZE 60mm,40mm\r\n"
    p.close()
    with pytest.raises(mozelabel.PortNotOpenError):
        p.send_pending()
