#!/usr/bin/env python3
"""Checks the bindings' declarations of the C exports against the public
headers: every exported function is declared, under its exact name, with as
many arguments as in C and a marshalling that fits each C type.

    bindings/check_signatures.py [--python] [--dotnet] [--node] [--java]

--python checks the ctypes prototypes (bindings/python/mozelabel/_native.py),
--dotnet every DllImport in bindings/dotnet/src (which must also be cdecl),
--node the koffi prototypes (bindings/node/lib/declarations.js, cdecl, the
header's own C types), --java the JNA interface (MozelabelLibrary.java).
Without a flag all are checked.
"""
import argparse
import glob
import os
import re
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEADERS = os.path.join(TOP, "include", "mozelabel")
DOTNET = os.path.join(TOP, "bindings", "dotnet", "src")
NODE = os.path.join(TOP, "bindings", "node", "lib", "declarations.js")
JAVA = os.path.join(TOP, "bindings", "java", "src", "main", "java", "org", "mozelabel", "MozelabelLibrary.java")

DECLARATION = re.compile(r"^MOZE_API\(([^)]*)\)\s*([A-Za-z_]\w*)\s*\(([^)]*)\)\s*;", re.M | re.S)


def normal_type(text, is_param=True):
    """A C type without its parameter name, in one spelling: "const char *"."""
    text = re.sub(r"/\*.*?\*/", " ", text)
    text = text.replace("*", " * ").split()
    if is_param and len(text) > 1 and text[-1] not in ("*",) and re.match(r"^[A-Za-z_]\w*$", text[-1]) \
            and text[-1] not in ("int", "char", "void", "moze_io_timeout"):
        text = text[:-1]                    # the parameter's name
    words = [w for w in text if w != "struct"]
    return " ".join(words).replace("* *", "**").replace(" * const *", " *const *")


def parameter_name(text):
    """The parameter's name, or "" when the declaration gives none."""
    words = re.sub(r"/\*.*?\*/", " ", text).replace("*", " * ").split()
    return words[-1] if len(words) > 1 and normal_type(text) != normal_type(text, False) else ""


def header_functions(with_names=False):
    """{name: (result type, [parameter types])} of every MOZE_API declaration;
    with_names adds the list of parameter names."""
    out = {}
    for header in sorted(glob.glob(os.path.join(HEADERS, "*.h"))):
        with open(header, encoding="utf-8") as f:
            text = re.sub(r"/\*.*?\*/", " ", f.read(), flags=re.S)
        for m in DECLARATION.finditer(text):
            params = [p.strip() for p in m.group(3).split(",") if p.strip()]
            if params == ["void"]:
                params = []
            out[m.group(2)] = (normal_type(m.group(1), False), [normal_type(p) for p in params])
            if with_names:
                out[m.group(2)] += ([parameter_name(p) or "arg{}".format(i + 1) for i, p in enumerate(params)],)
    return out


# C type -> ctypes spellings that marshal it soundly.
PYTHON_TYPES = {
    "int": {"c_int"},
    "int *": {"POINTER(c_int)"},
    "void": {"None"},
    "unsigned char": {"c_ubyte"},
    "const char *": {"c_char_p"},
    "char *": {"c_char_p"},
    "const unsigned char *": {"c_char_p"},
    "unsigned char *": {"c_char_p"},
    "const char *const *": {"POINTER(c_char_p)"},
    "const wchar_t *": {"c_wchar_p"},
    "Printer *": {"c_void_p"},
    "Printer **": {"POINTER(c_void_p)"},
    "moze_io_port *": {"c_void_p"},
    "moze_io_port **": {"POINTER(c_void_p)"},
    "moze_io_uri *": {"c_void_p"},
    "const moze_io_uri *": {"c_void_p"},
    "moze_io_timeout": {"Timeouts"},
    "moze_io_timeout *": {"POINTER(Timeouts)"},
}

