#!/usr/bin/env python3
"""The bunnymark scene on the runner and on LÖVE 11 side by side: N sprites
moving and bouncing in an 800 x 600 window, the same image, start positions
and rules on both sides, both drawing offscreen through SDL on the same
OpenGL driver. Both sides print the sums of the positions after 50 steps,
which must agree.

A game that draws nothing runs on one processor, the same for both sides
(taskset, where there is more than one). A frame's time leaves start-up and
shut-down out: the runner's is the
difference between a short and a long game (the best of three runs each)
divided by the frames between them; LÖVE, whose start-up varies by more than
a whole run of frames, times its own frames from the last frame of the short
game to the end of the long one (the best of three runs). Both count whole
frames of their loops. With drawing on, a frame is the events, the update,
the clear, the sprites drawn and the present on both sides. With drawing off
neither side clears nor presents: the runner's sprites are invisible and its
device skips the clear and the present of a frame that drew nothing, and
LÖVE's loop (bunnymark/main.lua) leaves out its clear, draw and present, so
a frame is the events and the update of the sprites alone on both sides.
Prints the frame times and one line per comparison:

    RATIO world.bunnymark_step_vs_love   runner / LÖVE, 10,000 sprites, drawing off:
                                         both move and bounce every sprite, nothing drawn
    RATIO world.bunnymark_draw_vs_love   runner / LÖVE, 10,000 sprites, drawing on:
                                         both move, clear, draw every sprite and present
    RATIO world.empty_frame_vs_love      runner / LÖVE, nothing in the room: both
                                         read events and step; neither clears nor
                                         presents (the runner's device skips a clear
                                         like the last and a present of an unchanged
                                         picture; LÖVE's loop skips both when no
                                         sprite is drawn)
    RATIO world.bytes_per_instance       the runner's memory per sprite, in bytes
    RATIO bunnymark.shape_<name>_vs_bench
                                         the runner's frame with the step written in
                                         another shape (bunnymark_shapes.py) over its
                                         frame with the bench's own step, 10,000
                                         sprites, drawing off, both run back to back
                                         (the median of five rounds' ratios)
    RATIO bunnymark.shape_<name>_vs_love the same frame over LÖVE's with the step in
                                         the same shape (bunnymark/main.lua), run
                                         just after it (the median of five rounds)

Every shape must leave the positions of the bench's own after 50 steps, on
both sides; a shape that does not prints a failure.

With --callgrind it prints instead the instructions a sprite a frame of
every shape on each side: a game of 160 frames less one of 60, over 100
frames of 10,000 sprites, drawing off.

The memory a sprite costs is read from both sides the same way: the
anonymous resident size while the game holds after its 50 steps, for 10,000
and for 20,000 sprites (the least of three runs each), the difference over
10,000.

Without LÖVE (`love` not on the path, or it does not start) the comparisons
are skipped with a line saying so; the runner's own figures still print.

    bunnymark.py <optimised build dir> [--callgrind]
"""
import importlib.machinery
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from statistics import median

here = os.path.dirname(os.path.abspath(__file__))
gp = importlib.machinery.SourceFileLoader(
    "gamepack", os.path.join(here, "..", "tools", "gamepack", "gamepack")).load_module()
shapes = importlib.machinery.SourceFileLoader("bunnymark_shapes", os.path.join(here, "bunnymark_shapes.py")).load_module()

WIDTH, HEIGHT, SIZE = 800, 600, 32
INSTANCES = 10000
WARM = 60  # the short game's frames: past the 50 steps of the position check

CONTROLLER_CREATE = """
global.n = real(environment_get_variable("BUNNY_N"));
global.draw = environment_get_variable("BUNNY_DRAW") == "1";
global.steps = 0;
var i, b;
for (i = 0; i < global.n; i += 1) {
    b = instance_create(0, 0, obj_bunny);
    b.idx = i;
    b.x = (i * 37) mod 768;
    b.y = (i * 91) mod 568;
    b.VX = (i mod 9) - 4;
    b.VY = ((i * 13) mod 9) - 4;
    b.visible = global.draw;
}
"""

