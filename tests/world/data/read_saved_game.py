#!/usr/bin/env python3
"""Reads a saved game (format 851) and prints a summary: the run state, the
global variables, each present room with its tiles and instances (object,
position, variables) and the virtual buttons. Fails (exit 1) when the layout
is wrong or bytes are left over."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
pos = 0


def take(fmt):
    global pos
    values = struct.unpack_from("<" + fmt, data, pos)
    pos += struct.calcsize("<" + fmt)
    return values[0] if len(values) == 1 else values


def text():
    global pos
    end = data.index(b"\0", pos)
    raw = data[pos:end]
    pos = end + 1
    return None if raw == b"\x04" else raw.decode("utf-8")


def value():
    kind = take("i")
    if kind == 0:
        return repr(take("d"))
    if kind == 1:
        return repr(text())
    if kind == 2:
        rows = []
        for _ in range(take("i")):
            rows.append([value() for _ in range(take("i"))])
        return "array%r" % rows
    return "kind%d" % kind


def variables():
    return sorted("%s=%s" % (text(), value()) for _ in range(take("i")))


if take("i") != 851:
    sys.exit("not a saved game")
game_id, room, new_room, transition, score, show_score, changed = take("7i")
caption_score = text()
lives, show_lives = take("2i")
caption_lives = text()
health, show_health = take("di")
caption_health = text()
cursor, steps, draw = take("3i")
print("room %d new_room %d score %d caption_score %r lives %d health %r caption_lives %r" %
      (room, new_room, score, caption_score, lives, health, caption_lives))
print("globals " + " ".join(variables()))
flags = [take("i") for _ in range(take("i"))]
if any(f not in (0, 1) for f in flags):
    sys.exit("globalvar flags are not 0 or 1")

slots, last_instance, last_tile = take("3i")
print("slots %d" % slots)
for slot in range(slots):
    if take("i") == 0:
        continue
    caption = text()
    width, height, speed, persistent = take("4i")
    take("I")  # colour
    take("i")  # show colour
    text()  # creation code
    take("3i2f2i4fif" * 8)  # backgrounds
    take("i")  # enable views
    take("9if6i" * 8)  # views
    tiles = take("i")
    take("2f5ifi2fifi" * tiles)
    print("room %d caption %r size %dx%d speed %d tiles %d" % (slot, caption, width, height, speed, tiles))
    for listed in ("active", "deactivated"):
        for _ in range(take("i")):
            ident, deactivated, obj = take("3i")
            fields = take("i6fIifi13f4i3i12iii5fi2fi3f3i")
            x, y = fields[11], fields[12]
            print("  %s %d object %d at %g,%g %s" % (listed, ident, obj, x, y, " ".join(variables())))

if take("i") != 851:
    sys.exit("virtual buttons: not format 851")
buttons = take("i")
if not 0 <= buttons <= 128:
    sys.exit("virtual buttons: count %d" % buttons)
take("2h10i" * buttons)
print("virtual buttons %d" % buttons)
if pos != len(data):
    sys.exit("%d bytes left over" % (len(data) - pos))
