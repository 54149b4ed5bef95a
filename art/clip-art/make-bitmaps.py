#!/usr/bin/env python3
"""Draws the bitmap clip-art pieces of the catalogue (small RGBA PNG files) into the given folder."""
import math
import struct
import sys
import zlib


def png(path, w, h, pixel):
    rows = b"".join(b"\x00" + b"".join(struct.pack("4B", *pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def wood(x, y):
    grain = int(18 * math.sin(x * 0.9 + math.sin(y * 0.3) * 2))
    return (120 + grain, 72 + grain // 2, 36, 255)


CLEAR = (0, 0, 0, 0)
out = sys.argv[1] if len(sys.argv) > 1 else "."
# Wood frame: a band along the outer 20 of 32 pixels of each edge.
png(f"{out}/Wood Frame_c.png", 32, 32, lambda x, y: wood(x, y) if x < 20 or y < 20 else CLEAR)
png(f"{out}/Wood Frame_h.png", 32, 32, lambda x, y: wood(x, y) if y < 20 else CLEAR)
png(f"{out}/Wood Frame_v.png", 32, 32, lambda x, y: wood(y, x) if x < 20 else CLEAR)
# Tape frame: grey corners and a wide tape across the middle of each edge.
png(f"{out}/Tape Frame_c.png", 32, 32, lambda x, y: (90, 90, 96, 255) if x < 10 or y < 10 else CLEAR)
png(f"{out}/Tape Frame_b.png", 64, 64, lambda x, y: (235, 214, 120, 230) if y < 24 else CLEAR)
# Seal: a red disc with a lighter ring.
def seal(x, y):
    d = math.hypot(x - 31.5, y - 31.5)
    if d > 31:
        return CLEAR
    return (230, 120, 110, 255) if 22 < d < 26 else (178, 34, 34, 255)
png(f"{out}/Seal.png", 64, 64, seal)
