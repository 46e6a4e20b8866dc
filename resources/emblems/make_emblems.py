#!/usr/bin/env python3
"""Writes the party emblems of the results table header: one 32 x 32 PNG per
ImageIndex that resources/data/columns.json uses (emblem_NN.png), a rounded
square in the column's colour with the acronym's letters in a contrasting
colour.  Indexes that no column uses get a grey square with their number, so
every position of the list holds a picture.  Run once from this folder; the
pictures are committed.  Needs only the Python standard library."""

import json
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
COLUMNS = os.path.join(HERE, "..", "data", "columns.json")
SIZE = 32

# A 5 x 7 pixel font, one string of 7 rows of 5 bits per glyph.
GLYPHS = {
    "A": "01110 10001 10001 11111 10001 10001 10001", "B": "11110 10001 10001 11110 10001 10001 11110",
    "C": "01110 10001 10000 10000 10000 10001 01110", "D": "11110 10001 10001 10001 10001 10001 11110",
    "E": "11111 10000 10000 11110 10000 10000 11111", "F": "11111 10000 10000 11110 10000 10000 10000",
    "G": "01110 10001 10000 10111 10001 10001 01111", "H": "10001 10001 10001 11111 10001 10001 10001",
    "I": "01110 00100 00100 00100 00100 00100 01110", "J": "00111 00010 00010 00010 00010 10010 01100",
    "K": "10001 10010 10100 11000 10100 10010 10001", "L": "10000 10000 10000 10000 10000 10000 11111",
    "M": "10001 11011 10101 10101 10001 10001 10001", "N": "10001 10001 11001 10101 10011 10001 10001",
    "O": "01110 10001 10001 10001 10001 10001 01110", "P": "11110 10001 10001 11110 10000 10000 10000",
    "Q": "01110 10001 10001 10001 10101 10010 01101", "R": "11110 10001 10001 11110 10100 10010 10001",
    "S": "01111 10000 10000 01110 00001 00001 11110", "T": "11111 00100 00100 00100 00100 00100 00100",
    "U": "10001 10001 10001 10001 10001 10001 01110", "V": "10001 10001 10001 10001 10001 01010 00100",
    "W": "10001 10001 10001 10101 10101 10101 01010", "X": "10001 10001 01010 00100 01010 10001 10001",
    "Y": "10001 10001 01010 00100 00100 00100 00100", "Z": "11111 00001 00010 00100 01000 10000 11111",
    "0": "01110 10001 10011 10101 11001 10001 01110", "1": "00100 01100 00100 00100 00100 00100 01110",
    "2": "01110 10001 00001 00010 00100 01000 11111", "3": "11111 00010 00100 00010 00001 10001 01110",
    "4": "00010 00110 01010 10010 11111 00010 00010", "5": "11111 10000 11110 00001 00001 10001 01110",
    "6": "00110 01000 10000 11110 10001 10001 01110", "7": "11111 00001 00010 00100 01000 01000 01000",
    "8": "01110 10001 10001 01110 10001 10001 01110", "9": "01110 10001 10001 01111 00001 00010 01100",
}


def png(pixels):
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def emblem(colour, text):
    r, g, b = colour
    ink = (0, 0, 0, 255) if 0.3 * r + 0.59 * g + 0.11 * b > 127.5 else (255, 255, 255, 255)
    pixels = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]
    for y in range(1, SIZE - 1):
        for x in range(1, SIZE - 1):
            corner = min(x - 1, SIZE - 2 - x) + min(y - 1, SIZE - 2 - y) < 3
            if not corner:
                edge = x in (1, SIZE - 2) or y in (1, SIZE - 2)
                pixels[y][x] = (r // 2, g // 2, b // 2, 255) if edge else (r, g, b, 255)
    lines = [text[:4], text[4:8]] if len(text) > 4 else [text]
    scale = 2 if len(text) <= 2 else 1
    height = len(lines) * 7 * scale + (len(lines) - 1) * 3
    top = (SIZE - height) // 2
    for n, line in enumerate(lines):
        width = len(line) * 6 * scale - scale
        left = (SIZE - width) // 2
        y0 = top + n * (7 * scale + 3)
        for i, ch in enumerate(line):
            rows = GLYPHS[ch].split()
            for gy, bits in enumerate(rows):
                for gx, bit in enumerate(bits):
                    if bit == "1":
                        for dy in range(scale):
                            for dx in range(scale):
                                pixels[y0 + gy * scale + dy][left + (i * 6 + gx) * scale + dx] = ink
    return png(pixels)


def main():
    with open(COLUMNS, encoding="utf-8") as f:
        columns = json.load(f)["columns"]
    used = {}
    for col in columns:
        index = col["imageIndex"]
        if index >= 2 and index not in used:
            letters = "".join(c for c in col["acronimo"].upper() if c in GLYPHS)
            used[index] = (tuple(col["color"]), letters)
    used[0] = ((96, 96, 96), "KEY")
    used[1] = ((128, 64, 0), "LN")
    for index in range(max(used) + 1):
        colour, text = used.get(index, ((192, 192, 192), str(index)))
        with open(os.path.join(HERE, "emblem_%02d.png" % index), "wb") as out:
            out.write(emblem(colour, text))


if __name__ == "__main__":
    main()
