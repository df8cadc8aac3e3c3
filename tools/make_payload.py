#!/usr/bin/env python3
"""Writes a deterministic benchmark medium: the sample medium's licence, logo and shortcut
template, and a payload whose paths on the medium mirror its paths on the drive.

  make_payload.py big   <folder> <sample medium>   one 256 MiB file and sixteen 4 MiB files
  make_payload.py small <folder> <sample medium>   4000 files of 1 to 16 KiB in 40 folders
  make_payload.py many  <folder> <sample medium>   20,000 files of 0 to 4 KiB in 200 folders
  make_payload.py tiny  <folder> <sample medium>   10,000 files of 16 bytes in 10 folders
  make_payload.py one   <folder> <sample medium>   one file of 16 bytes
"""
import os
import random
import shutil
import sys

PRODUCT = "Bench Product"
STAMP = 1704164646  # 2024-01-02 03:04:06 UTC, an even second


def block(seed, size):
    return random.Random(seed).randbytes(size)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)
    os.utime(path, (STAMP, STAMP))


def big_file(path, mebibytes, seed):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    base = block(seed, 1 << 20)
    with open(path, "wb") as out:
        for i in range(mebibytes):  # each MiB differs in its first bytes
            out.write(i.to_bytes(8, "little") + base[8:])
    os.utime(path, (STAMP, STAMP))


def payload(kind):
    """(relative path, size or None for a big file, seed) for every file."""
    if kind == "big":
        yield "big.bin", 256, 1
        for n in range(16):
            yield f"parts\\part{n:02}.bin", 4, n + 2
    elif kind == "small":
        sizes = random.Random(7)
        for n in range(4000):
            yield f"d{n % 40:02}\\f{n:04}.bin", sizes.randint(1024, 16384), n
    elif kind == "many":
        sizes = random.Random(11)
        for n in range(20000):
            yield f"m{n % 200:03}\\g{n:05}.bin", sizes.randint(0, 4096), n
    elif kind == "tiny":
        for n in range(10000):
            yield f"t{n % 10}\\f{n:05}.txt", 16, n
    else:
        yield "one.txt", 16, 1


def main(kind, folder, sample):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name in ("License.txt", "Logo.bmp", "Icon.inf"):
        shutil.copy(os.path.join(sample, name), folder)
    targets, sources, folders = [], [], [PRODUCT]
    for relative, size, seed in payload(kind):
        target = PRODUCT + "\\" + relative
        source = "payload\\" + target
        unix = os.path.join(folder, *source.split("\\"))
        if kind == "big":
            big_file(unix, size, seed)
        else:
            write(unix, block(seed, size))
        parent = target.rsplit("\\", 1)[0]
        if parent not in folders:
            folders.append(parent)
        targets.append(target)
        sources.append(source)
    for name, rows in (("Target.inf", targets), ("Source.inf", sources), ("Folders.inf", folders)):
        with open(os.path.join(folder, name), "w", newline="") as out:
            out.write("".join(row + "\r\n" for row in rows))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3])
