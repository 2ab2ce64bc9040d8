#!/usr/bin/env python3
"""Independent reference codecs for the foundation tests (standard library only).

  codec_tool.py inflate IN OUT     zlib-decompress IN into OUT
  codec_tool.py deflate IN OUT     zlib-compress IN into OUT (level 9)
  codec_tool.py digests IN...      print md5, sha1 and base64 of each IN, one per line
  codec_tool.py bmp OUT KIND       write a small BMP picture (see write_bmp)
"""
import base64
import hashlib
import struct
import sys
import zlib


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def write_bmp(path, kind):
    """Pictures 3 pixels wide and 2 high, stored bottom row first with rows
    padded to 4 bytes, as every BMP writer does.

    kind "pal8": 8-bit with a 3-entry palette; top row indexes 0 1 2, bottom
    row 2 1 0. kind "pal4": the same picture in 4 bits. kind "pal1": 1 bit,
    black and white; top row 0 1 0, bottom row 1 0 1. kind "rgb24": 24-bit; top row red green blue, bottom row
    white black grey. kind "topdown24": as rgb24 but stored top row first
    (negative height)."""
    width, height = 3, 2
    palette = b""
    if kind == "pal8":
        bits = 8
        palette = bytes([0, 0, 255, 0,  0, 255, 0, 0,  255, 0, 0, 0])  # BGRx: red, green, blue
        top, bottom = bytes([0, 1, 2]), bytes([2, 1, 0])
        colours_used = 3
    elif kind == "pal4":
        bits = 4
        palette = bytes([0, 0, 255, 0,  0, 255, 0, 0,  255, 0, 0, 0])
        top, bottom = bytes([0x01, 0x20]), bytes([0x21, 0x00])  # 0 1 2 / 2 1 0, high nibble first
        colours_used = 3
    elif kind == "pal1":
        bits = 1
        palette = bytes([0, 0, 0, 0,  255, 255, 255, 0])  # black, white
        top, bottom = bytes([0b01000000]), bytes([0b10100000])  # 0 1 0 / 1 0 1, high bit first
        colours_used = 0
    else:
        bits = 24
        top = bytes([0, 0, 255, 0, 255, 0, 255, 0, 0])          # BGR: red, green, blue
        bottom = bytes([255, 255, 255, 0, 0, 0, 128, 128, 128])  # white, black, grey
        colours_used = 0
    stride = (width * bits + 31) // 32 * 4
    pad = lambda row: row + b"\0" * (stride - len(row))
    if kind == "topdown24":
        pixels = pad(top) + pad(bottom)
        h = -height
    else:
        pixels = pad(bottom) + pad(top)
        h = height
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, h, 1, bits, 0, len(pixels), 2835, 2835, colours_used, 0)
    header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    write(path, header + info + palette + pixels)


def main():
    cmd = sys.argv[1]
    if cmd == "inflate":
        write(sys.argv[3], zlib.decompress(read(sys.argv[2])))
    elif cmd == "deflate":
        write(sys.argv[3], zlib.compress(read(sys.argv[2]), 9))
    elif cmd == "digests":
        for path in sys.argv[2:]:
            data = read(path)
            print(hashlib.md5(data).hexdigest())
            print(hashlib.sha1(data).hexdigest())
            print(base64.b64encode(data).decode("ascii"))
    elif cmd == "bmp":
        write_bmp(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command " + cmd)


if __name__ == "__main__":
    main()