BUNNY_STEP = """
x += vx;
y += vy;
vy += 0.5;
if (x > 768) { vx = -vx; x = 768; } else if (x < 0) { vx = -vx; x = 0; }
if (y > 568) { vy = -vy; y = 568; } else if (y < 0) { vy = -vy; y = 0; }
"""

CONTROLLER_END_STEP = """
global.steps += 1;
if (global.steps == 50) {
    global.sx = 0; global.sy = 0; global.sw = 0;
    with (obj_bunny) {
        global.sx += x;
        global.sy += y;
        global.sw += (idx mod 97) * (x + 2 * y);
    }
    show_debug_message("POSITIONS " + string_format(global.sx, 1, 2) + " " + string_format(global.sy, 1, 2) + " " +
                       string_format(global.sw, 1, 2));
    if (environment_get_variable("BUNNY_HOLD") != "") {
        show_debug_message("HOLDING");
        while (!file_exists(environment_get_variable("BUNNY_HOLD"))) {}
    }
}
"""


def bunny_image():
    image = gp.Image(SIZE, SIZE)
    for y in range(SIZE):
        for x in range(SIZE):
            inside = (x - 15.5) ** 2 + (y - 15.5) ** 2 < 15.5 ** 2
            at = (y * SIZE + x) * 4
            image.rgba[at:at + 4] = bytes((255, 8 * x & 0xFF, 8 * y & 0xFF, 255)) if inside else bytes(4)
    return gp.encode_png(image)


def write_game(folder, png, shape):
    """The runner's game with the bunny step in the named shape."""
    if shape == shapes.BENCH:
        speeds, step, scripts = ("vx", "vy"), BUNNY_STEP, {}
    else:
        speeds, step, scripts = shapes.RUNNER[shape]
    project = os.path.join(folder, "project-" + shape)
    os.makedirs(project)
    with open(os.path.join(project, "bunny.png"), "wb") as f:
        f.write(png)
    extra = shapes.EXTRA.get(shape, {})
    create = CONTROLLER_CREATE.replace("VX", speeds[0]).replace("VY", speeds[1]) + extra.get("controller_create", "")
    bunny = {"name": "obj_bunny", "sprite": "spr_bunny", "events": []}
    if "bunny_create" in extra:
        bunny["events"].append({"type": "create", "code": extra["bunny_create"]})
    if step.strip():
        bunny["events"].append({"type": "step", "code": step})
    objects = [bunny]
    if "parent_step" in extra:
        bunny["parent"] = "obj_mover"
        objects.append({"name": "obj_mover", "events": [{"type": "step", "code": extra["parent_step"]}]})
    controller = {"name": "obj_bench", "events": [{"type": "create", "code": create}]}
    if "controller_step" in extra:
        controller["events"].append({"type": "step", "code": extra["controller_step"]})
    controller["events"].append({"type": "step", "subtype": 2, "code": CONTROLLER_END_STEP})
    game = {
        "name": "Bunnymark",
        "window": {"width": WIDTH, "height": HEIGHT},
        "sprites": [{"name": "spr_bunny", "frames": ["bunny.png"], "bbox_mode": 1, "trim": False}],
        "scripts": [{"name": name, "source": source} for name, source in scripts.items()],
        "objects": objects + [controller],
        "rooms": [{"name": "rm_bench", "width": WIDTH, "height": HEIGHT, "speed": 60, "colour": 0,
                   "instances": [{"x": 0, "y": 0, "object": "obj_bench"}]}],
        "room_order": [0],
    }
    with open(os.path.join(project, "project.json"), "w") as f:
        json.dump(game, f)
    out = os.path.join(folder, "bunnymark-%s.win" % shape)
    subprocess.run([sys.executable, os.path.join(here, "..", "tools", "gamepack", "gamepack"), project, "-o", out,
                    "--no-check"], check=True, stdout=subprocess.DEVNULL)
    return out


