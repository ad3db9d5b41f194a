"""text_picture(): its keyword arguments reach the C function in their
places, the text always as UTF-8, and a missing font is an error."""
import pytest

import mozelabel
from mozelabel import ResultCode, Rotation, TextStyle, _native

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# (text, keyword arguments) -> the same C call with UTF-8 bytes and plain ints
CASES = [
    ("Label 42", dict(font="DejaVu Sans", height=32)),
    ("标签打印机", dict(font="WenQuanYi Micro Hei", height=40, rotation=Rotation.R90)),
    ("مرحبا بالعالم", dict(font=DEJAVU, height=36, style=TextStyle.BOLD | TextStyle.UNDERLINE)),
    ("two\nlines", dict(font="DejaVu Sans", height=24, rotation=Rotation.R270, style=TextStyle.ITALIC)),
]


@pytest.mark.parametrize("text,options", CASES)
def test_the_call_sends_what_the_c_function_sends(file_printer, text, options):
    # ASCII as the printer's encoding: the text must not go through it.
    wrapped = file_printer(encoding="ascii")
    wrapped.text_picture(10, 20, text, **options)
    raw = file_printer()
    code = _native.function("KVAD_TextPicture")(
        raw.handle, 10, 20, str(options["font"]).encode("utf-8"), options["height"],
        int(options.get("rotation", 0)), int(options.get("style", 0)), text.encode("utf-8"))
    assert code == 0
    assert wrapped.sent() == raw.sent()
    assert wrapped.sent().startswith(b"BITMAP 10,20,")


def test_bytes_go_as_they_are(file_printer):
    by_str = file_printer()
    by_str.text_picture(0, 0, "Grüße", font="DejaVu Sans", height=30)
    by_bytes = file_printer()
    by_bytes.text_picture(0, 0, "Grüße".encode("utf-8"), font="DejaVu Sans", height=30)
    assert by_bytes.sent() == by_str.sent()


@pytest.mark.parametrize("font", ["No Such Family Anywhere", "/nonexistent/folder/font.ttf"])
def test_a_missing_font_raises_its_code_and_sends_nothing(file_printer, font):
    p = file_printer()
    with pytest.raises(mozelabel.MozeError) as info:
        p.text_picture(0, 0, "x", font=font, height=30)
    assert info.value.code == ResultCode.FONT_NOT_FOUND == -105
    assert info.value.function == "KVAD_TextPicture"
    assert repr(font) in str(info.value)
    assert p.sent() == b""


@pytest.mark.parametrize("call,error", [
    (lambda p: p.text_picture(0, 0, "a\0b", font="DejaVu Sans", height=30), ValueError),
    (lambda p: p.text_picture(0, 0, "x", font="DejaVu\0Sans", height=30), ValueError),
    (lambda p: p.text_picture(0, 0, "x", font="DejaVu Sans", height="30"), TypeError),
    (lambda p: p.text_picture(0, 0, "x", height=30), TypeError),
])
def test_arguments_it_cannot_pass_are_refused(file_printer, call, error):
    p = file_printer()
    with pytest.raises(error):
        call(p)
    assert p.sent() == b""
