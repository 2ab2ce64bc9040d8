#!/usr/bin/env python3
"""Start-up of a big game: 2,000 scripts and 500 sprites (startup_project.py).
Times `gamepack --bytecode` packing it, and the runner from its start to the
end of its first frame (the best of three runs) for the game with source and
the game with bytecode. Prints the times and, for tools to read:

    RATIO gamedata.startup_2000_scripts_ms           the game with source, ms
    RATIO gamedata.startup_2000_scripts_bytecode_ms  the game with bytecode, ms
    RATIO gamepack.bytecode_2000_scripts_s           gamepack --bytecode, seconds

With WF_STARTUP_BEFORE naming the runner of an earlier build, the same two
games are timed on it too (each run beside the matching run of this build)
and the comparisons print as this build's time over the earlier one's:

    RATIO gamedata.first_frame_vs_before             the game with source
    RATIO gamedata.first_frame_bytecode_vs_before    the game with bytecode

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


def main(build):
    runner = os.path.join(build, "runner")
    assembler = os.path.join(build, "tools", "gamepack", "gamepack-asm")
    for need in (runner, assembler):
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
                                  ("bytecode before", before)):
                if program is None:
                    continue
                game = source_game if name.startswith("source") else bytecode_game
                times[name] = min(times.get(name, 1e30), timed([program, "-game", game], env))
        source, bytecode = times["source"], times["bytecode"]
        print("gamepack --bytecode, 2,000 scripts and 500 sprites: %.2f s" % pack)
        print("start to first frame, with source:   %.1f ms" % (source * 1e3))
        print("start to first frame, with bytecode: %.1f ms" % (bytecode * 1e3))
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
        return 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "build/bench"))
