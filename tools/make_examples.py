#!/usr/bin/env python3
"""Writes the example Atlo files in examples/ and, with --corpus, a seed corpus
for the fuzzer. Everything here is drawn by this script; nothing comes from
elsewhere.

  testcard.at  80 x 20, plain rows, built-in font and palette: all 256 glyphs
               and all 16 x 16 colour pairs.
  sunset.at    80 x 25, a palette of its own, compressed rows that use all
               four run types.
  twobank.at   80 x 30, a 512-glyph font of its own with 12 scan lines per
               glyph, blinking on.

Usage: tools/make_examples.py [--out DIR] [--corpus DIR]
"""
import argparse
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

FLAG_PALETTE, FLAG_FONT, FLAG_COMPRESSED, FLAG_NO_BLINK, FLAG_512_CHARS = 1, 2, 4, 8, 16
RUN_LITERAL, RUN_CHAR, RUN_ATTR, RUN_BOTH = 0, 1, 2, 3


def header(width, height, font_height, flags):
    return b"ATLO\x1a" + bytes([width & 255, width >> 8, height & 255, height >> 8, font_height, flags])


def plain_rows(rows):
    return b"".join(bytes([c for cell in row for c in cell]) for row in rows)


def encode_row(row):
    """Run-length codes one row greedily: a run of one repeated cell, else of
    one repeated character or attribute, else literal cells."""
    out = bytearray()
    x, width = 0, len(row)

    def same(start, key):
        n = 1
        while start + n < width and n < 64 and key(row[start + n]) == key(row[start]):
            n += 1
        return n

    literal = []

    def flush_literal():
        while literal:
            chunk = literal[:64]
            del literal[:64]
            out.append((RUN_LITERAL << 6) | (len(chunk) - 1))
            for cell in chunk:
                out.extend(cell)

    while x < width:
        both = same(x, lambda c: c)
        chars = same(x, lambda c: c[0])
        attrs = same(x, lambda c: c[1])
        if both >= 2:
            flush_literal()
            out.append((RUN_BOTH << 6) | (both - 1))
            out.extend(row[x])
            x += both
        elif chars >= 3 or attrs >= 3:
            flush_literal()
            if chars >= attrs:
                out.append((RUN_CHAR << 6) | (chars - 1))
                out.append(row[x][0])
                out.extend(cell[1] for cell in row[x:x + chars])
                x += chars
            else:
                out.append((RUN_ATTR << 6) | (attrs - 1))
                out.append(row[x][1])
                out.extend(cell[0] for cell in row[x:x + attrs])
                x += attrs
        else:
            literal.append(row[x])
            x += 1
    flush_literal()
    return bytes(out)


def run_types(data, width, height):
    """The run types used by compressed image data."""
    seen, at = set(), 0
    for _ in range(height):
        x = 0
        while x < width:
            run = data[at]
            n, kind = (run & 63) + 1, run >> 6
            seen.add(kind)
            at += 1 + {RUN_LITERAL: 2 * n, RUN_CHAR: 1 + n, RUN_ATTR: 1 + n, RUN_BOTH: 2}[kind]
            x += n
    return seen


def text_row(width, text, attr, fill_attr=None):
    fill_attr = attr if fill_attr is None else fill_attr
    start = (width - len(text)) // 2
    row = [(0x20, fill_attr)] * width
    for i, ch in enumerate(text):
        row[start + i] = (ord(ch), attr)
    return row


def testcard():
    width, height = 80, 20
    rows = [text_row(width, " Atloconv test card: 256 glyphs, 16 x 16 colours ", 0x1F, 0x11)]
    rows.append([(0x20, 0x07)] * width)
    hexdigits = "0123456789ABCDEF"
    for r in range(16):
        row = [(0x20, 0x07)] * width
        # Glyph table: glyph r * 16 + c, light grey on black.
        row[3] = (ord(hexdigits[r]), 0x0E)
        for c in range(16):
            row[5 + 2 * c] = (r * 16 + c, 0x07)
        # Colour pairs: background r, foreground c, each pair as two cells.
        for c in range(16):
            attr = (r << 4) | c
            row[40 + 2 * c] = (ord(hexdigits[r]), attr)
            row[41 + 2 * c] = (ord(hexdigits[c]), attr)
        rows.append(row)
    rows.append([(0x20, 0x07)] * width)
    rows.append(text_row(width, "\xb0\xb1\xb2\xdb built-in font and palette \xdb\xb2\xb1\xb0".encode("latin-1").decode("latin-1"), 0x0B, 0x07))
    assert len(rows) == height
    return header(width, height, 16, FLAG_NO_BLINK) + plain_rows(rows)


