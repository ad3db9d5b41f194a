#!/usr/bin/env python3
"""Holds the tool, the tests and the benchmarks to the include rule of
docs/architecture.md ("Who may include what"):

- the library's internal headers (anything under src/) are reached only
  through src/mozex/mozex.h;
- a white-box program (tests/unit/, tests/fuzz/, tests/umockdev/,
  tests/cups/, bench/) may also include the headers of the one internal
  module it is about (one folder of src/);
- a helper in tests/support/ that includes an internal header is a
  white-box helper: it reaches one module, and only white-box programs and
  other helpers include it, directly or through another helper.

Prints every breach and exits 1 if there is one. --self-test runs the rule
on small trees that keep it and break it."""

import argparse
import os
import re
import sys
import tempfile

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp")
CHECKED = ("tools", "tests", "bench", "examples")
WHITE_BOX = ("tests/unit/", "tests/fuzz/", "tests/umockdev/", "tests/cups/", "bench/")
SUPPORT = "tests/support/"
ONE_HEADER = "src/mozex/mozex.h"
# The folders the compiler searches after the including file's own.
SEARCHED = ("src", "include", "tests", "tools")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.MULTILINE)


def sources(root):
    for top in CHECKED:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def resolve(root, including, written):
    """The included file relative to root, or None for a system header."""
    here = os.path.dirname(including)
    for base in (here,) + SEARCHED:
        candidate = os.path.normpath(os.path.join(base, written)).replace(os.sep, "/")
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def internal_module(path):
    """The module (folder of src/) an internal header belongs to, or None."""
    if not path.startswith("src/") or path == ONE_HEADER:
        return None
    parts = path.split("/")
    return parts[1] if len(parts) > 2 else parts[1].rsplit(".", 1)[0]


def breaches(root):
    includes = {}
    for path in sources(root):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            written = INCLUDE.findall(source.read())
        includes[path] = [(w, resolve(root, path, w)) for w in written]

    # Helpers that reach an internal header, directly or through another helper.
    white_box_helpers = set()
    changed = True
    while changed:
        changed = False
        for path, found in includes.items():
            if not path.startswith(SUPPORT) or path in white_box_helpers:
                continue
            if any(internal_module(r or "") or r in white_box_helpers for _, r in found):
                white_box_helpers.add(path)
                changed = True

    out = []
    for path, found in sorted(includes.items()):
        modules = sorted({m for m in (internal_module(r or "") for _, r in found) if m})
        white_box = path.startswith(WHITE_BOX)
        if white_box or path.startswith(SUPPORT):
            if len(modules) > 1:
                out.append(f"{path}: includes headers of {len(modules)} internal modules ({', '.join(modules)}); "
                           f"one, and the rest through {ONE_HEADER}")
            continue
        for written, resolved in found:
            if internal_module(resolved or ""):
                out.append(f'{path}: includes "{written}" ({resolved}); use the public headers or {ONE_HEADER}')
            elif resolved in white_box_helpers:
                out.append(f'{path}: includes the white-box helper "{written}", which only white-box tests may')
    return out


def self_test():
    trees = [
        ("keeps the rule", {
            "src/mozex/mozex.h": '#include "io/a.h"\n',
            "src/io/a.h": "",
            "src/os/b.h": "",
            "include/mozelabel/mozelabel.h": "",
            "tools/cli/x.cpp": '#include "mozelabel/mozelabel.h"\n#include "mozex/mozex.h"\n#include <vector>\n',
            "tests/unit/a_test.cpp": '#include "io/a.h"\n#include "support/white.h"\n',
            "tests/support/white.h": '#include "os/b.h"\n',
            "tests/support/plain.h": '#include "mozex/mozex.h"\n',
            "tests/api/a_test.cpp": '#include "support/plain.h"\n',
        }, []),
        ("breaks it", {
            "src/mozex/mozex.h": "",
            "src/io/a.h": "",
            "src/os/b.h": "",
            "tools/cli/x.cpp": '#include "io/a.h"\n',
            "tools/cli/y.cpp": '#include "../../src/os/b.h"\n',
            "tests/unit/a_test.cpp": '#include "io/a.h"\n#include "os/b.h"\n',
            "tests/support/white.h": '#include "os/b.h"\n',
            "tests/support/through.h": '#include "support/white.h"\n',
            "tests/api/a_test.cpp": '#include "support/through.h"\n',
            "tests/vprinter/b_test.cpp": '#include "os/b.h"\n',
        }, ["tests/api/a_test.cpp: includes the white-box helper",
            "tests/unit/a_test.cpp: includes headers of 2 internal modules",
            "tests/vprinter/b_test.cpp: includes \"os/b.h\"",
            "tools/cli/x.cpp: includes \"io/a.h\"",
            "tools/cli/y.cpp: includes \"../../src/os/b.h\""]),
    ]
    failed = False
    for name, files, expected in trees:
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                    out.write(text)
            got = breaches(root)
        if len(got) != len(expected) or not all(g.startswith(e) for g, e in zip(got, expected)):
            print(f"self-test, a tree that {name}: expected {expected}, got {got}")
            failed = True
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    found = breaches(os.path.abspath(args.root))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