def write_games(folder):
    """The runner's games, one a shape (the bench's own first), and LÖVE's folder."""
    png = bunny_image()
    love = os.path.join(folder, "love")
    os.makedirs(love)
    with open(os.path.join(love, "bunny.png"), "wb") as f:
        f.write(png)
    for name in ("main.lua", "conf.lua"):
        shutil.copy(os.path.join(here, "bunnymark", name), love)
    games = {shape: write_game(folder, png, shape) for shape in [shapes.BENCH] + shapes.NAMES}
    return games, love


# Runs a command with address-space randomisation off, where that can be done.
NO_RANDOM_ADDRESSES = ["setarch", os.uname().machine, "-R"] if shutil.which("setarch") else []


def one_processor():
    """Runs a command on one processor, the same for every timed game without
    drawing, where that can be done. Left to move between processors, the
    same 10,000-sprite game of 6000 frames took from 0.73 s to 0.95 s from
    one run to the next, and two shapes with the same instructions differed
    by a fifth; on one processor the runs agree within about 1%. Games that
    draw run unpinned: the OpenGL driver rasterises on threads of its own."""
    allowed = os.sched_getaffinity(0) if hasattr(os, "sched_getaffinity") else set()
    if shutil.which("taskset") is None or len(allowed) < 2:
        return []
    return ["taskset", "-c", str(max(allowed))]


ONE_PROCESSOR = one_processor()


