#!/usr/bin/env python3
"""Text pictures end to end: `mozelabel text` prints to the virtual printer
(`mozelabel serve` on a loopback port) and tesseract reads each label's PNG
back. Chinese, an Arabic right-to-left sentence with Latin digits and Latin
text must read exactly as sent (white space aside), turned back from 90, 180
and 270 degrees too; Arabic letters must be joined; bold and underline must
show; fonts and texts the library refuses must print no label.

    check_text_pictures.py MOZELABEL WORK_DIR [WINE_RUN]

With WINE_RUN (scripts/wine-run) MOZELABEL is the Windows tool, run under
Wine as an English-locale user, so that its DLL's text layout is what is
read; it reaches files through Z:. Needs Pillow and tesseract with chi_sim,
ara and eng.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time

from PIL import Image

MODEL = "ML-2100"  # 1680 dots wide; the virtual printer draws it dot for dot
CHINESE = "中文标签打印测试"
ARABIC = "مرحبا بالعالم 2024"
LATIN = "Label 42: quick brown fox"
# The Windows tool under Wine reads Linux paths through Z:.
DRIVE = ""
CASES = [
    # (what, font, height, text, tesseract language); a font file's path
    # is spelt here as Linux spells it.
    ("Chinese", "WenQuanYi Micro Hei", 64, CHINESE, "chi_sim"),
    ("Chinese from its file", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 64, CHINESE, "chi_sim"),
    ("Arabic", "Noto Sans Arabic", 64, ARABIC, "ara"),
    ("Latin", "DejaVu Sans", 56, LATIN, "eng"),
]

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def font_path(font):
    return DRIVE + font if font.startswith("/") else font


class VirtualPrinter:
    def __init__(self, command, out, env):
        self.command, self.out, self.env = command, out, env
        # A session of its own: a stop reaches the program behind any launcher.
        self.proc = subprocess.Popen(command + ["serve", "--listen", "127.0.0.1:0", "--out", DRIVE + out, "--model",
                                                MODEL], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                     env=env, start_new_session=True)
        line = self.proc.stdout.readline()
        found = re.search(r"listening on 127\.0\.0\.1:(\d+)", line)
        if not found:
            self.proc.kill()
            raise SystemExit("serve did not say where it listens: " + line)
        self.port = "NET,127.0.0.1," + found.group(1)
        self.labels = 0

    def text(self, text, *options, stdin=None):
        """Runs `mozelabel text` (with stdin: TEXT is '-' and stdin its bytes);
        (exit code, stderr, the new label's path or None)."""
        args = [c.encode() for c in self.command] + [b"text", b"--port", self.port.encode(), b"--model",
                                                     MODEL.encode()]
        args += [o.encode() if isinstance(o, str) else o for o in options]
        args.append(text.encode() if isinstance(text, str) else text)
        run = subprocess.run(args, input=stdin, capture_output=True, timeout=120, env=self.env)
        return run.returncode, run.stderr.decode(errors="replace"), self.next_label(run.returncode == 0)

    def next_label(self, expected):
        """The label printed last, once the printer has logged it; None when none came."""
        path = os.path.join(self.out, "label-%06d.png" % (self.labels + 1))
        log = os.path.join(self.out, "vprinter.log")
        deadline = time.time() + (10 if expected else 0.5)
        while time.time() < deadline:
            if os.path.exists(log) and ("label %d:" % (self.labels + 1)) in open(log, encoding="utf-8").read():
                self.labels += 1
                return path
            time.sleep(0.05)
        return None

    def stop(self):
        os.killpg(self.proc.pid, signal.SIGINT)
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()


def upright(path, degrees):
    """The label turned back, cropped to its ink with a white margin."""
    image = Image.open(path).convert("L")
    # PIL turns counter-clockwise: the same angle undoes a clockwise turn.
    image = image.rotate(degrees, expand=True, fillcolor=255)
    box = image.point(lambda v: 255 if v < 128 else 0).getbbox()
    return with_margin(image.crop(box)) if box else image


def with_margin(image, margin=24):
    out = Image.new("L", (image.width + 2 * margin, image.height + 2 * margin), 255)
    out.paste(image, (margin, margin))
    return out


def read(image, language, work, *options):
    path = os.path.join(work, "ocr.png")
    image.save(path)
    run = subprocess.run(["tesseract", path, "-", "-l", language, "--psm", "6", *options], capture_output=True,
                         text=True, timeout=120)
    return run.stdout


def normal(text, language):
    # Chinese has no spaces of its own; tesseract puts some between characters.
    return "".join(text.split()) if language == "chi_sim" else " ".join(text.split())


def black(image):
    return sum(1 for v in image.getdata() if v < 128)


def components(image):
    """Groups of black dots that touch (8 neighbours)."""
    width, height = image.size
    dots = image.load()
    seen = set()
    count = 0
    for y in range(height):
        for x in range(width):
            if dots[x, y] >= 128 or (x, y) in seen:
                continue
            count += 1
            stack = [(x, y)]
            seen.add((x, y))
            while stack:
                cx, cy = stack.pop()
                for nx in (cx - 1, cx, cx + 1):
                    for ny in (cy - 1, cy, cy + 1):
                        if 0 <= nx < width and 0 <= ny < height and (nx, ny) not in seen and dots[nx, ny] < 128:
                            seen.add((nx, ny))
                            stack.append((nx, ny))
    return count


def longest_rows(image):
    """The longest horizontal run of black dots in each row."""
    width, height = image.size
    dots = image.load()
    out = []
    for y in range(height):
        best = run = 0
        for x in range(width):
            run = run + 1 if dots[x, y] < 128 else 0
            best = max(best, run)
        out.append(best)
    return out


def main():
    global DRIVE
    tool, work = sys.argv[1], os.path.abspath(sys.argv[2])
    command, env = [tool], dict(os.environ)
    if len(sys.argv) > 3:
        command, DRIVE = [sys.argv[3], tool], "Z:"
        # An English user whose command line Wine reads as UTF-8.
        env["LC_ALL"] = "C.UTF-8"
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for language in ("chi_sim", "ara", "eng"):
        langs = subprocess.run(["tesseract", "--list-langs"], capture_output=True, text=True).stdout.split()
        if language not in langs:
            raise SystemExit("tesseract has no '%s' (Debian: tesseract-ocr-%s)" % (
                language, {"chi_sim": "chi-sim"}.get(language, language)))
    printer = VirtualPrinter(command, os.path.join(work, "labels"), env)
    try:
        for what, font, height, text, language in CASES:
            for degrees in (0, 90, 180, 270):
                code, err, label = printer.text(text, "--font", font_path(font), "--height", str(height),
                                                "--rotation", str(degrees), "--x", "40", "--y", "40")
                if code != 0 or not label:
                    check(False, "%s at %d: printed (exit %d: %s)" % (what, degrees, code, err.strip()))
                    continue
                got = read(upright(label, degrees), language, work)
                check(normal(got, language) == normal(text, language),
                      "%s at %d degrees reads back: %r" % (what, degrees, got.strip()))

        code, err, label = printer.text("First line\nSecond line", "--font", "DejaVu Sans", "--height", "56")
        got = read(upright(label, 0), "eng", work) if label else ""
        check(normal(got, "eng") == "First line Second line", "two lines read back in order: %r" % got.strip())

        # Joined: the word drawn with its letters kept apart (a zero-width
        # non-joiner between each) falls into more pieces than the word.
        word = "بالعالم"
        apart = "\u200c".join(word)
        pieces = []
        for text in (word, apart):
            code, err, label = printer.text(text, "--font", "Noto Sans Arabic", "--height", "64")
            pieces.append(components(upright(label, 0)) if label else 0)
        check(0 < pieces[0] < pieces[1], "Arabic letters are joined: %d pieces joined, %d apart" % tuple(pieces))

        # A line that begins in Arabic runs right to left: the Latin word and
        # digits at its end stand at its left (in a font with both scripts).
        # Wine 8's Uniscribe puts a Latin word followed by digits at such a
        # line's right end, unlike the bidirectional rules: not checked there.
        code, err, label = printer.text("العدد المطلوب هو ABC 123", "--font", "DejaVu Sans", "--height", "64")
        if DRIVE:
            print("skip the Latin end of a right-to-left line: Wine's Uniscribe orders it otherwise")
        elif label:
            line = upright(label, 0)
            halves = [with_margin(line.crop((0, 0, line.width // 2, line.height))),
                      with_margin(line.crop((line.width // 2, 0, line.width, line.height)))]
            latin = [read(half, "eng", work, "-c", "tessedit_char_whitelist=ABC0123456789").strip() for half in halves]
            check("ABC" in latin[0] and "123" in latin[0] and "ABC" not in latin[1],
                  "the Latin end of a right-to-left line stands at its left: %r" % latin)
        else:
            check(False, "the right-to-left line printed (exit %d: %s)" % (code, err.strip()))

        # Bold and underline: more ink, and a long line under the text.
        styles = {}
        for style in ("", "--bold", "--underline"):
            options = ["--font", "DejaVu Sans", "--height", "64"] + ([style] if style else [])
            code, err, label = printer.text("Hill 11", *options)
            styles[style] = upright(label, 0) if label else None
        if all(styles.values()):
            plain, bold = black(styles[""]), black(styles["--bold"])
            check(bold > plain * 5 // 4, "bold has more ink: %d dots against %d" % (bold, plain))
            text_width = styles[""].width - 48
            plain_rows = longest_rows(styles[""])
            underlined = styles["--underline"].height > styles[""].height or any(
                run >= text_width * 9 // 10 for run in longest_rows(styles["--underline"]))
            check(underlined and max(plain_rows) < text_width * 9 // 10,
                  "underline draws a line as long as the text")
        else:
            check(False, "the styled labels printed")

        # Refusals: each says its code and prints no label.
        refusals = [
            ("a family that is not installed", ["--font", "No Such Family", "--height", "40"], "Label", ": -105:"),
            ("a font file that is not there", ["--font", font_path("/nonexistent/Font.ttf"), "--height", "40"],
             "Label", ": -105:"),
            ("Chinese in a Latin-only font", ["--font", "DejaVu Sans", "--height", "40"], CHINESE, ": -106:"),
            # Through standard input: a Windows command line holds no bytes
            # that are not text.
            ("text that is not UTF-8", ["--font", "DejaVu Sans", "--height", "40"], b"caf\xe9\n", ": -1:"),
            ("wider than the model", ["--font", "DejaVu Sans", "--height", "200"], "W" * 60, ": -25:"),
            ("a height out of range", ["--font", "DejaVu Sans", "--height", "1001"], "Label", "--height"),
        ]
        for what, options, text, says in refusals:
            if isinstance(text, bytes):
                code, err, label = printer.text("-", *options, stdin=text)
            else:
                code, err, label = printer.text(text, *options)
            check(code != 0 and says in err and label is None,
                  "%s is refused with '%s' and no label (exit %d: %s)" % (what, says, code, err.strip()))
    finally:
        printer.stop()
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    print("all text picture checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