# C type -> C# parameter spellings (attributes dropped) that marshal it soundly.
DOTNET_TYPES = {
    "int": {"int"},
    "int *": {"out int", "ref int", "int[]"},
    "void": {"void"},
    "unsigned char": {"byte"},
    "const char *": {"byte[]"},
    "char *": {"byte[]"},
    "const unsigned char *": {"byte[]", "IntPtr"},  # IntPtr: memory the caller locked, such as bitmap bits
    "unsigned char *": {"byte[]"},
    "const char *const *": {"IntPtr[]"},
    "const wchar_t *": {"[LPWStr] string"},
    "Printer *": {"PrinterHandle", "IntPtr"},
    "Printer **": {"out PrinterHandle", "out IntPtr"},
    "moze_io_port *": {"PortHandle", "IntPtr"},
    "moze_io_port **": {"out PortHandle", "out IntPtr"},
    "moze_io_uri *": {"byte[]", "IntPtr"},
    "const moze_io_uri *": {"byte[]", "IntPtr"},
    "moze_io_timeout": {"Timeouts"},
    "moze_io_timeout *": {"out Timeouts", "ref Timeouts"},
}
# Results: a returned pointer is never marshalled as a string or a handle
# that the runtime would free or own.
DOTNET_RESULTS = {"int": {"int"}, "void": {"void"}, "Printer *": {"IntPtr"}, "const char *": {"IntPtr"}}

# koffi reads the header's C types themselves; these records are filled in
# by the library, so koffi copies them back (`_Out_`). Other pointers take a
# Buffer or typed array, whose memory the library writes directly.
KOFFI_OUT = {"Printer **", "moze_io_port **", "moze_io_timeout *"}
# Header types koffi spells its own way: a Windows wchar_t text is UTF-16,
# which koffi makes of a JS string as char16_t.
KOFFI_SPELLING = {"const wchar_t *": "const char16_t *"}


def koffi_type(c_type):
    return KOFFI_SPELLING.get(c_type, c_type)

# C type -> the JNA type the generated interface uses (one each: the
# generator writes it, the check holds the file to it). Texts are byte
# arrays so that their charset is always the caller's explicit choice.
JAVA_TYPES = {
    "int": "int",
    "int *": "IntByReference",
    "unsigned char": "byte",
    "const char *": "byte[]",
    "char *": "byte[]",
    "const unsigned char *": "byte[]",
    "unsigned char *": "byte[]",
    "const char *const *": "Pointer[]",
    "const wchar_t *": "WString",
    "Printer *": "Pointer",
    "Printer **": "PointerByReference",
    "moze_io_port *": "Pointer",
    "moze_io_port **": "PointerByReference",
    "moze_io_uri *": "Pointer",
    "const moze_io_uri *": "Pointer",
    "moze_io_timeout": "Timeouts.ByValue",
    "moze_io_timeout *": "Timeouts",
}
# A returned text is a Pointer, read with an explicit charset.
JAVA_RESULTS = {"int": "int", "void": "void", "Printer *": "Pointer", "const char *": "Pointer"}


def ctypes_name(t):
    if t is None:
        return "None"
    name = getattr(t, "__name__", str(t))
    if name.startswith("LP_"):
        return "POINTER({})".format(name[3:])
    return name


def check_python(functions):
    sys.path.insert(0, os.path.join(TOP, "bindings", "python"))
    from mozelabel import _native
    problems = []
    for name in sorted(set(functions) - set(_native.PROTOTYPES)):
        problems.append("python: {} has no prototype".format(name))
    for name in sorted(set(_native.PROTOTYPES) - set(functions)):
        problems.append("python: {} is not a function of the headers".format(name))
    for name, (restype, argtypes) in sorted(_native.PROTOTYPES.items()):
        if name not in functions:
            continue
        c_result, c_params = functions[name]
        if ctypes_name(restype) not in PYTHON_TYPES.get(c_result, set()):
            problems.append("python: {} returns {}, declared {}".format(name, c_result, ctypes_name(restype)))
        if len(argtypes) != len(c_params):
            problems.append("python: {} takes {} arguments, declared {}".format(name, len(c_params), len(argtypes)))
            continue
        for i, (c_type, py_type) in enumerate(zip(c_params, argtypes)):
            if ctypes_name(py_type) not in PYTHON_TYPES.get(c_type, set()):
                problems.append("python: {} argument {} is {}, declared {}".format(name, i + 1, c_type,
                                                                                   ctypes_name(py_type)))
    return problems


