#!/usr/bin/env python3
"""Compares a built library's export table with the functions the public
headers declare: nothing missing, nothing decorated, nothing extra. For a
Windows DLL it also checks the machine type and that only system DLLs are
imported, and that no name applications already use has gone. Functions
declared only for Windows (the UTF-16 W functions) must be in the DLL and
absent from the Linux library. With --tool
it checks a program instead: it must take the library's functions from the
shared library, not carry copies of them."""
import argparse
import glob
import os
import re
import subprocess
import sys

SYSTEM_DLLS = {
    "kernel32.dll", "msvcrt.dll", "ws2_32.dll", "setupapi.dll", "winspool.drv",
    "gdiplus.dll", "advapi32.dll", "user32.dll", "gdi32.dll", "ole32.dll",
    "oleaut32.dll", "shell32.dll", "api-ms-win-crt-runtime-l1-1-0.dll",
    "usp10.dll",
}

# Names applications link against: headers may add to them, never drop one.
KEPT = {
    "PrinterCreator", "PrinterCreatorS", "PrinterDestroy", "PortOpen", "PortClose", "DirectIO",
    "WriteData", "ReadData", "ReadDataEOF", "FormatError", "DriverPortOpen",
    "SendPending", "GetPendingBytes",
    "GetPrinterPort",
    "KVAD_Setup", "KVAD_ClearBuffer", "KVAD_Print", "KVAD_FormFeed", "KVAD_Feed", "KVAD_Home",
    "KVAD_Offset", "KVAD_Direction", "KVAD_SetTear", "KVAD_SetRibbon", "KVAD_SetCodePage",
    "KVAD_Learn", "KVAD_SelfTest", "KVAD_Text", "KVAD_Block", "KVAD_BarCode", "KVAD_QrCode",
    "KVAD_PDF417", "KVAD_Box", "KVAD_BitMap", "KVAD_GetPrinterStatus", "KVAD_GetSN",
    "KVAD_GetDllVersion", "FormatStatus", "KVAD_WaitPrinted", "KVAD_SetDither",
    "KVAD_BitMapData", "KVAD_BitMapPixels", "KVAD_TextPicture",
    "moze_io_uri_from_str", "moze_io_uri_to_str", "moze_io_uri_get_str", "moze_io_uri_clear",
    "moze_io_uri_get_option", "moze_io_port_creator", "moze_io_port_creator2",
    "moze_io_port_destroy", "moze_io_set_uri", "moze_io_get_uri", "moze_io_open", "moze_io_close",
    "moze_io_kill", "moze_io_flush", "moze_io_set_timeout", "moze_io_get_timeout", "moze_io_write",
    "moze_io_read", "moze_io_readexist", "moze_io_control", "moze_io_list_usb",
    "moze_io_format_error", "moze_io_set_trace_file",
    "WriteDataCounted", "moze_io_get_type",
    "KVAD_BitMapW", "DriverPortOpenW",
}


def declared_names(header_dir):
    """Every declared function, and those declared only for Windows (inside
    an `#ifdef _WIN32` block): the pairs of A and W functions."""
    names, windows_only = set(), set()
    pattern = re.compile(r"^MOZE_API\([^)]*\)\s*([A-Za-z_]\w*)\s*\(")
    for header in glob.glob(os.path.join(header_dir, "*.h")):
        with open(header, encoding="utf-8") as f:
            blocks = []  # per open #if: whether it is the Windows-only one
            for line in f:
                directive = line.strip()
                if directive.startswith("#if"):
                    blocks.append(directive in ("#ifdef _WIN32", "#if defined(_WIN32)"))
                elif directive.startswith("#endif"):
                    blocks.pop()
                elif directive.startswith("#else") or directive.startswith("#elif"):
                    blocks[-1] = False
                m = pattern.match(line)
                if m:
                    names.add(m.group(1))
                    if any(blocks):
                        windows_only.add(m.group(1))
    return names, windows_only


