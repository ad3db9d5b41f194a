#!/usr/bin/env python3
"""Text pictures from the Windows DLL, read back: a C program prints
Chinese, Arabic and Latin text (by font file and by family, turned every
way) through the DLL to 'mozelabel.exe serve' under Wine, on loopback;
tesseract must read each label's PNG, turned back, as the text printed.
The calls that must fail (a family or file that does not exist, text the
font has no glyph for) must give their own codes and print nothing.

usage: text_pictures_under_wine.py WINE_RUN MOZELABEL_EXE PROGRAM WORK"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time

from PIL import Image

WQY = "Z:/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
NASKH = "Z:/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf"
FONT_NOT_FOUND, NO_GLYPH = -105, -106
BOLD, UNDERLINE = 0x01, 0x04

# name, font, height, turn (degrees clockwise), style, expected code, text,
# tesseract language. The Arabic sentence is written in logical order and
# must come back so: joined and right to left.
CASES = [
    ("chinese-file", WQY, 64, 0, 0, 0, "标签打印机", "chi_sim"),
    ("chinese-family-90", "WenQuanYi Micro Hei", 64, 90, 0, 0, "中文标签", "chi_sim"),
    ("arabic-file", NASKH, 72, 0, 0, 0, "مرحبا بالعالم", "ara"),
    ("arabic-file-270", NASKH, 72, 270, 0, 0, "مرحبا بالعالم", "ara"),
    ("latin-bold", "DejaVu Sans", 56, 0, BOLD, 0, "Shipping Label 2026", "eng"),
    ("latin-underlined", "DejaVu Sans", 56, 0, UNDERLINE, 0, "Batch 0815", "eng"),
    ("latin-180", "DejaVu Sans", 56, 180, 0, 0, "Fragile Handle With Care", "eng"),
    ("latin-lines", "DejaVu Sans", 48, 0, 0, 0, "First line\\nSecond line", "eng"),
    ("missing-family", "No Such Family Qx", 48, 0, 0, FONT_NOT_FOUND, "Label", None),
    ("missing-file", "Z:/nonexistent/folder/font.ttf", 48, 0, 0, FONT_NOT_FOUND, "Label", None),
    ("no-glyph", "DejaVu Sans", 48, 0, 0, NO_GLYPH, "中文", None),
]
# MOZE_ROTATE_0, _90, _180 and _270.
ROTATION = {0: 0, 90: 1, 180: 2, 270: 3}


def fail(message, work=None):
    print("FAIL " + message)
    for name in ("serve.err", "program.err"):
        path = os.path.join(work or "", name)
        if work and os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    print("  %s: %s" % (name, line.rstrip()))
    sys.exit(1)


def wait_for(predicate, seconds, what, work):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    fail(what, work)


def read_file(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def ocr(png, turn, language, lines, work):
    """The label's text as tesseract reads it, the picture turned back."""
    picture = Image.open(png).convert("L")
    if turn:
        # Turned clockwise when printed: counter-clockwise to read.
        picture = picture.rotate(turn, expand=True, fillcolor=255)
    box = picture.point(lambda v: 255 if v < 128 else 0).getbbox()
    if not box:
        return ""
    picture = picture.crop(box)
    framed = Image.new("L", (picture.width + 80, picture.height + 80), 255)
    framed.paste(picture, (40, 40))
    path = os.path.join(work, "ocr-" + os.path.basename(png))
    framed.save(path)
    psm = "6" if lines > 1 else "7"
    out = subprocess.run(["tesseract", path, "stdout", "-l", language, "--psm", psm],
                         capture_output=True, text=True, timeout=120)
    return out.stdout


def squeeze(text):
    return re.sub(r"\s+", "", text)


def main():
    wine_run, tool, program, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    work = os.path.abspath(work)
    cases_path = os.path.join(work, "cases.tsv")
    with open(cases_path, "w", encoding="utf-8", newline="\n") as f:
        for name, font, height, turn, style, code, text, _ in CASES:
            f.write("\t".join([name, font, str(height), str(ROTATION[turn]), str(style), str(code), text]) + "\n")

    # An English Windows user, whatever the machine's own locale.
    env = dict(os.environ, LC_ALL="C.UTF-8", MOZE_WINE_TIMEOUT="180")
    with open(os.path.join(work, "serve.out"), "w") as out, open(os.path.join(work, "serve.err"), "w") as err:
        serve = subprocess.Popen([wine_run, tool, "serve", "--listen", "127.0.0.1:0", "--out", "Z:" + work + "/out"],
                                 stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env,
                                 start_new_session=True)
    try:
        port = wait_for(lambda: (re.search(r"^listening on 127\.0\.0\.1:(\d+),", read_file(
            os.path.join(work, "serve.out")), re.M) or [None, None])[1], 60, "serve did not say where it listens",
            work)
        with open(os.path.join(work, "program.out"), "w") as out, \
                open(os.path.join(work, "program.err"), "w") as err:
            status = subprocess.run([wine_run, program, "Z:" + cases_path, "NET,127.0.0.1," + port],
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env,
                                    timeout=300).returncode
        said = read_file(os.path.join(work, "program.out")).replace("\r", "")
        if status != 0:
            fail("the program exited with %d: %s" % (status, said.strip()), work)
        printed = re.findall(r"^label (\S+)$", said, re.M)
        expected = [c[0] for c in CASES if c[5] == 0]
        if printed != expected:
            fail("labels printed: %s, not %s" % (printed, expected), work)
        codes = dict(re.findall(r"^code (\S+) (-?\d+)$", said, re.M))
        for name, _, _, _, _, code, _, _ in CASES:
            if codes.get(name) != str(code):
                fail("%s gave %s, not %d" % (name, codes.get(name), code), work)
        log = os.path.join(work, "out", "vprinter.log")
        wait_for(lambda: len(re.findall(r"^label \d+:", read_file(log), re.M)) >= len(expected), 60,
                 "the virtual printer did not draw %d labels" % len(expected), work)
    finally:
        os.killpg(serve.pid, signal.SIGINT)
        try:
            serve.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(serve.pid, signal.SIGKILL)
            serve.wait()
    if len(re.findall(r"^label \d+:", read_file(log), re.M)) != len(expected):
        fail("the failed calls printed labels: %s" % read_file(log), work)
    print("ok the calls that must fail gave -105 and -106 and printed nothing")

    failures = 0
    labels = iter(range(1, len(expected) + 1))
    for name, font, _, turn, _, code, text, language in CASES:
        if code != 0:
            continue
        png = os.path.join(work, "out", "label-%06d.png" % next(labels))
        lines = text.split("\\n")
        read = ocr(png, turn, language, len(lines), work)
        if squeeze(read) == squeeze("".join(lines)):
            print("ok %s: tesseract (%s) reads %r" % (name, language, read.strip()))
        else:
            print("FAIL %s: tesseract (%s) reads %r, not %r (%s)" % (name, language, read.strip(), text, png))
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
