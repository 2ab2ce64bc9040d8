#!/usr/bin/env python3
"""The language's constructs one at a time, on the runner and on Lua 5.4.

Each construct is a line or two of game code run alone in a loop, and the
same work written in Lua: an instance is a table, its variables the table's
fields; another instance reached by id is a table of tables indexed by the
id; a script is a function (given `self` when it uses the instance); a
builtin is the library function that does its work (`math.min`/`math.max`
for `clamp`); `with` walks a table of the object's instances; a user event
is a method of the object's class and `event_inherited` a method found up a
metatable chain. Both sides do their arithmetic on reals (the values read
are not whole numbers), index their arrays with the same whole numbers and
print the same checksum (the loop's sum and the instances' state after it),
which must agree.

Instructions are counted by valgrind's callgrind over the whole process.
For every construct each side runs twice: the loop with the construct, and
the same loop without it (the empty loop: the same program, the same set-up,
the same loop count); the difference over the iterations (and over the
units each iteration does: ten instances visited by `with`, ten passes of
an inner loop) is the construct's cost; Lua's runs are each the median
of three (LUA_RUNS). The runner's side is one packed game for every
construct, chosen by an environment variable, run offscreen for one
frame; Lua's one file, chosen by its argument: a construct's run and its
empty run differ in nothing else. Counts do not depend on the
machine's load, so the runs go in parallel.

Prints a table (construct, runner instructions a unit, Lua's, the ratio)
and one line per construct:

    RATIO vm.op_<construct>_vs_lua   the runner's instructions over Lua's

A construct whose checksums differ prints a failure and the exit status is
non-zero.

    constructs.py <optimised build dir> [--only <regex>] [--jobs <n>]
"""
import json
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

here = os.path.dirname(os.path.abspath(__file__))

# Loop iterations of every run: enough that a construct of ten instructions
# outweighs the few hundred by which a process's start may differ, few
# enough that the slowest construct stays a few seconds under callgrind.
ITERATIONS = 50000

# How a construct's loop is reached. "plain": a script run by the controller
# (self is the controller); "other": the same loop inside `with (obj_single)`
# (self the single instance, other the controller); "inherited": the loop in
# a user event of obj_child, whose parent obj_parent has the same event.
PLAIN, OTHER, INHERITED = "plain", "other", "inherited"

