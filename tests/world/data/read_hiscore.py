#!/usr/bin/env python3
"""Reads a hiscore.dat and prints one line per entry: rank, name (or <null>), score.
Fails (exit 1) when the layout is wrong: magic, stored size, padding bytes."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
if data[:4] != b"HISC":
    sys.exit("bad magic")
(total,) = struct.unpack_from("<I", data, 4)
if total != len(data):
    sys.exit("stored size %d, file %d" % (total, len(data)))
pos = 8
for rank in range(1, 11):
    (n,) = struct.unpack_from("<I", data, pos)
    pos += 4
    name = data[pos:pos + n].decode("utf-8")
    pad = (-n) % 4
    if data[pos + n:pos + n + pad] != b"\xf0" * pad:
        sys.exit("bad padding at rank %d" % rank)
    pos += n + pad
    (score,) = struct.unpack_from("<i", data, pos)
    pos += 4
    print("%d %s %d" % (rank, name if n else "<null>", score))
if pos != len(data):
    sys.exit("trailing bytes")
