#!/usr/bin/env python3
"""Compares a built library's export table with the functions the public
headers declare: nothing missing, nothing decorated, nothing extra. For a
Windows DLL it also checks the machine type and that only system DLLs are
imported."""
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
}


def declared_names(header_dir):
    names = set()
    pattern = re.compile(r"^MOZE_API\([^)]*\)\s*([A-Za-z_]\w*)\s*\(", re.M)
    for header in glob.glob(os.path.join(header_dir, "*.h")):
        with open(header, encoding="utf-8") as f:
            names.update(pattern.findall(f.read()))
    return names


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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--headers", required=True)
    ap.add_argument("--library", required=True)
    ap.add_argument("--objdump", default="objdump")
    ap.add_argument("--nm", default="nm")
    ap.add_argument("--arch", required=True)
    args = ap.parse_args()

    declared = declared_names(args.headers)
    failures = []
    if args.arch == "linux":
        exported = so_exports(args.nm, args.library)
    else:
        exported, imports, fmt = dll_info(args.objdump, args.library)
        want = "pei-i386" if args.arch == "i686" else "pei-x86-64"
        if want not in fmt:
            failures.append(f"file format is not {want}: {fmt.strip()}")
        for dll in sorted(imports - SYSTEM_DLLS):
            failures.append(f"imports a non-system DLL: {dll}")
    for name in sorted(declared - exported):
        failures.append(f"declared but not exported: {name}")
    for name in sorted(exported - declared):
        failures.append(f"exported but not declared: {name}")
    for f in failures:
        print(f)
    print(f"{len(declared)} names declared, {len(exported)} exported")
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
