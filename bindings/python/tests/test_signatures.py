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


@pytest.mark.parametrize("kind,old,new,problem", [
    ("node", "int __cdecl KVAD_Text(Printer *handle, int x,", "int __stdcall KVAD_Text(Printer *handle, int x,",
     "node: KVAD_Text is declared __stdcall, not __cdecl"),
    ("node", "unsigned char start, unsigned char end", "int start, unsigned char end",
     "node: ReadDataEOF argument 5 is unsigned char, declared int start"),
    ("node", "_Out_ Printer **handle", "Printer **handle",
     "node: PrinterCreator argument 1 is _Out_ Printer **, declared Printer **handle"),
    ("node", "  'int __cdecl KVAD_Box(Printer *handle, int x1, int y1, int x2, int y2, int thickness)',\n", "",
     "node: KVAD_Box has no prototype"),
    ("java", "int KVAD_GetSN(Pointer handle, byte[] serial);", "int KVAD_GetSN(Pointer handle, String serial);",
     "java: KVAD_GetSN argument 2 is char *, declared String"),
    ("java", "Pointer PrinterCreatorS(byte[] model);", "int PrinterCreatorS(byte[] model);",
     "java: PrinterCreatorS returns Printer *, declared int"),
    ("java", "int KVAD_Box(Pointer handle, int x1, int y1, int x2, int y2, int thickness);",
     "int KVAD_Box(Pointer handle, int x1, int y1, int x2, int y2);",
     "java: KVAD_Box takes 6 arguments, declared 5"),
    ("java", "extends Library", "extends StdCallLibrary",
     "java: MozelabelLibrary is not a plain (cdecl) JNA Library"),
    ("node", "const char16_t *path)", "const char *path)",
     "node: KVAD_BitMapW argument 5 is const char16_t *, declared const char *path"),
])
def test_a_wrong_node_or_java_declaration_is_reported(monkeypatch, tmp_path, kind, old, new, problem):
    variable = kind.upper()
    original = pathlib.Path(getattr(check_signatures, variable))
    text = original.read_text(encoding="utf-8")
    assert old in text
    copy = tmp_path / original.name
    copy.write_text(text.replace(old, new), encoding="utf-8")
    check = getattr(check_signatures, "check_" + kind)
    assert check(check_signatures.header_functions()) == []
    monkeypatch.setattr(check_signatures, variable, str(copy))
    assert problem in check(check_signatures.header_functions())


@pytest.mark.parametrize("old,new,problem", [
    # Without LPWStr the runtime would pass the name through the ANSI code page.
    ("int mode,\n                                              [MarshalAs(UnmanagedType.LPWStr)] string path",
     "int mode, string path", "dotnet: KVAD_BitMapW argument 5 is const wchar_t *, declared string"),
    ("DriverPortOpenW(PrinterHandle handle, [MarshalAs(UnmanagedType.LPWStr)] string name)",
     "DriverPortOpenW(PrinterHandle handle, byte[] name)",
     "dotnet: DriverPortOpenW argument 2 is const wchar_t *, declared byte[]"),
])
def test_a_wide_text_marshalled_otherwise_than_utf16_is_reported(monkeypatch, tmp_path, old, new, problem):
    sources = sorted(pathlib.Path(check_signatures.DOTNET).glob("*.cs"))
    texts = {path.name: path.read_text(encoding="utf-8") for path in sources}
    assert any(old in text for text in texts.values())
    for name, text in texts.items():
        (tmp_path / name).write_text(text.replace(old, new), encoding="utf-8")
    assert check_signatures.check_dotnet(check_signatures.header_functions()) == []
    monkeypatch.setattr(check_signatures, "DOTNET", str(tmp_path))
    assert problem in check_signatures.check_dotnet(check_signatures.header_functions())
