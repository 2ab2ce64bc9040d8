#!/usr/bin/env python3
"""scripts/code-counts on a small build made here: two files of one library
each with a static of the same name are two globals, a function nothing
calls is counted, and a test hook that the product calls or that is gone
fails the count, by name.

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
           "int Hook(void) { return 1; }\nint Uncalled(void) { return 2; }\n",
}
MAIN = "int A(void);\nint B(void);\nint Hook(void);\nint main(void) { return A() + B()%s; }\n"

# name: (does main call Hook, the hooks listed, expected exit status, words expected)
CASES = {
    "the clean build": (False, "Hook\n", 0, ["globals 2", "uncalled 1", "hooks 1"]),
    "a hook the product calls": (True, "Hook\n", 1, ["stale hook: Hook", "stale hooks 1"]),
    "a hook that is gone": (False, "Hook\nGone\n", 1, ["stale hook: Gone", "stale hooks 1"]),
}


def build(root, compiler, calls_hook):
    lib_dir = os.path.join(root, "src")
    entry_dir = os.path.join(lib_dir, "CMakeFiles", "runner.dir")
    os.makedirs(entry_dir, exist_ok=True)
    objects = []
    for name, text in list(LIBRARY.items()) + [("main.cpp.o", MAIN % (" + Hook()" if calls_hook else ""))]:
        src = os.path.join(root, name + ".c")
        with open(src, "w", encoding="utf-8") as f:
            f.write(text)
        obj = os.path.join(entry_dir if name == "main.cpp.o" else os.path.join(lib_dir, "obj"), name)
        os.makedirs(os.path.dirname(obj), exist_ok=True)
        subprocess.run([compiler, "-c", "-O0", "-w", "-fno-builtin", "-x", "c", src, "-o", obj], check=True)
        if name != "main.cpp.o":
            objects.append(obj)
    subprocess.run(["ar", "rcs", os.path.join(lib_dir, "libwf_value.a")] + objects, check=True)


def main(argv):
    script = os.path.join(argv[0], "scripts", "code-counts")
    compiler = argv[1] if len(argv) > 1 else (shutil.which("cc") or "gcc")
    failures = []
    for what, (calls_hook, hooks, status, expected) in CASES.items():
        with tempfile.TemporaryDirectory() as root:
            build(root, compiler, calls_hook)
            listed = os.path.join(root, "hooks.txt")
            with open(listed, "w", encoding="utf-8") as f:
                f.write(hooks)
            run = subprocess.run([sys.executable, script, "--hooks", listed, root], capture_output=True, text=True)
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
