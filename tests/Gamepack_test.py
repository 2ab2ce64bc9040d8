#!/usr/bin/env python3
"""Mistaken projects: gamepack answers each with one clear line and a
non-zero exit, never a traceback (code the runner would refuse at start,
named as the runner names it with its file; sounds the runner would not
play; two resources of one name; no compiler to check with; an output folder
that is missing); it warns about reads of unset variables whose names look
like a resource's and about strings left open; and
friendly colour forms pack as the numbers they stand for.

Usage: Gamepack_test.py <source root> <gamepack-asm>
"""
import concurrent.futures
import json
import os
import struct
import shutil
import subprocess
import sys
import tempfile

ROOT, ASSEMBLER = sys.argv[1], sys.argv[2]
GAMEPACK = os.path.abspath(os.path.join(ROOT, "tools", "gamepack", "gamepack"))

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
     "project.json: Object.obj_paddle.Step.0 does not compile: Error in code at line 1"),
    ("syntax error in a script file", {"name": "g", "scripts": [{"name": "scr_a", "file": "a.txt"}]},
     {"a.txt": "var a;\nif (a { }\n"}, "a.txt: Script.scr_a does not compile: Error in code at line 2"),
    ("unknown function", {"name": "g", "scripts": [{"name": "scr_a", "source": "no_such_function(1);"}]}, {},
     "project.json: Script.scr_a does not compile:"),
    # The check is the runner's own start-up: what it refuses, gamepack refuses.
    ("a builtin variable declared", {"name": "g", "objects": [dict(OBJ, events=[
        {"type": "create", "code": "var id;\nid = 3;"}])], "rooms": [ROOM]}, {},
     "Object.obj_paddle.Create.0 does not compile: Error in code at line 1"),
    ("a builtin variable declared among others", {"name": "g", "scripts": [
        {"name": "scr_a", "file": "scripts/a.txt"}]}, {"scripts/a.txt": "var a, b,\n  id;\n"},
     "scripts/a.txt: Script.scr_a does not compile: Error in code at line 2"),
    # Code is named as the runner names it, with the file it came from.
    ("a key press event", {"name": "g", "objects": [dict(OBJ, name="obj_player", events=[
        {"type": "keypress", "subtype": 32, "code_file": "player_space.txt"}])],
        "rooms": [dict(ROOM, instances=[{"object": "obj_player"}])]}, {"player_space.txt": "x = = 3;"},
     "player_space.txt: Object.obj_player.press_<Space>.0 does not compile: Error in code at line 1"),
    ("a collision event", {"name": "g", "objects": [dict(OBJ, events=[
        {"type": "collision", "subtype": "obj_paddle", "code": "x = ;"}])]}, {},
     "project.json: Object.obj_paddle.obj_paddle.0 does not compile"),
    ("room creation code", {"name": "g", "objects": [OBJ], "rooms": [dict(ROOM, code_file="rm.txt")]},
     {"rm.txt": "\n\nfoo_bar(1);"}, "rm.txt: Room.rm does not compile: Error in code at line 3"),
    ("instance creation code", {"name": "g", "objects": [OBJ], "rooms": [dict(ROOM, instances=[
        {"object": "obj_paddle", "code": "if x {"}])]}, {}, "project.json: Instance.rm.0 does not compile"),
    ("a timeline moment", {"name": "g", "objects": [OBJ], "timelines": [{"name": "tl_a", "moments": [
        {"time": 5, "code_file": "tl.txt"}]}]}, {"tl.txt": "x = = 1;"},
     "tl.txt: Object.obj_paddle.<Unknown_Event>.0 (Timeline.tl_a.5) does not compile: Error in code at line 1"),
    # Two resources of one name: one of them could never be named in code.
    ("two objects of one name", {"name": "g", "objects": [OBJ, OBJ]}, {},
     "object 0 and object 1 are both named 'obj_paddle'"),
    ("a sprite and an object of one name", {"name": "g", "objects": [OBJ],
                                            "sprites": [{"name": "obj_paddle", "frames": []}]}, {},
     "object 0 and sprite 0 are both named 'obj_paddle'"),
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


def pack(folder, project, files, *extra, gamepack=GAMEPACK, assembler=ASSEMBLER):
    with open(os.path.join(folder, "project.json"), "w") as f:
        f.write(project if isinstance(project, str) else json.dumps(project))
    for name, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
        with open(os.path.join(folder, name), "wb" if isinstance(text, bytes) else "w") as f:
            f.write(text)
    out = os.path.join(folder, "game.win")
    command = [sys.executable, gamepack, folder, "-o", out, *extra]
    if assembler:
        command += ["--assembler", assembler]
    env = dict(os.environ)
    env.pop("WF_VMASM", None)
    run = subprocess.run(command, capture_output=True, text=True, env=env)
    return run, out


