"""The bunny step of bunnymark.py written in other shapes, as game makers
write it: each does the same work (moves and bounces a sprite) and leaves
the same positions after 50 steps as the bench's own shape. A shape is the
runner's step code (and any scripts it calls), the names of its two speed
fields, and the same shape in Lua for LÖVE (bunnymark/main.lua picks it by
BUNNY_SHAPE).

    name        what it is written with
    longhand    assignments in full (x = x + vx), sign flips by multiplying by -1
    one_local   a `var` local holding the new x, stored once checked
    two_locals  two `var` locals holding the new position
    renamed     other field names (dx, dy), y before x, below before above,
                the constant first in some comparisons
    helper      the bounce in a script called each step with the bounds as arguments
    nested      one condition for each edge pair, the edge chosen inside it
    with_self   no step of the bunny's own: a controller moves every bunny in
                a `with (obj_bunny)` block, fields of self
    with_other  the same reading the gravity and the bounds as three of the
                controller's fields, `other.grav`, `other.maxx`, `other.maxy`
    id_array    the controller walks an array of the bunnies' ids with
                `repeat`, `b.x += b.vx`
    script_clamp a script of three arguments with `var` locals returns the new
                speed, called twice, then `clamp` twice for the position
    script      the same script, the position held by conditions instead
    array_field the speed in an array field, `vel[0]` and `vel[1]`
    inherited   the motion in the step of the bunny's parent, reached by
                `event_inherited()`
    switch_state the step a `switch` on the bunny's state (0 flying, 1
                resting, 2 gone), every bunny flying

A shape may also give code of its own to the controller's create and step
events, the bunny's create event and the step of the bunny's parent
(EXTRA); its speed fields are set by the controller's create event as
`b.<field> = ...`, so a field may be an array's element.
"""

BENCH = "bench"

# name: (speed field names, the step, scripts {name: source})
RUNNER = {
    "longhand": (("vx", "vy"), """
x = x + vx;
y = y + vy;
vy = vy + 0.5;
if (x > 768) { vx = vx * -1; x = 768; } else if (x < 0) { vx = vx * -1; x = 0; }
if (y > 568) { vy = vy * -1; y = 568; } else if (y < 0) { vy = vy * -1; y = 0; }
""", {}),
    "one_local": (("vx", "vy"), """
var nx;
nx = x + vx;
if (nx > 768) { vx = -vx; nx = 768; } else if (nx < 0) { vx = -vx; nx = 0; }
x = nx;
y += vy;
vy += 0.5;
if (y > 568) { vy = -vy; y = 568; } else if (y < 0) { vy = -vy; y = 0; }
""", {}),
    "two_locals": (("vx", "vy"), """
var nx, ny;
nx = x + vx;
ny = y + vy;
vy += 0.5;
if (nx > 768) { vx = -vx; nx = 768; } else if (nx < 0) { vx = -vx; nx = 0; }
if (ny > 568) { vy = -vy; ny = 568; } else if (ny < 0) { vy = -vy; ny = 0; }
x = nx;
y = ny;
""", {}),
    "renamed": (("dx", "dy"), """
y += dy;
dy += 0.5;
x += dx;
if (0 > y) { dy = -dy; y = 0; } else if (568 < y) { dy = -dy; y = 568; }
if (x < 0) { x = 0; dx = -dx; } else if (x > 768) { x = 768; dx = -dx; }
""", {}),
    "helper": (("vx", "vy"), """
x += vx;
y += vy;
vy += 0.5;
scr_bounce(768, 568);
""", {"scr_bounce": """
if (x > argument0) { vx = -vx; x = argument0; } else if (x < 0) { vx = -vx; x = 0; }
if (y > argument1) { vy = -vy; y = argument1; } else if (y < 0) { vy = -vy; y = 0; }
"""}),
    "nested": (("vx", "vy"), """
x += vx;
y += vy;
vy += 0.5;
if (x < 0 || x > 768) {
    vx = -vx;
    if (x < 0) x = 0; else x = 768;
}
if (y < 0 || y > 568) {
    vy = -vy;
    if (y > 568) { y = 568; } else { y = 0; }
}
""", {}),
}


