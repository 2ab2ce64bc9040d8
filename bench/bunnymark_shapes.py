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

NAMES = list(RUNNER)
