#!/usr/bin/env python3
"""Draws the OK picture of the 16-bit edition's message box: a green check mark.

Writes ok16.bmp (16x16, 16 colours, magenta where the button face shows through). The file
is kept in the repository so the build needs no Python.
"""
import importlib.util
import math
import sys
from pathlib import Path

HERE = Path(__file__).parent
_spec = importlib.util.spec_from_file_location("pictures", HERE / "make-pictures.py")
pictures = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(pictures)

GREEN, LIME = 2, 10

# The stroke of the mark: down from the left to the low point, then up to the top right.
STROKE = [(2.5, 8.0), (6.0, 11.5), (13.0, 3.5)]


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def check_mark():
    img = pictures.blank(16, pictures.FUCHSIA)
    for y in range(16):
        for x in range(16):
            d = min(distance_to_segment(x, y, *STROKE[i], *STROKE[i + 1]) for i in range(len(STROKE) - 1))
            if d <= 0.75:
                img[y][x] = LIME
            elif d <= 1.9:
                img[y][x] = GREEN
    return img


def main(out_dir):
    (Path(out_dir) / "ok16.bmp").write_bytes(pictures.bmp_4bit(check_mark()))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else HERE)
