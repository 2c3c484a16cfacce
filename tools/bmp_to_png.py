#!/usr/bin/env python3
"""Turns a 4-bit BMP written by atloconv into a palette PNG, for the pictures
in docs/. Handles only what atloconv writes: uncompressed, 4 bits per pixel,
16-colour table, bottom-up rows.

Usage: tools/bmp_to_png.py IN.bmp OUT.png
"""
import struct
import sys
import zlib


def read_bmp(path):
    data = open(path, "rb").read()
    if data[:2] != b"BM":
        sys.exit("not a BMP")
    offset, = struct.unpack_from("<I", data, 10)
    width, height, planes, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 4 or height <= 0:
        sys.exit("only bottom-up 4-bit BMPs are handled")
    colours = [tuple(data[54 + 4 * i + k] for k in (2, 1, 0)) for i in range(16)]
    stride = ((width * 4 + 31) // 32) * 4
    rows = []
    for y in range(height):
        line = data[offset + (height - 1 - y) * stride:][:stride]
        pixels = bytearray()
        for x in range(width):
            byte = line[x // 2]
            pixels.append(byte >> 4 if x % 2 == 0 else byte & 15)
        rows.append(bytes(pixels))
    return width, height, colours, rows


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def write_png(path, width, height, colours, rows):
    raw = b"".join(b"\x00" + row for row in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
    png += chunk(b"PLTE", bytes(c for rgb in colours for c in rgb))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    open(path, "wb").write(png)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    write_png(sys.argv[2], *read_bmp(sys.argv[1]))


if __name__ == "__main__":
    main()