def wav(bits=16, channels=1, tag=1, rate=8000, frames=800):
    """A WAV image of silence with the format's fields as given."""
    block = channels * bits // 8
    data = bytes(frames * block)
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def ogg(folder):
    """An Ogg Vorbis file made by oggenc, or None without it."""
    source = os.path.join(folder, "tone.wav")
    with open(source, "wb") as f:
        f.write(wav(frames=8000))
    run = subprocess.run(["oggenc", "-Q", "-o", source + ".ogg", source], capture_output=True)
    if run.returncode != 0:
        return None
    with open(source + ".ogg", "rb") as f:
        return f.read()


def sound_project(file_name, kind=None):
    sound = {"name": "snd_blip", "file": file_name}
    if kind is not None:
        sound["kind"] = kind
    return {"name": "g", "options": {"new_audio": True}, "sounds": [sound]}


def check_sounds(failures):
    """Sounds the runner's readers would not play are refused, naming the
    file; the ones they play pack."""
    with tempfile.TemporaryDirectory() as folder:
        good_ogg = ogg(folder)
    cases = [
        ("16-bit WAV", "snd/blip.wav", wav(), None, None),
        ("8-bit stereo WAV", "snd/blip.wav", wav(bits=8, channels=2), None, None),
        ("24-bit WAV", "snd/blip.wav", wav(bits=24), None, "snd/blip.wav: sound snd_blip (kind 0, played as a WAV "
                                                            "file) would not play: it holds 24-bit samples"),
        ("float WAV", "snd/blip.wav", wav(bits=32, tag=3), None, "it holds compressed (not PCM) 32-bit samples"),
        ("six channels", "snd/blip.wav", wav(channels=6), None, "6 channel(s)"),
        ("Ogg header only", "snd/blip.ogg", b"OggS" + bytes(60), None,
         "snd/blip.ogg: sound snd_blip (kind 102, played as an Ogg Vorbis file) would not play: it is not Ogg "
         "Vorbis data the runner opens"),
        ("WAV data as a compressed sound", "snd/blip.wav", wav(), "compressed", "it is not Ogg Vorbis data"),
    ]
    if good_ogg is not None:
        damaged = bytearray(good_ogg)
        damaged[28:60] = bytes(32)  # the identification header
        cases += [("Ogg Vorbis", "snd/blip.ogg", good_ogg, None, None),
                  ("Ogg Vorbis decoded on load", "snd/blip.ogg", good_ogg, "decompress_on_load", None),
                  ("damaged Ogg", "snd/blip.ogg", bytes(damaged), None, "snd/blip.ogg: sound snd_blip")]
    else:
        print("oggenc is not installed: the Ogg Vorbis cases are skipped")
    for label, file_name, data, kind, expected in cases:
        with tempfile.TemporaryDirectory() as folder:
            run, _ = pack(folder, sound_project(file_name, kind), {file_name: data})
            text = run.stderr.strip()
            if expected is None and run.returncode != 0:
                failures.append("sound %s: refused: %s" % (label, text))
            elif expected is not None and (run.returncode == 0 or expected not in text):
                failures.append("sound %s: %r lacks %r" % (label, text, expected))
            # --no-check hands the runner what it must refuse itself.
            if expected is not None:
                run, _ = pack(folder, sound_project(file_name, kind), {file_name: data}, "--no-check")
                if run.returncode != 0:
                    failures.append("sound %s with --no-check: %s" % (label, run.stderr.strip()))


def check_warnings(failures):
    """A read of an unset variable whose name looks like a resource's (one
    letter away from one, or begun as one kind's names are) is warned about,
    naming the code as the runner does, the file and the line; so is a
    string or comment left open. The pack still succeeds. A variable the code
    sets, or a constant, is no mistake."""
    base = {"name": "g", "options": {"new_audio": True, "constants": {"spr_count": "3"}},
            "sounds": [{"name": "snd_blip", "file": "blip.wav"}],
            "sprites": [{"name": "spr_player", "frames": []}],
            "rooms": [dict(ROOM, name="rm_one", instances=[{"object": "obj_player"}]), {"name": "rm_two"}]}
    at = "gamepack: warning: player.txt: Object.obj_player.press_<Space>.0 line "
    cases = [
        ("misspelt sound", "audio_play_sound(snd_blp, 1, false);",
         [at + "1 reads 'snd_blp'", "did you mean the sound 'snd_blip'?"]),
        ("a variable of its own", "snd_blp = 3; show_debug_message(snd_blp);", []),
        ("a local", "var snd_bli; snd_bli = 1; x = snd_bli;", []),
        ("a local declared among others", "var a, b,\n  snd_bli;\nx = snd_bli;", []),
        ("a misspelt name after a declaration", "var a, b;\nx = snd_blp;", [at + "2 reads 'snd_blp'"]),
        ("the resource itself", "audio_play_sound(snd_blip, 1, false);", []),
        ("a builtin", "x = y;", []),
        ("a room the project lacks", "x = 1;\nroom_goto(rm_three);",
         [at + "2 reads 'rm_three'", "did you mean the room 'rm_two'?"]),
        ("a sprite the project lacks", "sprite_index = spr_ghost;",
         [at + "1 reads 'spr_ghost'", "did you mean the sprite 'spr_player'?"]),
        ("an object the project lacks", "with (obj_enemy) instance_destroy();",
         [at + "1 reads 'obj_enemy'", "did you mean the object 'obj_player'?"]),
        ("a name of no resource's form", "x = foo_bar;", []),
        ("a variable of a resource's form it sets", "other.spr_next = 1; sprite_index = spr_next;", []),
        ("a game constant", "x = spr_count;", []),
        ("a builtin of a resource's form", "x = room_speed;", []),
        ("an unclosed string", 'x = 1;\nname = "abc;\ny = 2;',
         [at + "2: a string opened with \" is not closed"]),
        ("an unclosed string in quotes", "name = 'it;",
         [at + "1: a string opened with ' is not closed"]),
        ("an unclosed comment", "x = 1;\n\n/* y = 2;", [at + "3: a comment opened with /* is not closed"]),
        ("quotes of the other kind in strings", "a = \"it's\"; b = 'say \"hi\"';", []),
    ]
    for label, code, expected in cases:
        project = dict(base, objects=[{"name": "obj_player", "events": [
            {"type": "keypress", "subtype": 32, "code_file": "player.txt"}]}])
        with tempfile.TemporaryDirectory() as folder:
            run, _ = pack(folder, project, {"player.txt": code, "blip.wav": wav()})
            text = run.stderr.strip()
            if run.returncode != 0:
                failures.append("warning %s: refused: %s" % (label, text))
            elif not expected and text:
                failures.append("warning %s: unexpected: %s" % (label, text))
            elif any(e not in text for e in expected) or len(text.splitlines()) != (1 if expected else 0):
                failures.append("warning %s: %r lacks %r" % (label, text, expected))


