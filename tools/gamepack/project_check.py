"""Checks a project.json before anything is written, so every mistake comes
back as one line naming the file, the resource and the key, never as a
Python traceback; and turns the friendlier forms of some values (colours as
"#RRGGBB" or [r, g, b]) into the numbers the writers take.

Each kind of record has its table of keys below: a key not in the table is
refused with the nearest known key. A value's kind is one of
    str, int, num, bool, list, dict, any      plain JSON kinds (int takes a whole number)
    ref           a resource's name (str) or index (int)
    colour        a number, "#RRGGBB" or [r, g, b]            -> 0xBBGGRR
    colour_alpha  a number, "#RRGGBB", "#RRGGBBAA", [r, g, b] or [r, g, b, a]
                                                              -> 0xAABBGGRR (alpha 255 when not given)
and a table (dict of keys) or a list of one table checks what it holds.
"""

import difflib

# ------------------------------------------------------------ the key tables

PHYSICS_OBJECT = {
    "enabled": "bool", "sensor": "bool", "shape": "int", "density": "num", "restitution": "num",
    "group": "int", "linear_damping": "num", "angular_damping": "num", "friction": "num",
    "awake": "bool", "kinematic": "bool", "points": "list",
}

EVENT = {"type": "any", "subtype": "any", "code": "str", "code_file": "str", "asm": "str"}

OBJECT = {
    "name": "str", "sprite": "ref", "mask": "ref", "parent": "ref", "depth": "int",
    "visible": "bool", "solid": "bool", "persistent": "bool", "physics": PHYSICS_OBJECT,
    "events": [EVENT],
}

INSTANCE = {
    "x": "num", "y": "num", "object": "ref", "id": "int", "code": "str", "code_file": "str",
    "asm": "str", "xscale": "num", "yscale": "num", "colour": "colour_alpha", "rotation": "num",
    "label": "str",
}

TILE = {
    "x": "num", "y": "num", "background": "ref", "left": "int", "top": "int", "w": "int", "h": "int",
    "depth": "int", "id": "int", "xscale": "num", "yscale": "num", "colour": "colour_alpha",
}

ROOM_BACKGROUND = {
    "visible": "bool", "foreground": "bool", "index": "ref", "x": "int", "y": "int", "htiled": "bool",
    "vtiled": "bool", "hspeed": "int", "vspeed": "int", "stretch": "bool",
}

VIEW = {
    "visible": "bool", "x": "int", "y": "int", "w": "int", "h": "int", "port_x": "int",
    "port_y": "int", "port_w": "int", "port_h": "int", "hborder": "int", "vborder": "int",
    "hspeed": "int", "vspeed": "int", "object": "ref",
}

ROOM_PHYSICS = {"world": "bool", "gravity": "list", "scale": "num"}

ROOM = {
    "name": "str", "caption": "str", "width": "int", "height": "int", "speed": "int",
    "persistent": "bool", "colour": "colour", "show_colour": "bool", "code": "str",
    "code_file": "str", "asm": "str", "enable_views": "bool", "views_clear": "bool",
    "clear_display": "bool", "physics": ROOM_PHYSICS, "backgrounds": [ROOM_BACKGROUND],
    "views": [VIEW], "instances": [INSTANCE], "tiles": [TILE],
}

SCRIPT = {"name": "str", "file": "str", "source": "str", "asm": "str"}

VECTOR_FILL = {
    "solid": "any", "linear": "list", "radial": "list", "from": "list", "to": "list", "centre": "list",
    "radius": "num", "bitmap": "int", "kind": "int", "origin": "list", "scale": "num",
}
VECTOR_POLYGON = {"points": "list", "fill": "int", "line": "int", "line_width": "num"}
VECTOR_SHAPE = {"id": "int", "fills": [VECTOR_FILL], "lines": "list", "polygons": [VECTOR_POLYGON]}
VECTOR_BITMAP = {"id": "int", "image": "str", "type": "str"}
VECTOR_PLACEMENT = {
    "shape": "int", "depth": "int", "clip_depth": "int", "visible": "bool", "matrix": "list", "x": "num",
    "y": "num", "multiply": "list", "add": "list",
}
VECTOR = {
    "version": "int", "bounds": "list", "masks": "bool", "bitmaps": [VECTOR_BITMAP], "shapes": [VECTOR_SHAPE],
    "frames": [{"placements": [VECTOR_PLACEMENT]}],
}