# name: (the runner's line, Lua's, units a loop iteration does, how it is reached)
CONSTRUCTS = [
    ("local", "s += t;", "s = s + t", 1, PLAIN),
    ("self_read", "s += a;", "s = s + self.a", 1, PLAIN),
    ("self_add", "a += 1;", "self.a = self.a + 1", 1, PLAIN),
    ("builtin_x_read", "s += x;", "s = s + self.x", 1, PLAIN),
    ("builtin_hspeed_read", "s += hspeed;", "s = s + self.hspeed", 1, PLAIN),
    ("builtin_x_add_hspeed", "x += hspeed;", "self.x = self.x + self.hspeed", 1, PLAIN),
    ("other_read", "s += other.a;", "s = s + other.a", 1, OTHER),
    ("other_add", "other.hits += 1;", "other.hits = other.hits + 1", 1, OTHER),
    ("id_var_read", "s += o.a;", "s = s + inst[o].a", 1, PLAIN),
    ("id_var_add", "o.hits += 1;", "inst[o].hits = inst[o].hits + 1", 1, PLAIN),
    ("id_array_read", "s += ids[k].a;", "s = s + inst[self.ids[k]].a", 1, PLAIN),
    ("object_read", "s += obj_single.a;", "s = s + objs.single[1].a", 1, PLAIN),
    ("global_read", "s += global.g;", "s = s + g", 1, PLAIN),
    ("global_add", "global.g2 += 1;", "g2 = g2 + 1", 1, PLAIN),
    ("array_self_read", "s += arr[k];", "s = s + self.arr[k]", 1, PLAIN),
    ("array_self_add", "arr[k] += 1;", "self.arr[k] = self.arr[k] + 1", 1, PLAIN),
    ("array2d_self_read", "s += grid[k, j];", "s = s + self.grid[k][j]", 1, PLAIN),
    ("array2d_self_add", "grid[k, j] += 1;", "self.grid[k][j] = self.grid[k][j] + 1", 1, PLAIN),
    ("array_other_read", "s += o.arr[k];", "s = s + inst[o].arr[k]", 1, PLAIN),
    ("array2d_other_read", "s += o.grid[k, j];", "s = s + inst[o].grid[k][j]", 1, PLAIN),
    ("array_local_read", "s += la[k];", "s = s + la[k]", 1, PLAIN),
    ("array_local_add", "la[k] += 1;", "la[k] = la[k] + 1", 1, PLAIN),
    ("call_abs", "s += abs(t);", "s = s + math.abs(t)", 1, PLAIN),
    ("call_max", "s += max(t, u);", "s = s + math.max(t, u)", 1, PLAIN),
    ("call_clamp", "s += clamp(t, 0, 1);", "s = s + math.min(math.max(t, 0), 1)", 1, PLAIN),
    ("call_point_distance", "s += point_distance(0, 0, t, u);", "s = s + point_distance(0, 0, t, u)", 1, PLAIN),
    ("script0_ret", "s += scr_ret0();", "s = s + scr_ret0()", 1, PLAIN),
    ("script0_noret", "scr_noret0();", "scr_noret0(self)", 1, PLAIN),
    ("script1_ret", "s += scr_ret1(t);", "s = s + scr_ret1(t)", 1, PLAIN),
    ("script2_ret", "s += scr_ret2(t, u);", "s = s + scr_ret2(t, u)", 1, PLAIN),
    ("script3_locals_ret", "s += scr_locals3(t, u, 0.5);", "s = s + scr_locals3(t, u, 0.5)", 1, PLAIN),
    ("script3_locals_noret", "scr_locals3_noret(t, u, 0.5);", "scr_locals3_noret(self, t, u, 0.5)", 1, PLAIN),
    ("script4_ret", "s += scr_ret4(t, u, 1, 2);", "s = s + scr_ret4(t, u, 1, 2)", 1, PLAIN),
    ("script5_locals_ret", "s += scr_locals5(t, u, 1, 2, 3);", "s = s + scr_locals5(t, u, 1, 2, 3)", 1, PLAIN),
    ("with_empty", "with (obj_thing) {}", "for w = 1, #things do local self = things[w] end", 10, PLAIN),
    ("with_self_add", "with (obj_thing) hits += 1;",
     "for w = 1, #things do local self = things[w]; self.hits = self.hits + 1 end", 10, PLAIN),
    ("event_user", "event_user(1);", "self:user1()", 1, PLAIN),
    ("event_inherited", "event_inherited();", "self:user0()", 1, INHERITED),
    ("switch3", "switch (k) { case 1: s += 1; break; case 2: s += 2; break; case 3: s += 3; break; }",
     "if k == 1 then s = s + 1 elseif k == 2 then s = s + 2 elseif k == 3 then s = s + 3 end", 1, PLAIN),
    ("switch10", "switch (m) { " + " ".join("case %d: s += %d; break;" % (c, c + 1) for c in range(10)) + " }",
     "if m == 0 then s = s + 1 " + " ".join("elseif m == %d then s = s + %d" % (c, c + 1) for c in range(1, 10)) +
     " end", 1, PLAIN),
    ("repeat_pass", "repeat (10) {}", "for w = 1, 10 do end", 10, PLAIN),
    ("for_pass", "for (w = 0; w < 10; w += 1) {}", "for w = 0, 9 do end", 10, PLAIN),
    ("while_pass", "w = 0; while (w < 10) w += 1;", "w = 0; while w < 10 do w = w + 1 end", 10, PLAIN),
    ("text_join", "str = p + q;", "str = p .. q", 1, PLAIN),
    ("text_equal", "if (p == r) s += 1;", "if p == r then s = s + 1 end", 1, PLAIN),
    ("text_less", "if (p < q) s += 1;", "if p < q then s = s + 1 end", 1, PLAIN),
]

EMPTY = "empty"

# Lua's runs of each loop, whose median counts (see measure).
LUA_RUNS = 3

# The locals every loop has, set before it.
RUNNER_LOCALS = """
var n, s, t, u, k, m, j, w, o, p, q, r, str, la;
n = global.op_n;
s = 0;
t = 1.25;
u = 2.5;
k = 3;
m = 7;
j = 4;
w = 0;
o = global.op_o;
p = "apple pie";
q = "apple tart";
r = "apple" + string_lower(" PIE");
str = "";
for (w = 0; w < 10; w += 1) la[w] = w + 0.5;
"""

