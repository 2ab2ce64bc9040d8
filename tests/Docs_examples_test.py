#!/usr/bin/env python3
"""Every runnable example of the documentation packs and runs.

The Markdown files of the repository (README.md, docs/**/*.md and
tools/gamepack/README.md) mark their runnable examples by the fence's
language tag:

    ```game [objects=obj_a,obj_b]
    ... game code ...
    ```
        the Create event of an object obj_example, whose one instance stands
        in a room rm_example; the objects named after "objects=" exist too
        (without events), so the code may name them.

    ```project
    { ... a whole project.json ... }
    ```

    ```game frames=300
        the option "frames=" runs the example that many frames (default 5).

    ```output
    ... lines ...
    ```
        after an example (text between allowed, no other example): the lines
        the game writes to its console (`show_debug_message`) in that run,
        all of them and in order.

Each example is packed by gamepack (with its code check, in source and in
bytecode form) and the source form is run headless on the runner for a few
frames; a failure is reported with the file and line of the example's fence.
The runner must end with exit code 0 and write no error to its output log,
and where an output block follows, the game's console lines must be its lines.

Usage: Docs_examples_test.py <source root> <gamepack-asm> <runner>
"""
import concurrent.futures
import glob
import json
import os
import re
import subprocess
import sys
import tempfile

# The examples are for the runner users run: the shipped one when the test
# run names it, else the runner of this build.
ROOT, ASSEMBLER = sys.argv[1], sys.argv[2]
RUNNER = os.environ.get("WF_TEST_RUNNER") or os.environ.get("WF_TEST_SHIPPED_RUNNER") or sys.argv[3]
GAMEPACK = os.path.join(ROOT, "tools", "gamepack", "gamepack")
FRAMES = 5
FENCE = re.compile(r"^```(game|project|output)\b(.*)$")
# The files that must hold runnable examples (a lost tag would hide them).
MUST_HOLD = ["docs/reference/language.md", "docs/reference/events.md", "docs/reference/physics.md"]


def markdown_files():
    names = [os.path.join(ROOT, "README.md"), os.path.join(ROOT, "tools", "gamepack", "README.md")]
    names += sorted(glob.glob(os.path.join(ROOT, "docs", "**", "*.md"), recursive=True))
    return [n for n in names if os.path.isfile(n)]


def examples(path):
    """(line of the fence, kind, options, text, expected output lines or None)
    of every runnable example."""
    out, current, follows = [], None, False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if current is None:
                m = FENCE.match(line)
                if m and m.group(1) != "output":
                    current = (number, m.group(1), m.group(2).split(), [])
                elif m and follows:
                    current = (number, "output", [], [])
            elif line.startswith("```"):
                if current[1] == "output":
                    out[-1] = out[-1][:4] + (current[3],)
                    follows = False
                else:
                    out.append((current[0], current[1], current[2], "\n".join(current[3]) + "\n", None))
                    follows = True
                current = None
            else:
                current[3].append(line)
    if current is not None and current[1] != "output":
        out.append((current[0], current[1], current[2], None, None))
    return out


def fence_options(options):
    """The fence's options as a dict; only objects= and frames= exist."""
    found = {}
    for option in options:
        key, _, value = option.partition("=")
        if key not in ("objects", "frames") or (key == "frames" and not value.isdigit()):
            raise ValueError("unknown fence option %r (objects=obj_a,obj_b, frames=N)" % option)
        found[key] = value
    return found


def game_project(code, options):
    objects = [{"name": "obj_example", "events": [{"type": "create", "code": code}]}]
    objects += [{"name": name} for name in options.get("objects", "").split(",") if name]
    return {"name": "DocsExample", "objects": objects,
            "rooms": [{"name": "rm_example", "instances": [{"x": 32, "y": 32, "object": "obj_example"}]}]}


def run_example(folder, kind, options, text, expected):
    """None when the example packs and runs cleanly, else why not."""
    if text is None:
        return "the fence is never closed"
    try:
        options = fence_options(options)
        project = json.loads(text) if kind == "project" else game_project(text, options)
    except ValueError as e:
        return "not a project: %s" % e
    with open(os.path.join(folder, "project.json"), "w", encoding="utf-8") as f:
        json.dump(project, f)
    for form in ([], ["--bytecode"]):
        label = "bytecode form" if form else "source form"
        game = os.path.join(folder, "game%s.win" % ("-bc" if form else ""))
        pack = subprocess.run([sys.executable, GAMEPACK, folder, "-o", game, "--assembler", ASSEMBLER] + form,
                              capture_output=True, text=True)
        if pack.returncode != 0:
            return "does not pack (%s): %s" % (label, pack.stderr.strip())
        if "warning" in pack.stderr:
            return "packs with a warning (%s): %s" % (label, pack.stderr.strip())
        if form:
            continue  # the bytecode form compiles; the run of the source form stands for both
        log = game + ".log"
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "save"),
                   XDG_CONFIG_HOME=os.path.join(folder, "config"), TMPDIR=folder, SDL_VIDEODRIVER="offscreen",
                   WF_TEST_FAKE_CLOCK="1", LP_NUM_THREADS="0", SDL_JOYSTICK_DISABLE_UDEV="1",
                   WF_TEST_MAX_FRAMES=options.get("frames", str(FRAMES)))
        try:
            run = subprocess.run([RUNNER, "-game", game, "-headless", "-output", log], capture_output=True,
                                 text=True, env=env, timeout=120)
        except subprocess.TimeoutExpired:
            return "the runner did not end (%s)" % label
        output = open(log, encoding="utf-8", errors="replace").read() if os.path.exists(log) else ""
        if run.returncode != 0 or "ERROR" in output:
            return "the runner ends with exit code %d (%s): %s" % (
                run.returncode, label, (output + run.stderr).strip()[-1500:])
        if expected is not None and output.splitlines() != expected:
            return "writes other lines than its output block says (%s):\n%s" % (label, output.strip()[-1500:])
    return None


def check_example(rel, line, kind, options, text, expected):
    with tempfile.TemporaryDirectory() as folder:
        why = run_example(folder, kind, options, text, expected)
    return "%s:%d: the %s example %s" % (rel, line, kind, why) if why else None


def main():
    failures, counts, jobs = [], {}, []
    for path in markdown_files():
        rel = os.path.relpath(path, ROOT)
        for line, kind, options, text, expected in examples(path):
            counts[rel] = counts.get(rel, 0) + 1
            jobs.append((rel, line, kind, options, text, expected))
    # Two at a time: each mostly waits for its processes.
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        failures += [f for f in pool.map(lambda job: check_example(*job), jobs) if f]
    for rel in MUST_HOLD:
        if not counts.get(rel):
            failures.append("%s: no runnable example (a fence tagged game or project) found" % rel)
    for f in failures:
        print("FAIL", f)
    print("%d runnable examples in %d files, %d failures" % (sum(counts.values()), len(counts), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