DLLIMPORT = re.compile(r"\[DllImport\(([^\]]*)\)\]\s*(?:\[[^\]]*\]\s*)*((?:public|internal|private|static|extern|\s)+)"
                       r"([\w\[\]]+)\s+(\w+)\s*\(((?:[^()]|\([^()]*\))*)\)\s*;", re.S)


def dotnet_param(text):
    """The parameter's type, "[Out] " first when it carries that attribute,
    "[LPWStr] " for a string marshalled as UTF-16 (any other string would
    go through the ANSI code page)."""
    out = re.search(r"\[\s*Out\s*\]", text) is not None
    wide = re.search(r"MarshalAs\(\s*UnmanagedType\.LPWStr\s*\)", text) is not None
    text = re.sub(r"\[\s*[A-Za-z][^\]]*\]", " ", text)   # [In], [Out], [MarshalAs(...)]
    words = text.split()
    return ("[Out] " if out else "") + ("[LPWStr] " if wide else "") + " ".join(words[:-1])   # the name dropped


def check_dotnet(functions):
    problems = []
    imports = {}
    for path in sorted(glob.glob(os.path.join(DOTNET, "*.cs"))):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for m in DLLIMPORT.finditer(text):
            attributes, result, name, params = m.group(1), m.group(3), m.group(4), m.group(5)
            if not re.match(r"\s*(Library|Native\.Library|\"mozelabel\")\s*(,|$)", attributes):
                continue                              # a system DLL's function
            entry = re.search(r'EntryPoint\s*=\s*"(\w+)"', attributes)
            c_name = entry.group(1) if entry else name
            if "CallingConvention.Cdecl" not in attributes:
                problems.append("dotnet: {} is not declared cdecl".format(c_name))
            if re.search(r"CharSet\s*=\s*CharSet\.(Ansi|Auto|Unicode)", attributes):
                problems.append("dotnet: {} converts text implicitly (CharSet)".format(c_name))
            if c_name in imports:
                problems.append("dotnet: {} is imported twice".format(c_name))
            params = [dotnet_param(p) for p in params.split(",") if p.strip()]
            imports[c_name] = (result, params)
    if not imports:
        return ["dotnet: no DllImport found in " + os.path.relpath(DOTNET, TOP)]
    for name in sorted(set(functions) - set(imports)):
        problems.append("dotnet: {} has no DllImport".format(name))
    for name in sorted(set(imports) - set(functions)):
        problems.append("dotnet: {} is not a function of the headers".format(name))
    for name, (result, params) in sorted(imports.items()):
        if name not in functions:
            continue
        c_result, c_params = functions[name]
        if result not in DOTNET_RESULTS.get(c_result, set()):
            problems.append("dotnet: {} returns {}, declared {}".format(name, c_result, result))
        if len(params) != len(c_params):
            problems.append("dotnet: {} takes {} arguments, declared {}".format(name, len(c_params), len(params)))
            continue
        for i, (c_type, cs_type) in enumerate(zip(c_params, params)):
            # A buffer the library writes into is marked [Out], so that a
            # copying marshaller copies it back.
            wanted = "[Out] byte[]" if c_type in ("char *", "unsigned char *") else None
            plain = cs_type.replace("[Out] ", "")
            if plain not in DOTNET_TYPES.get(c_type, set()) or (wanted and cs_type != wanted):
                problems.append("dotnet: {} argument {} is {}, declared {}".format(name, i + 1, c_type, cs_type))
    return problems


KOFFI_PROTOTYPE = re.compile(r"^\s*'(.+?)\s*\b(__\w+)\s+(\w+)\((.*)\)',?\s*$", re.M)


