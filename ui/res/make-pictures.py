#!/usr/bin/env python3
"""Draws the program's icon and the Now button's pictures: a clock face.

Writes MAINICON (32x32, 16 colours) and the Now pictures (16x16: up in true colour and in
16 colours, down and disabled in 16 colours). Run it again after changing a drawing; the
files it writes are kept in the repository so the build needs no Python.
"""
import math
import struct
import sys
from pathlib import Path

# The standard 16-colour palette, in the order of the VGA/Windows system palette.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, NAVY, SILVER, GRAY, RED, YELLOW, BLUE, FUCHSIA, WHITE = 0, 1, 4, 7, 8, 9, 11, 12, 13, 15
TEAL = 6
TRANSPARENT = None  # icon pixels outside the picture


def blank(size, fill):
    return [[fill] * size for _ in range(size)]


def line(img, x0, y0, x1, y1, colour):
    steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
    for i in range(steps + 1):
        t = i / steps
        x, y = round(x0 + (x1 - x0) * t), round(y0 + (y1 - y0) * t)
        if 0 <= y < len(img) and 0 <= x < len(img):
            img[y][x] = colour


def clock(size, background, rim, face, hands, second, ticks):
    """A round clock face showing ten past ten, centred in a square picture."""
    img = blank(size, background)
    c = (size - 1) / 2
    outer = size / 2 - 0.3
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - c, y - c)
            if d <= outer:
                img[y][x] = rim if d > outer - (1.6 if size <= 16 else 2.2) else face
    if ticks is not None:
        for hour in range(12):
            a = math.radians(hour * 30)
            r = outer - (2.6 if size <= 16 else 4.2)
            x, y = c + r * math.sin(a), c - r * math.cos(a)
            img[round(y)][round(x)] = ticks
            if size > 16 and hour % 3 == 0:
                r2 = r - 1.4
                img[round(c - r2 * math.cos(a))][round(c + r2 * math.sin(a))] = ticks
    # Hour hand at ten, minute hand at two.
    hour_len, minute_len = (outer * 0.45, outer * 0.72)
    for angle, length in ((-60, hour_len), (60, minute_len)):
        a = math.radians(angle)
        line(img, c, c, c + length * math.sin(a), c - length * math.cos(a), hands)
        if size > 16:
            line(img, c + 0.5, c, c + 0.5 + length * math.sin(a), c - length * math.cos(a), hands)
    if second is not None:
        a = math.radians(180)
        line(img, c, c, c + outer * 0.7 * math.sin(a), c - outer * 0.7 * math.cos(a), second)
    img[round(c)][round(c)] = hands
    return img


def icon_picture():
    """The program's icon: a sheet of paper with a clock in front of it."""
    img = blank(32, TRANSPARENT)
    # The sheet, with a folded corner at its top right.
    for y in range(1, 27):
        for x in range(3, 22):
            img[y][x] = WHITE
    for y in range(1, 27):
        img[y][3] = img[y][21] = BLACK
    for x in range(3, 22):
        img[1][x] = img[26][x] = BLACK
    for i in range(6):
        for x in range(21 - 5 + i, 22):
            img[1 + i][x] = TRANSPARENT
        img[1 + i][16 + i] = BLACK
        img[6][16 + i] = BLACK
        img[1 + i][16] = BLACK
    for i in range(1, 5):
        for x in range(17, 16 + i):
            img[1 + i][x] = SILVER
    for y in (9, 12, 15, 18):
        for x in range(6, 15):
            img[y][x] = GRAY
    face = clock(20, TRANSPARENT, NAVY, YELLOW, BLACK, RED, NAVY)
    for y in range(20):
        for x in range(20):
            if face[y][x] is not TRANSPARENT:
                img[11 + y][11 + x] = face[y][x]
    return img


def now_pictures():
    up = clock(16, FUCHSIA, NAVY, WHITE, BLACK, RED, GRAY)
    down = clock(16, FUCHSIA, BLACK, SILVER, BLACK, MAROON, GRAY)
    # Disabled: the platform's etched look, a white shadow under a gray drawing.
    shape = clock(16, None, GRAY, None, GRAY, None, None)
    disabled = blank(16, FUCHSIA)
    for y in range(16):
        for x in range(16):
            if shape[y][x] is not None and y + 1 < 16 and x + 1 < 16:
                disabled[y + 1][x + 1] = WHITE
    for y in range(16):
        for x in range(16):
            if shape[y][x] is not None:
                disabled[y][x] = GRAY
    return up, down, disabled


def rows_4bit(img, transparent_index):
    out = b""
    for row in reversed(img):
        data = bytearray()
        for x in range(0, len(row), 2):
            a = row[x] if row[x] is not None else transparent_index
            b = row[x + 1] if row[x + 1] is not None else transparent_index
            data.append((a << 4) | b)
        while len(data) % 4:
            data.append(0)
        out += bytes(data)
    return out


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)


def bmp_4bit(img):
    size = len(img)
    bits = rows_4bit(img, FUCHSIA)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 4, 0, len(bits), 3780, 3780, 16, 16)
    offset = 14 + len(info) + 64
    return struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset) + info + palette_bytes() + bits


def bmp_24bit(img):
    size = len(img)
    bits = b""
    for row in reversed(img):
        data = bytearray()
        for index in row:
            r, g, b = PALETTE[index]
            data += bytes((b, g, r))
        while len(data) % 4:
            data.append(0)
        bits += bytes(data)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(bits), 3780, 3780, 0, 0)
    offset = 14 + len(info)
    return struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset) + info + bits


def ico_4bit(img):
    size = len(img)
    xor = rows_4bit(img, BLACK)
    mask = b""
    for row in reversed(img):
        data = bytearray((size + 7) // 8)
        for x, index in enumerate(row):
            if index is None:
                data[x // 8] |= 0x80 >> (x % 8)
        while len(data) % 4:
            data.append(0)
        mask += bytes(data)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = info + palette_bytes() + xor + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 6 + 16)
    return header + entry + image


def main(out_dir):
    out = Path(out_dir)
    up, down, disabled = now_pictures()
    (out / "chronoset.ico").write_bytes(ico_4bit(icon_picture()))
    (out / "now-up.bmp").write_bytes(bmp_24bit(up))
    (out / "now-up16.bmp").write_bytes(bmp_4bit(up))
    (out / "now-down.bmp").write_bytes(bmp_4bit(down))
    (out / "now-disabled.bmp").write_bytes(bmp_4bit(disabled))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
