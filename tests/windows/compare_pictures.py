#!/usr/bin/env python3
"""Compares two folders of label pictures pixel for pixel: the same PNG
names in both, each pair of the same size and the same dots, and the same
label lines in their vprinter.log (the paths aside).

usage: compare_pictures.py EXPECTED_DIR ACTUAL_DIR"""
import os
import sys

from PIL import Image, ImageChops


def label_lines(folder):
    with open(os.path.join(folder, "vprinter.log"), encoding="utf-8", errors="replace") as f:
        return [l.rstrip("\r\n") for l in f if l.startswith("label ")]


def main():
    expected, actual = sys.argv[1], sys.argv[2]
    names = sorted(n for n in os.listdir(expected) if n.endswith(".png"))
    failures = []
    if not names:
        failures.append("no pictures in " + expected)
    if names != sorted(n for n in os.listdir(actual) if n.endswith(".png")):
        failures.append("different pictures: %s and %s" % (names, sorted(os.listdir(actual))))
    for name in names:
        if not os.path.exists(os.path.join(actual, name)):
            continue
        a = Image.open(os.path.join(expected, name)).convert("L")
        b = Image.open(os.path.join(actual, name)).convert("L")
        if a.size != b.size:
            failures.append("%s: %dx%d and %dx%d dots" % (name, *a.size, *b.size))
            continue
        box = ImageChops.difference(a, b).getbbox()
        if box:
            diff = ImageChops.difference(a, b).point(lambda v: 255 if v else 0)
            count = diff.histogram()[255]
            failures.append("%s: %d dots differ within %s" % (name, count, box))
    if label_lines(expected) != label_lines(actual):
        failures.append("log lines differ:\n  %s\n  %s" % (label_lines(expected), label_lines(actual)))
    for f in failures:
        print("FAIL " + f)
    print("%d pictures compared, %d differences" % (len(names), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
