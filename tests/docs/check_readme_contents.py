#!/usr/bin/env python3
"""README's table of contents lists every ## and ### heading, in order,
with the anchor a Markdown viewer gives it.

    check_readme_contents.py README.md
"""
import re
import sys


def anchor(title: str) -> str:
    return re.sub(r"[^\w\- ]", "", title.strip().lower()).replace(" ", "-")


def main() -> int:
    lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
    headings, listed, in_code, in_contents = [], [], False, False
    for line in lines:
        if line.startswith("```"):
            in_code = not in_code
            continue
        if in_code:
            continue
        m = re.match(r"^(#{2,3}) (.*)$", line)
        if m:
            in_contents = m.group(2) == "Contents"
            if not in_contents:
                headings.append((len(m.group(1)) - 2, m.group(2), anchor(m.group(2))))
            continue
        e = re.match(r"^( *)- \[(.*)\]\(#(.*)\)$", line)
        if in_contents and e:
            listed.append((len(e.group(1)) // 2, e.group(2), e.group(3)))
    if not listed:
        print("README has no table of contents (## Contents)")
        return 1
    if listed != headings:
        want = ["  " * d + "- [{}](#{})".format(t, a) for d, t, a in headings]
        have = ["  " * d + "- [{}](#{})".format(t, a) for d, t, a in listed]
        print("README's contents differ from its headings; they should read:")
        print("\n".join(want))
        missing = [w for w in want if w not in have]
        if missing:
            print("missing:\n" + "\n".join(missing))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
