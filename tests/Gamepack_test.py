#!/usr/bin/env python3
"""Mistaken projects: gamepack answers each with one clear line and a
non-zero exit, never a traceback; and friendly colour forms pack as the
numbers they stand for.

Usage: Gamepack_test.py <source root> <gamepack-asm>
"""
import json
import os
import struct
import subprocess
import sys
import tempfile

ROOT, ASSEMBLER = sys.argv[1], sys.argv[2]
GAMEPACK = os.path.join(ROOT, "tools", "gamepack", "gamepack")

OBJ = {"name": "obj_paddle", "events": [{"type": "create", "code": "x = 1;"}]}
ROOM = {"name": "rm", "instances": [{"x": 0, "y": 0, "object": "obj_paddle"}]}

# (case, project.json, extra files, what the one line must hold)
MISTAKES = [
    ("misspelled key", {"name": "g", "objects": [dict(OBJ, sprit="spr")]}, {},
     "unknown key 'sprit' in object obj_paddle; did you mean 'sprite'?"),
    ("misspelled top-level key", {"name": "g", "rooms": [ROOM], "object": [OBJ]}, {},
     "unknown key 'object' in the project; did you mean 'objects'?"),
    ("wrong kind", {"name": "g", "objects": [dict(OBJ, depth="deep")]}, {},
     "'depth' of object obj_paddle must be a whole number, not a text"),
    ("a list that is not one", {"name": "g", "objects": OBJ}, {},
     "'objects' must be a list, not an object"),
    ("bad colour", {"name": "g", "rooms": [dict(ROOM, colour="#GG0000")], "objects": [OBJ]}, {},
     "'colour' of room rm must be a colour"),
    ("missing object", {"name": "g", "rooms": [dict(ROOM, instances=[{"object": "obj_ball"}])],
                        "objects": [OBJ]}, {},
     "instance 0 in room rm names object 'obj_ball', which the project does not have"),
    ("missing sprite", {"name": "g", "objects": [dict(OBJ, sprite="spr_paddel")],
                        "sprites": [{"name": "spr_paddle", "frames": []}]}, {},
     "object obj_paddle names sprite 'spr_paddel', which the project does not have; did you mean 'spr_paddle'?"),
    ("missing collision partner", {"name": "g", "objects": [dict(OBJ, events=[
        {"type": "collision", "subtype": "obj_wall", "code": ""}])]}, {},
     "collides with object 'obj_wall', which the project does not have"),
    ("syntax error in an event", {"name": "g", "objects": [dict(OBJ, events=[
        {"type": "step", "code": "x = 1 +;"}])], "rooms": [ROOM]}, {},
     "Object.obj_paddle.Step.0: Error in code at line 1"),
    ("syntax error in a script file", {"name": "g", "scripts": [{"name": "scr_a", "file": "a.txt"}]},
     {"a.txt": "var a;\nif (a { }\n"}, "Script.scr_a: Error in code at line 2"),
    ("unknown function", {"name": "g", "scripts": [{"name": "scr_a", "source": "no_such_function(1);"}]}, {},
     "Script.scr_a:"),
    ("a key's name as a subtype", {"name": "g", "objects": [dict(OBJ, events=[
        {"type": "keyboard", "subtype": "vk_left", "code": ""}])]}, {},
     "'subtype' of event 0 of object obj_paddle must be a whole number"),
    ("not JSON", "{\"name\": ", {}, "is not valid JSON"),
    ("script file outside the project", {"name": "g", "scripts": [{"name": "s", "file": "../x.txt"}]}, {},
     "lies outside the project folder"),
    ("vector polygon that crosses itself", {"name": "g", "sprites": [{"name": "v", "vector": {"shapes": [
        {"fills": [{"solid": "#FF0000"}], "polygons": [{"fill": 0, "points": [[0, 0], [4, 4], [4, 0], [0, 4]]}]}]}}]},
     {}, "polygon 0 of shape 0 of sprite v is not a simple polygon"),
    ("vector fill of a missing bitmap", {"name": "g", "sprites": [{"name": "v", "vector": {"shapes": [
        {"fills": [{"bitmap": 3}]}]}}]}, {}, "fill 0 of shape 0 of sprite v names bitmap 3, which the sprite does not have"),
    ("vector placement of a missing shape", {"name": "g", "sprites": [{"name": "v", "vector": {
        "frames": [{"placements": [{"shape": 2}]}]}}]}, {}, "names shape 2, which the sprite does not have"),
    ("vector version", {"name": "g", "sprites": [{"name": "v", "vector": {"version": 7}}]}, {},
     "vector 'version' is 4, 5 or 6"),
    ("misspelled vector key", {"name": "g", "sprites": [{"name": "v", "vector": {"shapes": [
        {"polygon": []}]}}]}, {}, "unknown key 'polygon'"),
]


def pack(folder, project, files, *extra):
    with open(os.path.join(folder, "project.json"), "w") as f:
        f.write(project if isinstance(project, str) else json.dumps(project))
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    out = os.path.join(folder, "game.win")
    run = subprocess.run([sys.executable, GAMEPACK, folder, "-o", out, "--assembler", ASSEMBLER, *extra],
                         capture_output=True, text=True)
    return run, out


def main():
    failures = []
    for name, project, files, expected in MISTAKES:
        with tempfile.TemporaryDirectory() as folder:
            for form in ([], ["--bytecode"]):
                run, _ = pack(folder, project, files, *form)
                text = run.stderr.strip()
                label = "%s%s" % (name, " (bytecode)" if form else "")
                if run.returncode == 0:
                    failures.append("%s: packed without an error" % label)
                elif "Traceback" in run.stderr or len(text.splitlines()) != 1:
                    failures.append("%s: not one line:\n%s" % (label, run.stderr))
                elif expected not in text:
                    failures.append("%s: %r lacks %r" % (label, text, expected))

    # Empty code (a collision event that only makes partners, a blank
    # script) compiles to nothing and packs in both forms.
    empty = {"name": "g", "rooms": [ROOM], "scripts": [{"name": "scr_blank", "source": "  \n"}],
             "objects": [dict(OBJ, events=[{"type": "collision", "subtype": "obj_paddle", "code": ""},
                                           {"type": "step", "code": "// nothing yet"}])]}
    with tempfile.TemporaryDirectory() as folder:
        for form in ([], ["--bytecode"]):
            run, _ = pack(folder, empty, {}, *form)
            if run.returncode != 0:
                failures.append("empty code%s: %s" % (" (bytecode)" if form else "", run.stderr.strip()))

    # Colours as "#RRGGBB" and [r, g, b] pack as 0xBBGGRR; the window colour
    # of the options is the second word of the new OPTN layout's values.
    with tempfile.TemporaryDirectory() as folder:
        for form in ("#102030", [16, 32, 48], 0x302010):
            run, out = pack(folder, {"name": "g", "options": {"window_colour": form}}, {})
            if run.returncode != 0:
                failures.append("colour %r: %s" % (form, run.stderr))
                continue
            data = open(out, "rb").read()
            at = data.index(b"OPTN") + 8
            value = struct.unpack_from("<I", data, at + 0x14)[0]
            if value != 0x302010:
                failures.append("colour %r packed as %#x" % (form, value))

    for f in failures:
        print("FAIL", f)
    print("%d mistaken projects, %d failures" % (len(MISTAKES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