def run(cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def so_exports(nm, path):
    names = set()
    for line in run([nm, "-D", "--defined-only", path]).splitlines():
        parts = line.split()
        if len(parts) >= 3:
            names.add(parts[2].split("@")[0])
    return names


def dll_info(objdump, path):
    text = run([objdump, "-p", path])
    exports, imports = set(), set()
    in_names = False
    for line in text.splitlines():
        if "[Ordinal/Name Pointer] Table" in line:
            in_names = True
            continue
        if in_names:
            m = re.match(r"\s*\[\s*\d+\]\s+(\S+)", line)
            if m:
                exports.add(m.group(1))
                continue
            if line.strip():
                in_names = False
        m = re.match(r"\s*DLL Name:\s*(\S+)", line)
        if m:
            imports.add(m.group(1).lower())
    fmt = run([objdump, "-f", path])
    return exports, imports, fmt


def pe_export_ordinals(path):
    """Each exported name of a PE file with its ordinal, read from the
    export directory itself (objdump lists names, not their ordinals)."""
    import struct
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<2xH12xH", data, pe + 4)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    export_rva = struct.unpack_from("<I", data, optional + (96 if magic == 0x10B else 112))[0]
    table = []
    for i in range(sections):
        vsize, vaddr, _, raw = struct.unpack_from("<4I", data, optional + optional_size + 40 * i + 8)
        table.append((vaddr, vsize, raw))

    def at(rva):
        for vaddr, vsize, raw in table:
            if vaddr <= rva < vaddr + vsize:
                return raw + rva - vaddr
        raise ValueError(f"RVA {rva:#x} is in no section")

    def name_at(rva):
        start = at(rva)
        return data[start:data.index(b"\0", start)].decode("ascii")

    if not export_rva:
        return {}
    base, _, names, _, name_rvas, ordinal_rvas = struct.unpack_from("<16x6I", data, at(export_rva))
    result = {}
    for i in range(names):
        name = name_at(struct.unpack_from("<I", data, at(name_rvas) + 4 * i)[0])
        result[name] = base + struct.unpack_from("<H", data, at(ordinal_rvas) + 2 * i)[0]
    return result


def check_def(path, dll, declared):
    """The committed .def: it names the DLL, its ordinals run 1, 2, ... with
    none left out, it lists the declared functions, and the DLL carries
    exactly its ordinals."""
    failures = []
    with open(path, encoding="ascii") as f:
        lines = [line.split(";")[0].strip() for line in f]
    lines = [line for line in lines if line]
    if "LIBRARY mozelabel.dll" not in lines:
        failures.append(f"{path} has no 'LIBRARY mozelabel.dll' line")
    listed = {}
    for line in lines:
        m = re.fullmatch(r"([A-Za-z_]\w*)\s+@(\d+)", line)
        if m:
            listed[m.group(1)] = int(m.group(2))
    if sorted(listed.values()) != list(range(1, len(listed) + 1)):
        failures.append(f"{path}: the ordinals are not 1 to {len(listed)}, each once")
    if set(listed) != declared:
        failures.append(f"{path} lists {sorted(set(listed) ^ declared)} unlike the headers")
    in_dll = pe_export_ordinals(dll)
    for name in sorted(set(listed) | set(in_dll)):
        if listed.get(name) != in_dll.get(name):
            failures.append(f"{name}: ordinal {in_dll.get(name)} in the DLL, {listed.get(name)} in {path}")
    return failures


def defined_names(nm, path, arch):
    names = set()
    for line in run([nm, "--defined-only", path]).splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] in "TtDdBbRr":
            name = parts[2]
            if arch == "i686" and name.startswith("_"):
                name = name[1:]
            names.add(name)
    return names


def imported_from(text, dll):
    """The names a PE file imports from dll, from objdump -p."""
    names, inside = set(), False
    for line in text.splitlines():
        m = re.match(r"\s*DLL Name:\s*(\S+)", line)
        if m:
            inside = m.group(1).lower() == dll
            continue
        m = re.match(r"\s*[0-9a-f]+\s+\d+\s+(\S+)", line)
        if inside and m:
            names.add(m.group(1))
    return names


def check_tool(args, declared):
    failures = []
    text = run([args.objdump, "-p", args.tool])
    # A MinGW program's call stubs for imported functions are defined in it.
    stubs = set() if args.arch == "linux" else imported_from(text, "mozelabel.dll")
    for name in sorted((declared & defined_names(args.nm, args.tool, args.arch)) - stubs):
        failures.append(f"the program defines the library function {name}")
    if args.arch == "linux":
        needed = re.findall(r"^\s*NEEDED\s+(\S+)", text, re.M)
        if not any(n.startswith("libmozelabel.so") for n in needed):
            failures.append(f"does not load libmozelabel.so: {needed}")
    else:
        exported, imports, _ = dll_info(args.objdump, args.tool)
        for name in sorted(exported):
            failures.append(f"the program exports {name}")
        if "mozelabel.dll" not in imports:
            failures.append(f"does not import mozelabel.dll: {sorted(imports)}")
    for f in failures:
        print(f)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--headers", required=True)
    ap.add_argument("--library")
    ap.add_argument("--objdump", default="objdump")
    ap.add_argument("--nm", default="nm")
    ap.add_argument("--arch", required=True)
    ap.add_argument("--tool", help="a program that links the library")
    ap.add_argument("--def", dest="def_file", help="the .def file the DLL is linked with")
    args = ap.parse_args()

    declared, windows_only = declared_names(args.headers)
    named = declared
    if args.tool:
        return check_tool(args, declared)
    failures = []
    if args.arch == "linux":
        exported = so_exports(args.nm, args.library)
        # The W functions take UTF-16 names, which only Windows has.
        for name in sorted(windows_only & exported):
            failures.append(f"exported although declared for Windows only: {name}")
        declared = declared - windows_only
    else:
        exported, imports, fmt = dll_info(args.objdump, args.library)
        want = "pei-i386" if args.arch == "i686" else "pei-x86-64"
        if want not in fmt:
            failures.append(f"file format is not {want}: {fmt.strip()}")
        for dll in sorted(imports - SYSTEM_DLLS):
            failures.append(f"imports a non-system DLL: {dll}")
        # Uniscribe is usp10.dll's on every Windows; only newer gdi32.dll
        # files carry it too, and MinGW's gdi32 import library names it.
        text = run([args.objdump, "-p", args.library])
        for dll in sorted(imports - {"usp10.dll"}):
            for name in sorted(n for n in imported_from(text, dll) if n.startswith("Script")):
                failures.append(f"imports {name} from {dll}, not usp10.dll")
        if args.def_file:
            failures += check_def(args.def_file, args.library, declared)
    for name in sorted(KEPT - named):
        failures.append(f"no longer declared: {name}")
    for name in sorted(declared - exported):
        failures.append(f"declared but not exported: {name}")
    for name in sorted(exported - named):
        failures.append(f"exported but not declared: {name}")
    for f in failures:
        print(f)
    print(f"{len(declared)} names declared, {len(exported)} exported")
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
