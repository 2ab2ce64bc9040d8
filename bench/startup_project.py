#!/usr/bin/env python3
"""Writes the project folder of the start-up benchmark: 2,000 scripts that
name sprites, objects and one another, 500 sprites of one 8 x 8 frame each,
50 objects whose events call the scripts, and one room whose instances draw
their sprites in the first frame and end the game in the second.

    startup_project.py <folder> [scripts] [sprites]
"""
import importlib.machinery
import json
import os
import random
import sys

here = os.path.dirname(os.path.abspath(__file__))
gp = importlib.machinery.SourceFileLoader(
    "gamepack", os.path.join(here, "..", "tools", "gamepack", "gamepack")).load_module()

OBJECTS = 50

SCRIPT = """/// scr_{n}(count)
var total, i;
total = argument0;
var look, other_kind;
look = spr_{sprite};
other_kind = obj_{obj};
if (total > 0) {{
    total += sprite_get_width(look) + other_kind;
    value_{n} = total * {n};
    global.counter_{m} = value_{n} - look;
}}
for (i = 0; i < 3; i += 1) {{
    total += string_length("piece " + string(i)) + {n} mod 7;
}}
if (argument0 > 1000000) return scr_{callee}(total - 1);
return total;
"""


def main(folder, scripts=2000, sprites=500):
    rng = random.Random(11)
    os.makedirs(os.path.join(folder, "img"), exist_ok=True)
    sprite_list = []
    for s in range(sprites):
        image = gp.Image(8, 8)
        for at in range(0, 8 * 8 * 4, 4):
            image.rgba[at:at + 4] = bytes((s & 0xFF, (s >> 8) & 0xFF, at & 0xFF, 255))
        name = "img/s%d.png" % s
        with open(os.path.join(folder, name), "wb") as out:
            out.write(gp.encode_png(image))
        sprite_list.append({"name": "spr_%d" % s, "frames": [name], "bbox_mode": 1})
    script_list = [{"name": "scr_%d" % n,
                    "source": SCRIPT.format(n=n, m=n % 97, sprite=rng.randrange(sprites), obj=rng.randrange(OBJECTS),
                                            callee=rng.randrange(scripts))}
                   for n in range(scripts)]
    objects = []
    for o in range(OBJECTS):
        calls = " ".join("v%d = scr_%d(%d);" % (k, rng.randrange(scripts), k) for k in range(5))
        objects.append({"name": "obj_%d" % o, "sprite": "spr_%d" % rng.randrange(sprites), "events": [
            {"type": "create", "code": calls},
            {"type": "step", "code": "x += 1; if (x > 100) x = 0;"}]})
    # The game ends in its second step, so the first frame draws every instance.
    objects.append({"name": "obj_end", "events": [
        {"type": "create", "code": "steps = 0;"},
        {"type": "step", "code": "steps += 1; if (steps > 1) game_end();"}]})
    room = {"name": "rm_start", "width": 320, "height": 240,
            "instances": [{"x": (o % 10) * 30, "y": (o // 10) * 40, "object": "obj_%d" % o} for o in range(OBJECTS)] +
                         [{"x": 0, "y": 0, "object": "obj_end"}]}
    project = {"name": "StartupBench", "window": {"width": 320, "height": 240}, "texture_page_size": 1024,
               "sprites": sprite_list, "scripts": script_list, "objects": objects, "rooms": [room],
               "room_order": [0]}
    with open(os.path.join(folder, "project.json"), "w") as out:
        json.dump(project, out)


if __name__ == "__main__":
    main(sys.argv[1], *[int(a) for a in sys.argv[2:]])
