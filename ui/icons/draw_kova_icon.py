#!/usr/bin/env python3
"""Draws the program icon kova32.png: 32x32 pixels in the 16 colours of the classic desktop
palette, a folder holding a file list under a magnifying glass. Only the standard library is
used; run it again after changing the drawing and commit the PNG it writes.

Usage: draw_kova_icon.py OUTPUT.png
"""
import struct
import sys
import zlib

SIZE = 32
PALETTE = [  # index 0 is transparent
    (0, 0, 0), (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
CLEAR, BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER, GRAY, RED, LIME, YELLOW, BLUE, \
    FUCHSIA, AQUA, WHITE = range(17)

img = [[CLEAR] * SIZE for _ in range(SIZE)]


def put(x, y, c):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        img[y][x] = c


def box(x0, y0, x1, y1, fill, edge=None):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            border = x in (x0, x1) or y in (y0, y1)
            put(x, y, edge if border and edge is not None else fill)


def hline(x0, x1, y, c):
    for x in range(x0, x1 + 1):
        put(x, y, c)


def disc(cx, cy, r2_outer, r2_inner, c):
    for y in range(SIZE):
        for x in range(SIZE):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if r2_inner <= d <= r2_outer:
                put(x, y, c)


# The folder's back with its tab.
box(1, 4, 9, 8, YELLOW, OLIVE)
box(1, 7, 28, 27, YELLOW, OLIVE)
# The list sticking out of the folder: a sheet with lines of file names.
box(8, 1, 26, 20, WHITE, GRAY)
for y, x1 in ((4, 23), (7, 20), (10, 24)):
    hline(10, x1, y, NAVY)
# The folder's front flap, a shade lower than the back.
box(1, 14, 28, 27, YELLOW, OLIVE)
hline(2, 27, 15, WHITE)  # light along the flap's upper edge
# The magnifying glass over the lower right corner.
disc(20.5, 20.5, 42, 0, AQUA)
disc(20.5, 20.5, 20, 0, TEAL)
disc(20.5, 20.5, 42, 26, BLACK)
put(18, 18, WHITE)
put(19, 17, WHITE)
put(17, 19, WHITE)
for i in range(6):  # the handle, two pixels thick
    put(25 + i, 25 + i, MAROON)
    put(26 + i, 25 + i, MAROON)
    put(25 + i, 26 + i, BLACK)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path):
    raw = b"".join(b"\x00" + bytes(row) for row in img)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 3, 0, 0, 0))
    png += chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
    png += chunk(b"tRNS", b"\x00")
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write_png(sys.argv[1])
