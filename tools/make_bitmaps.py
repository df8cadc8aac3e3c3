#!/usr/bin/env python3
"""Writes one small Windows bitmap file for each variant of the format, with its own encoder,
and beside each the pixels that an independent decoder (ImageMagick) reads from it, as raw RGB
rows from the top. The picture tests compare the program's drawing with those.

Usage: make_bitmaps.py <folder>
"""
import os
import struct
import subprocess
import sys

WIDTH, HEIGHT = 5, 3  # an odd width, so every row is padded

# Sixteen colours whose channels survive 5- and 6-bit fields exactly (0 or full).
PALETTE = [(r, g, b) for r in (0, 255) for g in (0, 255) for b in (0, 255)]
PALETTE += [(128, 0, 0), (0, 128, 0), (0, 0, 128), (192, 192, 192),
            (128, 128, 0), (0, 128, 128), (128, 0, 128), (64, 32, 16)]


def index_at(x, y, colours):
    """The palette index of pixel (x, y), counted from the top row."""
    return (x + 3 * y) % colours


def rgb_at(x, y):
    return PALETTE[index_at(x, y, 8)]


def pad(row):
    return row + b"\0" * (-len(row) % 4)


def pack_indices(indices, bits):
    out, acc, filled = bytearray(), 0, 0
    for i in indices:
        acc = acc << bits | i
        filled += bits
        if filled == 8:
            out.append(acc)
            acc, filled = 0, 0
    if filled:
        out.append(acc << (8 - filled))
    return bytes(out)


def rows(top_down):
    order = range(HEIGHT) if top_down else range(HEIGHT - 1, -1, -1)
    return list(order)


def palette_bits(bits, top_down):
    colours = 1 << bits if bits < 8 else 16
    return b"".join(pad(pack_indices([index_at(x, y, colours) for x in range(WIDTH)], bits))
                    for y in rows(top_down))