# An instance's own variables (the controller's, each thing's, the single one's).
INSTANCE_CREATE = """
x = 0.75;
a = 1.5;
hits = 0;
hspeed = 0.25;
var i, i2;
for (i = 0; i < 10; i += 1) {
    arr[i] = i + 0.5;
    for (i2 = 0; i2 < 10; i2 += 1) grid[i, i2] = i * 10 + i2 + 0.5;
}
"""

CONTROLLER_CREATE = INSTANCE_CREATE + """
global.g = 1.5;
global.g2 = 0;
global.op_n = real(environment_get_variable("CONSTRUCT_N"));
global.op_s = 0;
for (i = 0; i < 10; i += 1) ids[i] = instance_create(0, 0, obj_thing);
global.op_o = ids[3];
single = instance_create(0, 0, obj_single);
child = instance_create(0, 0, obj_child);
var op;
op = environment_get_variable("CONSTRUCT_OP");
switch (op) {
%s
}
var state;
state = a + hits + x + arr[3] + grid[3, 4] + global.g2 + single.hits + child.hits;
for (i = 0; i < 10; i += 1) state += ids[i].hits;
show_debug_message("CHECKSUM " + string_format(global.op_s, 1, 2) + " " + string_format(state, 1, 2) + " " +
                   string(string_length(global.op_str)));
"""

LUA_LOCALS = """
    local n, s, t, u, k, m, j, w, o, p, q, r, str, la = N, 0, 1.25, 2.5, 3, 7, 4, 0, self.ids[3], "apple pie",
        "apple tart", "apple" .. string.lower(" PIE"), "", {}
    for w = 0, 9 do la[w] = w + 0.5 end
"""

LUA_PRELUDE = """
local op, N = arg[1], tonumber(arg[2])
local inst, objs, things = {}, {}, {}
local next_id = 100000
local function instance(class)
    local self = setmetatable({a = 1.5, hits = 0, hspeed = 0.25, x = 0.75, arr = {}, grid = {}}, class)
    for i = 0, 9 do
        self.arr[i] = i + 0.5
        self.grid[i] = {}
        for i2 = 0, 9 do self.grid[i][i2] = i * 10 + i2 + 0.5 end
    end
    next_id = next_id + 1
    self.id = next_id
    inst[next_id] = self
    return self
end
local Object = {}
Object.__index = Object
function Object:user1() self.hits = self.hits + 1 end
local Parent = setmetatable({}, Object)
Parent.__index = Parent
function Parent:user0() self.hits = self.hits + 1 end
local Child = setmetatable({}, Parent)
Child.__index = Child
g, g2 = 1.5, 0
local controller = instance(Object)
controller.ids = {}
for i = 0, 9 do
    local thing = instance(Object)
    things[i + 1] = thing
    controller.ids[i] = thing.id
end
objs.single = {instance(Object)}
local child = instance(Child)

local function point_distance(x1, y1, x2, y2)
    local dx, dy = x2 - x1, y2 - y1
    return math.sqrt(dx * dx + dy * dy)
end
local function scr_ret0() return 1 end
local function scr_noret0(self) self.hits = self.hits + 1 end
local function scr_ret1(a) return a end
local function scr_ret2(a, b) return a + b end
local function scr_locals3(a, b, c)
    local d, e
    d = a + b
    e = d * c
    return e
end
local function scr_locals3_noret(self, a, b, c)
    local d
    d = a + b
    self.hits = self.hits + d * c
end
local function scr_ret4(a, b, c, d) return a + b + c + d end
local function scr_locals5(a, b, c, d, e)
    local f, h
    f = a + b
    h = c + d + e
    return f * h
end
local ops = {}
"""

LUA_END = """
local s, str = 0, ""
local run = ops[op]
if run == nil then error("no construct " .. tostring(op)) end
s, str = run(controller)
local state = controller.a + controller.hits + controller.x + controller.arr[3] + controller.grid[3][4] + g2 +
    objs.single[1].hits + child.hits
for i = 1, #things do state = state + things[i].hits end
print(string.format("CHECKSUM %.2f %.2f %d", s, state, #str))
"""

RUNNER_SCRIPTS = {
    "scr_ret0": "return 1;",
    "scr_noret0": "hits += 1;",
    "scr_ret1": "return argument0;",
    "scr_ret2": "return argument0 + argument1;",
    "scr_locals3": "var d, e;\nd = argument0 + argument1;\ne = d * argument2;\nreturn e;",
    "scr_locals3_noret": "var d;\nd = argument0 + argument1;\nhits += d * argument2;",
    "scr_ret4": "return argument0 + argument1 + argument2 + argument3;",
    "scr_locals5": "var f, h;\nf = argument0 + argument1;\nh = argument2 + argument3 + argument4;\nreturn f * h;",
}