class Side:
    def __init__(self, name, folder, command, output=None, timed_inside=False, hold_folder=None, shape=None):
        self.name, self.folder, self.command, self.output = name, folder, command, output
        self.hold_folder = hold_folder or folder  # where the game looks for its BUNNY_HOLD file
        self.timed_inside = timed_inside  # prints "FRAME <seconds>" itself
        self.shape = shape  # LÖVE's BUNNY_SHAPE (the runner's shape is its game)

    def environment(self, n, draw, frames):
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", BUNNY_N=str(n), BUNNY_DRAW="1" if draw else "0",
                   BUNNY_FRAMES=str(frames), BUNNY_WARM=str(WARM), WF_TEST_FAKE_CLOCK="1",
                   WF_TEST_MAX_FRAMES=str(frames), XDG_DATA_HOME=os.path.join(self.folder, "save"),
                   XDG_CONFIG_HOME=os.path.join(self.folder, "config"))
        if self.shape is not None:
            env["BUNNY_SHAPE"] = self.shape
        return env

    def instructions(self, n, frames):
        """Instructions the whole game executes under callgrind (drawing off),
        and its position line."""
        env = self.environment(n, False, frames)
        if self.output and os.path.exists(self.output):
            os.remove(self.output)
        done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + self.command,
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            raise RuntimeError("%s ended with status %d under callgrind" % (self.name, done.returncode))
        collected = [line for line in done.stderr.splitlines() if "Collected :" in line]
        if not collected:
            raise RuntimeError("callgrind gave no count for %s" % self.name)
        text = done.stdout
        if self.output:
            with open(self.output) as f:
                text = f.read()
        positions = [line.split()[1:] for line in text.splitlines() if line.startswith("POSITIONS ")]
        return int(collected[-1].split()[-1]), positions[0] if positions else None

    def run(self, n, draw, frames):
        """Seconds and the position line of one game."""
        env = self.environment(n, draw, frames)
        if self.output and os.path.exists(self.output):
            os.remove(self.output)
        start = time.perf_counter()
        child = subprocess.Popen(([] if draw else ONE_PROCESSOR) + self.command, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True)
        text = child.stdout.read()
        status = child.wait()
        seconds = time.perf_counter() - start
        if status != 0:
            raise RuntimeError("%s ended with status %d" % (self.name, status))
        if self.output:
            with open(self.output) as f:
                text = f.read()
        positions = [line.split()[1:] for line in text.splitlines() if line.startswith("POSITIONS ")]
        if self.timed_inside:
            timed = [float(line.split()[1]) for line in text.splitlines() if line.startswith("FRAME ")]
            if not timed and frames > WARM:
                raise RuntimeError("%s did not time its frames" % self.name)
            seconds = timed[0] if timed else seconds
        return seconds, positions[0] if positions else None

    def held_memory(self, n):
        """The anonymous resident bytes of one game (drawing off) while it
        holds after its 50 steps, and its position line.

        The game prints "HOLDING" and waits for the file BUNNY_HOLD in its
        folder; the reading is taken then, so it is the live size at a known
        step and not a peak reached in passing. Anonymous memory leaves out
        the program's and the libraries' pages, which the operating system
        maps in as they are touched. Address-space randomisation is off for
        the run where `setarch` can turn it off: it moves the heap's start and
        the order of tables keyed by address, which alone moved the figure by
        tens of bytes a sprite from one run to the next; the OpenGL driver's
        rendering threads are off too (nothing is drawn), as their own heaps
        moved it by a dozen more.
        """
        env = self.environment(n, False, WARM)
        # The software rasteriser's worker threads (idle with drawing off)
        # touch a varying number of pages of their own heaps.
        env["LP_NUM_THREADS"] = "0"
        env["BUNNY_HOLD"] = "bunny-held"
        env["BUNNY_FOLDER"] = self.hold_folder
        signal = os.path.join(self.hold_folder, env["BUNNY_HOLD"])
        if os.path.exists(signal):
            os.remove(signal)
        child = subprocess.Popen(NO_RANDOM_ADDRESSES + self.command, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True)
        held, positions = None, None
        try:
            for line in child.stdout:
                if line.startswith("POSITIONS "):
                    positions = line.split()[1:]
                elif line.startswith("HOLDING") and held is None:
                    with open("/proc/%d/status" % child.pid) as f:
                        fields = dict(entry.split(":", 1) for entry in f if ":" in entry)
                    held = int(fields["RssAnon"].split()[0]) * 1024
                    open(signal, "w").close()
        finally:
            status = child.wait()
            if os.path.exists(signal):
                os.remove(signal)
        if status != 0 or held is None:
            raise RuntimeError("%s ended with status %d before its memory was read" % (self.name, status))
        return held, positions

    def bytes_per_instance(self):
        """Bytes a sprite costs and the position line of the 10,000-sprite game.

        Two games that differ only in their number of sprites (10,000 and
        20,000), each the least held size of three runs: the difference over
        the 10,000 extra sprites. Everything else (the program, the window,
        the driver) is the same in both, so what is left is what the extra
        sprites hold.
        """
        def least(n):
            runs = [self.held_memory(n) for _ in range(3)]
            return min(r[0] for r in runs), runs[0][1]
        small, positions = least(INSTANCES)
        large, _ = least(2 * INSTANCES)
        return (large - small) / INSTANCES, positions

    def frame_time(self, n, draw, frames):
        """Seconds a frame: the best of three short and long games, compared."""
        if self.timed_inside:
            return min(self.run(n, draw, WARM + frames)[0] for _ in range(3))
        short = min(self.run(n, draw, WARM)[0] for _ in range(3))
        long = min(self.run(n, draw, WARM + frames)[0] for _ in range(3))
        return max(long - short, 1e-9) / frames


# Past the short game: long enough that the few tens of milliseconds by which
# a game's start varies from run to run stay a few per cent of a shape's
# steps, in rounds enough that a round whose games straddle a change of the
# machine's speed is outvoted.
SHAPE_FRAMES = 6000
SHAPE_ROUNDS = 5
CALLGRIND_FRAMES = (WARM, WARM + 100)


def runner_side(runner, folder, game, shape):
    out = os.path.join(folder, "runner-%s.out" % shape)
    return Side("the runner (%s)" % shape, folder, [runner, "-game", game, "-output", out], out)


def love_side(folder, love_folder, shape):
    return Side("LÖVE (%s)" % shape, folder, ["love", love_folder], timed_inside=True, hold_folder=love_folder,
                shape=shape)


