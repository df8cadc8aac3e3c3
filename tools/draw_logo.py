#!/usr/bin/env python3
"""Draws the sample medium's logo: "ZELPH DEMO" in large block letters on a blue field with a
lighter band, 265 x 115 pixels, 24-bit Windows bitmap. Usage: draw_logo.py <output.bmp>"""
import struct
import sys

WIDTH, HEIGHT, SCALE = 265, 115, 4
FONT = {  # 5 x 7 letters, one string a row
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    " ": ["00000"] * 7,
}


def lit(text, x0, y0):
    """The pixels of `text` drawn at (x0, y0)."""
    pixels = set()
    for n, letter in enumerate(text):
        for row, bits in enumerate(FONT[letter]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    for dy in range(SCALE):
                        for dx in range(SCALE):
                            pixels.add((x0 + (n * 6 + col) * SCALE + dx, y0 + row * SCALE + dy))
    return pixels


def colour(x, y, letters):
    if (x, y) in letters:
        return (255, 255, 255)
    if (x + 3, y + 3) in letters:
        return (8, 8, 40)  # shadow
    if 78 <= y <= 84:
        return (250, 200, 40)  # the band
    shade = y * 150 // HEIGHT
    return (20, 30 + shade // 3, 90 + shade)


def main(path):
    text = "ZELPH DEMO"
    x0 = (WIDTH - (len(text) * 6 - 1) * SCALE) // 2
    letters = lit(text, x0, 28)
    stride = (WIDTH * 3 + 3) // 4 * 4
    rows = []
    for y in reversed(range(HEIGHT)):
        row = b"".join(struct.pack("<BBB", *reversed(colour(x, y, letters))) for x in range(WIDTH))
        rows.append(row + b"\0" * (stride - WIDTH * 3))
    bits = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(bits), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + bits)


if __name__ == "__main__":
    main(sys.argv[1])