def true_colour_bits(bits, top_down, masks=None):
    if bits == 16 and masks is None:
        masks = (0x7C00, 0x03E0, 0x001F)  # without bit fields: five bits a channel
    data = b""
    for y in rows(top_down):
        row = b""
        for x in range(WIDTH):
            r, g, b = rgb_at(x, y)
            if bits == 24:
                row += bytes((b, g, r))
            elif bits == 32 and masks is None:
                row += bytes((b, g, r, 0))
            else:
                value = 0
                for channel, mask in zip((r, g, b), masks[:3]):
                    shift = (mask & -mask).bit_length() - 1
                    top = mask >> shift
                    value |= (channel * top // 255) << shift
                if len(masks) > 3 and masks[3]:
                    value |= masks[3]
                row += value.to_bytes(bits // 8, "little")
        data += pad(row)
    return data


def rle_bits(bits):
    """Encoded runs, one pixel each way of coding: a run, then literal pixels, per row."""
    out = b""
    for y in range(HEIGHT - 1, -1, -1):
        indices = [index_at(x, y, 16) for x in range(WIDTH)]
        if bits == 8:
            out += bytes((1, indices[0]))                       # a run of one
            rest = indices[1:]
            out += bytes((0, len(rest))) + pad_word(bytes(rest))  # literal pixels
        else:
            out += bytes((1, indices[0] << 4))                  # a run of one
            rest = indices[1:]
            packed = pack_indices(rest, 4)
            out += bytes((0, len(rest))) + pad_word(packed)
        out += b"\0\0"  # end of line
    return out + b"\0\1"  # end of bitmap


def pad_word(data):
    return data + b"\0" * (len(data) % 2)


def colour_table(count, entry):
    table = b""
    for r, g, b in (PALETTE + [(0, 0, 0)] * count)[:count]:
        table += bytes((b, g, r)) + (b"\0" if entry == 4 else b"")
    return table


def info_header(size, bits, compression, image_size, colours, top_down, masks=None):
    height = -HEIGHT if top_down else HEIGHT
    header = struct.pack("<IiiHHIIiiII", size, WIDTH, height, 1, bits, compression, image_size,
                         2835, 2835, colours, 0)
    if size >= 52:
        m = (masks or (0, 0, 0, 0)) + (0,) * 4
        header += struct.pack("<III", *m[:3])
    if size >= 56:
        header += struct.pack("<I", m[3])
    if size >= 108:
        header += struct.pack("<I", 0x73524742)  # sRGB
        header += b"\0" * (36 + 12)             # endpoints, gamma
    if size >= 124:
        header += struct.pack("<IIII", 4, 0, 0, 0)  # intent, profile, reserved
    assert len(header) == size, (size, len(header))
    return header


def bitmap_file(header, table, bits):
    offset = 14 + len(header) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(bits), 0, 0, offset) + header + table + bits


def core_variant(bits):
    header = struct.pack("<IHHHH", 12, WIDTH, HEIGHT, 1, bits)
    if bits <= 8:
        return bitmap_file(header, colour_table(1 << bits, 3), palette_bits(bits, False))
    return bitmap_file(header, b"", true_colour_bits(bits, False))


def info_variant(size, bits, compression=0, top_down=False, masks=None, masks_after=False):
    if compression in (1, 2):
        data = rle_bits(bits)
        table = colour_table(16, 4)
        return bitmap_file(info_header(size, bits, compression, len(data), 16, False), table, data)
    if bits <= 8:
        count = 1 << bits if bits < 8 else 16
        data = palette_bits(bits, top_down)
        return bitmap_file(info_header(size, bits, 0, len(data), count if bits == 8 else 0,
                                       top_down), colour_table(count, 4), data)
    data = true_colour_bits(bits, top_down, masks)
    table = struct.pack("<III", *masks[:3]) if masks_after else b""
    header = info_header(size, bits, 3 if masks else 0, len(data), 0, top_down,
                         None if masks_after else masks)
    return bitmap_file(header, table, data)


R565, G565, B565 = 0xF800, 0x07E0, 0x001F
VARIANTS = {
    "core-1bit": core_variant(1),
    "core-4bit": core_variant(4),
    "core-8bit": core_variant(8),
    "core-24bit": core_variant(24),
    "info-1bit": info_variant(40, 1),
    "info-4bit": info_variant(40, 4),
    "info-8bit-16-colours": info_variant(40, 8),
    "info-8bit-top-down": info_variant(40, 8, top_down=True),
    "info-16bit-555": info_variant(40, 16),
    "info-24bit": info_variant(40, 24),
    "info-24bit-top-down": info_variant(40, 24, top_down=True),
    "info-32bit": info_variant(40, 32),
    "info-16bit-565-bitfields": info_variant(40, 16, masks=(R565, G565, B565), masks_after=True),
    "info-32bit-bitfields": info_variant(40, 32, masks=(0xFF0000, 0xFF00, 0xFF), masks_after=True),
    "info-rle8": info_variant(40, 8, compression=1),
    "info-rle4": info_variant(40, 4, compression=2),
    "v4-16bit-565-bitfields": info_variant(108, 16, masks=(R565, G565, B565, 0)),
    "v4-32bit-bitfields-alpha": info_variant(108, 32, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)),
    "v4-24bit": info_variant(108, 24),
    "v5-32bit-bitfields": info_variant(124, 32, masks=(0xFF, 0xFF00, 0xFF0000, 0)),
    "v5-8bit": info_variant(124, 8),
    "v5-24bit-top-down": info_variant(124, 24, top_down=True),
}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    names = []
    for name, data in sorted(VARIANTS.items()):
        path = os.path.join(folder, name + ".bmp")
        with open(path, "wb") as f:
            f.write(data)
        subprocess.run(["convert", path, "-depth", "8", "rgb:" + os.path.join(folder, name + ".rgb")],
                       check=True)
        names.append(name)
    with open(os.path.join(folder, "variants.txt"), "w") as f:
        f.write("\n".join(names) + "\n")


if __name__ == "__main__":
    main()