def check_node(functions):
    problems = []
    try:
        with open(NODE, encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        return ["node: " + os.path.relpath(NODE, TOP) + " is missing"]
    declared = {}
    for m in KOFFI_PROTOTYPE.finditer(text):
        result, convention, name, params = m.groups()
        if convention != "__cdecl":
            problems.append("node: {} is declared {}, not __cdecl".format(name, convention))
        params = [p.strip() for p in params.split(",") if p.strip() and p.strip() != "void"]
        if name in declared:
            problems.append("node: {} is declared twice".format(name))
        declared[name] = (normal_type(result, False), params)
    for name in sorted(set(functions) - set(declared)):
        problems.append("node: {} has no prototype".format(name))
    for name in sorted(set(declared) - set(functions)):
        problems.append("node: {} is not a function of the headers".format(name))
    for name, (result, params) in sorted(declared.items()):
        if name not in functions:
            continue
        c_result, c_params = functions[name]
        if result != c_result:
            problems.append("node: {} returns {}, declared {}".format(name, c_result, result))
        if len(params) != len(c_params):
            problems.append("node: {} takes {} arguments, declared {}".format(name, len(c_params), len(params)))
            continue
        for i, (c_type, param) in enumerate(zip(c_params, params)):
            out = param.startswith("_Out_ ")
            declared_type = normal_type(param[len("_Out_ "):] if out else param)
            if declared_type != koffi_type(c_type) or out != (c_type in KOFFI_OUT):
                problems.append("node: {} argument {} is {}{}, declared {}".format(
                    name, i + 1, "_Out_ " if c_type in KOFFI_OUT else "", koffi_type(c_type), param))
    return problems


JAVA_METHOD = re.compile(r"^\s+([\w.\[\]]+)\s+(\w+)\s*\(([^)]*)\)\s*;", re.M)


def check_java(functions):
    problems = []
    try:
        with open(JAVA, encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        return ["java: " + os.path.relpath(JAVA, TOP) + " is missing"]
    if not re.search(r"interface\s+MozelabelLibrary\s+extends\s+Library\b", text):
        problems.append("java: MozelabelLibrary is not a plain (cdecl) JNA Library")
    declared = {}
    for m in JAVA_METHOD.finditer(text):
        result, name, params = m.groups()
        declared[name] = (result, [" ".join(p.split()[:-1]) for p in params.split(",") if p.strip()])
    for name in sorted(set(functions) - set(declared)):
        problems.append("java: {} has no method".format(name))
    for name in sorted(set(declared) - set(functions)):
        problems.append("java: {} is not a function of the headers".format(name))
    for name, (result, params) in sorted(declared.items()):
        if name not in functions:
            continue
        c_result, c_params = functions[name]
        if result != JAVA_RESULTS.get(c_result):
            problems.append("java: {} returns {}, declared {}".format(name, c_result, result))
        if len(params) != len(c_params):
            problems.append("java: {} takes {} arguments, declared {}".format(name, len(c_params), len(params)))
            continue
        for i, (c_type, java_type) in enumerate(zip(c_params, params)):
            if java_type != JAVA_TYPES.get(c_type):
                problems.append("java: {} argument {} is {}, declared {}".format(name, i + 1, c_type, java_type))
    return problems


CHECKS = (("python", check_python), ("dotnet", check_dotnet), ("node", check_node), ("java", check_java))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    for kind, _ in CHECKS:
        ap.add_argument("--" + kind, action="store_true")
    args = ap.parse_args()
    chosen = [(kind, check) for kind, check in CHECKS if getattr(args, kind)] or list(CHECKS)
    functions = header_functions()
    if not functions:
        print("no MOZE_API declarations found in " + HEADERS, file=sys.stderr)
        return 1
    unknown = sorted({t for r, ps in functions.values() for t in ps + [r]} - set(PYTHON_TYPES) - set(DOTNET_TYPES))
    problems = ["header: no marshalling is known for the C type '{}'".format(t) for t in unknown]
    for _, check in chosen:
        problems += check(functions)
    for p in problems:
        print(p, file=sys.stderr)
    kinds = [kind for kind, _ in chosen]
    print("{} exported functions checked against {}: {}".format(
        len(functions), ", ".join(kinds), "{} problems".format(len(problems)) if problems else "all match"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
