#!/usr/bin/env python3
"""Draws the player's icon (vexaplay.ico) and its invisible cursor (blank.cur).

usage: player/make_icons.py [OUT_DIR]   (default: the folder of this script)
The icon is 32 x 32 in 32-bit colour: a blue disc with a yellow V and a small play triangle.
"""
import math
import os
import struct
import sys

SIZE = 32


def inside_v(x, y):
    # Two slanted bars meeting at the bottom centre.
    cx = 15.5
    top, bottom = 7.0, 25.0
    if y < top or y > bottom:
        return False
    t = (y - top) / (bottom - top)
    half = (1.0 - t) * 9.0
    width = 3.2
    left = cx - half
    right = cx + half
    return abs(x - left) <= width / 2 + 0.6 or abs(x - right) <= width / 2 + 0.6


def inside_triangle(x, y):
    # A play arrow in the lower right corner.
    x0, y0 = 22.0, 20.0
    if x < x0 or x > x0 + 7 or y < y0 or y > y0 + 8:
        return False
    return abs(y - (y0 + 4)) <= (x0 + 7 - x) * 4.0 / 7.0


def pixel(x, y):
    """(blue, green, red, alpha) of one pixel, y counted from the top."""
    px, py = x + 0.5, y + 0.5
    d = math.hypot(px - 16, py - 16)
    if inside_triangle(px, py):
        return (255, 255, 255, 255)
    if d > 15.5:
        return (0, 0, 0, 0)
    if inside_v(px, py):
        return (0, 215, 255, 255)
    shade = int(150 - d * 4)
    return (max(shade, 60) + 60, max(shade // 3, 20), 10, 255)


def icon_bytes():
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in range(SIZE - 1, -1, -1):  # bottom-up
        rows.append(b"".join(struct.pack("<BBBB", *pixel(x, y)) for x in range(SIZE)))
    xor = b"".join(rows)
    mask_rows = []
    for y in range(SIZE - 1, -1, -1):
        bits = 0
        for x in range(SIZE):
            if pixel(x, y)[3] == 0:
                bits |= 1 << (31 - x)
        mask_rows.append(struct.pack(">I", bits))
    image = header + xor + b"".join(mask_rows)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def cursor_bytes():
    # Monochrome: every pixel transparent (AND 1, XOR 0), hot spot at the centre.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    xor = b"\x00" * (4 * SIZE)
    andmask = b"\xff" * (4 * SIZE)
    image = header + palette + xor + andmask
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 16, 16, len(image), 6 + 16)
    return directory + entry + image


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(out, "vexaplay.ico"), "wb") as f:
        f.write(icon_bytes())
    with open(os.path.join(out, "blank.cur"), "wb") as f:
        f.write(cursor_bytes())


if __name__ == "__main__":
    main()
