#!/usr/bin/env python3
"""Writes the Chinese code page tables of the Windows tool as C++: every
GB18030 and Big5 character as the build machine's C library (glibc's
iconv, which the Linux tool decodes with) reads it, so that both tools
turn the same bytes into the same text. Windows' own code pages differ
(no GB18030 under Wine; other code points for a few dozen characters).

usage: chinese_tables.py OUTPUT.cpp"""
import ctypes
import ctypes.util
import sys

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                       ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
FAILED = ctypes.c_size_t(-1).value


class Decoder:
    def __init__(self, charset):
        self.cd = libc.iconv_open(b"UTF-32LE", charset)
        if self.cd in (None, FAILED):
            sys.exit("iconv cannot read " + charset.decode())
        self.out = ctypes.create_string_buffer(16)

    def one(self, seq):
        """The one code point the whole sequence is, or 0."""
        libc.iconv(self.cd, None, None, None, None)
        src = ctypes.create_string_buffer(seq, len(seq))
        in_ptr, in_left = ctypes.c_char_p(ctypes.addressof(src)), ctypes.c_size_t(len(seq))
        out_ptr, out_left = ctypes.c_char_p(ctypes.addressof(self.out)), ctypes.c_size_t(16)
        r = libc.iconv(self.cd, ctypes.byref(in_ptr), ctypes.byref(in_left), ctypes.byref(out_ptr),
                       ctypes.byref(out_left))
        if r == FAILED or in_left.value != 0 or out_left.value != 12:
            return 0
        return int.from_bytes(self.out.raw[:4], "little")


def pairs(decoder):
    """Lead 0x81..0xFE by trail 0x40..0xFE."""
    return [decoder.one(bytes([lead, trail])) for lead in range(0x81, 0xFF) for trail in range(0x40, 0xFF)]


def four_byte_index(b1, b2, b3, b4):
    return (b1 - 0x81) * 12600 + (b2 - 0x30) * 1260 + (b3 - 0x81) * 10 + (b4 - 0x30)


def four_byte_runs(decoder):
    """Runs of consecutive sequences that map to consecutive code points:
    the two-plane part (0x81308130 to 0x8431A439) as the library has it,
    then the supplementary planes, linear from 0x90308130."""
    runs = []
    for b1 in range(0x81, 0x85):
        for b2 in range(0x30, 0x3A):
            for b3 in range(0x81, 0xFF):
                for b4 in range(0x30, 0x3A):
                    cp = decoder.one(bytes([b1, b2, b3, b4]))
                    if not cp:
                        continue
                    index = four_byte_index(b1, b2, b3, b4)
                    last = runs[-1] if runs else None
                    if last and last[0] + last[2] == index and last[1] + last[2] == cp:
                        last[2] += 1
                    else:
                        runs.append([index, cp, 1])
    first = four_byte_index(0x90, 0x30, 0x81, 0x30)
    for seq, cp in ((b"\x90\x30\x81\x30", 0x10000), (b"\x94\x39\xfc\x36", 0x1F600), (b"\xe3\x32\x9a\x35", 0x10FFFF)):
        if decoder.one(seq) != cp:
            sys.exit("iconv reads GB18030 %s as U+%X, not U+%X" % (seq.hex(), decoder.one(seq), cp))
    runs.append([first, 0x10000, 0x100000])
    return runs


def table(name, values):
    rows = ",\n".join("    " + ", ".join("0x%X" % v for v in values[i:i + 12]) for i in range(0, len(values), 12))
    return "const uint32_t %s[%d] = {\n%s,\n};\n" % (name, len(values), rows)


def main():
    gb = Decoder(b"GB18030")
    big5 = Decoder(b"BIG5")
    runs = four_byte_runs(gb)
    with open(sys.argv[1], "w") as f:
        f.write("// Made by tools/platform/win32/chinese_tables.py from the C library's iconv.\n")
        f.write('#include "platform/win32/chinese_tables.h"\n\nnamespace moze_platform {\n\n')
        f.write(table("kGb18030Pairs", pairs(gb)))
        f.write(table("kBig5Pairs", pairs(big5)))
        f.write("const FourByteRun kGb18030FourByteRuns[%d] = {\n" % len(runs))
        f.write("".join("    {0x%X, 0x%X, 0x%X},\n" % tuple(r) for r in runs))
        f.write("};\nconst size_t kGb18030FourByteRunCount = %d;\n\n}  // namespace moze_platform\n" % len(runs))


if __name__ == "__main__":
    main()
