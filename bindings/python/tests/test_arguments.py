"""Mistakes in the arguments raise the exceptions Python programs expect, and
say what was wrong."""
import errno

import pytest

import mozelabel


@pytest.mark.parametrize("call, says", [
    (lambda p: p.text("40", 30, "x"), "Printer.text() argument 'x' must be an int, not str"),
    (lambda p: p.box(0, 0, 10, 10, thickness=2.5), "Printer.box() argument 'thickness' must be an int, not float"),
    (lambda p: p.barcode(0, 0, "1", readable="no"), "Printer.barcode() argument 'readable' must be a bool, not str"),
    (lambda p: p.feed(None), "Printer.feed() argument 'length' must be an int, not NoneType"),
])
def test_a_wrong_type_names_the_parameter(call, says):
    with mozelabel.Printer("ML-310") as p:
        with pytest.raises(TypeError) as info:
            call(p)
    assert str(info.value) == says


def test_a_missing_picture_is_a_file_not_found_error(vprinter, tmp_path):
    missing = tmp_path / "no-logo.png"
    with mozelabel.Printer("ML-310", setting=vprinter.setting) as p:
        p.clear()
        with pytest.raises(FileNotFoundError) as info:
            p.bitmap(0, 0, str(missing))
    assert info.value.errno == errno.ENOENT
    assert info.value.filename == str(missing)


def test_an_unknown_model_is_a_value_error_listing_the_models():
    with pytest.raises(ValueError) as info:
        mozelabel.Printer("ML-9")
    assert isinstance(info.value, mozelabel.UnknownModelError)
    assert info.value.code == mozelabel.ResultCode.UNKNOWN_MODEL
    assert "unknown model 'ML-9'; the models are ML-200, ML-200E, ML-240, ML-310" in str(info.value)
    for model in mozelabel.MODELS:  # the list names only what the library takes
        mozelabel.Printer(model).destroy()


@pytest.mark.parametrize("content", ["two\nlines", "carriage\rreturn"])
def test_a_line_break_in_text_says_why_it_is_refused(vprinter, content):
    with mozelabel.Printer("ML-310", setting=vprinter.setting) as p:
        with pytest.raises(mozelabel.ArgumentError) as info:
            p.text(10, 10, content)
    assert "a text holds a line break (CR or LF)" in info.value.detail
    assert "line break" in str(info.value)


def test_the_package_shows_only_what_it_offers():
    names = dir(mozelabel)
    for private in ("List", "Optional", "ctypes", "_native"):
        assert private not in names
    assert set(mozelabel.__all__) <= set(names)
    assert all(hasattr(mozelabel, name) for name in mozelabel.__all__)
    assert "Printer" in names and "UnknownModelError" in names


def test_a_picture_too_large_says_both_sizes(vprinter, tmp_path):
    from PIL import Image
    wide = tmp_path / "wide.png"
    Image.new("1", (700, 10), 1).save(wide)
    with mozelabel.Printer("ML-310", setting=vprinter.setting) as p:
        p.clear()
        with pytest.raises(mozelabel.MozeError) as info:
            p.bitmap(0, 0, str(wide))
    assert info.value.code == mozelabel.ResultCode.IMAGE_SIZE
    assert info.value.message.startswith("Image size out of range")  # FormatError's text as it is
    assert info.value.detail == "picture 700 x 10 dots; the ML-310 takes 1 to 576 dots wide and 1 to 65535 rows"