def sunset():
    width, height = 80, 25
    # A palette of its own (components 0..63): night blue to sun orange.
    palette = [
        (0, 0, 8), (4, 2, 20), (12, 4, 28), (24, 6, 30), (40, 10, 26), (52, 18, 16), (60, 30, 8), (63, 44, 10),
        (63, 56, 24), (63, 63, 48), (8, 16, 10), (4, 10, 6), (10, 24, 40), (20, 36, 52), (48, 48, 56), (63, 63, 63),
    ]
    rows = []
    sky_bands = [0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7]
    for r in range(height):
        row = []
        for x in range(width):
            if r < 14:
                band = sky_bands[r]
                dx, dy = x - 40, (r - 13) * 2.2
                if dx * dx + dy * dy < 81:
                    row.append((0xDB, 0x08 | (9 << 4) if dx * dx + dy * dy < 30 else 0x87))
                elif (x * 7 + r * 13) % 37 == 0 and r < 6:
                    row.append((0xFA, (band << 4) | 0x0F))  # a star
                else:
                    row.append((0xB1 if (x + r) % 2 else 0xB0, (band << 4) | min(band + 1, 7)))
            elif r < 17:
                # Hills: one character, the attribute shading along the row.
                row.append((0xDF, (0x0B << 4) | (0x0A if (x // 5 + r) % 2 else 0x0B)))
            elif r < 24:
                # Water: ripples of one attribute over changing characters.
                row.append((b"~-=~"[(x + r) % 4] if (x // 9 + r) % 3 else 0xF7, (0x0C << 4) | 0x0D))
            else:
                row = text_row(width, "sunset.at - a palette of its own, compressed rows", 0x0F, 0x0B << 4)
                break
        rows.append(row)
    # A literal run: alternating cells.
    rows[15][10:14] = [(0x41, 0xA2), (0x42, 0xB3), (0x43, 0xC4), (0x44, 0xD5)]
    data = b"".join(encode_row(row) for row in rows)
    assert run_types(data, width, height) == {RUN_LITERAL, RUN_CHAR, RUN_ATTR, RUN_BOTH}
    return header(width, height, 16, FLAG_PALETTE | FLAG_COMPRESSED | FLAG_NO_BLINK) + bytes(
        c for rgb in palette for c in rgb) + data


def builtin_font():
    """The built-in 8x16 font, read back from the program's own source."""
    with open(os.path.join(ROOT, "src", "atlo", "image", "DefaultFont.cpp")) as f:
        values = [int(v, 16) for v in re.findall(r"0x([0-9A-F]{2}),", f.read())]
    assert len(values) == 4096
    return values


def twobank():
    width, height, font_height = 80, 30, 12
    vga = builtin_font()
    font = []
    for g in range(256):  # lower bank: the VGA glyphs without their blank top and bottom lines
        font.extend(vga[g * 16 + 2:g * 16 + 14])
    for g in range(256):  # upper bank: the same glyphs slanted, one pixel per three lines
        lines = vga[g * 16 + 2:g * 16 + 14]
        font.extend(line >> (3 - s // 3) for s, line in enumerate(lines))
    rows = []
    for r in range(height):
        row = [(0x20, 0x07)] * width
        if r == 0:
            row = text_row(width, "twobank.at: 512 glyphs of 12 lines; attribute bit 3 picks the bank", 0x17)
        elif 2 <= r < 18:
            for c in range(16):
                g = (r - 2) * 16 + c
                row[4 + 2 * c] = (g, 0x07)         # lower bank, grey
                row[44 + 2 * c] = (g, 0x0F)        # upper bank (bit 3), grey
        elif r == 20:
            row = text_row(width, "Upright text in the lower bank", 0x02)
        elif r == 21:
            row = text_row(width, "Slanted text in the upper bank", 0x0E)  # bit 3: upper bank, colour 6
        elif r == 23:
            row = text_row(width, "This line blinks on a real screen", 0x84)
        rows.append(row)
    return header(width, height, font_height, FLAG_FONT | FLAG_512_CHARS) + bytes(font) + plain_rows(rows)


def corpus():
    """Small seeds for the fuzzer: one per kind of block and run type."""
    seeds = {
        "header-only": header(0, 0, 16, 0),
        "palette-only": header(0, 0, 16, FLAG_PALETTE) + bytes(range(48)),
        "font-only": header(0, 0, 4, FLAG_FONT) + bytes(range(256)) * 4,
        "font-512": header(0, 0, 2, FLAG_FONT | FLAG_512_CHARS) + bytes(1024),
        "plain": header(2, 2, 16, FLAG_NO_BLINK) + bytes([0x41, 0x1E, 0x42, 0x2F, 0x43, 0x9E, 0x44, 0xF0]),
        "run-literal": header(3, 1, 16, FLAG_COMPRESSED) + bytes([0x02, 1, 2, 3, 4, 5, 6]),
        "run-char": header(3, 1, 16, FLAG_COMPRESSED) + bytes([0x42, 0x41, 7, 8, 9]),
        "run-attr": header(3, 1, 16, FLAG_COMPRESSED) + bytes([0x82, 0x1E, 0x41, 0x42, 0x43]),
        "run-both": header(64, 1, 16, FLAG_COMPRESSED) + bytes([0xFF, 0xDB, 0x4E]),
        "all-blocks": header(2, 1, 1, FLAG_PALETTE | FLAG_FONT | FLAG_COMPRESSED) + bytes(48) + bytes(256)
        + bytes([0xC1, 0x20, 0x07]),
    }
    return seeds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=os.path.join(ROOT, "examples"))
    parser.add_argument("--corpus", help="also write the fuzzer's seed corpus here")
    args = parser.parse_args()
    examples = {"testcard.at": testcard(), "sunset.at": sunset(), "twobank.at": twobank()}
    os.makedirs(args.out, exist_ok=True)
    for name, data in examples.items():
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)
    if args.corpus:
        os.makedirs(args.corpus, exist_ok=True)
        for name, data in list(corpus().items()) + list(examples.items()):
            with open(os.path.join(args.corpus, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
