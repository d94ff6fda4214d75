#!/usr/bin/env python3
"""Writes the seed corpora of fuzz_render_png (small PNGs of every colour type, depth and
interlacing) and fuzz_render_options (command lines, arguments separated by NUL bytes).
Run from anywhere; the files go beside this script."""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Adam7: first column, first row, column step, row step of each pass.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pack_row(samples, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", v) for v in samples)
    if depth == 8:
        return bytes(samples)
    out, bits, n = bytearray(), 0, 0
    for v in samples:
        bits = (bits << depth) | v
        n += depth
        if n == 8:
            out.append(bits)
            bits, n = 0, 0
    if n:
        out.append(bits << (8 - n))
    return bytes(out)


def png(width, height, colour, depth, pixel, interlaced=False, extra=b"", filter_type=0):
    """pixel(x, y) gives the samples of one pixel as stored."""
    channels = CHANNELS[colour]
    raw = bytearray()
    passes = ADAM7 if interlaced else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        xs = range(x0, width, dx)
        if not xs:
            continue
        for y in range(y0, height, dy):
            samples = [s for x in xs for s in pixel(x, y)]
            assert all(len(pixel(x, y)) == channels for x in xs)
            raw.append(filter_type)
            row = pack_row(samples, depth)
            if filter_type == 1:  # Sub, one byte back whatever the pixel size: still valid
                bpp = max(1, channels * depth // 8)
                row = bytes((row[i] - (row[i - bpp] if i >= bpp else 0)) & 0xFF for i in range(len(row)))
            raw += row
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 1 if interlaced else 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def write(corpus, name, data):
    directory = os.path.join(HERE, corpus)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def pngs():
    palette = chunk(b"PLTE", bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 40, 80, 160]))
    gamma = chunk(b"gAMA", struct.pack(">I", 100000))
    srgb = chunk(b"sRGB", b"\x00")
    yield "rgb8.png", png(5, 4, 2, 8, lambda x, y: (x * 50, y * 60, 128))
    yield "rgb16-linear.png", png(4, 3, 2, 16, lambda x, y: (x * 257 * 60, y * 257 * 80, 65535), extra=gamma)
    yield "rgba8-srgb.png", png(4, 4, 6, 8, lambda x, y: (200, 100, 50, x * 80), extra=srgb)
    yield "rgba16.png", png(3, 2, 6, 16, lambda x, y: (x * 30000, 500, 65535, 65535 - y * 30000))
    yield "grey1.png", png(11, 3, 0, 1, lambda x, y: ((x + y) % 2,))
    yield "grey2-sub.png", png(6, 2, 0, 2, lambda x, y: (x % 4,), filter_type=1)
    yield "grey4.png", png(5, 2, 0, 4, lambda x, y: (x * 3,))
    yield "grey16-trns.png", png(3, 3, 0, 16, lambda x, y: (x * 20000,),
                                 extra=chunk(b"tRNS", struct.pack(">H", 20000)))
    yield "grey-alpha8.png", png(3, 2, 4, 8, lambda x, y: (x * 100, 255 - y * 200))
    yield "palette2-trns.png", png(7, 2, 3, 2, lambda x, y: ((x + y) % 4,),
                                   extra=palette + chunk(b"tRNS", bytes([0, 128])))
    yield "palette8.png", png(4, 2, 3, 8, lambda x, y: (x % 4,), extra=palette)
    yield "interlaced-rgb8.png", png(9, 9, 2, 8, lambda x, y: (x * 28, y * 28, 7), interlaced=True)
    yield "interlaced-palette1.png", png(10, 3, 3, 1, lambda x, y: ((x * y) % 2,), interlaced=True,
                                         extra=palette)
    yield "tall.png", png(1, 300, 2, 8, lambda x, y: (y % 256, 0, 0))


# Each a command line of dotlume-render without the program name.
COMMAND_LINES = {
    "colour": ["--set", "Color=clRed", "--set", "PixelOff=\"clMaroon\"", "--png", "o.png", "board.json"],
    "font": ["--set", 'Font={"Color": "clLime", "Style": ["fsBold"], "Size": 12}', "--gif", "o.gif", "-"],
    "lines": ["--ticks=3", "--set", 'Lines=["one", "<b>two</b>"]', "--set=LinesAnimMode=amDynamic", "--frames=f", "d.json"],
    "bitmap": ["--set", 'Bitmap={"Rows": ["#.#", ".#."]}', "--set", "DisplayMode=dmBitmap", "--png", "o.png", "d"],
    "numbers": ["--set", "Width=-3", "--set", "AnimationDelay=4294967295", "--set", "Intensity=1e3", "--png", "o.png", "d"],
    "link": ["--set", "VEDIridozav=Mover", "--set", "VEDIridozav=null", "--display", "Board", "--check", "r.png", "--tolerance", "4", "d"],
    "broken": ["--set", "Width=12px", "--set", "Lines=[\"a\",", "--check", "r.png", "--", "--d"],
    "effects": ["--set", 'SpecialEffects=["spBlink","spInverse"]', "--set", "PixelSize=pixCustom", "--set",
                "PixelWidth=3", "--strict", "--check=r.png", "--update", "d"],
}


def main():
    for name, data in pngs():
        write("fuzz_render_png", name, data)
    for name, args in COMMAND_LINES.items():
        write("fuzz_render_options", name, "\0".join(args).encode())


if __name__ == "__main__":
    main()
