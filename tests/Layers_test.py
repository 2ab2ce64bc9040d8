#!/usr/bin/env python3
"""Checks the layer order of src/ by the includes of every source file.

The folders under src/ are layers in a fixed order: a file may include the
headers of its own folder and of the folders before it, never of a later one.
Only src/platform may include the operating system's interfaces (SDL, OpenGL,
EGL, curl, libffi, sockets, dlopen): their headers sit on the default search
path, so nothing else would stop them. src/main.cpp, the program entry, sits
above every layer.

src/ itself is on the include path, so a header of a layer may be named in
quotes or in angle brackets (`#include <world/run/Game.h>`), by a path that
climbs out and back (`<../src/world/run/Game.h>`) or, in quotes, from the
including file's own folder: each include is resolved as the compiler
resolves it (quotes: the file's folder, then src/; angle brackets: src/),
and one that reaches a file of the tree is checked against the order by the
folder that file is in, whatever the path's first part.

Usage: Layers_test.py [source root]   (default: the folder above tests/)
       Layers_test.py --self-test     plants each kind of violation in a
                                      small tree and checks that it is found
Prints each violation as "file:line: reason" and exits 1 when there is any.
"""
import os
import re
import sys
import tempfile

# The order of ../shared/ARCHITECTURE.md and docs/architecture.md.
LAYERS = ["platform", "foundation", "value", "script", "ds", "graphics", "gamedata", "world",
          "builtins", "audio", "physics", "debug", "net", "extensions"]

# System headers that belong to the platform layer alone: the libraries it
# wraps, and the operating system's own calls (memory mappings, files,
# processes, signals, threads and their scheduling, semaphores, the loader,
# stack traces, the kernel's own interfaces and raw system calls, terminals,
# users, the allocator's extensions). A function declared by hand without
# any of these is found in the built libraries (Layers_symbols.py --os-calls).
PLATFORM_HEADERS = re.compile(
    r"^(SDL2?/|SDL[_.]|GL/|GLES\d*/|EGL/|KHR/|AL/|curl/|ffi\.h$|ffitarget\.h$|dlfcn\.h$|link\.h$|"
    r"sys/|netinet/|arpa/|netdb\.h$|ifaddrs\.h$|net/if\.h$|poll\.h$|unistd\.h$|fcntl\.h$|"
    r"signal\.h$|csignal$|dirent\.h$|pthread\.h$|spawn\.h$|sched\.h$|semaphore\.h$|execinfo\.h$|"
    r"linux/|asm/|asm-generic/|syscall\.h$|termios\.h$|pwd\.h$|grp\.h$|mqueue\.h$|ucontext\.h$|malloc\.h$)")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path, src):
    rel = os.path.relpath(path, src).split(os.sep)
    return rel[0] if len(rel) > 1 else None


def resolve(src, path, kind, header):
    """The file of the tree an include names, as the compiler finds it
    (quotes: the including file's folder first, then src/; angle brackets:
    src/ alone), or None when it names none (a system or library header)."""
    folders = ([os.path.dirname(path)] if kind == '"' else []) + [src]
    root = os.path.realpath(src)
    for folder in folders:
        candidate = os.path.realpath(os.path.join(folder, header))
        if os.path.isfile(candidate):
            inside = os.path.commonpath([root, candidate]) == root
            return candidate if inside else None
    return None


def check(src):
    problems = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".hpp", ".cpp", ".cc", ".c", ".inl")):
                continue
            path = os.path.join(root, name)
            own = layer_of(path, src)
            if own is not None and own not in LAYERS:
                problems.append(f"{path}:1: folder src/{own} is not in the layer order")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, header = m.groups()
                    where = f"{path}:{number}"
                    if PLATFORM_HEADERS.match(header) and own != "platform":
                        problems.append(f"{where}: platform header <{header}> outside src/platform")
                        continue
                    if own is None:
                        continue  # the program entry
                    found = resolve(src, path, kind, header)
                    if found is not None:
                        target = layer_of(found, os.path.realpath(src))
                        if target is None:
                            problems.append(f'{where}: "{header}" is a file of src/ outside every layer')
                            continue
                    elif kind == '"' and "/" in header:
                        target = header.split("/")[0]  # a header of the tree that is missing
                    else:
                        continue  # a system or library header
                    if target not in LAYERS:
                        problems.append(f'{where}: "{header}" names no layer')
                    elif LAYERS.index(target) > LAYERS.index(own):
                        problems.append(f'{where}: src/{own} includes "{header}" of the later layer src/{target}')
    return problems