def same_positions(what, expected, got):
    """True when a shape's positions are the bench shape's; prints the failure otherwise."""
    if got is not None and got == expected:
        return True
    print("positions after 50 steps DIFFER: %s gives %s, the bench shape %s" % (what, got, expected))
    return False


def measure_shapes(runners, loves):
    """Every shape's frame on each side, 10,000 sprites, drawing off, its
    ratios to the bench shape's frame and to LÖVE's, and the status of the
    position checks.

    A processor of the machine can change its speed by a third over some
    tens of seconds (other work on the host shares it), so two figures taken
    a minute apart do not compare: each ratio is taken within a round, of
    games run seconds apart. Each of SHAPE_ROUNDS rounds runs, for every
    shape, the bench shape's short and long games and the shape's own back
    to back (the bench shape first in one round, second in the next), then
    LÖVE's long game of the shape. A runner's frame is its long game less
    its short one over the frames between them. A shape's ratio is the
    median of its rounds' ratios, and the frame times printed the medians
    of the rounds' times."""
    status = 0
    expected = None

    def runner_frame(shape):
        nonlocal status, expected
        side = runners[shape]
        short, positions = side.run(INSTANCES, False, WARM)
        if expected is None:
            expected = positions  # the bench shape runs first
        if not same_positions("the runner's %s shape" % shape, expected, positions):
            status = 1
        long = side.run(INSTANCES, False, WARM + SHAPE_FRAMES)[0]
        return max(long - short, 1e-9) / SHAPE_FRAMES

    ours = {shape: [] for shape in runners}
    theirs = {shape: [] for shape in loves}
    vs_bench = {shape: [] for shape in runners}
    vs_love = {shape: [] for shape in loves}
    for round_ in range(SHAPE_ROUNDS):
        for shape in runners:
            if shape == shapes.BENCH:
                bench = mine = runner_frame(shape)
            elif round_ % 2 == 0:
                bench = runner_frame(shapes.BENCH)
                mine = runner_frame(shape)
            else:
                mine = runner_frame(shape)
                bench = runner_frame(shapes.BENCH)
            ours[shape].append(mine)
            vs_bench[shape].append(mine / bench)
            if shape in loves:
                seconds, positions = loves[shape].run(INSTANCES, False, WARM + SHAPE_FRAMES)
                if not same_positions("LÖVE's %s shape" % shape, expected, positions):
                    status = 1
                theirs[shape].append(seconds)
                vs_love[shape].append(mine / seconds)
    figures = {shape: (median(ours[shape]), median(theirs[shape]) if shape in loves else None,
                       median(vs_bench[shape]), median(vs_love[shape]) if shape in loves else None)
               for shape in runners}
    return figures, status


def shapes_table(runners, loves):
    figures, status = measure_shapes(runners, loves)
    print("%-28s %12s %12s %9s %9s" % ("step shape", "runner ms", "LÖVE ms", "/ bench", "/ LÖVE"))
    lines = []
    for shape in runners:
        mine, other, to_bench, to_love = figures[shape]
        print("%-28s %12.3f %12s %9.2f %9s" % (shape, mine * 1e3, "%.3f" % (other * 1e3) if other else "-",
                                                to_bench, "%.2f" % to_love if to_love else "-"))
        if shape == shapes.BENCH:
            continue
        lines.append("RATIO bunnymark.shape_%s_vs_bench %.3f" % (shape, to_bench))
        if to_love:
            lines.append("RATIO bunnymark.shape_%s_vs_love %.3f" % (shape, to_love))
    return lines, status


