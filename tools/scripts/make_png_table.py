#!/usr/bin/env python3
"""Writes the PNG table the image-loader tests run over: one small image for every
colour type, bit depth and interlace mode, plus damaged files (bad CRCs, truncated
streams, huge declared sizes). expected.txt lists each file with the surface
format it must load as (0, 1, 2) or "fail".

Usage: make_png_table.py OUTPUT_DIR
"""
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 7, 5  # odd sizes exercise every Adam7 pass boundary
DEPTHS = {0: [1, 2, 4, 8, 16], 2: [8, 16], 3: [1, 2, 4, 8], 4: [8, 16], 6: [8, 16]}
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, data, crc=None):
    body = kind + data
    value = zlib.crc32(body) & 0xFFFFFFFF if crc is None else crc
    return struct.pack(">I", len(data)) + body + struct.pack(">I", value)


def sample(x, y, c, depth):
    return (x * 37 + y * 91 + c * 53) % (1 << depth)


def pack_row(xs, y, colour, depth):
    n = CHANNELS[colour]
    if depth >= 8:
        out = bytearray()
        for x in xs:
            for c in range(n):
                v = sample(x, y, c, depth)
                out += struct.pack(">H", v) if depth == 16 else bytes([v])
        return bytes(out)
    bits, count, out = 0, 0, bytearray()
    for x in xs:
        bits = (bits << depth) | sample(x, y, 0, depth)
        count += depth
        if count == 8:
            out.append(bits)
            bits, count = 0, 0
    if count:
        out.append(bits << (8 - count))
    return bytes(out)


def image_data(colour, depth, interlace, width, height):
    raw = bytearray()
    if not interlace:
        for y in range(height):
            raw += b"\0" + pack_row(range(width), y, colour, depth)
    else:
        for x0, y0, dx, dy in ADAM7:
            xs = list(range(x0, width, dx))
            if not xs:
                continue
            for y in range(y0, height, dy):
                raw += b"\0" + pack_row(xs, y, colour, depth)
    return zlib.compress(bytes(raw))


def png(colour, depth, interlace, width=WIDTH, height=HEIGHT, idat=None, ihdr_crc=None, text=True, trns=None):
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace), ihdr_crc)
    if colour == 3:
        out += chunk(b"PLTE", bytes(i % 256 for i in range(3 * (1 << depth))))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    if text:
        out += chunk(b"tEXt", b"Title\0table image")
    out += chunk(b"IDAT", image_data(colour, depth, interlace, width, height) if idat is None else idat)
    out += chunk(b"IEND", b"")
    return out


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(outdir, exist_ok=True)
    expected = []

    def write(name, data, result):
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)
        expected.append("%s %s" % (name, result))

    for colour, depths in DEPTHS.items():
        for depth in depths:
            for interlace in (0, 1):
                name = "c%d-d%02d-i%d.png" % (colour, depth, interlace)
                # Every kind loads: grey as format 0, colour without alpha as 1,
                # with alpha as 2.
                write(name, png(colour, depth, interlace), {0: "0", 2: "1", 3: "1", 4: "2", 6: "2"}[colour])
    # A palette's transparency becomes alpha (entry i: alpha 255 - i); that of
    # RGB and grey images is not used.
    write("c3-d08-trns.png", png(3, 8, 0, trns=bytes(255 - i for i in range(256))), "2")
    write("c2-d08-trns.png", png(2, 8, 0, trns=struct.pack(">HHH", 1, 2, 3)), "1")
    write("c0-d04-trns.png", png(0, 4, 0, trns=struct.pack(">H", 3)), "0")

    good = png(6, 8, 0)
    write("bad-ihdr-crc.png", png(6, 8, 0, ihdr_crc=0), "fail")
    idat = image_data(2, 8, 0, WIDTH, HEIGHT)
    bad_idat = png(2, 8, 0)
    pos = bad_idat.index(b"IDAT")
    bad_idat = bad_idat[: pos + 4 + len(idat)] + b"\0\0\0\0" + bad_idat[pos + 8 + len(idat):]
    write("bad-idat-crc.png", bad_idat, "fail")
    write("truncated-header.png", good[:20], "fail")
    write("truncated-idat.png", good[: good.index(b"IDAT") + 10], "fail")
    write("truncated-zlib.png", png(2, 8, 0, idat=idat[: len(idat) // 2]), "fail")
    write("huge-declared.png", png(2, 8, 0, width=0x7FFFFFFF, height=0x7FFFFFFF, idat=idat), "fail")
    write("huge-pixels.png", png(6, 8, 0, width=16384, height=16384, idat=idat), "fail")
    write("zero-size.png", png(0, 8, 0, width=0, height=0, idat=idat), "fail")
    write("signature-only.png", good[:8], "fail")

    with open(os.path.join(outdir, "expected.txt"), "w") as f:
        f.write("\n".join(expected) + "\n")


if __name__ == "__main__":
    main()