def check_build_order(src):
    """The libraries of src/CMakeLists.txt must follow the same order."""
    with open(os.path.join(src, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"set\(WF_LAYERS([^)]*)\)", f.read())
    if not m:
        return [f"{src}/CMakeLists.txt:1: no WF_LAYERS list"]
    built = m.group(1).split()
    if built != LAYERS:
        return [f"{src}/CMakeLists.txt:1: WF_LAYERS {built} differs from the layer order {LAYERS}"]
    return []


def self_test():
    """Plants each kind of violation in a small tree; each must be found, and
    the clean tree must pass."""
    clean = {
        "CMakeLists.txt": "set(WF_LAYERS " + " ".join(LAYERS) + ")\n",
        "script/Base.h": "#include <vector>\n#include \"value/Value.h\"\n",
        "value/Value.h": "#include <cstdint>\n",
        "world/run/Game.h": '#include "script/Base.h"\n#include <script/Base.h>\n',
    }
    plants = {
        "a quoted include of a later layer": ("script/Up.cpp", '#include "world/run/Game.h"\n', "later layer src/world"),
        "an angle-bracket include of a later layer": ("script/Angle.cpp", "#include <world/run/Game.h>\n",
                                                     "later layer src/world"),
        "a platform header outside src/platform": ("value/Window.cpp", "#include <SDL2/SDL.h>\n", "outside src/platform"),
        "an angle-bracket include climbing out of src/ and back": (
            "value/Climb.cpp", "#include <../src/world/run/Game.h>\n", "later layer src/world"),
        "an angle-bracket include through a folder of an earlier layer": (
            "script/Through.cpp", "#include <value/../world/run/Game.h>\n", "later layer src/world"),
        "a quoted include climbing from the file's own folder": (
            "script/deep/Rel.cpp", '#include "../../world/run/Game.h"\n', "later layer src/world"),
    }
    # Each operating-system header, one plant apiece.
    for header in ("sys/mman.h", "sched.h", "semaphore.h", "execinfo.h", "linux/futex.h", "syscall.h", "asm/unistd.h",
                   "termios.h", "pwd.h", "malloc.h", "unistd.h", "dlfcn.h", "pthread.h"):
        name = "value/Os_" + re.sub(r"\W", "_", header) + ".cpp"
        plants[f"the operating-system header <{header}> outside src/platform"] = (
            name, f"#include <{header}>\n", f"<{header}> outside src/platform")
    # The tree sits in a folder named src, as the real one does, so that a
    # path may climb out of it and back.
    clean = {"src/" + rel: text for rel, text in clean.items()}
    plants = {what: ("src/" + rel, text, expected) for what, (rel, text, expected) in plants.items()}
    return plant_and_find(lambda root: check_build_order(os.path.join(root, "src")) + check(os.path.join(root, "src")),
                          clean, plants)


def plant_and_find(check, clean, plants):
    """The self-tests' harness: writes the clean tree (relative path to
    text) in a temporary folder, which `check(root)` must pass; then plants
    each violation (what: (relative path, text, words of the expected
    problem)) alone and checks that `check` names it. Answers the exit
    status."""
    failures = []
    with tempfile.TemporaryDirectory() as root:
        def write(files):
            for rel, text in files.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)

        write(clean)
        found = check(root)
        if found:
            failures.append("the clean tree: " + "; ".join(found))
        for what, (rel, text, expected) in plants.items():
            write({rel: text})
            found = check(root)
            os.remove(os.path.join(root, rel))
            if not any(rel in p and expected in p for p in found):
                failures.append(f"{what} ({rel}) was not found: {found}")
    for f in failures:
        print("self-test:", f)
    if failures:
        return 1
    print(f"self-test: the clean tree passes and all {len(plants)} planted violations are found")
    return 0


def main():
    if sys.argv[1:2] == ["--self-test"]:
        return self_test()
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(here)
    src = os.path.join(root, "src")
    problems = check_build_order(src) + check(src)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the layer order")
        return 1
    print("every include keeps the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