SPRITE = {
    "name": "str", "frames": "list", "origin": "list", "bbox_mode": "int", "bbox": "list",
    "transparent": "bool", "smooth": "bool", "preload": "bool", "precise": "bool",
    "separate_masks": "bool", "trim": "bool",
    "width": "int", "height": "int", "skeleton": {"json": "str", "atlas": "str", "image": "str"},
    "vector": VECTOR,
}

BACKGROUND = {"name": "str", "image": "str", "transparent": "bool", "smooth": "bool", "preload": "bool",
              "trim": "bool"}

GLYPH = {"char": "any", "x": "int", "y": "int", "w": "int", "h": "int", "shift": "int", "offset": "int"}

FONT = {
    "name": "str", "face": "str", "size": "num", "bold": "bool", "italic": "bool", "first": "int",
    "last": "int", "xscale": "num", "yscale": "num", "image": "str", "glyphs": [GLYPH],
}

PATH = {"name": "str", "points": "list", "smooth": "bool", "kind": "int", "closed": "bool",
        "precision": "int"}

MOMENT = {"time": "int", "code": "str", "code_file": "str", "asm": "str"}

TIMELINE = {"name": "str", "moments": [MOMENT]}

SOUND = {
    "name": "str", "file": "str", "kind": "any", "group": "int", "volume": "num", "pan": "num",
    "effects": "int", "type": "str", "file_name": "str", "install_as": "str",
    "preload": "bool",
}

SHADER = {
    "name": "str", "type": "int", "vertex": "str", "pixel": "str", "vertex_source": "str",
    "pixel_source": "str", "attributes": "list",
}

EXTENSION_FUNCTION = {
    "name": "str", "external": "str", "id": "int", "args": "list", "result": "any", "kind_word": "int",
}

EXTENSION_FILE = {"name": "str", "kind": "any", "init": "str", "final": "str", "functions": [EXTENSION_FUNCTION]}

EXTENSION = {"folder": "str", "name": "str", "options": "str", "files": [EXTENSION_FILE]}

OPTIONS = {
    "layout": "str", "layout_version": "int", "fullscreen": "bool", "new_audio": "bool",
    "show_cursor": "bool", "set_display_mode": "bool", "fullscreen_key": "bool",
    "freeze_inactive": "bool", "errors_fatal": "bool", "uninitialised_errors": "bool",
    "option_word": "int", "window_colour": "colour", "colour_depth": "int", "resolution": "int",
    "frequency": "int", "number": "int", "constants": "any",
}

PROJECT = {
    "name": "str", "display_name": "str", "config": "str", "game_id": "int",
    "last_instance_id": "int", "last_tile_id": "int", "bytecode_version": "int", "debugger": "bool",
    "window": {"width": "int", "height": "int"}, "info_flags": "int", "feature_mask": "int",
    "steam_app_id": "int", "debugger_port": "int", "room_order": "list", "options": OPTIONS,
    "scripts": [SCRIPT], "bytecode": "bool", "sprites": [SPRITE], "backgrounds": [BACKGROUND],
    "fonts": [FONT], "paths": [PATH], "timelines": [TIMELINE], "objects": [OBJECT], "rooms": [ROOM],
    "sounds": [SOUND], "audio_groups": "list", "shaders": [SHADER], "extensions": [EXTENSION],
    "texture_page_size": "int", "texture_page_format": "str", "character_table": "list",
    "chunk_order": "list",
}

