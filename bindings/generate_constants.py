#!/usr/bin/env python3
"""Writes the bindings' constants from the public header's named constants:
bindings/python/mozelabel/_constants.py, bindings/dotnet/src/Constants.g.cs,
bindings/node/lib/constants.js (with its TypeScript declarations) and
bindings/java/src/main/java/org/mozelabel/Constants.java,
and their version, from include/mozelabel/moze_version.h, into the package files.

    bindings/generate_constants.py           rewrite the files
    bindings/generate_constants.py --check   exit 1 when one differs from the header

Every `#define MOZE_<NAME> <integer>` (and every enumerator `MOZE_<NAME> = <integer>`)
of include/mozelabel/moze_constants.h is taken; the prefixes below sort them into
enums, the rest become plain integer constants.
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generated_files import write_or_check  # noqa: E402

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEADER = os.path.join(TOP, "include", "mozelabel", "moze_constants.h")
PYTHON_OUT = os.path.join(TOP, "bindings", "python", "mozelabel", "_constants.py")
CSHARP_OUT = os.path.join(TOP, "bindings", "dotnet", "src", "Constants.g.cs")
NODE_OUT = os.path.join(TOP, "bindings", "node", "lib", "constants.js")
NODE_TYPES_OUT = os.path.join(TOP, "bindings", "node", "lib", "constants.d.ts")
JAVA_OUT = os.path.join(TOP, "bindings", "java", "src", "main", "java", "org", "mozelabel", "Constants.java")
VERSION_HEADER = os.path.join(TOP, "include", "mozelabel", "moze_version.h")
# Where each binding states its version: (file, pattern whose group 2 is the version).
VERSION_PLACES = [
    (os.path.join(TOP, "bindings", "python", "pyproject.toml"), r'^(version = ")([^"]*)(")$'),
    (os.path.join(TOP, "bindings", "python", "mozelabel", "__init__.py"), r'^(__version__ = ")([^"]*)(")$'),
    (os.path.join(TOP, "bindings", "dotnet", "Mozelabel.csproj"), r"^(\s*<Version>)([^<]*)(</Version>)$"),
    (os.path.join(TOP, "bindings", "node", "package.json"), r'^(  "version": ")([^"]*)(",)$'),
    (os.path.join(TOP, "bindings", "node", "package-lock.json"), r'^(  "version": ")([^"]*)(",)$'),
    (os.path.join(TOP, "bindings", "node", "package-lock.json"), r'^(      "name": "mozelabel",\n      "version": ")([^"]*)(",)$'),
    (os.path.join(TOP, "bindings", "java", "pom.xml"), r"^(  <version>)([^<]*)(</version>)$"),
]

# (prefix, enum name, docstring, member name for a whole-name match, prefix
# for members that would begin with a digit). Longest prefixes first.
GROUPS = [
    ("MOZE_ERR_", "ResultCode", "Result codes of the library (0 is success).", None, "E"),
    ("MOZE_OK", "ResultCode", None, "OK", None),
    ("MOZE_LANG_", "Language", "Message languages for FormatError.", None, "L"),
    ("MOZE_BARCODE_", "BarcodeType", "Linear barcode types.", None, "CODE"),
    ("MOZE_ROTATE_", "Rotation", "Rotation indexes of text and symbols.", None, "R"),
    ("MOZE_QR_LEVEL_", "QrLevel", "QR code error-correction levels.", None, "L"),
    ("MOZE_QR_MASK_", "QrMask", "QR code mask patterns, as the printer names them (S0 to S8).", None, "S"),
    ("MOZE_QR_MODEL_", "QrModel", "QR code models (M1, M2).", None, "M"),
    ("MOZE_QR_MODE_", "QrMode", "QR code data modes.", None, "M"),
    ("MOZE_PORT_", "PortType", "Kinds of port.", None, "P"),
    ("MOZE_USB_", "UsbControl", "Control requests of USB ports.", None, "U"),
    ("MOZE_LPT_", "LptControl", "Control requests of device-path ports.", None, "D"),
    ("MOZE_PIXELS_", "PixelFormat", "Layouts of one pixel in memory for KVAD_BitMapPixels.", None, "P"),
    ("MOZE_DITHER_", "Dither", "How pictures that are not one-bit become black and white.", None, "D"),
    ("MOZE_STATUS_", "PrinterStatus", "Bits of the printer's status byte.", None, "S"),
    ("MOZE_STYLE_", "TextStyle", "Style bits of text pictures (KVAD_TextPicture).", None, "S"),
]
# Enums whose members are bits to combine.
FLAGS = {"PrinterStatus", "TextStyle"}

NUMBER = r"\(?\s*(-?\s*(?:0[xX][0-9A-Fa-f]+|\d+))\s*\)?"
DEFINE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+(MOZE_[A-Z0-9_]+)[ \t]+" + NUMBER + r"[ \t]*(?:/[*/].*)?$", re.M)
ENUMERATOR = re.compile(r"^[ \t]*(MOZE_[A-Z0-9_]+)[ \t]*=[ \t]*" + NUMBER + r"[ \t]*,?", re.M)


def parse(text):
    """[(name, value)] in header order."""
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    found = []
    for m in list(DEFINE.finditer(text)) + list(ENUMERATOR.finditer(text)):
        found.append((m.start(), m.group(1), int(m.group(2).replace(" ", ""), 0)))
    found.sort()
    seen, out = set(), []
    for _, name, value in found:
        if name not in seen:
            seen.add(name)
            out.append((name, value))
    return out


def group(constants):
    """({enum: [(member, value)]}, [(name, value)] ungrouped), enums in GROUPS order."""
    enums = {}
    for _, enum, _, _, _ in GROUPS:
        enums.setdefault(enum, [])
    plain = []
    for name, value in constants:
        for prefix, enum, _, whole, digit_prefix in GROUPS:
            if whole is not None and name == prefix:
                enums[enum].append((whole, value))
                break
            if whole is None and name.startswith(prefix):
                member = name[len(prefix):]
                if member[0].isdigit():
                    member = digit_prefix + member
                enums[enum].append((member, value))
                break
        else:
            plain.append((name[len("MOZE_"):], value))
    return {k: v for k, v in enums.items() if v}, plain


def docs():
    return {enum: doc for _, enum, doc, _, _ in GROUPS if doc}


def python_text(constants):
    enums, plain = group(constants)
    lines = ['"""Named constants of the C library, generated from include/mozelabel/moze_constants.h',
             'by bindings/generate_constants.py: do not edit."""',
             "from enum import IntEnum, IntFlag", "", "__all__ = [" + ", ".join(
                 repr(n) for n in list(enums) + [p for p, _ in plain]) + "]", ""]
    for enum, members in enums.items():
        base = "IntFlag" if enum in FLAGS else "IntEnum"
        lines += ["", "class {}({}):".format(enum, base), '    """{}"""'.format(docs()[enum]), ""]
        lines += ["    {} = {}".format(m, v) for m, v in members]
        lines.append("")
    if plain:
        lines.append("")
        lines += ["{} = {}".format(n, v) for n, v in plain]
    return "\n".join(lines).rstrip("\n") + "\n"


