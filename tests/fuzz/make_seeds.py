#!/usr/bin/env python3
"""Writes the committed seeds of the fuzz targets of outside files into
tests/fuzz/corpus/<target>/, each small and made here from first principles
(or from the committed seeds of the game-data loader):

  make_seeds.py                  every target but the saved game
  make_seeds.py --runner PATH    also a saved game written by a real run

fuzz_images       a selector byte, then a PNG, JPEG, GIF, RAW, BMP, TGA or DDS
fuzz_font_file    a point-size byte, then a TrueType or BDF font
fuzz_model_text   3D model texts
fuzz_recording    input recordings (frames of 3034 bytes)
fuzz_chunks       a chunk-kind byte, then a game file after its FORM header
fuzz_audio_chunks a selector byte, then a SOND or AGRP chunk, or an audio-group
                  file after eight bytes of sound kinds and entry indices
fuzz_extension_chunk  a game file with extension packages, after its FORM header
fuzz_game_load    a saved game (with --runner)
fuzz_net_reliable operations of reliable-UDP peers (see the target)
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CORPUS = os.path.join(HERE, "corpus")


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---------------------------------------------------------------- images

def png(width, height, rgba_rows, colour_type=6):
    raw = b"".join(b"\0" + row for row in rgba_rows)

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def gif(width, height, indices):
    """An 8-colour GIF whose codes are all literal (a clear code every few)."""
    palette = bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 255, 0, 255, 0, 255, 255, 255, 255, 255])
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF2, 0, 0) + palette
    out += b"\x21\xf9\x04\x01\x00\x00\x07\x00"  # transparent index 7
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    min_code = 3
    codes, bits = [], []
    clear, end = 1 << min_code, (1 << min_code) + 1
    for i, v in enumerate(indices):
        if i % 6 == 0:
            codes.append(clear)
        codes.append(v)
    codes.append(end)
    for c in codes:
        bits.extend((c >> b) & 1 for b in range(min_code + 1))
    data = bytearray()
    for i in range(0, len(bits), 8):
        data.append(sum(bit << j for j, bit in enumerate(bits[i:i + 8])))
    out += bytes([min_code])
    for i in range(0, len(data), 255):
        block = data[i:i + 255]
        out += bytes([len(block)]) + bytes(block)
    return out + b"\x00\x3b"


def jpeg(width, height):
    """A small JPEG through cjpeg from a PPM, when the tool is there."""
    if shutil.which("cjpeg") is None:
        return None
    ppm = b"P6 %d %d 255\n" % (width, height) + bytes((x * 40 + y * 20) % 256 for y in range(height)
                                                        for x in range(width) for _ in range(3))
    return subprocess.run(["cjpeg", "-quality", "50"], input=ppm, stdout=subprocess.PIPE, check=True).stdout


def images():
    rgba = [b"".join(bytes([x * 60, y * 60, 128, 255 - x * 20]) for x in range(4)) for y in range(3)]
    put("fuzz_images", "png_rgba", b"\x00" + png(4, 3, rgba))
    grey = [bytes([x * 50 for x in range(5)]) for _ in range(2)]
    put("fuzz_images", "png_grey", b"\x05" + png(5, 2, grey, colour_type=0))
    picture = jpeg(8, 8)
    if picture is not None:
        put("fuzz_images", "jpeg", b"\x01" + picture)
    put("fuzz_images", "gif", b"\x02" + gif(4, 3, [i % 8 for i in range(12)]))
    raw = b"RAW " + struct.pack("<III", 2, 2, 0) + bytes(range(16))
    put("fuzz_images", "page_raw", b"\x03" + raw)
    raw16 = b"RAW " + struct.pack("<III", 2, 1, 1) + b"\x12\x34\x56\x78"
    put("fuzz_images", "page_raw16", b"\x03" + raw16)
    # BMP, 24 bits, 2 x 2, bottom-up, rows padded to 4 bytes.
    pixels = b"\x00\x00\xff\x00\xff\x00\x00\x00" + b"\xff\x00\x00\xff\xff\xff\x00\x00"
    bmp = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54) + struct.pack(
        "<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels
    put("fuzz_images", "page_bmp", b"\x03" + bmp)
    # TGA, run-length true colour, 3 x 1, top-left origin.
    tga = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, 3, 1, 32, 0x28) + b"\x82\x10\x20\x30\xff"
    put("fuzz_images", "page_tga", b"\x03" + tga)
    # DDS, DXT1, one 4 x 4 block.
    pf = struct.pack("<II4sIIIII", 32, 4, b"DXT1", 0, 0, 0, 0, 0)
    head = struct.pack("<IIIIIII", 124, 0x1007, 4, 4, 8, 0, 1) + b"\0" * 44 + pf + b"\0" * 20
    put("fuzz_images", "page_dds", b"\x03" + b"DDS " + head + b"\x00\xf8\xe0\x07\x1b\x1b\x1b\x1b")
    put("fuzz_images", "resource_gif", b"\x04" + gif(2, 2, [1, 2, 3, 7]))


# ---------------------------------------------------------------- fonts

def truetype():
    """A TrueType font of three glyphs: none, the space and a square that
    'A' to 'Z' all map to."""
    units = 1000
    glyph = struct.pack(">hhhhh", 1, 100, 0, 500, 700) + struct.pack(">H", 3) + struct.pack(">H", 0)
    glyph += bytes([1, 1, 1, 1]) + struct.pack(">hhhh", 100, 0, 400, 0) + struct.pack(">hhhh", 0, 700, 0, -700)
    if len(glyph) % 2:
        glyph += b"\0"
    glyf = glyph
    loca = struct.pack(">HHHH", 0, 0, 0, len(glyph) // 2)
    head = struct.pack(">IIIIHH", 0x10000, 0x10000, 0, 0x5F0F3CF5, 0, units) + b"\0" * 16
    head += struct.pack(">hhhhHHhhh", 0, 0, 600, 800, 0, 8, 2, 0, 0)
    hhea = struct.pack(">Ihhh", 0x10000, 800, -200, 0) + struct.pack(">Hhhhhhh", 600, 0, 0, 600, 1, 0, 0)
    hhea += b"\0" * 8 + struct.pack(">hH", 0, 3)
    maxp = struct.pack(">IH", 0x10000, 3) + struct.pack(">HHHHHHHHHHHHH", 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    hmtx = struct.pack(">HhHhHh", 600, 0, 600, 0, 600, 100)
    ends, starts = [32, 90, 0xFFFF], [32, 65, 0xFFFF]
    deltas = [(1 - 32) & 0xFFFF, (2 - 65) & 0xFFFF, 1]
    seg2 = 2 * len(ends)
    sub = struct.pack(">HHHHHHH", 4, 0, 0, seg2, 4, 1, seg2 - 4)
    sub += struct.pack(">" + "H" * 3, *ends) + b"\0\0" + struct.pack(">" + "H" * 3, *starts)
    sub += struct.pack(">" + "H" * 3, *deltas) + struct.pack(">HHH", 0, 0, 0)
    sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub
    post = struct.pack(">IIhhIIIII", 0x30000, 0, -100, 50, 0, 0, 0, 0, 0)
    tables = sorted({b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx,
                     b"loca": loca, b"maxp": maxp, b"post": post}.items())
    out = struct.pack(">IHHHH", 0x10000, len(tables), 128, 3, len(tables) * 16 - 128)
    offset = 12 + 16 * len(tables)
    body = b""
    for tag, data in tables:
        padded = data + b"\0" * (-len(data) % 4)
        checksum = sum(struct.unpack(">%dI" % (len(padded) // 4), padded)) & 0xFFFFFFFF
        out += tag + struct.pack(">III", checksum, offset + len(body), len(data))
        body += padded
    return out + body


BDF = b"""STARTFONT 2.1
FONT -misc-seed-medium-r-normal--8-80-75-75-c-60-iso10646-1
SIZE 8 72 72
FONTBOUNDINGBOX 6 8 0 -1
STARTPROPERTIES 5
CHARSET_REGISTRY "ISO10646"
CHARSET_ENCODING "1"
PIXEL_SIZE 8
FONT_ASCENT 7
FONT_DESCENT 1
ENDPROPERTIES
CHARS 2
STARTCHAR space
ENCODING 32
SWIDTH 500 0
DWIDTH 6 0
BBX 6 8 0 -1
BITMAP
00
00
00
00
00
00
00
00
ENDCHAR
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 6 0
BBX 5 7 0 0
BITMAP
20
50
88
F8
88
88
88
ENDCHAR
ENDFONT
"""


def fonts():
    ttf = truetype()
    put("fuzz_font_file", "truetype_12", b"\x0b" + ttf)
    put("fuzz_font_file", "truetype_40", b"\x27" + ttf)
    put("fuzz_font_file", "bdf_8", b"\x07" + BDF)


# ---------------------------------------------------------------- models

def models():
    put("fuzz_model_text", "triangles",
        b"100\r\n5\r\n0 4 0 0 0 0 0 0 0 0 0\r\n2 0 0 0 0 0 0 0 0 0 0\r\n"
        b"3 10 0 0 255 1 0 0 0 0 0\r\n9 0 10 0 0 0 1 0.5 0.5 16711680 1\r\n1 0 0 0 0 0 0 0 0 0 0\r\n")
    put("fuzz_model_text", "shapes",
        b"100\n6\n10 0 0 0 8 8 8 1 1 0 0\n11 0 0 0 4 4 9 1 1 1 12\n12 0 0 0 4 4 9 1 1 0 6\n"
        b"13 0 0 0 5 5 5 1 1 10 0\n14 0 0 0 10 10 5 2 2 0 0\n15 0 0 0 10 10 0 1 1 0 0\n")
    put("fuzz_model_text", "strip_and_fan",
        b"100\n9\n0 5\n8 0 0 0 0 0 1 0 0\n8 1 0 0 0 0 1 1 0\n8 0 1 0 0 0 1 0 1\n8 1 1 0 0 0 1 1 1\n1\n"
        b"0 6\n6 0 0 0 0 0 1\n1\n")


# ---------------------------------------------------------------- recordings

STRING_LENGTH, KEYS, DEVICES = 1024, 256, 10


def frame(lastchar=0, text="", lastkey=0, key=0, held=(), pressed=(), released=(), button=0, lastbutton=0,
          mheld=(), wheel=False, cursor=(0, 0), mouse=(0, 0)):
    units = list(text.encode("utf-16-le"))
    string = bytes(units) + b"\0" * (2 * (STRING_LENGTH + 1) - len(units))
    keys = lambda which: bytes(1 if k in which else 0 for k in range(KEYS))
    out = struct.pack("<h", lastchar) + string + struct.pack("<ii", lastkey, key)
    out += keys(held) + keys(released) + keys(pressed)
    out += struct.pack("<%di" % DEVICES, lastbutton, *([0] * (DEVICES - 1)))
    out += struct.pack("<%di" % DEVICES, button, *([0] * (DEVICES - 1)))
    buttons = bytes(1 if b in mheld else 0 for b in range(3)) + b"\0" * (3 * (DEVICES - 1))
    out += buttons + b"\0" * (3 * DEVICES) * 2
    out += bytes([1 if wheel else 0]) + b"\0" * (DEVICES - 1) + b"\0" * DEVICES
    out += struct.pack("<ii", *cursor) + struct.pack("<ii", *mouse)
    assert len(out) == 3034, len(out)
    return out


def recordings():
    typing = frame(lastchar=0x69, text="hi \u00e9\u20ac", lastkey=73, key=73, held={73}, pressed={73})
    mouse = frame(button=1, lastbutton=1, mheld={0}, wheel=True, cursor=(40, 30), mouse=(40, 30))
    released = frame(lastkey=73, released={73})
    put("fuzz_recording", "three_steps", typing + mouse + released)
    put("fuzz_recording", "cut_short", typing + mouse[:1000])


# ---------------------------------------------------------------- chunks

CHUNK_KINDS = ["OBJT", "ROOM", "SPRT", "TPAG", "FONT", "PATH", "TMLN", "BGND", "TXTR"]


def chunk_ids(data):
    ids, pos = [], 8
    while pos + 8 <= len(data):
        ids.append(data[pos:pos + 4].decode("latin-1"))
        pos += 8 + struct.unpack_from("<I", data, pos + 4)[0]
    return ids


def chunks():
    loader = os.path.join(CORPUS, "fuzz_loader")
    files = sorted(os.listdir(loader))
    for selector, kind in enumerate(CHUNK_KINDS):
        for name in files:
            data = open(os.path.join(loader, name), "rb").read()
            if kind in chunk_ids(data):
                put("fuzz_chunks", "%s_%s" % (kind.lower(), os.path.splitext(name)[0]), bytes([selector]) + data[8:])


# ---------------------------------------------------------------- sound chunks

def strings_at(base, texts):
    """Texts as the packer lays them out (a length word, the text, a zero)
    from offset base; answers the bytes and the offset of each text."""
    out, offsets = b"", []
    for t in texts:
        offsets.append(base + len(out) + 4)
        out += struct.pack("<I", len(t)) + t + b"\0"
    return out, offsets


def audio_chunks():
    # SOND: two entries (name, kind, extension, file, effects, volume, pan,
    # group, entry index) and an empty slot.
    head = 4 + 3 * 4
    entries_at = head
    texts, (n0, f0, n1, f1, ext) = strings_at(entries_at + 2 * 36,
                                             [b"snd_one", b"one.wav", b"snd_two", b"two.ogg", b".wav"])
    entry = lambda name, kind, file, group, audo: struct.pack("<IIIIIfIII", name, kind, ext, file, 0, 0.8, 0,
                                                               group, audo)
    sond = struct.pack("<IIII", 3, entries_at, 0, entries_at + 36)
    sond += entry(n0, 0, f0, 0, 0) + entry(n1, 102, f1, 1, 1) + texts
    put("fuzz_audio_chunks", "sond_two", bytes([0]) + sond)
    # AGRP: two groups with names.
    texts, (g0, g1) = strings_at(4 + 2 * 4 + 2 * 4, [b"audiogroup_default", b"music"])
    agrp = struct.pack("<III", 2, 12, 16) + struct.pack("<II", g0, g1) + texts
    put("fuzz_audio_chunks", "agrp_two", bytes([1]) + agrp)
    # An audio-group file: a WAV entry and an Ogg entry, bound to sounds of
    # kinds 0 (plain), 102 (compressed) and 103 (decoded on load).
    wav = open(os.path.join(CORPUS, "fuzz_audio_files", "wav_mono16"), "rb").read()
    ogg = open(os.path.join(CORPUS, "fuzz_audio_files", "ogg_tone"), "rb").read()
    body = struct.pack("<III", 2, 0, 0)
    first = 16 + len(body)
    second = first + 4 + len(wav)
    body = struct.pack("<III", 2, first, second) + struct.pack("<I", len(wav)) + wav + struct.pack("<I", len(ogg)) + ogg
    group_file = b"FORM" + struct.pack("<I", 8 + len(body)) + b"AUDO" + struct.pack("<I", len(body)) + body
    put("fuzz_audio_chunks", "group_file", bytes([2, 0, 2, 3, 0, 0, 1, 1, 5]) + group_file)
# ---------------------------------------------------------------- extension packages

def extension_chunks():
    work = tempfile.mkdtemp(prefix="wf-seed-")
    try:
        for name in ("extensions", "extensions_external"):
            game = os.path.join(work, name + ".win")
            subprocess.run([sys.executable, os.path.join(ROOT, "tools/gamepack/gamepack"),
                            os.path.join(ROOT, "tests/games", name), "-o", game], check=True,
                           stdout=subprocess.DEVNULL)
            data = open(game, "rb").read()
            if "EXTN" in chunk_ids(data):
                put("fuzz_extension_chunk", name + ".win", data[8:])
    finally:
        shutil.rmtree(work)


# ---------------------------------------------------------------- saved games

SAVE_GAME = """{
  "name": "SeedSave",
  "window": {"width": 64, "height": 64},
  "objects": [
    {"name": "obj_keeper", "persistent": true, "events": [
      {"type": "create", "code": "name = \\"keeper\\"; list[2] = 1.5; grid[1, 1] = \\"x\\"; global.level = 3;"}]},
    {"name": "obj_saver", "events": [
      {"type": "create", "code": "alarm[0] = 2; speed = 2; direction = 30;"},
      {"type": "alarm", "subtype": 0, "code": "score = 120; lives = 2; health = 75; game_save(\\"seed.sav\\"); game_end();"}]}
  ],
  "rooms": [
    {"name": "rm_first", "instances": [{"x": 4, "y": 8, "object": "obj_keeper"},
                                       {"x": 20, "y": 30, "object": "obj_saver"}]},
    {"name": "rm_second", "persistent": true, "instances": [{"x": 1, "y": 2, "object": "obj_saver"}]}
  ]
}
"""


def saved_game(runner):
    work = tempfile.mkdtemp(prefix="wf-seed-")
    try:
        project = os.path.join(work, "project")
        os.makedirs(project)
        with open(os.path.join(project, "project.json"), "w") as f:
            f.write(SAVE_GAME)
        game = os.path.join(work, "seed.win")
        subprocess.run([sys.executable, os.path.join(ROOT, "tools/gamepack/gamepack"), project, "-o", game], check=True)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"), XDG_CONFIG_HOME=os.path.join(work, "config"),
                   SDL_VIDEODRIVER="offscreen", WF_TEST_MAX_FRAMES="30")
        subprocess.run([runner, "-game", game, "-headless", "-noaudio"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        put("fuzz_game_load", "real_run.sav", open(os.path.join(work, "data/SeedSave/seed.sav"), "rb").read())
    finally:
        shutil.rmtree(work)


# ---------------------------------------------------------------- reliable UDP

def reliable_udp():
    """Operation lists of fuzz_net_reliable: the op byte's low 3 bits say
    what (0/1 peer data, 2 peer acknowledgements, 3 game data, 4/7 time,
    5 raw bytes, 6 damaged data), bits 3-4 which peer."""
    def op(kind, peer=0):
        return bytes([kind | peer << 3])
    second = op(7) + bytes([55])  # 1.1 s
    data = lambda peer, seq, n=3: op(0, peer) + bytes([seq, n])
    put("fuzz_net_reliable", "basic", data(0, 1) + second + op(3) + bytes([10]) + second +
        op(2) + bytes([1, 0, 1]) + second)
    put("fuzz_net_reliable", "wrap", data(1, 0xFE) + data(1, 0xFF) + data(1, 0) + data(1, 1) + data(1, 0) +
        data(1, 0xFF) + second + data(1, 0) + second)
    put("fuzz_net_reliable", "forget", b"".join(data(p, 1) for p in range(4)) + second +
        b"".join(data(p, 2) for p in range(4)) + second + data(0, 1) + second)
    put("fuzz_net_reliable", "damaged", op(6, 2) + bytes([3, 5, 1]) + op(5, 3) + bytes([9]) + b"\x01\x00\x00\x00junk" +
        data(2, 3) + second)
    put("fuzz_net_reliable", "resend", b"".join(op(3, p % 4) + bytes([40]) for p in range(70)) + second * 4 +
        op(2, 1) + bytes([3, 0, 1, 2, 1]) + second * 3)


def main(argv):
    images()
    fonts()
    models()
    recordings()
    chunks()
    audio_chunks()
    extension_chunks()
    reliable_udp()
    if len(argv) == 3 and argv[1] == "--runner":
        saved_game(argv[2])
    elif len(argv) != 1:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
