"""Where the library is looked for, and what a failure says."""
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import mozelabel
from mozelabel import _native

PKG = "/site/mozelabel"
WPKG = "C:\\Python\\Lib\\site-packages\\mozelabel"

RULES = [
    # explicit, environment, platform, bits, package dir -> candidates
    (None, {}, "linux", 64, PKG, ["/site/mozelabel/_lib/libmozelabel.so.1", "libmozelabel.so.1"]),
    (None, {}, "linux", 32, PKG, ["/site/mozelabel/_lib/libmozelabel.so.1", "libmozelabel.so.1"]),
    (None, {"MOZELABEL_LIBRARY": ""}, "linux", 64, PKG,
     ["/site/mozelabel/_lib/libmozelabel.so.1", "libmozelabel.so.1"]),
    (None, {"MOZELABEL_LIBRARY": "/opt/lib/libmozelabel.so"}, "linux", 64, PKG, ["/opt/lib/libmozelabel.so"]),
    ("/mine/libmozelabel.so.1", {"MOZELABEL_LIBRARY": "/opt/lib/libmozelabel.so"}, "linux", 64, PKG,
     ["/mine/libmozelabel.so.1"]),
    (None, {}, "win32", 32, WPKG,
     ["C:\\Python\\Lib\\site-packages\\mozelabel\\_lib\\win32\\mozelabel.dll", "mozelabel.dll"]),
    (None, {}, "win32", 64, WPKG,
     ["C:\\Python\\Lib\\site-packages\\mozelabel\\_lib\\win64\\mozelabel.dll", "mozelabel.dll"]),
    (None, {}, "cygwin", 64, WPKG,
     ["C:\\Python\\Lib\\site-packages\\mozelabel\\_lib\\win64\\mozelabel.dll", "mozelabel.dll"]),
    (None, {"MOZELABEL_LIBRARY": "D:\\x86\\mozelabel.dll"}, "win32", 32, WPKG, ["D:\\x86\\mozelabel.dll"]),
    ("E:\\x64\\mozelabel.dll", {}, "win32", 64, WPKG, ["E:\\x64\\mozelabel.dll"]),
]


@pytest.mark.parametrize("explicit,environ,platform,bits,package,expected", RULES)
def test_candidates(explicit, environ, platform, bits, package, expected):
    assert _native.library_candidates(explicit, environ, platform, bits, package) == expected


class FakeLibrary:
    def __init__(self, exports=("KVAD_GetDllVersion",)):
        self.exports = exports

    def __getattr__(self, name):
        if name in self.__dict__.get("exports", ()):
            return lambda: 1210
        raise AttributeError(name)


def fake_loader(outcomes, tried):
    def load(name):
        tried.append(name)
        outcome = outcomes[name]
        if isinstance(outcome, Exception):
            raise outcome
        return outcome
    return load


def test_the_first_candidate_that_loads_wins(tmp_path):
    copy = tmp_path / "_lib" / "libmozelabel.so.1"
    copy.parent.mkdir()
    copy.write_bytes(b"")
    good = FakeLibrary()
    tried = []
    lib, name = _native.load(None, {}, "linux", 64, str(tmp_path),
                             fake_loader({str(copy): good, "libmozelabel.so.1": FakeLibrary()}, tried))
    assert (lib, name, tried) == (good, str(copy), [str(copy)])


def test_a_missing_copy_falls_through_to_the_system():
    system = FakeLibrary()
    tried = []
    lib, name = _native.load(None, {}, "linux", 64, "/nowhere", fake_loader({"libmozelabel.so.1": system}, tried))
    assert (lib, name, tried) == (system, "libmozelabel.so.1", ["libmozelabel.so.1"])


def test_the_error_lists_every_candidate_and_why(tmp_path):
    copy = tmp_path / "_lib" / "libmozelabel.so.1"
    copy.parent.mkdir()
    copy.write_bytes(b"")
    outcomes = {str(copy): OSError("invalid ELF header"), "libmozelabel.so.1": FakeLibrary(exports=())}
    with pytest.raises(mozelabel.LibraryNotFoundError) as info:
        _native.load(None, {}, "linux", 64, str(tmp_path), fake_loader(outcomes, []))
    assert info.value.tried == [(str(copy), "invalid ELF header"),
                                ("libmozelabel.so.1", "loads, but is not the mozelabel library (no KVAD_GetDllVersion)")]
    text = str(info.value)
    assert "{}: invalid ELF header".format(copy) in text
    assert "MOZELABEL_LIBRARY" in text


