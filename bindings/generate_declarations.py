#!/usr/bin/env python3
"""Writes the Node and Java declarations of the C exports from the public
headers: bindings/node/lib/declarations.js (koffi prototypes) and
bindings/java/src/main/java/org/mozelabel/MozelabelLibrary.java (a JNA
interface).

    bindings/generate_declarations.py           rewrite both files
    bindings/generate_declarations.py --check   exit 1 when either differs from the headers

The koffi prototypes keep the header's own C types (UTF-16 texts as koffi's
char16_t), cdecl, with `_Out_` on the records the library fills in. Both
declare every function of the headers, the Windows-only W functions too:
where the library lacks one, Node leaves it unbound and JNA fails only when
it is called. The Java types come from the table that
bindings/check_signatures.py checks them against.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_signatures import JAVA_RESULTS, JAVA_TYPES, KOFFI_OUT, TOP, header_functions, koffi_type  # noqa: E402
from generated_files import write_or_check  # noqa: E402

NODE_OUT = os.path.join(TOP, "bindings", "node", "lib", "declarations.js")
JAVA_OUT = os.path.join(TOP, "bindings", "java", "src", "main", "java", "org", "mozelabel", "MozelabelLibrary.java")


def koffi_parameter(c_type, name):
    spelling = ("_Out_ " if c_type in KOFFI_OUT else "") + koffi_type(c_type)
    return spelling + ("" if spelling.endswith("*") else " ") + name


def node_text(functions):
    lines = ["// The C exports as koffi prototypes, generated from include/mozelabel/*.h",
             "// by bindings/generate_declarations.py: do not edit.",
             "'use strict';", "", "module.exports = ["]
    for name, (result, params, names) in sorted(functions.items()):
        args = ", ".join(koffi_parameter(t, n) for t, n in zip(params, names)) or "void"
        lines.append("  '{}{}__cdecl {}({})',".format(result, "" if result.endswith("*") else " ", name, args))
    lines.append("];")
    return "\n".join(lines) + "\n"


def java_text(functions):
    lines = ["// The C exports, generated from include/mozelabel/*.h by",
             "// bindings/generate_declarations.py: do not edit.",
             "package org.mozelabel;", "",
             "import com.sun.jna.Library;",
             "import com.sun.jna.Pointer;"] + \
            (["import com.sun.jna.WString;"] if any("WString" == JAVA_TYPES[t] for _, ps, _ in functions.values()
                                                   for t in ps) else []) + \
            ["import com.sun.jna.ptr.IntByReference;",
             "import com.sun.jna.ptr.PointerByReference;", "",
             "/**",
             " * Every export of the library under its C name. JNA calls a plain",
             " * {@link Library} cdecl, as the library's exports are; texts are byte",
             " * arrays, encoded by the caller with an explicit charset and NUL-terminated.",
             " */",
             "public interface MozelabelLibrary extends Library {"]
    for name, (result, params, names) in sorted(functions.items()):
        args = ", ".join("{} {}".format(JAVA_TYPES[t], n) for t, n in zip(params, names))
        lines.append("    {} {}({});".format(JAVA_RESULTS[result], name, args))
    lines.append("}")
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--check", action="store_true", help="compare instead of writing")
    args = ap.parse_args()
    functions = header_functions(with_names=True)
    unknown = sorted({t for r, ps, _ in functions.values() for t in ps} - set(JAVA_TYPES)) + \
        sorted({r for r, _, _ in functions.values()} - set(JAVA_RESULTS))
    if unknown:
        print("no Java type is known for the C types: " + ", ".join(unknown), file=sys.stderr)
        return 1
    outputs = ((NODE_OUT, node_text(functions)), (JAVA_OUT, java_text(functions)))
    return write_or_check(outputs, args.check, TOP, "bindings/generate_declarations.py")


if __name__ == "__main__":
    sys.exit(main())
