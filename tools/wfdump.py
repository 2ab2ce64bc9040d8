#!/usr/bin/env python3
"""wfdump: lists the chunks, entries and strings of a game data file (or of a
debug-information file), as a view of the file independent of both the
runner's readers and the gamepack writer. Standard library only.

    wfdump.py FILE
"""

import struct
import sys


class DumpError(Exception):
    pass


class File:
    def __init__(self, data):
        self.data = data

    def u8(self, off):
        if off + 1 > len(self.data):
            raise DumpError("read past the end at %d" % off)
        return self.data[off]

    def u32(self, off):
        if off < 0 or off + 4 > len(self.data):
            raise DumpError("read past the end at %d" % off)
        return struct.unpack_from("<I", self.data, off)[0]

    def i32(self, off):
        return struct.unpack("<i", struct.pack("<I", self.u32(off)))[0]

    def u64(self, off):
        if off + 8 > len(self.data):
            raise DumpError("read past the end at %d" % off)
        return struct.unpack_from("<Q", self.data, off)[0]

    def string(self, off):
        """A string field's text: length word before, NUL after."""
        if off == 0:
            return None
        length = self.u32(off - 4)
        end = off + length
        if end >= len(self.data) or self.data[end] != 0:
            raise DumpError("bad string at %d" % off)
        return self.data[off:end].decode("utf-8", "replace")

    def string_at(self, off):
        return self.string(self.u32(off))

    def list(self, off):
        count = self.u32(off)
        if off + 4 + 4 * count > len(self.data):
            raise DumpError("list at %d runs past the end" % off)
        return [self.u32(off + 4 + 4 * i) for i in range(count)]


def chunks(f):
    if len(f.data) < 8 or f.data[:4] not in (b"FORM", b"MROF"):
        raise DumpError("not a FORM container")
    if f.u32(4) + 8 != len(f.data):
        raise DumpError("size field %d does not match the length %d" % (f.u32(4), len(f.data)))
    pos = 8
    while pos < len(f.data):
        tag = f.data[pos:pos + 4].decode("ascii", "replace")
        size = f.u32(pos + 4)
        if pos + 8 + size > len(f.data):
            raise DumpError("chunk %s at %d runs past the end" % (tag, pos))
        yield tag, pos + 8, size
        pos += 8 + size


def show(text):
    return "null" if text is None else repr(text)


def dump_gen8(f, at, size, out):
    bcv = f.u8(at + 1)
    out.append("  debugger disabled %d, bytecode version %d" % (f.u8(at), bcv))
    out.append("  config %s, game id %d" % (show(f.string_at(at + 0x08)), f.u32(at + 0x14)))
    out.append("  last instance id %d, last tile id %d" % (f.u32(at + 0x0C), f.u32(at + 0x10)))
    if bcv >= 8:
        out.append("  project %s" % show(f.string_at(at + 0x28)))
        out.append("  window %dx%d, info flags 0x%x" % (f.u32(at + 0x3C), f.u32(at + 0x40), f.u32(at + 0x44)))
    if bcv >= 10:
        out.append("  display name %s" % show(f.string_at(at + 0x64)))
    if bcv >= 12:
        out.append("  feature mask 0x%x" % f.u64(at + 0x70))
    if bcv >= 14:
        out.append("  debugger port %d" % f.u32(at + 0x7C))
    rooms_at = {8: 0x64, 9: 0x64, 10: 0x68, 11: 0x70, 12: 0x78, 13: 0x7C}.get(bcv, 0x80 if bcv >= 8 else 0x24)
    count = f.u32(at + rooms_at)
    out.append("  room order %s" % [f.i32(at + rooms_at + 4 + 4 * i) for i in range(count)])


def dump_optn(f, at, size, out):
    first = f.i32(at)
    if first < 0:
        out.append("  new layout, version %d, option word 0x%x" % (f.i32(at + 4), f.u64(at + 8)))
        colour, count_at = f.u32(at + 0x14), 0x3C
    else:
        out.append("  old layout, show cursor word %d" % f.u32(at + 0x10))
        colour, count_at = f.u32(at + 0x20), 0x8C
    out.append("  window colour 0x%06x" % colour)
    count = f.u32(at + count_at)
    for i in range(count):
        pair = at + count_at + 4 + 8 * i
        out.append("  constant %s = %s" % (show(f.string_at(pair)), show(f.string_at(pair + 4))))


def dump_scpt(f, at, size, out, has_code):
    for i, off in enumerate(f.list(at)):
        if off == 0:
            out.append("  [%d] empty" % i)
        elif has_code:
            out.append("  [%d] %s code %d" % (i, show(f.string_at(off)), f.u32(off + 4)))
        else:
            text = f.string_at(off + 4)
            out.append("  [%d] %s source %d bytes" % (i, show(f.string_at(off)), len(text or "")))


def dump_code(f, at, size, out):
    for i, off in enumerate(f.list(at)):
        if off == 0:
            out.append("  [%d] empty" % i)
        else:
            out.append("  [%d] %s %d bytes at %d" % (i, show(f.string_at(off)), f.u32(off + 4), off + 8))


def dump_refs(f, at, size, out):
    rel = 0
    while rel + 12 <= size:
        out.append("  %s x%d first %d" % (show(f.string_at(at + rel)), f.u32(at + rel + 4), f.u32(at + rel + 8)))
        rel += 12


def dump_strg(f, at, size, out):
    for i, off in enumerate(f.list(at)):
        out.append("  [%d] %s" % (i, show(f.string(off + 4))))


def dump_text_list(f, at, size, out):
    for i, off in enumerate(f.list(at)):
        out.append("  [%d] %s" % (i, show(f.string_at(off)) if off else "empty"))


def dump_dbgi(f, at, size, out):
    for i, off in enumerate(f.list(at)):
        n = f.u32(off) if off else 0
        out.append("  [%d] %d words %s" % (i, n, [f.u32(off + 4 + 4 * k) for k in range(min(n, 8))]))


def dump(data):
    f = File(data)
    out = ["FORM size %d" % (len(data) - 8)]
    found = list(chunks(f))
    has_code = any(tag == "CODE" for tag, _, _ in found)
    is_debug = any(tag == "DBGI" for tag, _, _ in found)
    for tag, at, size in found:
        out.append("%s at %d, %d bytes" % (tag, at - 8, size))
        if size == 0:
            continue
        if tag in ("GEN8", "GEN7", "GENL"):
            dump_gen8(f, at, size, out)
        elif tag == "OPTN":
            dump_optn(f, at, size, out)
        elif tag == "SCPT" and is_debug:
            dump_text_list(f, at, size, out)
        elif tag == "SCPT":
            dump_scpt(f, at, size, out, has_code)
        elif tag == "CODE":
            dump_code(f, at, size, out)
        elif tag in ("VARI", "FUNC"):
            dump_refs(f, at, size, out)
        elif tag == "STRG":
            dump_strg(f, at, size, out)
        elif tag == "INST":
            dump_text_list(f, at, size, out)
        elif tag == "DBGI":
            dump_dbgi(f, at, size, out)
    return out


def main(argv):
    if argv in (["-h"], ["--help"]):
        print(__doc__.strip())
        return 0
    if len(argv) != 1:
        print("usage: wfdump.py FILE   (--help for more)", file=sys.stderr)
        return 2
    try:
        with open(argv[0], "rb") as fh:
            data = fh.read()
        print("\n".join(dump(data)))
    except (OSError, DumpError) as e:
        print("wfdump: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