def check_output_folder(failures):
    """An output file gamepack cannot write is one line naming why, before
    any work is done; never a traceback."""
    with tempfile.TemporaryDirectory() as folder:
        open(os.path.join(folder, "a_file"), "w").close()
        cases = [
            (os.path.join("missing_dir", "data.win"), "cannot write missing_dir/data.win: the folder missing_dir "
                                                      "does not exist"),
            (os.path.join("a_file", "data.win"), "the folder a_file is not a folder"),
            (".", "cannot write .: it is a folder"),
        ]
        for out, expected in cases:
            with open(os.path.join(folder, "project.json"), "w") as f:
                json.dump({"name": "g", "objects": [OBJ], "rooms": [ROOM]}, f)
            run = subprocess.run([sys.executable, GAMEPACK, folder, "-o", out, "--assembler", os.path.abspath(ASSEMBLER)],
                                 capture_output=True, text=True, cwd=folder)
            text = run.stderr.strip()
            if run.returncode == 0 or "Traceback" in text or len(text.splitlines()) != 1 or expected not in text:
                failures.append("output %s: exit %d, %r lacks %r" % (out, run.returncode, text, expected))


def check_without_assembler(failures):
    """Without the runner's compiler the code cannot be checked: gamepack
    refuses (naming the command that builds it) instead of packing unchecked."""
    with tempfile.TemporaryDirectory() as folder:
        tool = os.path.join(folder, "tool")
        os.makedirs(tool)
        for name in ("gamepack", "project_check.py"):
            shutil.copy(os.path.join(ROOT, "tools", "gamepack", name), tool)
        game = os.path.join(folder, "game")
        os.makedirs(game)
        project = {"name": "g", "objects": [dict(OBJ, events=[{"type": "create", "code": "x = = 3; foo_bar(1);"}])],
                   "rooms": [ROOM]}
        run, out = pack(game, project, {}, gamepack=os.path.join(tool, "gamepack"), assembler=None)
        if run.returncode == 0 or os.path.exists(out):
            failures.append("no assembler: packed unchecked code")
        elif "gamepack-asm" not in run.stderr or "make build" not in run.stderr or "--no-check" not in run.stderr:
            failures.append("no assembler: %r does not say what to run" % run.stderr.strip())
        run, _ = pack(game, project, {}, "--no-check", gamepack=os.path.join(tool, "gamepack"), assembler=None)
        if run.returncode != 0:
            failures.append("no assembler, --no-check: %s" % run.stderr.strip())


def check_mistake(case):
    name, project, files, expected = case
    failures = []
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
    return failures


def main():
    failures = []
    # Two at a time: each case mostly waits for the processes it starts.
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        for found in pool.map(check_mistake, MISTAKES):
            failures += found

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

    # Game constants written as a map ({"name": value}) pack in both forms.
    constants = {"name": "g", "options": {"constants": {"LIVES": "3"}}, "rooms": [ROOM],
                 "objects": [dict(OBJ, events=[{"type": "create", "code": "x = LIVES;"}])]}
    with tempfile.TemporaryDirectory() as folder:
        for form in ([], ["--bytecode"]):
            run, _ = pack(folder, constants, {}, *form)
            if run.returncode != 0 or run.stderr.strip():
                failures.append("constants as a map%s: %s" % (" (bytecode)" if form else "", run.stderr.strip()))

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

    check_sounds(failures)
    check_warnings(failures)
    check_output_folder(failures)
    check_without_assembler(failures)

    for f in failures:
        print("FAIL", f)
    print("%d mistaken projects, %d failures" % (len(MISTAKES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