def loop_name(name, how):
    return "op_%s" % name if name != EMPTY else "op_empty_%s" % how


def runner_loop(line, how):
    """The code of one loop: the locals, the loop, the results kept."""
    loop = "repeat (n) {\n    %s\n}\n" % line
    if how == OTHER:
        loop = "with (obj_single) {\n%s}\n" % loop
    return RUNNER_LOCALS + loop + "global.op_s = s + la[3];\nglobal.op_str = str;\n"


def lua_loop(line, how):
    body = "    for i = 1, n do\n        %s\n    end\n" % line
    if how == OTHER:
        body = "    do\n        local other = self\n        local self = objs.single[1]\n%s    end\n" % body
    if how == INHERITED:
        body = "    do\n        local self = child\n%s    end\n" % body
    return "function(self)\n%s%s    return s + la[3], str\nend" % (LUA_LOCALS, body)


def entries():
    """Every loop each side runs: the constructs and one empty loop for each way of reaching one."""
    listed = [(name, line, lua, per, how) for name, line, lua, per, how in CONSTRUCTS]
    for how in (PLAIN, OTHER, INHERITED):
        listed.append((EMPTY + "_" + how, "", "", 1, how))
    return listed


def write_game(folder):
    """The runner's game: every construct's loop, the one named by
    CONSTRUCT_OP run by the controller's create event."""
    scripts = dict(RUNNER_SCRIPTS)
    cases = []
    child_events = [{"type": "create", "code": INSTANCE_CREATE}]
    for name, line, _, _, how in entries():
        if how == INHERITED:
            # The loop is a user event of the child, which the controller
            # performs: the construct's in event 0, which the parent has too,
            # the empty loop in event 1.
            number = 1 if name.startswith(EMPTY) else 0
            child_events.append({"type": "other", "subtype": 10 + number, "code": runner_loop(line, how)})
            cases.append('case "%s": with (child) event_user(%d); break;' % (name, number))
        else:
            scripts["op_" + name] = runner_loop(line, how)
            cases.append('case "%s": op_%s(); break;' % (name, name))
    user1 = {"type": "other", "subtype": 11, "code": "hits += 1;"}
    game = {
        "name": "Constructs",
        "window": {"width": 64, "height": 64},
        "scripts": [{"name": name, "source": source} for name, source in scripts.items()],
        "objects": [
            {"name": "obj_thing", "events": [{"type": "create", "code": INSTANCE_CREATE}, user1]},
            {"name": "obj_single", "events": [{"type": "create", "code": INSTANCE_CREATE}, user1]},
            {"name": "obj_parent", "events": [{"type": "create", "code": INSTANCE_CREATE},
                                              {"type": "other", "subtype": 10, "code": "hits += 1;"}]},
            {"name": "obj_child", "parent": "obj_parent", "events": child_events},
            {"name": "obj_controller", "events": [
                {"type": "create", "code": CONTROLLER_CREATE % "\n".join(cases)}, user1]},
        ],
        "rooms": [{"name": "rm_constructs", "width": 64, "height": 64, "speed": 60,
                   "instances": [{"x": 0, "y": 0, "object": "obj_controller"}]}],
        "room_order": [0],
    }
    project = os.path.join(folder, "project")
    os.makedirs(project)
    with open(os.path.join(project, "project.json"), "w") as f:
        json.dump(game, f, indent=1)
    out = os.path.join(folder, "constructs.win")
    subprocess.run([sys.executable, os.path.join(here, "..", "tools", "gamepack", "gamepack"), project, "-o", out,
                    "--no-check"], check=True, stdout=subprocess.DEVNULL)
    return out


def write_lua(folder):
    parts = [LUA_PRELUDE]
    for name, _, line, _, how in entries():
        parts.append("ops[\"%s\"] = %s\n" % (name, lua_loop(line, how)))
    parts.append(LUA_END)
    path = os.path.join(folder, "constructs.lua")
    with open(path, "w") as f:
        f.write("".join(parts))
    return path


