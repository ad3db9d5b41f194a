#!/usr/bin/env python3
"""Writes the label files that the Windows tool must draw exactly as the
Linux tool does: Latin and Chinese text in the cell fonts and ROMAN.TTF
(each code page, every rotation), every barcode type, QR codes, PDF417,
boxes, and a picture whose raster bytes hold CR, LF, 0x1A and 0x00.

usage: label_set.py OUTDIR"""
import os
import sys

BARCODES = [
    ("128", "ABC-123"), ("128M", "!105ABC!100123"), ("EAN128", "(01)12345678901231"),
    ("25", "1234567890"), ("25C", "123456789"), ("39", "CODE39+abc"), ("39C", "AB12"),
    ("39S", "CODE39S"), ("93", "CODE93"), ("EAN13", "123456789012"), ("EAN13+2", "12345678901212"),
    ("EAN13+5", "12345678901212345"), ("EAN8", "1234567"), ("EAN8+2", "123456712"),
    ("EAN8+5", "123456712345"), ("CODA", "A1234B"), ("POST", "12345"), ("UPCA", "01234567890"),
    ("UPCA+2", "0123456789012"), ("UPCA+5", "0123456789012345"), ("UPCE", "0123456"),
    ("UPCE+2", "012345612"), ("UPCE+5", "012345612345"), ("CPOST", "123456"), ("MSI", "123456"),
    ("MSIC", "123456"), ("PLESSEY", "12345AB"), ("ITF14", "1234567890123"),
    ("EAN14", "1234567890123"), ("11", "123-45"),
]


def line(text):
    return text.encode("latin-1") + b"\r\n"


def label(width_mm, height_mm, body):
    return line("SIZE %d mm,%d mm" % (width_mm, height_mm)) + line("CLS") + body + line("PRINT 1")


def cell_and_scalable_text():
    body = b""
    for font in range(10):
        body += line('TEXT 10,%d,"%d",0,1,1,"Font %d: Ag?"' % (10 + font * 50, font, font))
    for rotation in (0, 90, 180, 270):
        body += line('TEXT %d,%d,"3",%d,2,1,"Rot %d"' % (700 + rotation, 300, rotation, rotation))
        body += line('TEXT %d,%d,"ROMAN.TTF",%d,14,10,"Roman %d"' % (700 + rotation, 650, rotation, rotation))
    body += line('TEXT 10,560,"ROMAN.TTF",0,24,24,"Proportional \xc4\xd6\xdc \xe9"')
    body += line('BLOCK 10,620,600,200,"ROMAN.TTF",0,12,12,10,2,"A block of words that wraps at blanks'
                 ' and is centred line by line"')
    return label(140, 110, body)


def chinese_text():
    body = b""
    for codepage, encoding in (("936", "gbk"), ("54936", "gb18030"), ("950", "big5"), ("UTF-8", "utf-8")):
        body += line("CODEPAGE " + codepage)
        y = {"936": 10, "54936": 170, "950": 330, "UTF-8": 490}[codepage]
        text = "标签打印" if encoding != "big5" else "標籤列印"
        extra = b""
        if encoding == "gb18030":
            # Two- and four-byte sequences beyond GBK, some that the
            # system's code page 936 reads otherwise, and a bad one.
            extra = " \u00e9\u1e3f\u3400\u20087\U0001F600".encode("gb18030") + b" \xfe\x51\x81\x30 end"
        elif encoding == "big5":
            extra = b" \xa1\x45\xa1\xc3\xf9\xd6\xf9\xfe\xc8\xa4"
        for dy, font, mul in ((0, "3", 1), (40, "5", 2)):
            body += b'TEXT 10,%d,"%s",0,1,%d,"%s %s%s"\r\n' % (
                y + dy, font.encode(), mul, codepage.encode(), text.encode(encoding), extra)
        body += b'TEXT 560,%d,"ROMAN.TTF",0,20,20,"%s%s"\r\n' % (y, text.encode(encoding), extra)
    return label(110, 90, body)


def barcodes():
    body = b""
    for i, (kind, data) in enumerate(BARCODES):
        x, y = 20 + (i % 3) * 420, 20 + (i // 3) * 170
        rotation = (0, 90, 180, 270)[i % 4] if i % 5 == 0 else 0
        body += line('BARCODE %d,%d,"%s",80,%d,%d,2,4,"%s"' % (x, y, kind, i % 2, rotation, data))
    return label(165, 220, body)


def matrix_codes():
    body = line('QRCODE 20,20,L,4,A,0,"https://example.org/label"')
    body += line('QRCODE 300,20,H,6,M,90,M2,S3,"B0012Hello World!"')
    body += line("CODEPAGE 936")
    body += b'QRCODE 20,320,M,5,A,0,"\xb1\xea\xc7\xa9 label"\r\n'
    body += line('PDF417 300,320,400,200,0,"PDF417 text of a fair length, 1234567890"')
    body += line('PDF417 20,560,600,150,0,E4,W3,H6,C5,"options and data"')
    return label(100, 100, body)


def boxes_and_picture():
    body = line("BOX 10,10,500,300,1") + line("BOX 30,30,480,280,6") + line("BOX 60,60,61,61,1")
    rows, bytes_per_row = 64, 8
    raster = bytearray()
    for y in range(rows):
        for b in range(bytes_per_row):
            # A checkerboard with the bytes that text mode would mangle.
            raster.append((0x0D, 0x0A, 0x1A, 0x00, 0xFF, 0xAA)[(y + b) % 6])
    for mode in (0, 1, 2):
        body += line("BITMAP %d,100,%d,%d,%d" % (100 + mode * 120, bytes_per_row, rows, mode)) + bytes(raster)
    body += line('TEXT 110,120,"4",0,1,1,"over the picture"')
    return label(70, 45, body)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, make in (("text", cell_and_scalable_text), ("chinese", chinese_text), ("barcodes", barcodes),
                       ("matrix", matrix_codes), ("picture", boxes_and_picture)):
        with open(os.path.join(out, name + ".prn"), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