BOUNCE = """
if (x > 768) { vx = -vx; x = 768; } else if (x < 0) { vx = -vx; x = 0; }
if (y > 568) { vy = -vy; y = 568; } else if (y < 0) { vy = -vy; y = 0; }
"""
MOTION = "x += vx;\ny += vy;\nvy += 0.5;\n" + BOUNCE

# The speed a bunny leaves an edge with: its speed turned round when its
# position is past one of the edges 0 and the limit.
SPEED_SCRIPT = """
var below, above;
below = argument0 < 0;
above = argument0 > argument2;
if (below || above) return -argument1;
return argument1;
"""

# The motion and the new speeds of the script shapes, before the position
# is held within the edges.
SPEED_STEP = """
x += vx;
y += vy;
vy += 0.5;
vx = scr_speed(x, vx, 768);
vy = scr_speed(y, vy, 568);
"""

RUNNER.update({
    "with_self": (("vx", "vy"), "", {}),
    "with_other": (("vx", "vy"), "", {}),
    "id_array": (("vx", "vy"), "", {}),
    "script_clamp": (("vx", "vy"), SPEED_STEP + """
x = clamp(x, 0, 768);
y = clamp(y, 0, 568);
""", {"scr_speed": SPEED_SCRIPT}),
    "script": (("vx", "vy"), SPEED_STEP + """
if (x > 768) x = 768; else if (x < 0) x = 0;
if (y > 568) y = 568; else if (y < 0) y = 0;
""", {"scr_speed": SPEED_SCRIPT}),
    "array_field": (("vel[0]", "vel[1]"), """
x += vel[0];
y += vel[1];
vel[1] += 0.5;
if (x > 768) { vel[0] = -vel[0]; x = 768; } else if (x < 0) { vel[0] = -vel[0]; x = 0; }
if (y > 568) { vel[1] = -vel[1]; y = 568; } else if (y < 0) { vel[1] = -vel[1]; y = 0; }
""", {}),
    "inherited": (("vx", "vy"), "event_inherited();\n", {}),
    "switch_state": (("vx", "vy"), """
switch (state) {
    case 0:  // flying
""" + MOTION + """
        break;
    case 1:  // resting
        vx = 0;
        vy = 0;
        break;
    case 2:  // gone
        instance_destroy();
        break;
}
""", {}),
})

# Code a shape adds to other events: "controller_create" (after the bunnies
# are made), "controller_step", "bunny_create", "parent_step" (the step of
# obj_mover, the bunny's parent, which the bunny then has).
EXTRA = {
    "with_self": {"controller_step": "with (obj_bunny) {\n" + MOTION + "}\n"},
    "with_other": {
        "controller_create": "grav = 0.5;\nmaxx = 768;\nmaxy = 568;\n",
        "controller_step": """
with (obj_bunny) {
    x += vx;
    y += vy;
    vy += other.grav;
    if (x > other.maxx) { vx = -vx; x = other.maxx; } else if (x < 0) { vx = -vx; x = 0; }
    if (y > other.maxy) { vy = -vy; y = other.maxy; } else if (y < 0) { vy = -vy; y = 0; }
}
"""},
    "id_array": {
        "controller_create": "nb = 0;\nwith (obj_bunny) {\n    other.ids[other.nb] = id;\n    other.nb += 1;\n}\n",
        "controller_step": """
var i, b;
i = 0;
repeat (nb) {
    b = ids[i];
    b.x += b.vx;
    b.y += b.vy;
    b.vy += 0.5;
    if (b.x > 768) { b.vx = -b.vx; b.x = 768; } else if (b.x < 0) { b.vx = -b.vx; b.x = 0; }
    if (b.y > 568) { b.vy = -b.vy; b.y = 568; } else if (b.y < 0) { b.vy = -b.vy; b.y = 0; }
    i += 1;
}
"""},
    "inherited": {"parent_step": MOTION},
    "switch_state": {"bunny_create": "state = 0;\n"},
}

NAMES = list(RUNNER)