def csharp_name(name):
    text = "".join(w[:1].upper() + w[1:].lower() for w in name.split("_") if w)
    return "N" + text if text[:1].isdigit() else text


def csharp_text(constants):
    enums, plain = group(constants)
    lines = ["// Named constants of the C library, generated from include/mozelabel/moze_constants.h",
             "// by bindings/generate_constants.py: do not edit.",
             "#pragma warning disable 1591 // the members are the header's names", "namespace Mozelabel", "{"]
    for enum, members in enums.items():
        lines += ["    /// <summary>{}</summary>".format(docs()[enum])]
        lines += ["    [System.Flags]"] if enum in FLAGS else []
        lines += ["    public enum " + enum, "    {"]
        lines += ["        {} = {},".format(csharp_name(m), v) for m, v in members]
        lines += ["    }", ""]
    lines += ["    /// <summary>Sizes and other plain values.</summary>", "    public static class Constants", "    {"]
    lines += ["        public const int {} = {};".format(csharp_name(n), v) for n, v in plain]
    lines += ["    }", "}"]
    return "\n".join(lines) + "\n"


GENERATED = "Named constants of the C library, generated from include/mozelabel/moze_constants.h"


def node_text(constants):
    enums, plain = group(constants)
    lines = ["// " + GENERATED, "// by bindings/generate_constants.py: do not edit.", "'use strict';", ""]
    for enum, members in enums.items():
        lines += ["/** {} */".format(docs()[enum]), "exports.{} = Object.freeze({{".format(enum)]
        lines += ["  {}: {},".format(m, v) for m, v in members]
        lines += ["});", ""]
    lines += ["exports.{} = {};".format(n, v) for n, v in plain]
    return "\n".join(lines) + "\n"


