"""The prototypes match the public headers, and the check sees a mismatch."""
import ctypes
import pathlib
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2]))
import check_signatures  # noqa: E402

from mozelabel import _native  # noqa: E402


def test_every_export_has_a_matching_prototype():
    assert check_signatures.check_python(check_signatures.header_functions()) == []


@pytest.mark.parametrize("name,prototype,problem", [
    ("KVAD_Text", (ctypes.c_int, _native.PROTOTYPES["KVAD_Text"][1][:-1]),
     "python: KVAD_Text takes 8 arguments, declared 7"),
    ("KVAD_GetSN", (ctypes.c_int, [ctypes.c_void_p, ctypes.c_void_p]),
     "python: KVAD_GetSN argument 2 is char *, declared c_void_p"),
    ("ReadDataEOF", (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                    ctypes.c_ubyte, ctypes.POINTER(ctypes.c_int)]),
     "python: ReadDataEOF argument 5 is unsigned char, declared c_int"),
    ("PrinterCreatorS", (ctypes.c_int, [ctypes.c_char_p]),
     "python: PrinterCreatorS returns Printer *, declared c_int"),
    ("KVAD_Bitmap", (ctypes.c_int, []), "python: KVAD_Bitmap is not a function of the headers"),
])
def test_a_wrong_prototype_is_reported(monkeypatch, name, prototype, problem):
    monkeypatch.setitem(_native.PROTOTYPES, name, prototype)
    assert problem in check_signatures.check_python(check_signatures.header_functions())


def test_a_missing_prototype_is_reported(monkeypatch):
    monkeypatch.delitem(_native.PROTOTYPES, "KVAD_Box")
    assert check_signatures.check_python(check_signatures.header_functions()) == ["python: KVAD_Box has no prototype"]
