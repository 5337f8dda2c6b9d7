#!/usr/bin/env python3
"""Draws the program's simple pictures (start buttons, folder, help, valid/invalid marks) as PNG.

Run from this folder; the results are committed, so the build does not need Python.
"""
import math
import struct
import zlib


def png(path, w, h, pixel):
    """Writes the picture at its size and, as name@2x.png, at twice it for high-density screens
    (the same shapes sampled twice as finely)."""
    write_png(path, w, h, lambda x, y: pixel(x + 0.5, y + 0.5))
    write_png(path.replace(".png", "@2x.png"), 2 * w, 2 * h,
              lambda x, y: pixel((x + 0.5) / 2, (y + 0.5) / 2))


def write_png(path, w, h, pixel):
    rows = b""
    for y in range(h):
        row = bytearray([0])
        for x in range(w):
            row += bytes(pixel(x, y))
        rows += bytes(row)
    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def rounded(x, y, w, h, r):
    dx = max(r - x, 0, x - (w - r))
    dy = max(r - y, 0, y - (h - r))
    return dx * dx + dy * dy <= r * r


def blend(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def seg_dist(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0, min(1, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - (ax + t * vx), py - (ay + t * vy))


def in_poly(x, y, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


S = 64


def glyph_backup(x, y):  # arrow into a tray
    return in_poly(x, y, [(26, 12), (38, 12), (38, 28), (46, 28), (32, 42), (18, 28), (26, 28)]) or \
        (14 <= x <= 50 and 46 <= y <= 52) or (14 <= x <= 19 and 38 <= y <= 52) or (45 <= x <= 50 and 38 <= y <= 52)


def glyph_restore(x, y):  # arrow out of a tray
    return in_poly(x, y, [(32, 10), (46, 24), (38, 24), (38, 40), (26, 40), (26, 24), (18, 24)]) or \
        (14 <= x <= 50 and 46 <= y <= 52) or (14 <= x <= 19 and 38 <= y <= 52) or (45 <= x <= 50 and 38 <= y <= 52)


def glyph_viewer(x, y):  # magnifier
    d = math.hypot(x - 28, y - 28)
    return 10 <= d <= 15 or seg_dist(x, y, 38, 38, 50, 50) <= 3.5


def glyph_auto(x, y):  # clock
    d = math.hypot(x - 32, y - 32)
    return 17 <= d <= 21 or seg_dist(x, y, 32, 32, 32, 19) <= 2.5 or seg_dist(x, y, 32, 32, 42, 36) <= 2.5


def button(path, glyph, base, light):
    top = blend(base, (255, 255, 255), 0.35 if light else 0.15)
    bottom = base if not light else blend(base, (255, 255, 255), 0.15)
    def pixel(x, y):
        if not rounded(x, y, S, S, 10):
            return (0, 0, 0, 0)
        c = blend(top, bottom, y / S)
        if glyph(x, y):
            return (255, 255, 255, 255)
        return c + (255,)
    png(path, S, S, pixel)


COLOURS = {
    "Backup": (38, 110, 190),
    "Restore": (46, 150, 90),
    "Viewer": (200, 130, 30),
    "AutoBackup": (120, 80, 170),
}
GLYPHS = {"Backup": glyph_backup, "Restore": glyph_restore, "Viewer": glyph_viewer,
          "AutoBackup": glyph_auto}
for name, colour in COLOURS.items():
    button(f"images/KVB_EN_{name}BtNormal.png", GLYPHS[name], colour, False)
    button(f"images/KVB_EN_{name}BtOver.png", GLYPHS[name], colour, True)


def folder(x, y):
    if (2 <= x <= 8 and 3 <= y <= 5) or (2 <= x <= 14 and 5 <= y <= 13):
        return (230, 180, 60, 255)
    return (0, 0, 0, 0)


png("images/FolderIcon.png", 16, 16, folder)


def help_image(x, y):
    d = math.hypot(x - 12, y - 12)
    if d > 11:
        return (0, 0, 0, 0)
    q = (7 <= d - 0 and False)
    mark = (seg_dist(x, y, 12, 13, 12, 15) <= 1.4 or math.hypot(x - 12, y - 18.5) <= 1.5 or
            (3 <= math.hypot(x - 12, y - 9) <= 5.2 and not (y > 9 and x < 12)))
    if mark:
        return (255, 255, 255, 255)
    return (40, 110, 200, 255)


png("images/HelpImage.png", 24, 24, help_image)


def valid(x, y):
    if math.hypot(x - 8, y - 8) > 7.5:
        return (0, 0, 0, 0)
    if seg_dist(x, y, 4, 8, 7, 11) <= 1.3 or seg_dist(x, y, 7, 11, 12, 5) <= 1.3:
        return (255, 255, 255, 255)
    return (40, 160, 70, 255)


def invalid(x, y):
    if math.hypot(x - 8, y - 8) > 7.5:
        return (0, 0, 0, 0)
    if seg_dist(x, y, 5, 5, 11, 11) <= 1.3 or seg_dist(x, y, 11, 5, 5, 11) <= 1.3:
        return (255, 255, 255, 255)
    return (200, 50, 50, 255)


png("images/PathValid.png", 16, 16, valid)
png("images/PathInvalid.png", 16, 16, invalid)
