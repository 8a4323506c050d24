#!/usr/bin/env python3
"""Draws the front end's two format icons: qorvideo.ico (QORVID, the Vexa tools) and
plimmer.ico (PLMVID, the Plimmer tools).

usage: frontend/make_icons.py [OUT_DIR]   (default: the folder of this script)
Each is 32 x 32 in 32-bit colour: a rounded film frame with sprocket holes, blue with a yellow V
for Vexa, green with a white P for Plimmer.
"""
import os
import struct
import sys

SIZE = 32


def in_rounded_frame(x, y):
    if x < 1 or x > 30 or y < 3 or y > 28:
        return False
    for cx, cy in ((4, 6), (27, 6), (4, 25), (27, 25)):
        if (x < 4 or x > 27) and (y < 6 or y > 25) and (x - cx) ** 2 + (y - cy) ** 2 > 9:
            return False
    return True


def sprocket(x, y):
    return (2 <= x <= 3 or 28 <= x <= 29) and (y - 5) % 5 < 2 and 5 <= y <= 26


def letter_v(x, y):
    if y < 8 or y > 23:
        return False
    t = (y - 8) / 15.0
    half = (1.0 - t) * 8.0
    return abs(x - (15.5 - half)) <= 1.8 or abs(x - (15.5 + half)) <= 1.8


def letter_p(x, y):
    if 10 <= x <= 12 and 8 <= y <= 23:
        return True
    # The bowl: a ring to the right of the stem, over the top half.
    d2 = (x - 15.5) ** 2 + (y - 12.5) ** 2
    return x >= 12 and 9.0 <= d2 <= 25.0


def pixel(kind, x, y):
    """(blue, green, red, alpha), y counted from the top."""
    if not in_rounded_frame(x, y):
        return (0, 0, 0, 0)
    if sprocket(x, y):
        return (30, 30, 30, 255)
    if kind == "vexa":
        if letter_v(x, y):
            return (0, 215, 255, 255)
        return (190 - y * 3, 90 - y, 20, 255)
    if letter_p(x, y):
        return (255, 255, 255, 255)
    return (40, 170 - y * 2, 30, 255)


def icon_bytes(kind):
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b"".join(
        b"".join(struct.pack("<BBBB", *pixel(kind, x, y)) for x in range(SIZE))
        for y in range(SIZE - 1, -1, -1))
    mask = b""
    for y in range(SIZE - 1, -1, -1):
        bits = 0
        for x in range(SIZE):
            if pixel(kind, x, y)[3] == 0:
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    image = header + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for kind, name in (("vexa", "qorvideo.ico"), ("plimmer", "plimmer.ico")):
        with open(os.path.join(out, name), "wb") as f:
            f.write(icon_bytes(kind))


if __name__ == "__main__":
    main()