def callgrind_table(runners, loves):
    """Instructions a sprite a frame of every shape on each side under
    callgrind: a game of 160 frames less one of 60, over 100 frames of
    10,000 sprites, drawing off."""
    status = 0
    expected = None
    print("%-28s %14s %14s %7s" % ("instructions a sprite", "runner", "LÖVE", "ratio"))
    for shape, side in runners.items():
        counts = []
        for what in [side] + ([loves[shape]] if shape in loves else []):
            (small, positions), (large, _) = (what.instructions(INSTANCES, frames) for frames in CALLGRIND_FRAMES)
            if expected is None:
                expected = positions
            if not same_positions(what.name, expected, positions):
                status = 1
            counts.append((large - small) / ((CALLGRIND_FRAMES[1] - CALLGRIND_FRAMES[0]) * INSTANCES))
        print("%-28s %14.1f %14s %7s" % (shape, counts[0], "%.1f" % counts[1] if len(counts) > 1 else "-",
                                         "%.2f" % (counts[0] / counts[1]) if len(counts) > 1 else "-"))
    return status


def main(build, callgrind=False):
    runner = os.path.join(build, "runner")
    if not os.access(runner, os.X_OK):
        print("missing %s (make bench builds it)" % runner)
        return 1
    folder = tempfile.mkdtemp(prefix="wf-bunnymark-")
    try:
        games, love_folder = write_games(folder)
        runners = {shape: runner_side(runner, folder, game, shape) for shape, game in games.items()}
        ours = runners[shapes.BENCH]
        theirs = None
        if shutil.which("love") is None:
            print("love is not installed: no comparison with LÖVE")
        else:
            theirs = Side("LÖVE", folder, ["love", love_folder], timed_inside=True, hold_folder=love_folder)
            try:
                theirs.run(0, False, 1)
            except (OSError, RuntimeError) as e:
                print("love does not run here (%s): no comparison with LÖVE" % e)
                theirs = None
        loves = {shape: love_side(folder, love_folder, shape) for shape in games} if theirs is not None else {}
        if callgrind:
            return callgrind_table(runners, loves)

        status = 0
        per_instance, ours_positions = ours.bytes_per_instance()
        if theirs is not None:
            love_per_instance, love_positions = theirs.bytes_per_instance()
            if ours_positions is None or ours_positions != love_positions:
                print("positions after 50 steps DIFFER: runner %s, LÖVE %s" % (ours_positions, love_positions))
                status = 1
            else:
                print("positions after 50 steps: the same on both sides (%s)" % " ".join(ours_positions))

        # The step case runs 2000 frames past the short game: a frame is a
        # fraction of a millisecond, and the runner's start-up varies by tens
        # of milliseconds, which 200 frames did not outweigh. An empty frame
        # is a few microseconds: 1000 of them were less than that variation
        # (a busy machine printed a runner frame of 0), so it runs 20,000.
        cases = [("world.bunnymark_step_vs_love", "%d sprites, drawing off" % INSTANCES, INSTANCES, False, 2000),
                 ("world.bunnymark_draw_vs_love", "%d sprites, drawing on" % INSTANCES, INSTANCES, True, 40),
                 ("world.empty_frame_vs_love", "an empty room", 0, True, 20000)]
        print("%-28s %12s %12s %7s" % ("frame", "runner ms", "LÖVE ms", "ratio"))
        ratios = []
        for name, what, n, draw, frames in cases:
            mine = ours.frame_time(n, draw, frames)
            if theirs is None:
                print("%-28s %12.3f %12s %7s" % (what, mine * 1e3, "-", "-"))
                continue
            other = theirs.frame_time(n, draw, frames)
            print("%-28s %12.3f %12.3f %7.2f" % (what, mine * 1e3, other * 1e3, mine / other))
            ratios.append("RATIO %s %.3f" % (name, mine / other))
        print("memory per sprite: runner %.0f bytes" % per_instance +
              (", LÖVE %.0f bytes" % love_per_instance if theirs is not None else ""))
        shape_ratios, shape_status = shapes_table(runners, loves)
        status = status or shape_status
        for line in ratios + shape_ratios:
            print(line)
        print("RATIO world.bytes_per_instance %.0f" % per_instance)
        return status
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    arguments = [a for a in sys.argv[1:] if a != "--callgrind"]
    sys.exit(main(arguments[0] if arguments else "build/bench", "--callgrind" in sys.argv[1:]))