def node_types_text(constants):
    enums, plain = group(constants)
    lines = ["// " + GENERATED, "// by bindings/generate_constants.py: do not edit.", ""]
    for enum, members in enums.items():
        lines += ["/** {} */".format(docs()[enum]), "export declare const {}: Readonly<{{".format(enum)]
        lines += ["  {}: {};".format(m, v) for m, v in members]
        lines += ["}>;", ""]
    lines += ["export declare const {}: {};".format(n, v) for n, v in plain]
    return "\n".join(lines) + "\n"


def java_text(constants):
    enums, plain = group(constants)
    lines = ["// " + GENERATED, "// by bindings/generate_constants.py: do not edit.", "package org.mozelabel;", "",
             "/** The header's named numbers: enums for the groups, plain values for the rest. */",
             "public final class Constants {", "    private Constants() {", "    }", ""]
    for enum, members in enums.items():
        lines += ["    /** {} */".format(docs()[enum]), "    public enum " + enum + " {"]
        lines += ["        {}({}){}".format(m, v, "," if i + 1 < len(members) else ";") for i, (m, v) in enumerate(members)]
        lines += ["", "        /** The number the library takes or returns. */", "        public final int value;", "",
                  "        {}(int value) {{".format(enum), "            this.value = value;", "        }", "",
                  "        /** The member of this number, or null for a number without a name. */",
                  "        public static {} of(int value) {{".format(enum),
                  "            for ({} member : values()) {{".format(enum),
                  "                if (member.value == value) {", "                    return member;",
                  "                }", "            }", "            return null;", "        }", "    }", ""]
    lines += ["    public static final int {} = {};".format(n, v) for n, v in plain]
    lines += ["}"]
    return "\n".join(lines) + "\n"


def header_version(path):
    """"MAJOR.MINOR.PATCH" of the version header."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    parts = [re.search(r"^#define MOZELABEL_VERSION_{} +(\d+)".format(p), text, re.M) for p in ("MAJOR", "MINOR", "PATCH")]
    if not all(parts):
        raise SystemExit("no MOZELABEL_VERSION_MAJOR/MINOR/PATCH in " + path)
    return ".".join(m.group(1) for m in parts)


def with_version(path, pattern, version, text=None):
    """The file's text (read unless given) with its version replaced (exactly one place)."""
    if text is None:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    new, count = re.subn(pattern, lambda m: m.group(1) + version + m.group(3), text, flags=re.M)
    if count != 1:
        raise SystemExit("{}: {} version lines".format(os.path.relpath(path, TOP), count))
    return new


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--check", action="store_true", help="compare instead of writing")
    ap.add_argument("--header", default=HEADER)
    args = ap.parse_args()
    with open(args.header, encoding="utf-8") as f:
        constants = parse(f.read())
    if not constants:
        print("no MOZE_ constants in " + args.header, file=sys.stderr)
        return 1
    version = header_version(VERSION_HEADER)
    outputs = [(PYTHON_OUT, python_text(constants)), (CSHARP_OUT, csharp_text(constants)),
               (NODE_OUT, node_text(constants)), (NODE_TYPES_OUT, node_types_text(constants)),
               (JAVA_OUT, java_text(constants))]
    versioned = {}
    for path, pattern in VERSION_PLACES:
        versioned[path] = with_version(path, pattern, version, versioned.get(path))
    outputs += list(versioned.items())
    return write_or_check(outputs, args.check, TOP, "bindings/generate_constants.py")


if __name__ == "__main__":
    sys.exit(main())
