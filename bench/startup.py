#!/usr/bin/env python3
"""Start-up of a big game: 2,000 scripts and 500 sprites (startup_project.py).
Times `gamepack --bytecode` packing it, and the runner from its start to the
end of its first frame (the best of three runs) for the game with source and
the game with bytecode. The end of the first frame is the moment the runner
writes the line that follows its main loop (the game ends after one frame);
the shut-down after it is not counted. Prints the times and, for tools to read:

    RATIO gamedata.startup_2000_scripts_ms           the game with source, ms
    RATIO gamedata.startup_2000_scripts_bytecode_ms  the game with bytecode, ms
    RATIO gamepack.bytecode_2000_scripts_s           gamepack --bytecode, seconds

It also times first_frame_floor, a program that only opens a window, builds
one shader, uploads one texture page of the game's size and draws it once:
what any program's first frame costs on this machine's OpenGL before it does
anything of its own.

With WF_STARTUP_BEFORE naming the runner of an earlier build, the same two
games are timed on it too (each run beside the matching run of this build)
and the comparisons print as this build's time over the earlier one's:

    RATIO gamedata.first_frame_vs_before             the game with source
    RATIO gamedata.first_frame_bytecode_vs_before    the game with bytecode
    RATIO gamedata.first_frame_floor_vs_before       first_frame_floor over the
                                                     earlier runner with bytecode

    startup.py <optimised build dir>
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)


def timed(command, env=None):
    start = time.perf_counter()
    run = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    seconds = time.perf_counter() - start
    if run.returncode != 0:
        raise RuntimeError("%s failed:\n%s" % (command[0], run.stdout.decode("utf-8", "replace")[-2000:]))
    return seconds


def timed_to_line(command, env, marker):
    """Seconds from starting `command` to the first output line holding `marker`;
    the program still has to end well."""
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    seconds, output = None, []
    for line in process.stdout:
        if seconds is None and marker in line:
            seconds = time.perf_counter() - start
        output.append(line)
    if process.wait() != 0 or seconds is None:
        text = b"".join(output).decode("utf-8", "replace")[-2000:]
        raise RuntimeError("%s failed or never wrote %r:\n%s" % (command[0], marker, text))
    return seconds


# The line every runner writes once its main loop is over.
FRAME_DONE = b"minFPS, maxFPS, avgFPS"


def main(build):
    runner = os.path.join(build, "runner")
    assembler = os.path.join(build, "tools", "gamepack", "gamepack-asm")
    floor = os.path.join(build, "bench", "first_frame_floor")
    for need in (runner, assembler, floor):
        if not os.access(need, os.X_OK):
            print("missing %s (make bench builds it)" % need)
            return 1
    folder = tempfile.mkdtemp(prefix="wf-startup-")
    try:
        project = os.path.join(folder, "project")
        subprocess.run([sys.executable, os.path.join(here, "startup_project.py"), project], check=True)
        gamepack = [sys.executable, os.path.join(root, "tools", "gamepack", "gamepack"), project,
                    "--assembler", assembler]
        source_game = os.path.join(folder, "source.win")
        bytecode_game = os.path.join(folder, "bytecode.win")
        timed(gamepack + ["-o", source_game, "--no-check"])
        pack = timed(gamepack + ["-o", bytecode_game, "--bytecode", "--no-check"])
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", WF_TEST_FAKE_CLOCK="1", WF_TEST_MAX_FRAMES="1",
                   XDG_DATA_HOME=os.path.join(folder, "save"), XDG_CONFIG_HOME=os.path.join(folder, "config"))
        before = os.environ.get("WF_STARTUP_BEFORE")
        if before and not os.access(before, os.X_OK):
            print("WF_STARTUP_BEFORE=%s is not a program: no comparison with an earlier build" % before)
            before = None
        times = {}
        for _ in range(3):
            for name, program in (("source", runner), ("bytecode", runner), ("source before", before),
                                  ("bytecode before", before), ("floor", floor)):
                if program is None:
                    continue
                if name == "floor":
                    took = timed_to_line([floor], env, b"first frame done")
                else:
                    game = source_game if name.startswith("source") else bytecode_game
                    took = timed_to_line([program, "-game", game], env, FRAME_DONE)
                times[name] = min(times.get(name, 1e30), took)
        source, bytecode = times["source"], times["bytecode"]
        print("gamepack --bytecode, 2,000 scripts and 500 sprites: %.2f s" % pack)
        print("start to first frame, with source:   %.1f ms" % (source * 1e3))
        print("start to first frame, with bytecode: %.1f ms" % (bytecode * 1e3))
        print("start to first frame of a program that only opens a window, builds one shader and draws "
              "one texture page: %.1f ms" % (times["floor"] * 1e3))
        print("RATIO gamedata.startup_2000_scripts_ms %.1f" % (source * 1e3))
        print("RATIO gamedata.startup_2000_scripts_bytecode_ms %.1f" % (bytecode * 1e3))
        print("RATIO gamepack.bytecode_2000_scripts_s %.2f" % pack)
        if before:
            print("earlier build, start to first frame: with source %.1f ms, with bytecode %.1f ms" %
                  (times["source before"] * 1e3, times["bytecode before"] * 1e3))
            print("this build with bytecode over the earlier one with source: %.3f" %
                  (bytecode / times["source before"]))
            print("RATIO gamedata.first_frame_vs_before %.3f" % (source / times["source before"]))
            print("RATIO gamedata.first_frame_bytecode_vs_before %.3f" % (bytecode / times["bytecode before"]))
            print("RATIO gamedata.first_frame_floor_vs_before %.3f" % (times["floor"] / times["bytecode before"]))
        return 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "build/bench"))