def test_a_missing_windows_copy_is_reported():
    with pytest.raises(mozelabel.LibraryNotFoundError) as info:
        _native.load(None, {}, "win32", 32, "C:\\nowhere", fake_loader({"mozelabel.dll": OSError("not found")}, []))
    assert info.value.tried == [("C:\\nowhere\\_lib\\win32\\mozelabel.dll", "no such file"),
                                ("mozelabel.dll", "not found")]


def test_a_named_library_is_never_replaced_by_another():
    tried = []
    with pytest.raises(mozelabel.LibraryNotFoundError) as info:
        _native.load("/no/such/libmozelabel.so.1", {}, "linux", 64, "/nowhere",
                     fake_loader({"libmozelabel.so.1": FakeLibrary()}, tried))
    assert tried == []
    assert info.value.tried == [("/no/such/libmozelabel.so.1", "no such file")]


def test_real_loads(library, tmp_path):
    lib, name = _native.load(library)
    assert lib.KVAD_GetDllVersion() == 1210
    libc = subprocess.run(["/sbin/ldconfig", "-p"], stdout=subprocess.PIPE, text=True).stdout
    libc_path = next(line.split(" => ")[1] for line in libc.splitlines() if "libc.so.6" in line and "x86-64" in line)
    with pytest.raises(mozelabel.LibraryNotFoundError, match="not the mozelabel library"):
        _native.load(libc_path)
    broken = tmp_path / "broken.so"
    broken.write_bytes(b"\x7fELF not really")
    with pytest.raises(mozelabel.LibraryNotFoundError, match="broken.so: .*"):
        _native.load(str(broken))


def test_the_package_copy_is_found_in_a_fresh_process(library, tmp_path):
    package = tmp_path / "mozelabel"
    shutil.copytree(mozelabel.__path__[0], package, ignore=shutil.ignore_patterns("__pycache__"))
    (package / "_lib").mkdir(exist_ok=True)
    shutil.copy(library, package / "_lib" / "libmozelabel.so.1")
    env = {"PATH": "/usr/bin:/bin", "LD_PRELOAD": os.environ.get("LD_PRELOAD", ""),
           "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "")}
    out = subprocess.run([sys.executable, "-c", "import mozelabel; print(mozelabel.version(), mozelabel.library_path())"],
                         cwd=tmp_path, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    assert out.stdout.split() == ["1210", str(package / "_lib" / "libmozelabel.so.1")]


def test_the_system_library_is_found_by_name_in_a_fresh_process(library, tmp_path):
    native = tmp_path / "lib"
    native.mkdir()
    (native / "libmozelabel.so.1").symlink_to(os.path.realpath(library))
    env = {"PATH": "/usr/bin:/bin", "LD_LIBRARY_PATH": str(native),
           "PYTHONPATH": str(pathlib.Path(mozelabel.__path__[0]).parent),
           "LD_PRELOAD": os.environ.get("LD_PRELOAD", ""), "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "")}
    out = subprocess.run([sys.executable, "-c", "import mozelabel; print(mozelabel.version(), mozelabel.library_path())"],
                         cwd=tmp_path, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    assert out.stdout.split() == ["1210", "libmozelabel.so.1"]


@pytest.mark.parametrize("platform,exports,chosen", [
    ("win32", {"KVAD_BitMapW"}, True),
    ("cygwin", {"KVAD_BitMapW"}, True),
    ("win32", set(), False),                # a DLL older than the W functions
    ("linux", {"KVAD_BitMapW"}, False),
])
def test_names_go_to_the_w_function_on_windows_only(platform, exports, chosen):
    lib = type("Library", (), {name: staticmethod(lambda *args: 0) for name in exports})()
    found = _native.wide_function("KVAD_BitMapW", platform=platform, lib=lib)
    assert found is (lib.KVAD_BitMapW if chosen else None)
