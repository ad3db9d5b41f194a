#!/usr/bin/env python3
"""Checks the two pictures scripts/demo makes: both exist and every place
where the labels carry text holds ink, so that a label drawn without its
fonts fails. Standard library only: it runs on a bare system.

    check_pictures.py BUILD_ROOT    (the demo's build/ folder)
"""
import struct
import sys
import zlib

# Text on each label at 203 dpi, as left, top, right, bottom in dots, with
# what is written there (scripts/demo and the demo verb lay them out).
TEXT = {
    "demo/label-000001.png": [
        ("title in ROMAN.TTF", 22, 16, 262, 60),
        ("font 2 line", 24, 70, 270, 90),
        ("font 1 line", 24, 96, 232, 108),
        ("lot number in font 3", 300, 22, 500, 46),
        ("text block", 300, 54, 536, 90),
        ("Chinese line", 300, 96, 492, 116),
    ],
    "render/label-000001.png": [
        ("Latin line", 20, 20, 276, 44),
        ("Chinese line", 20, 60, 180, 84),
    ],
}
MIN_INK = 0.04  # share of dark pixels; a line of text has well over this


def read_gray_png(path):
    """Width, height and rows of an 8-bit grayscale PNG without interlace."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, color, _, _, interlace = header
    if (depth, color, interlace) != (8, 0, 0):
        raise ValueError("not 8-bit grayscale without interlace")
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(width)
    for y in range(height):
        kind = raw[y * (width + 1)]
        line = bytearray(raw[y * (width + 1) + 1:(y + 1) * (width + 1)])
        for x in range(width):
            a = line[x - 1] if x else 0
            b, c = prev[x], (prev[x - 1] if x else 0)
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, rows


def main():
    root = sys.argv[1]
    failures = []
    for name, places in TEXT.items():
        path = f"{root}/{name}"
        try:
            width, height, rows = read_gray_png(path)
        except (OSError, ValueError) as e:
            failures.append(f"{path}: {e}")
            continue
        for what, left, top, right, bottom in places:
            if right > width or bottom > height:
                failures.append(f"{path}: {width}x{height} dots is too small for the {what}")
                continue
            dark = sum(1 for y in range(top, bottom) for x in range(left, right) if rows[y][x] < 128)
            share = dark / ((right - left) * (bottom - top))
            if share < MIN_INK:
                failures.append(f"{path}: no text where the {what} is ({share:.1%} ink)")
    for f in failures:
        print("demo pictures:", f)
    if failures:
        return 1
    print(f"demo pictures: both labels carry their text ({root}/demo, {root}/render)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
