#!/usr/bin/python3
"""Draws the monitor's icons as Windows .ico files: the application icon (the same picture as
the desktop icon, packaging/lumetra-monitor-velos.svg: a blue rounded square with a white V)
and the pictures of the two buttons. Run it again after changing a picture; the .ico files it
writes beside it are committed, so that a build needs no image tools.

    /usr/bin/python3 src/win32/icons/make_icons.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4  # per axis, per pixel


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def in_rounded_square(x, y, radius):
    # The square 0..64 with corners of `radius`.
    cx = min(max(x, radius), 64 - radius)
    cy = min(max(y, radius), 64 - radius)
    return math.hypot(x - cx, y - cy) <= radius


def app_icon(x, y):
    """Colour (r, g, b, a) at a point of the 64 x 64 picture."""
    if not in_rounded_square(x, y, 10.7):
        return None
    v = min(seg_dist(x, y, 16, 16, 32, 49.9), seg_dist(x, y, 32, 49.9, 48, 16))
    return (255, 255, 255, 255) if v <= 4 else (0x1f, 0x5f, 0xa8, 255)


def reload_icon(x, y):
    # A round arrow: three quarters of a ring and a head at its open end.
    r = math.hypot(x - 32, y - 34)
    angle = math.degrees(math.atan2(y - 34, x - 32)) % 360
    if 15 <= r <= 25 and not (280 <= angle <= 350):
        return (0x2e, 0x8b, 0x3a, 255)
    # Head: a triangle at the end near the top, pointing clockwise.
    ax, ay, bx, by, cx, cy = 40, 4, 58, 22, 34, 28
    def side(px, py, qx, qy, rx, ry):
        return (qx - px) * (ry - py) - (qy - py) * (rx - px)
    s1, s2, s3 = side(ax, ay, bx, by, x, y), side(bx, by, cx, cy, x, y), side(cx, cy, ax, ay, x, y)
    if (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0):
        return (0x2e, 0x8b, 0x3a, 255)
    return None


def close_icon(x, y):
    d = min(seg_dist(x, y, 14, 14, 50, 50), seg_dist(x, y, 50, 14, 14, 50))
    return (0xc4, 0x2b, 0x1c, 255) if d <= 6 else None


def render(picture, size):
    """Rows of (r, g, b, a), top row first, the 64-unit picture scaled to `size`."""
    rows = []
    step = 64.0 / size
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = picture((px + (sx + 0.5) / SAMPLES) * step,
                                (py + (sy + 0.5) / SAMPLES) * step)
                    if c:
                        a = c[3] / 255.0
                        for k in range(3):
                            acc[k] += c[k] * a
                        acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if acc[3] > 0:
                rgb = [round(acc[k] / acc[3]) for k in range(3)]
            else:
                rgb = [0, 0, 0]
            row.append((rgb[0], rgb[1], rgb[2], round(alpha * 255)))
        rows.append(row)
    return rows


def bmp_entry(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + bytes(mask_row * size)


def png_entry(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_ico(name, picture, sizes):
    images = [(s, png_entry(render(picture, s)) if s >= 256 else bmp_entry(render(picture, s)))
              for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)


if __name__ == "__main__":
    write_ico("lumetraMonitorVelos.ico", app_icon, [16, 20, 24, 32, 48, 256])
    write_ico("reiniciar.ico", reload_icon, [16, 20, 24, 32])
    write_ico("fechar.ico", close_icon, [16, 20, 24, 32])