# Where a record's name is looked up when another record names it.
REFERENCES = {
    ("object", "sprite"): "sprites", ("object", "mask"): "sprites", ("object", "parent"): "objects",
    ("instance", "object"): "objects", ("view", "object"): "objects",
    ("room background", "index"): "backgrounds", ("tile", "background"): "backgrounds",
}

# The name a list's records go by in messages.
RECORD_NAMES = {
    "scripts": "script", "sprites": "sprite", "backgrounds": "background", "fonts": "font",
    "paths": "path", "timelines": "timeline", "objects": "object", "rooms": "room", "events": "event",
    "instances": "instance", "tiles": "tile", "views": "view", "glyphs": "glyph", "moments": "moment",
    "sounds": "sound", "shaders": "shader", "extensions": "extension package", "files": "file",
    "functions": "function",
}


class ProjectError(Exception):
    pass


# ------------------------------------------------------------ values

KIND_WORDS = {
    "str": "a text", "int": "a whole number", "num": "a number", "bool": "true or false",
    "list": "a list", "dict": "an object", "ref": "a name or an index",
}


def describe(value):
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "true or false"
    if isinstance(value, (int, float)):
        return "a number"
    if isinstance(value, str):
        return "a text"
    if isinstance(value, list):
        return "a list"
    return "an object"


def colour(value, alpha, where):
    """A colour as the runner stores it: blue in the high byte, red in the
    low one (0xBBGGRR), with alpha above when `alpha` (255 unless given)."""
    if isinstance(value, bool):
        raise ProjectError("%s must be a colour, not true or false" % where)
    if isinstance(value, (int, float)):
        return int(value)
    rgba = None
    if isinstance(value, str) and value.startswith("#") and len(value) in (7, 9 if alpha else 7):
        try:
            rgba = [int(value[i:i + 2], 16) for i in range(1, len(value), 2)]
        except ValueError:
            rgba = None
    elif isinstance(value, list) and len(value) in ((3, 4) if alpha else (3,)) \
            and all(isinstance(c, (int, float)) and not isinstance(c, bool) and 0 <= c <= 255 for c in value):
        rgba = [int(c) for c in value]
    if rgba is None:
        forms = '"#RRGGBB", "#RRGGBBAA", [r, g, b] or [r, g, b, a]' if alpha else '"#RRGGBB" or [r, g, b]'
        raise ProjectError("%s must be a colour: a number, %s (each 0 to 255), not %r" % (where, forms, value))
    if alpha and len(rgba) == 3:
        rgba.append(255)
    number = rgba[0] | rgba[1] << 8 | rgba[2] << 16
    return number | rgba[3] << 24 if alpha else number


def check_value(kind, value, where):
    if kind == "any":
        return value
    if kind in ("colour", "colour_alpha"):
        return colour(value, kind == "colour_alpha", where)
    ok = {
        "str": isinstance(value, str),
        "int": isinstance(value, (int, float)) and not isinstance(value, bool) and float(value).is_integer(),
        "num": isinstance(value, (int, float)) and not isinstance(value, bool),
        "bool": isinstance(value, (bool, int)) and not isinstance(value, float),
        "list": isinstance(value, list),
        "dict": isinstance(value, dict),
        "ref": isinstance(value, str) or (isinstance(value, int) and not isinstance(value, bool)),
    }[kind]
    if not ok:
        raise ProjectError("%s must be %s, not %s" % (where, KIND_WORDS[kind], describe(value)))
    return value


# ------------------------------------------------------------ records

def label(record_name, record, index):
    if isinstance(record, dict) and isinstance(record.get("name"), str) and record["name"]:
        return "%s %s" % (record_name, record["name"])
    return "%s %d" % (record_name, index)


TOP = "the project"


def inside(what, where):
    return what if where == TOP else "%s in %s" % (what, where)


