#!/usr/bin/env python3
"""Draws the demo game's images: backgrounds, two characters, the message window
and its name box, the click-wait glyph, a transition rule, and the interface:
buttons with their labels, panels, a veil, slider parts and the auto-mode sign.
Everything is computed here from simple shapes, gradients and a small stroke
font, so the demo ships no art from anywhere else.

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


def character(path, hair_colour, robe_colour, hair_long):
    cw, ch = 300, 440
    rows = []
    for y in range(ch):
        row = bytearray()
        for x in range(cw):
            # head, neck and a robe, each a soft-edged shape
            head = 1.0 - smooth(54, 57, math.hypot(x - 150, y - 92))
            hair = 1.0 - smooth(60, 63, math.hypot(x - 150, y - 84)) if y < 110 else 0.0
            if hair_long and 84 <= y < 200 and abs(x - 150) <= 64:
                # long hair falls behind the shoulders
                hair = max(hair, 1.0 - smooth(0, 2, abs(x - 150) - 62))
            body_half = 40 + (y - 150) * 0.42
            body = 0.0
            if y >= 150:
                body = 1.0 - smooth(body_half - 2, body_half + 1, abs(x - 150))
            neck = 1.0 if (135 <= x <= 165 and 130 <= y <= 160) else 0.0
            a = max(head, hair, body, neck)
            if a <= 0.0:
                row += b"\x00\x00\x00\x00"
                continue
            face = head > 0 and not (y < 80 or abs(x - 150) > 48)
            if hair > 0 and not face and not (body > 0 and y >= 150 and abs(x - 150) < body_half - 12):
                c = hair_colour
            elif body > 0 and y >= 150:
                shade = 0.75 + 0.25 * math.cos((x - 150) / 70.0)
                c = tuple(int(v * shade) for v in robe_colour)
                if abs(x - 150) < 5:
                    c = (240, 220, 200)
            else:
                c = (250, 222, 200)
                # two eyes and a small smile
                for ex in (128, 172):
                    e = 1.0 - smooth(3.0, 4.5, math.hypot((x - ex) * 1.0, (y - 100) * 0.7))
                    c = mix(c, (50, 40, 60), e)
                m = 1.0 - smooth(0.8, 1.8, abs(math.hypot(x - 150, y - 106) - 12))
                if y > 112:
                    c = mix(c, (190, 110, 110), m)
            row += bytes(c) + bytes([int(a * 255)])
        rows.append(row)
    write_png(path, cw, ch, 4, rows)


def rounded_box(ww, wh, r, top, bottom, border, fill_alpha=200):
    """RGBA rows of a rounded box: a vertical gradient from top to bottom inside a
    light border, soft-edged. Returned as lists of [r, g, b, a] so labels can be
    drawn over them before writing."""
    rows = []
    for y in range(wh):
        row = []
        for x in range(ww):
            dx = max(r - x, 0, x - (ww - 1 - r))
            dy = max(r - y, 0, y - (wh - 1 - r))
            d = math.hypot(dx, dy) - r
            inside = 1.0 - smooth(-1.0, 1.0, d)
            edge = 1.0 - smooth(1.0, 2.5, abs(d + 4))
            c = mix(mix(top, bottom, y / wh), border, edge * 0.8)
            a = inside * (fill_alpha + (255 - fill_alpha) * edge)
            row.append([c[0], c[1], c[2], int(clamp(a))])
        rows.append(row)
    return rows


def write_rgba(path, rows):
    write_png(path, len(rows[0]), len(rows), 4, [bytes(v for px in row for v in px) for row in rows])


def window(path):
    write_rgba(path, rounded_box(880, 184, 18, (20, 24, 48), (8, 10, 24), (210, 200, 255)))


def name_box(path):
    # sits on the message window's first line while a character speaks
    write_rgba(path, rounded_box(180, 38, 12, (90, 70, 130), (60, 44, 96), (240, 220, 255), 235))


def panel(path, ww, wh):
    write_rgba(path, rounded_box(ww, wh, 22, (30, 34, 64), (14, 16, 34), (200, 190, 250), 230))


def veil(path):
    # a dark cover over the whole screen, behind menus and the backlog
    write_png(path, W, H, 4, [bytes((6, 6, 16, 176)) * W for _ in range(H)])


# A small stroke font for the labels of the buttons: each letter is a list of
# polylines on a grid 4 wide and 6 high (y downwards).
STROKES = {
    "A": [[(0, 6), (2, 0), (4, 6)], [(0.7, 4), (3.3, 4)]],
    "B": [[(0, 0), (0, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)], [(0, 0), (3, 0), (4, 1), (4, 2), (3, 3)]],
    "C": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5)]],
    "D": [[(0, 0), (0, 6), (3, 6), (4, 5), (4, 1), (3, 0), (0, 0)]],
    "E": [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "F": [[(4, 0), (0, 0), (0, 6)], [(0, 3), (3, 3)]],
    "G": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 3), (2, 3)]],
    "H": [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "I": [[(2, 0), (2, 6)], [(1, 0), (3, 0)], [(1, 6), (3, 6)]],
    "K": [[(0, 0), (0, 6)], [(4, 0), (0, 4)], [(1.4, 2.9), (4, 6)]],
    "L": [[(0, 0), (0, 6), (4, 6)]],
    "M": [[(0, 6), (0, 0), (2, 3), (4, 0), (4, 6)]],
    "N": [[(0, 6), (0, 0), (4, 6), (4, 0)]],
    "O": [[(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)]],
    "P": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)]],
    "Q": [[(1, 0), (3, 0), (4, 1), (4, 5), (3, 6), (1, 6), (0, 5), (0, 1), (1, 0)], [(2.6, 4.6), (4.2, 6.2)]],
    "R": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)], [(2, 3), (4, 6)]],
    "S": [[(4, 1), (3, 0), (1, 0), (0, 1), (0, 2), (1, 3), (3, 3), (4, 4), (4, 5), (3, 6), (1, 6), (0, 5)]],
    "T": [[(0, 0), (4, 0)], [(2, 0), (2, 6)]],
    "U": [[(0, 0), (0, 5), (1, 6), (3, 6), (4, 5), (4, 0)]],
    "V": [[(0, 0), (2, 6), (4, 0)]],
    "W": [[(0, 0), (1, 6), (2, 2), (3, 6), (4, 0)]],
    "X": [[(0, 0), (4, 6)], [(4, 0), (0, 6)]],
    "Y": [[(0, 0), (2, 3), (4, 0)], [(2, 3), (2, 6)]],
    " ": [],
}


def segment_distance(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - ax - t * vx, py - ay - t * vy)


def draw_label(rows, text, height, colour, cx=None, cy=None):
    """Draws text in the stroke font, `height` pixels tall, centred on (cx, cy)."""
    unit = height / 6.0
    advance = 5.6 * unit
    width = advance * len(text) - 1.6 * unit
    cx = len(rows[0]) / 2 if cx is None else cx
    cy = len(rows) / 2 if cy is None else cy
    x0, y0 = cx - width / 2, cy - height / 2
    segments = []
    for i, ch in enumerate(text):
        for line in STROKES[ch]:
            pts = [(x0 + i * advance + px * unit, y0 + py * unit) for px, py in line]
            segments += list(zip(pts, pts[1:]))
    half = max(1.0, unit * 0.42)
    for y in range(max(0, int(y0 - 3)), min(len(rows), int(y0 + height + 4))):
        for x in range(max(0, int(x0 - 3)), min(len(rows[0]), int(x0 + width + 4))):
            d = min(segment_distance(x + 0.5, y + 0.5, a[0], a[1], b[0], b[1]) for a, b in segments)
            cover = 1.0 - smooth(half - 0.7, half + 0.7, d)
            if cover > 0:
                px = rows[y][x]
                px[0:3] = mix(px[0:3], colour, cover)
                px[3] = max(px[3], int(255 * cover))


def button(path, label, ww=260, wh=52):
    rows = rounded_box(ww, wh, 14, (70, 66, 130), (36, 32, 80), (230, 220, 255), 230)
    draw_label(rows, label, 18, (255, 248, 232))
    write_rgba(path, rows)


def auto_sign(path):
    # shown while auto mode reads on by itself
    rows = rounded_box(96, 30, 14, (150, 60, 90), (110, 40, 70), (255, 220, 230), 240)
    draw_label(rows, "AUTO", 14, (255, 255, 255))
    write_rgba(path, rows)


def slider_parts(bar_path, knob_path):
    # The bar is as tall as the knob: the slider puts both at the same top.
    bw, bh = 320, 32
    rows = []
    for y in range(bh):
        row = []
        for x in range(bw):
            d = max(abs(y - bh / 2 + 0.5) - 3, 0) + max(8 - x, 0, x - (bw - 9))
            a = 1.0 - smooth(0.0, 1.2, d)
            row.append([150, 140, 200, int(255 * a)])
        rows.append(row)
    write_rgba(bar_path, rows)
    write_rgba(knob_path, rounded_box(20, 32, 8, (255, 240, 210), (220, 190, 150), (255, 255, 255), 255))


def title_background(path):
    # a night sky with stars over the hills, for the title screen
    rows = []
    hy = int(H * 0.7)
    for y in range(H):
        row = bytearray()
        for x in range(W):
            if y < hy:
                c = mix((8, 10, 36), (70, 60, 120), (y / hy) ** 1.4)
                h = (x * 73856093 ^ y * 19349663) & 0xFFFF
                if h < 14:
                    c = mix(c, (255, 250, 230), 0.5 + h / 28)
                d = math.hypot(x - 760, y - 110)
                c = mix(c, (250, 244, 220), 1.0 - smooth(34, 36, d))
                c = mix(c, (120, 110, 170), max(0.0, 1.0 - d / 160) ** 2 * 0.35 * smooth(36, 40, d))
            else:
                c = mix((34, 30, 60), (12, 10, 24), (y - hy) / (H - hy))
            ridge = hy - 30 - 24 * math.sin(x / 110.0 + 0.7) - 10 * math.sin(x / 37.0)
            if ridge < y < hy + 6:
                c = mix(c, (20, 18, 40), 0.92)
            row += bytes(c)
        rows.append(row)
    write_png(path, W, H, 3, rows)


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
    title_background(os.path.join(out, "title.png"))
    character(os.path.join(out, "mina.png"), (52, 40, 58), (170, 70, 90), True)
    character(os.path.join(out, "haru.png"), (120, 76, 40), (60, 96, 160), False)
    window(os.path.join(out, "window.png"))
    name_box(os.path.join(out, "namebox.png"))
    glyph(os.path.join(out, "glyph.png"))
    rule(os.path.join(out, "rule.png"))
    veil(os.path.join(out, "veil.png"))
    panel(os.path.join(out, "panel.png"), 640, 440)
    for name, label in (("new", "NEW GAME"), ("load", "LOAD"), ("settings", "SETTINGS"), ("quit", "QUIT")):
        button(os.path.join(out, "title_%s.png" % name), label)
    for name, label in (("save", "SAVE"), ("load", "LOAD"), ("close", "CLOSE"), ("title", "TITLE"), ("back", "BACK")):
        button(os.path.join(out, "small_%s.png" % name), label, 120, 40)
    auto_sign(os.path.join(out, "auto.png"))
    slider_parts(os.path.join(out, "slider_bar.png"), os.path.join(out, "slider_knob.png"))


if __name__ == "__main__":
    main()
