#!/usr/bin/env python3
"""Writes the program icon, a 16 x 16, 16-colour small computer, from the same rows of palette
letters that the Install button's glyph is drawn from (ui/glyphs.cpp, kComputer).

Usage: draw_icon.py ui/glyphs.cpp ui/resources/setup.ico
"""
import re
import struct
import sys

PALETTE = "0rgybmcsdRGYBMCw"  # the standard 16 colours, in the order of a 4-bit colour table
COLOURS = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
           (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
           (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def computer_rows(source):
    block = re.search(r"kComputer\[16\] = \{(.*?)\};", source, re.S).group(1)
    rows = re.findall(r'"([^"]{16})"', block)
    assert len(rows) == 16
    return rows


def icon(rows):
    pixels = b""
    mask = b""
    for row in reversed(rows):  # bottom-up
        nibbles = [PALETTE.index(c) if c != "." else 0 for c in row]
        pixels += bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, 16, 2))
        bits = 0
        for c in row:
            bits = bits << 1 | (c == ".")
        mask += struct.pack(">H", bits) + b"\0\0"  # rows padded to 32 bits
    header = struct.pack("<IiiHHIIiiII", 40, 16, 32, 1, 4, 0, len(pixels) + len(mask), 0, 0, 16, 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in COLOURS)
    image = header + table + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 16, 16, 16, 0, 1, 4, len(image), 22)
    return directory + image


if __name__ == "__main__":
    with open(sys.argv[1]) as source, open(sys.argv[2], "wb") as out:
        out.write(icon(computer_rows(source.read())))
