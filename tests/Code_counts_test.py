#!/usr/bin/env python3
"""scripts/code-counts on a small build made here: two files of one library
each with a static of the same name are two globals, a function nothing
calls is counted (one that names only itself, as the sanitizers'
instrumentation has each function store its own address, or by recursion,
too), a test hook that the product calls or that is gone fails the count,
by name, and so does a global that its pinned list does not hold, or a
line of the list that no global answers.

Usage: Code_counts_test.py <source root> [C compiler]
"""
import os
import shutil
import subprocess
import sys
import tempfile

LIBRARY = {
    "a.o": "static int counter;\nint A(void) { return ++counter; }\n",
    "b.o": "static int counter;\nint B(void) { return ++counter; }\n"
           "int Hook(void) { return 1; }\nint Uncalled(void) { return 2; }\n"
           "void* Itself(void) { return (void*)&Itself; }\nint Again(int n) { return n > 0 ? Again(n - 1) : 0; }\n%s",
}
PINNED = "libwf_value.a(a.o): counter\nlibwf_value.a(b.o): counter\n"
MAIN = "int A(void);\nint B(void);\nint Hook(void);\nint main(void) { return A() + B()%s; }\n"

# name: (does main call Hook, the hooks listed, a further global of b.o, the globals pinned,
#        expected exit status, words expected)
CASES = {
    "the clean build": (False, "Hook\n", "", PINNED, 0, ["globals 2", "uncalled 3", "hooks 1"]),
    "a hook the product calls": (True, "Hook\n", "", PINNED, 1, ["stale hook: Hook", "stale hooks 1"]),
    "a hook that is gone": (False, "Hook\nGone\n", "", PINNED, 1, ["stale hook: Gone", "stale hooks 1"]),
    "a new global": (False, "Hook\n", "int added;\n", PINNED, 1,
                     ["globals 3", "new global: libwf_value.a: added", "globals differ"]),
    "a pinned global gone": (False, "Hook\n", "", PINNED + "libwf_value.a: removed\n", 1,
                             ["pinned global gone: libwf_value.a: removed", "globals differ"]),
}


def build(root, compiler, calls_hook, extra_global):
    lib_dir = os.path.join(root, "src")
    entry_dir = os.path.join(lib_dir, "CMakeFiles", "runner.dir")
    os.makedirs(entry_dir, exist_ok=True)
    objects = []
    library = {name: text.replace("%s", extra_global) for name, text in LIBRARY.items()}
    for name, text in list(library.items()) + [("main.cpp.o", MAIN % (" + Hook()" if calls_hook else ""))]:
        src = os.path.join(root, name + ".c")
        with open(src, "w", encoding="utf-8") as f:
            f.write(text)
        obj = os.path.join(entry_dir if name == "main.cpp.o" else os.path.join(lib_dir, "obj"), name)
        os.makedirs(os.path.dirname(obj), exist_ok=True)
        # Each function in a section of its own, as the sanitizer build has it.
        subprocess.run([compiler, "-c", "-O0", "-w", "-fno-builtin", "-ffunction-sections", "-x", "c", src, "-o", obj],
                       check=True)
        if name != "main.cpp.o":
            objects.append(obj)
    subprocess.run(["ar", "rcs", os.path.join(lib_dir, "libwf_value.a")] + objects, check=True)


def main(argv):
    script = os.path.join(argv[0], "scripts", "code-counts")
    compiler = argv[1] if len(argv) > 1 else (shutil.which("cc") or "gcc")
    failures = []
    for what, (calls_hook, hooks, extra_global, pinned, status, expected) in CASES.items():
        with tempfile.TemporaryDirectory() as root:
            build(root, compiler, calls_hook, extra_global)
            listed, globals_ = os.path.join(root, "hooks.txt"), os.path.join(root, "globals.txt")
            for path, text in ((listed, hooks), (globals_, pinned)):
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
            run = subprocess.run([sys.executable, script, "--hooks", listed, "--pinned", globals_, root],
                                 capture_output=True, text=True)
        lines = run.stdout.splitlines()
        if run.returncode != status or not all(any(line.startswith(e) for line in lines) for e in expected):
            failures.append(f"{what}: exit {run.returncode} (expected {status}), {lines}{run.stderr}")
    for f in failures:
        print("code-counts:", f)
    if failures:
        return 1
    print(f"code-counts: all {len(CASES)} small builds read as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
