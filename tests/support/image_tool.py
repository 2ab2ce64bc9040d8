#!/usr/bin/env python3
"""Image fixtures for the decoder tests, made with the standard library and
the command-line tools of libjpeg (cjpeg, djpeg).

  image_tool.py make DIR

writes into DIR, for each fixture NAME, the file NAME.png / NAME.jpg /
NAME.gif and NAME.bgra: what a decoder must give, as
"width height\\n" followed by width x height pixels of 4 bytes (blue, green,
red, alpha), rows from the top. A fixture without a .bgra must fail.
"""
import os
import struct
import subprocess
import sys
import zlib


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def expected(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    out = bytearray(b"%d %d\n" % (width, height))
    for row in pixels:
        for r, g, b, a in row:
            out += bytes([b, g, r, a])
    write(path, bytes(out))


# ---------------------------------------------------------------- PNG

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, depth, colour_type, rows, extra=b""):
    """rows: the packed bytes of each row (without the filter byte)."""
    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
            + extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def pack_bits(values, depth):
    out, acc, n = bytearray(), 0, 0
    for v in values:
        acc = (acc << depth) | v
        n += depth
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


def make_pngs(d):
    # RGBA, 3 x 2.
    px = [[(255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 0)], [(1, 2, 3, 4), (250, 251, 252, 253), (9, 8, 7, 6)]]
    rows = [bytes(c for p in row for c in p) for row in px]
    write(d + "/png_rgba.png", png(3, 2, 8, 6, rows))
    expected(d + "/png_rgba.bgra", 3, 2, px)
    data = png(3, 2, 8, 6, rows)
    write(d + "/png_truncated.png", data[: len(data) - 20])  # inside the image data
    write(d + "/png_not.png", b"\x89PNX\r\n\x1a\n" + data[8:])
    # RGB without alpha: opaque.
    rgb = [[(10, 20, 30), (40, 50, 60)]]
    write(d + "/png_rgb.png", png(2, 1, 8, 2, [bytes(c for p in rgb[0] for c in p)]))
    expected(d + "/png_rgb.bgra", 2, 1, [[p + (255,) for p in rgb[0]]])
    # Grey 8-bit and 2-bit: blue = green = red, opaque.
    write(d + "/png_grey.png", png(3, 1, 8, 0, [bytes([0, 100, 255])]))
    expected(d + "/png_grey.bgra", 3, 1, [[(v, v, v, 255) for v in (0, 100, 255)]])
    write(d + "/png_grey2.png", png(5, 1, 2, 0, [pack_bits([0, 1, 2, 3, 1], 2)]))
    expected(d + "/png_grey2.bgra", 5, 1, [[(v * 85, v * 85, v * 85, 255) for v in (0, 1, 2, 3, 1)]])
    # Grey with alpha.
    write(d + "/png_greyalpha.png", png(2, 1, 8, 4, [bytes([77, 200, 30, 0])]))
    expected(d + "/png_greyalpha.bgra", 2, 1, [[(77, 77, 77, 200), (30, 30, 30, 0)]])
    # 16-bit RGBA: each channel's high byte.
    v16 = [(0x1234, 0xFFFF, 0x00FF, 0x8000)]
    write(d + "/png_rgba16.png", png(1, 1, 16, 6, [b"".join(struct.pack(">H", c) for c in v16[0])]))
    expected(d + "/png_rgba16.bgra", 1, 1, [[tuple(c >> 8 for c in v16[0])]])
    # Palette without and with a transparency chunk (4-bit indices).
    palette = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255])
    idx = [0, 1, 2, 3, 2]
    plte = chunk(b"PLTE", palette)
    write(d + "/png_palette.png", png(5, 1, 4, 3, [pack_bits(idx, 4)], plte))
    colours = [tuple(palette[i * 3: i * 3 + 3]) for i in range(4)]
    expected(d + "/png_palette.bgra", 5, 1, [[colours[i] + (255,) for i in idx]])
    trns = bytes([255, 0, 64])  # entries 0..2; entry 3 stays opaque
    write(d + "/png_palette_trns.png", png(5, 1, 4, 3, [pack_bits(idx, 4)], plte + chunk(b"tRNS", trns)))
    alpha = list(trns) + [255]
    expected(d + "/png_palette_trns.bgra", 5, 1, [[colours[i] + (alpha[i],) for i in idx]])


