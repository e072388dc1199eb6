#!/usr/bin/env python3
"""Draws the program icon: a folder holding a file list under a magnifying glass, in the 16
colours of the classic desktop palette. kova32.png is drawn pixel by pixel, as the About box
shows it; the larger sizes of the desktop's icon theme (48, 64, 128 and 256 pixels) draw the
same shapes at their own resolution, their outlines a little finer than one 32nd of the icon,
and kova.svg is the same drawing as vector shapes. Only the standard library is used; run it
again after changing the drawing and commit the files it writes.

Usage: draw_kova_icon.py OUTPUT_FOLDER
"""
import os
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
LARGE_SIZES = (48, 64, 128, 256)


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


def write_png(path, image=None):
    image = img if image is None else image
    raw = b"".join(b"\x00" + bytes(row) for row in image)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", len(image[0]), len(image), 8, 3, 0, 0, 0))
    png += chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
    png += chunk(b"tRNS", b"\x00")
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# The same drawing as shapes on the 32-unit grid of the small icon: a cell (x, y) above is the
# unit square [x, x+1) x [y, y+1). Each shape is (kind, colour, parameters); later ones cover
# earlier ones. `t` is the outline width in units.
def shapes(t):
    out = []

    def framed(x0, y0, x1, y1, fill, edge):  # cells x0..x1, y0..y1 with a border of width t
        out.append(("rect", edge, (x0, y0, x1 + 1, y1 + 1)))
        out.append(("rect", fill, (x0 + t, y0 + t, x1 + 1 - t, y1 + 1 - t)))

    framed(1, 4, 9, 8, YELLOW, OLIVE)
    framed(1, 7, 28, 27, YELLOW, OLIVE)
    framed(8, 1, 26, 20, WHITE, GRAY)
    for y, x1 in ((4, 23), (7, 20), (10, 24)):
        out.append(("rect", NAVY, (10, y, x1 + 1, y + 1)))
    framed(1, 14, 28, 27, YELLOW, OLIVE)
    out.append(("rect", WHITE, (1 + t, 14 + t, 29 - t, 14 + 2 * t)))
    # The lens: the disc tests above measure from cell corners to (20.5, 20.5), that is from
    # cell centres to (21, 21).
    out.append(("disc", AQUA, (21, 21, 42 ** 0.5)))
    out.append(("disc", TEAL, (21, 21, 20 ** 0.5)))
    out.append(("ring", BLACK, (21, 21, 26 ** 0.5, 42 ** 0.5)))
    out.append(("glint", WHITE, (17.5, 19.5, 19.5, 17.5, 0.5)))  # cells (17, 19) to (19, 17)
    # The handle's cells (25+i, 25+i) and (26+i, 25+i) are maroon, (25+i, 26+i) black: bands
    # across the diagonal, by x - y measured at cell centres.
    out.append(("handle", MAROON, (-0.5, 1.5)))
    out.append(("handle", BLACK, (-1.5, -0.5)))
    return out


def inside(kind, params, x, y):
    if kind == "rect":
        x0, y0, x1, y1 = params
        return x0 <= x < x1 and y0 <= y < y1
    if kind == "disc":
        cx, cy, r = params
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if kind == "ring":
        cx, cy, r0, r1 = params
        return r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1
    if kind == "glint":  # a stroke of half-width w between two points
        x0, y0, x1, y1, w = params
        dx, dy = x1 - x0, y1 - y0
        k = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return (x - x0 - k * dx) ** 2 + (y - y0 - k * dy) ** 2 <= w * w
    if kind == "handle":  # the band d0 <= x - y < d1 of the square [25, 32) x [25, 32)
        d0, d1 = params
        return d0 <= x - y < d1 and 25 <= min(x, y) and max(x, y) < 32
    raise ValueError(kind)


def handle_polygon(d0, d1):
    """The band d0 <= x - y <= d1 of the square [25, 32] x [25, 32], as a polygon."""
    def clip(points, keep, cross):
        out = []
        for i, p in enumerate(points):
            q = points[(i + 1) % len(points)]
            if keep(p):
                out.append(p)
            if keep(p) != keep(q):
                out.append(cross(p, q))
        return out

    def cut(d):  # where the edge p-q meets the line x - y = d
        def at(p, q):
            k = (d - (p[0] - p[1])) / ((q[0] - q[1]) - (p[0] - p[1]))
            return (p[0] + k * (q[0] - p[0]), p[1] + k * (q[1] - p[1]))
        return at

    square = [(25, 25), (32, 25), (32, 32), (25, 32)]
    band = clip(square, lambda p: p[0] - p[1] >= d0, cut(d0))
    return clip(band, lambda p: p[0] - p[1] <= d1, cut(d1))


def draw_large(size):
    unit = size / SIZE
    outline = max(1, round(size / 40))  # pixels
    drawing = shapes(outline / unit)
    image = [[CLEAR] * size for _ in range(size)]
    for py in range(size):
        for px in range(size):
            x, y = (px + 0.5) / unit, (py + 0.5) / unit
            for kind, colour, params in drawing:
                if inside(kind, params, x, y):
                    image[py][px] = colour
    return image


def svg():
    def rgb(c):
        return "#%02x%02x%02x" % PALETTE[c]

    parts = []
    for kind, colour, p in shapes(0.75):
        if kind == "rect":
            parts.append('<rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>'
                         % (p[0], p[1], p[2] - p[0], p[3] - p[1], rgb(colour)))
        elif kind == "disc":
            parts.append('<circle cx="%g" cy="%g" r="%.3f" fill="%s"/>' % (p[0], p[1], p[2], rgb(colour)))
        elif kind == "ring":
            parts.append('<circle cx="%g" cy="%g" r="%.3f" fill="none" stroke="%s" stroke-width="%.3f"/>'
                         % (p[0], p[1], (p[2] + p[3]) / 2, rgb(colour), p[3] - p[2]))
        elif kind == "glint":
            parts.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="%g" '
                         'stroke-linecap="round"/>' % (p[0], p[1], p[2], p[3], rgb(colour), 2 * p[4]))
        elif kind == "handle":
            parts.append('<polygon points="%s" fill="%s"/>'
                         % (" ".join("%g,%g" % q for q in handle_polygon(*p)), rgb(colour)))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 32 32">\n'
            '  <title>ザンテル</title>\n  ' + "\n  ".join(parts) + "\n</svg>\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    write_png(os.path.join(folder, "kova32.png"))
    for size in LARGE_SIZES:
        write_png(os.path.join(folder, "kova%d.png" % size), draw_large(size))
    with open(os.path.join(folder, "kova.svg"), "w", encoding="utf-8") as f:
        f.write(svg())
