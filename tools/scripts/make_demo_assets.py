#!/usr/bin/env python3
"""Draws the demo game's images: backgrounds, a character, the message window,
the click-wait glyph and a transition rule. Everything is computed here from
simple shapes and gradients, so the demo ships no art from anywhere else.

Usage: make_demo_assets.py OUTPUT_FOLDER
"""
import math
import os
import struct
import sys
import zlib

W, H = 960, 540


def write_png(path, width, height, channels, rows):
    """rows: list of bytes objects, one per row, `channels` bytes per pixel."""
    colour_type = {1: 0, 3: 2, 4: 6}[channels]
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    return tuple(int(round(lerp(x, y, t))) for x, y in zip(c1, c2))


def clamp(v, lo=0, hi=255):
    return max(lo, min(hi, v))


def smooth(edge0, edge1, x):
    t = clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def background(path, top, horizon, ground, sun, hills_seed):
    rows = []
    hy = int(H * 0.62)
    for y in range(H):
        row = bytearray()
        for x in range(W):
            if y < hy:
                t = y / hy
                c = mix(top, horizon, t ** 1.6)
                # a soft sun
                if sun:
                    sx, sy, r = sun
                    d = math.hypot(x - sx, y - sy)
                    glow = max(0.0, 1.0 - d / (r * 3.2)) ** 2
                    core = 1.0 - smooth(r - 1.5, r + 1.5, d)
                    c = mix(c, (255, 236, 200), min(1.0, glow * 0.55 + core))
            else:
                t = (y - hy) / (H - hy)
                c = mix(ground[0], ground[1], t)
            # hills: two layered sine ridges in front of the horizon
            ridge1 = hy - 40 - 28 * math.sin(x / 97.0 + hills_seed) - 14 * math.sin(x / 41.0 + 2 * hills_seed)
            ridge2 = hy - 8 - 18 * math.sin(x / 61.0 + 3 * hills_seed)
            if y > ridge1 and y < hy + 4:
                c = mix(c, (top[0] // 2 + 20, top[1] // 3 + 10, top[2] // 2), 0.9)
            if y > ridge2 and y < hy + 30:
                c = mix(c, (ground[1][0] // 2 + 10, ground[1][1] // 2 + 8, ground[1][2] // 2 + 12), 0.95)
            row += bytes(c)
        rows.append(row)
    write_png(path, W, H, 3, rows)


def character(path):
    cw, ch = 300, 440
    rows = []
    for y in range(ch):
        row = bytearray()
        for x in range(cw):
            # head, neck and a robe, each a soft-edged shape
            head = 1.0 - smooth(54, 57, math.hypot(x - 150, y - 92))
            hair = 1.0 - smooth(60, 63, math.hypot(x - 150, y - 84)) if y < 110 else 0.0
            body_half = 40 + (y - 150) * 0.42
            body = 0.0
            if y >= 150:
                body = 1.0 - smooth(body_half - 2, body_half + 1, abs(x - 150))
            neck = 1.0 if (135 <= x <= 165 and 130 <= y <= 160) else 0.0
            a = max(head, hair, body, neck)
            if a <= 0.0:
                row += b"\x00\x00\x00\x00"
                continue
            if hair > 0 and (y < 80 or abs(x - 150) > 48):
                c = (52, 40, 58)
            elif body > 0 and y >= 150:
                shade = 0.75 + 0.25 * math.cos((x - 150) / 70.0)
                c = tuple(int(v * shade) for v in (170, 70, 90))
                if abs(x - 150) < 5:
                    c = (240, 220, 200)
            else:
                c = (250, 222, 200)
            row += bytes(c) + bytes([int(a * 255)])
        rows.append(row)
    write_png(path, cw, ch, 4, rows)


def window(path):
    ww, wh, r = 880, 160, 18
    rows = []
    for y in range(wh):
        row = bytearray()
        for x in range(ww):
            dx = max(r - x, 0, x - (ww - 1 - r))
            dy = max(r - y, 0, y - (wh - 1 - r))
            d = math.hypot(dx, dy) - r
            inside = 1.0 - smooth(-1.0, 1.0, d)
            border = 1.0 - smooth(1.0, 2.5, abs(d + 4))
            t = y / wh
            base = mix((20, 24, 48), (8, 10, 24), t)
            c = mix(base, (210, 200, 255), border * 0.8)
            a = inside * (200 + 55 * border)
            row += bytes(c) + bytes([int(clamp(a))])
        rows.append(row)
    write_png(path, ww, wh, 4, rows)


def glyph(path):
    gw = gh = 22
    rows = []
    for y in range(gh):
        row = bytearray()
        for x in range(gw):
            # a downward triangle
            half = (gh - 4 - y) * 0.55
            inside = y >= 4 and abs(x - gw / 2 + 0.5) <= half
            row += bytes((255, 240, 180, 255 if inside else 0))
        rows.append(row)
    write_png(path, gw, gh, 4, rows)


def rule(path):
    rows = []
    cx, cy = W / 2, H / 2
    maxd = math.hypot(cx, cy)
    for y in range(H):
        row = bytearray()
        for x in range(W):
            # a spiral sweep: angle plus distance, so the new scene opens from the centre
            ang = (math.atan2(y - cy, x - cx) + math.pi) / (2 * math.pi)
            d = math.hypot(x - cx, y - cy) / maxd
            v = (d * 0.7 + ang * 0.3) * 255
            row.append(int(clamp(v)))
        rows.append(row)
    write_png(path, W, H, 1, rows)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../examples/demo/image")
    os.makedirs(out, exist_ok=True)
    background(os.path.join(out, "dusk.png"), (40, 44, 98), (248, 150, 96), ((60, 52, 70), (24, 20, 34)), (640, 300, 38), 0.4)
    background(os.path.join(out, "sea.png"), (30, 90, 170), (170, 220, 240), ((40, 110, 170), (10, 40, 90)), (300, 120, 30), 1.7)
    background(os.path.join(out, "mountain.png"), (70, 120, 90), (220, 230, 190), ((60, 100, 60), (30, 50, 30)), None, 2.9)
    character(os.path.join(out, "chara.png"))
    window(os.path.join(out, "window.png"))
    glyph(os.path.join(out, "glyph.png"))
    rule(os.path.join(out, "rule.png"))


if __name__ == "__main__":
    main()