# ---------------------------------------------------------------- JPEG

def read_pnm(data):
    """P5 or P6 as rows of (r, g, b, 255)."""
    if not data.startswith((b"P5", b"P6")):
        raise SystemExit("djpeg gave no picture")
    parts, pos = [], 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end])
        pos = end
    pos += 1
    kind, width, height = parts[0], int(parts[1]), int(parts[2])
    n = 3 if kind == b"P6" else 1
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            s = data[pos + (y * width + x) * n: pos + (y * width + x + 1) * n]
            row.append((s[0], s[1], s[2], 255) if n == 3 else (s[0], s[0], s[0], 255))
        rows.append(row)
    return width, height, rows


def make_jpegs(d):
    w, h = 48, 32
    ppm = b"P6 %d %d 255\n" % (w, h) + bytes(
        c for y in range(h) for x in range(w) for c in ((x * 16) % 256, (y * 32) % 256, ((x + y) * 8) % 256))
    pgm = b"P5 %d %d 255\n" % (w, h) + bytes((x * 16 + y) % 256 for y in range(h) for x in range(w))
    red = b"P6 1 1 255\n" + bytes([255, 0, 0])
    for name, source, options in (("jpeg_rgb", ppm, []), ("jpeg_grey", pgm, ["-grayscale"]),
                                  ("jpeg_progressive", ppm, ["-progressive"]), ("jpeg_red", red, ["-quality", "100"])):
        write(d + "/source.pnm", source)
        jpg = subprocess.run(["cjpeg"] + options + [d + "/source.pnm"], check=True, capture_output=True).stdout
        write(d + "/" + name + ".jpg", jpg)
        ref = subprocess.run(["djpeg", d + "/" + name + ".jpg"], check=True, capture_output=True).stdout
        expected(d + "/" + name + ".bgra", *read_pnm(ref))
    # Cut short inside the scan: libjpeg ends it as if the end marker had come.
    jpg = open(d + "/jpeg_rgb.jpg", "rb").read()
    scan = jpg.index(b"\xff\xda")
    write(d + "/jpeg_truncated.jpg", jpg[: scan + (len(jpg) - scan) // 2])
    ref = subprocess.run(["djpeg", d + "/jpeg_truncated.jpg"], capture_output=True).stdout
    expected(d + "/jpeg_truncated.bgra", *read_pnm(ref))
    # Cut inside the header: nothing to decode.
    write(d + "/jpeg_header_only.jpg", jpg[:40])
    os.remove(d + "/source.pnm")


# ---------------------------------------------------------------- GIF

def lzw(indices, min_size):
    """A valid LZW stream that never grows its table: a clear code before
    every literal keeps every code min_size + 1 bits wide."""
    clear, end, size = 1 << min_size, (1 << min_size) + 1, min_size + 1
    codes = []
    for i in indices:
        codes += [clear, i]
    codes.append(end)
    out, acc, n = bytearray(), 0, 0
    for c in codes:
        acc |= c << n
        n += size
        while n >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            n -= 8
    if n:
        out.append(acc)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + bytes(out[i:i + 255]) for i in range(0, len(out), 255))
    return bytes([min_size]) + blocks + b"\x00"


def gif(screen, global_table, images, background=0, interlaced=False):
    """images: (left, top, width, height, indices, local table or None, transparent index or None)."""
    sw, sh = screen
    flags = 0
    if global_table:
        flags = 0x80 | 0x70 | (len(global_table) // 3).bit_length() - 2
    out = b"GIF89a" + struct.pack("<HHBBB", sw, sh, flags, background, 0) + (global_table or b"")
    for left, top, w, h, indices, local, transparent in images:
        if transparent is not None:
            out += b"\x21\xf9\x04" + bytes([1, 0, 0, transparent]) + b"\x00"
        lflags = 0
        if local:
            lflags = 0x80 | (len(local) // 3).bit_length() - 2
        if interlaced:
            lflags |= 0x40
        out += b"\x2c" + struct.pack("<HHHHB", left, top, w, h, lflags) + (local or b"")
        out += lzw(indices, 2)
    return out + b"\x3b"


def make_gifs(d):
    table = bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 10, 20, 30])  # 4 colours
    colours = [tuple(table[i * 3: i * 3 + 3]) for i in range(4)]
    idx = [0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 3, 2]  # 4 x 3
    rows = lambda t: [[colours[i] + (0 if i == t else 255,) for i in idx[y * 4: y * 4 + 4]] for y in range(3)]
    write(d + "/gif_basic.gif", gif((4, 3), table, [(0, 0, 4, 3, idx, None, None)]))
    expected(d + "/gif_basic.bgra", 4, 3, rows(None))
    # giflib's own tool reads the same colours from it.
    rgb = subprocess.run(["gif2rgb", "-1", d + "/gif_basic.gif"], check=True, capture_output=True).stdout
    if rgb != bytes(c for i in idx for c in colours[i]):
        raise SystemExit("gif2rgb reads gif_basic.gif differently")
    write(d + "/gif_transparent.gif", gif((4, 3), table, [(0, 0, 4, 3, idx, None, 3)]))
    expected(d + "/gif_transparent.bgra", 4, 3, rows(3))
    # A 2 x 2 first image at (1, 1) of a 4 x 3 screen with only a local table;
    # a second image is not drawn.
    local = bytes([1, 2, 3, 4, 5, 6, 7, 8, 9, 200, 201, 202])
    lc = [tuple(local[i * 3: i * 3 + 3]) for i in range(4)]
    small = [3, 0, 1, 2]
    write(d + "/gif_local.gif", gif((4, 3), None, [(1, 1, 2, 2, small, local, None), (0, 0, 4, 3, idx, local, None)]))
    px = [[(0, 0, 0, 0)] * 4 for _ in range(3)]
    for k, i in enumerate(small):
        px[1 + k // 2][1 + k % 2] = lc[i] + (255,)
    expected(d + "/gif_local.bgra", 4, 3, px)
    # No colour table at all; cut short.
    write(d + "/gif_no_table.gif", gif((4, 3), None, [(0, 0, 4, 3, idx, None, None)]))
    data = gif((4, 3), table, [(0, 0, 4, 3, idx, None, None)])
    write(d + "/gif_truncated.gif", data[: len(data) - 12])
    # Interlaced: the rows are stored 0, 2, 1 and drawn in their places.
    write(d + "/gif_interlaced.gif", gif((4, 3), table, [(0, 0, 4, 3, idx[0:4] + idx[8:12] + idx[4:8], None, None)],
                                         interlaced=True))
    expected(d + "/gif_interlaced.bgra", 4, 3, rows(None))
    # Frames claiming far more pixels than their few bytes could encode:
    # refused before anything is allocated for them.
    write(d + "/gif_huge_frame.gif", gif((4, 3), table, [(0, 0, 65535, 65535, idx, None, None)]))
    write(d + "/gif_frame_too_large_for_file.gif", gif((4, 3), table, [(0, 0, 8000, 8000, idx, None, None)]))


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "make":
        sys.exit(__doc__)
    d = sys.argv[2]
    os.makedirs(d, exist_ok=True)
    make_pngs(d)
    make_jpegs(d)
    make_gifs(d)


if __name__ == "__main__":
    main()