def callgrind(command, env, folder, tag):
    """Instructions a command executes (callgrind's total) and its checksum line."""
    out = os.path.join(folder, "cg." + tag)
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + command, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=folder)
    if done.returncode != 0:
        raise RuntimeError("%s ended with status %d: %s" % (tag, done.returncode, done.stderr[-2000:]))
    total = None
    with open(out) as f:
        for line in f:
            if line.startswith("summary:") or line.startswith("totals:"):
                total = int(line.split()[1])
                break
    os.remove(out)
    text = done.stdout
    output = os.path.join(folder, "out." + tag)
    if os.path.exists(output):
        with open(output) as f:
            text = f.read()
        os.remove(output)
    checksum = [line.split()[1:] for line in text.splitlines() if line.startswith("CHECKSUM ")]
    return total, checksum[0] if checksum else None


def measure(runner, game, lua, folder, name):
    """(runner instructions, its checksum, Lua instructions, its checksum) of one loop."""
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy", ALSOFT_DRIVERS="null",
               WF_TEST_MAX_FRAMES="1", WF_TEST_FAKE_CLOCK="1", CONSTRUCT_OP=name, CONSTRUCT_N=str(ITERATIONS),
               XDG_DATA_HOME=os.path.join(folder, "save"), XDG_CONFIG_HOME=os.path.join(folder, "config"),
               LP_NUM_THREADS="0")
    ours = callgrind([runner, "-noaudio", "-game", game, "-output", os.path.join(folder, "out.runner-" + name)], env, folder,
                     "runner-" + name)
    # Lua seeds its string hashes afresh in every process (from the time and
    # addresses), so a table's keys may collide in one run and not in the
    # next: a read of a field or a global moved by some ten instructions
    # between runs. The median of three runs.
    runs = sorted(callgrind(["lua5.4", lua, name, str(ITERATIONS)], env, folder, "lua-" + name)
                  for _ in range(LUA_RUNS))
    if any(checksum != runs[0][1] for _, checksum in runs):
        return ours + (runs[LUA_RUNS // 2][0], None)
    return ours + runs[LUA_RUNS // 2]


def main(argv):
    only = None
    jobs = os.cpu_count() or 1
    arguments = []
    i = 0
    while i < len(argv):
        if argv[i] == "--only":
            only = re.compile(argv[i + 1])
            i += 2
        elif argv[i] == "--jobs":
            jobs = int(argv[i + 1])
            i += 2
        else:
            arguments.append(argv[i])
            i += 1
    build = arguments[0] if arguments else "build/bench"
    runner = os.path.abspath(os.path.join(build, "runner"))
    if not os.access(runner, os.X_OK):
        print("missing %s (make bench builds it)" % runner)
        return 1
    for tool in ("valgrind", "lua5.4"):
        if subprocess.run(["which", tool], stdout=subprocess.DEVNULL).returncode != 0:
            print("%s is not installed: no construct table" % tool)
            return 1
    folder = tempfile.mkdtemp(prefix="wf-constructs-")
    try:
        game, lua = write_game(folder), write_lua(folder)
        chosen = [c for c in CONSTRUCTS if only is None or only.search(c[0])]
        ways = sorted({c[4] for c in chosen})
        names = [c[0] for c in chosen] + [EMPTY + "_" + how for how in ways]
        with ThreadPoolExecutor(max_workers=jobs) as pool:
            results = dict(zip(names, pool.map(lambda name: measure(runner, game, lua, folder, name), names)))
        status = 0
        print("%-24s %14s %14s %8s  %s" % ("construct", "runner instr", "Lua instr", "ratio", "checksum"))
        lines = []
        for name, _, _, per, how in chosen:
            ours, our_sum, theirs, their_sum = results[name]
            empty_ours, _, empty_theirs, _ = results[EMPTY + "_" + how]
            mine = (ours - empty_ours) / (ITERATIONS * per)
            other = (theirs - empty_theirs) / (ITERATIONS * per)
            ratio = mine / other if other > 0 else float("inf")
            same = our_sum is not None and our_sum == their_sum
            if not same:
                status = 1
            print("%-24s %14.1f %14.1f %8.2f  %s" % (name, mine, other, ratio,
                                                     "same (%s)" % " ".join(our_sum) if same else
                                                     "DIFFERENT runner=%s lua=%s" % (our_sum, their_sum)))
            lines.append("RATIO vm.op_%s_vs_lua %.2f" % (name, ratio))
        for line in lines:
            print(line)
        return status
    finally:
        subprocess.run(["rm", "-rf", folder])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