def check_record(table, record, where, record_name, names):
    """Checks one record against its table, in place (colours become
    numbers); `where` is the text naming the record in messages."""
    if not isinstance(record, dict):
        raise ProjectError("%s must be an object, not %s" % (where, describe(record)))
    for key in record:
        if key not in table:
            near = difflib.get_close_matches(key, list(table), n=1, cutoff=0.6)
            hint = "; did you mean '%s'?" % near[0] if near else ""
            raise ProjectError("unknown key '%s' in %s%s" % (key, where, hint))
    for key in list(record):
        kind = table[key]
        value = record[key]
        at = "'%s' of %s" % (key, where) if where != TOP else "'%s'" % key
        if isinstance(kind, dict):
            if value is not None:
                check_record(kind, value, inside("'%s'" % key, where), key, names)
        elif isinstance(kind, list):
            check_value("list", value, at)
            inner = RECORD_NAMES.get(key, key.rstrip("s"))
            for i, item in enumerate(value):
                if item is None and key in names:
                    continue  # an empty index
                check_record(kind[0], item, inside(label(inner, item, i), where), inner, names)
        else:
            record[key] = check_value(kind, value, at)
            target = REFERENCES.get((record_name, key))
            if target and isinstance(value, str) and value not in names.get(target, ()):
                what = RECORD_NAMES[target]
                near = difflib.get_close_matches(value, list(names.get(target, ())), n=1, cutoff=0.6)
                hint = "; did you mean '%s'?" % near[0] if near else ""
                raise ProjectError("%s names %s '%s', which the project does not have%s"
                                   % (where, what, value, hint))


# The kinds of resources whose names are constants in game code (each
# holding its index), so no two of them may share a name.
CONSTANT_KINDS = ("objects", "sprites", "backgrounds", "sounds", "rooms", "scripts", "fonts", "paths", "timelines",
                  "shaders")


def check_unique_names(project):
    """Refuses two resources of one name: in game code the name is a constant
    holding one index, so the other could never be reached by name."""
    seen = {}
    for key in CONSTANT_KINDS:
        for index, item in enumerate(project.get(key) or []):
            if not isinstance(item, dict) or not isinstance(item.get("name"), str) or not item["name"]:
                continue
            name = item["name"]
            here = "%s %d" % (RECORD_NAMES[key], index)
            if name in seen:
                raise ProjectError("%s and %s are both named '%s': a resource's name is a constant in game code, so "
                                   "each name may be used once; rename one of them" % (seen[name], here, name))
            seen[name] = here


def check(project, file_name="project.json"):
    """Checks the whole project (in place); raises ProjectError with one line."""
    if not isinstance(project, dict):
        raise ProjectError("%s must hold an object" % file_name)
    names = {}
    for key in ("scripts", "sprites", "backgrounds", "fonts", "paths", "timelines", "objects", "rooms", "sounds",
                "shaders"):
        items = project.get(key, [])
        if isinstance(items, list):
            names[key] = [i["name"] for i in items if isinstance(i, dict) and isinstance(i.get("name"), str)]
    try:
        check_record(PROJECT, project, TOP, "project", names)
        for o in project.get("objects", []) or []:
            if not isinstance(o, dict):
                continue
            for i, ev in enumerate(o.get("events", [])):
                sub = ev.get("subtype", 0)
                if ev.get("type") not in ("collision", 4) and not (
                        isinstance(sub, (int, float)) and not isinstance(sub, bool) and float(sub).is_integer()):
                    raise ProjectError("'subtype' of event %d of object %s must be a whole number (a key's code: "
                                       "vk_left is 37, ord(\"A\") is 65), not %r" % (i, o.get("name"), sub))
                if ev.get("type") in ("collision", 4) and isinstance(ev.get("subtype"), str) \
                        and ev["subtype"] not in names.get("objects", ()):
                    raise ProjectError("event %d of object %s collides with object '%s', which the project "
                                       "does not have" % (i, o.get("name"), ev["subtype"]))
    except ProjectError as e:
        raise ProjectError("%s: %s" % (file_name, e))
