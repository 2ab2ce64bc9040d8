#!/usr/bin/env python3
"""Every C and C++ file of the project is in the style of .clang-format.

Lists the files git tracks (src/, tests/, tools/, bench/, examples/) and asks
clang-format whether it would change any; each file that differs is named
with the command that formats it. Any other failure of clang-format (a
.clang-format it cannot read, a file it cannot open, a crash) fails the
check too, with the tool's own words: only a clean run of the tool passes.
Exits 77 (skipped) when clang-format or git is missing.

Usage: Format_test.py <source root>
       Format_test.py --self-test <source root>   plants a misformatted file
                                                  and broken .clang-format
                                                  files in a copy of the
                                                  style and checks that each
                                                  fails
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SUFFIXES = ("*.c", "*.cc", "*.cpp", "*.h", "*.hpp", "*.inl")
VIOLATION = ": error: code should be clang-formatted"
# What the tool says of itself rather than of a file's format: an error at the
# start of a line, or a diagnostic of another kind than a format violation
# (an unknown key of .clang-format, a value it cannot read).
TOOL_ERROR = re.compile(r"^(?:error|Error|LLVM ERROR)\b|^\S+:\d+:\d+: error: (?!code should be clang-formatted)")


def tracked_files(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--"] + list(SUFFIXES), capture_output=True)
    if listed.returncode != 0:
        return None
    return [f for f in listed.stdout.decode().split("\0") if f]


def check(root, tool, files):
    """The problems of the files under root: each file that differs, and each
    failure of the tool, as lines to print."""
    problems = []
    # The style file first: a .clang-format the tool cannot read fails alone,
    # whatever the files say.
    config = subprocess.run([tool, "--dump-config", "--style=file", "--assume-filename=x.cpp"], cwd=root,
                            capture_output=True, text=True)
    if config.returncode != 0:
        return ["clang-format cannot read the style (exit %d): %s" % (config.returncode, config.stderr.strip())]
    for i in range(0, len(files), 100):
        batch = files[i:i + 100]
        run = subprocess.run([tool, "--dry-run", "--Werror", "--style=file"] + batch, cwd=root, capture_output=True,
                             text=True)
        lines = run.stderr.splitlines()
        differ = sorted({line.split(":", 1)[0] for line in lines if VIOLATION in line})
        problems += ["differs from .clang-format: " + name for name in differ]
        errors = [line for line in lines if TOOL_ERROR.search(line)]
        if run.returncode != 0 and (errors or not differ):
            problems.append("clang-format failed (exit %d): %s" %
                            (run.returncode, "; ".join(errors) or run.stderr.strip() or "no message"))
    return problems


def self_test(source_root, tool):
    """A copy of the style and one clean file must pass; each planted fault,
    alone in a fresh copy, must fail with the words expected."""
    with open(os.path.join(source_root, ".clang-format"), encoding="utf-8") as f:
        style = f.read()
    clean = {".clang-format": style, "src/Clean.cpp": "int Answer() { return 42; }\n"}
    plants = {
        "a misformatted file": ({"src/Bad.cpp": "int  Bad ( ) {return 1 ;}\n"}, "differs from .clang-format: src/Bad.cpp"),
        "an unknown key in .clang-format": ({".clang-format": style + "NoSuchStyleKey: true\n"}, "NoSuchStyleKey"),
        "a value .clang-format cannot hold": ({".clang-format": style.replace("IndentWidth: 4", "IndentWidth: wide")},
                                              "cannot read the style"),
        "a file the tool cannot read": ({"src/Unreadable.cpp": None}, "clang-format failed"),
    }
    failures = []
    for what, (files, expected) in [("the clean tree", ({}, None))] + list(plants.items()):
        with tempfile.TemporaryDirectory() as root:
            subprocess.run(["git", "init", "-q", root], check=True)
            for rel, text in {**clean, **files}.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text or "int Unreadable();\n")
            subprocess.run(["git", "-C", root, "add", "-A"], check=True)
            for rel, text in files.items():
                if text is None:
                    os.remove(os.path.join(root, rel))  # listed by git, gone from the folder
            found = check(root, tool, tracked_files(root))
        if expected is None and found:
            failures.append(f"{what} fails: {found}")
        elif expected is not None and not any(expected in p for p in found):
            failures.append(f"{what} is not found (expected '{expected}'): {found}")
    for f in failures:
        print("self-test:", f)
    if failures:
        return 1
    print(f"self-test: the clean copy passes and all {len(plants)} planted faults fail")
    return 0


def main():
    tool = shutil.which("clang-format")
    if tool is None or shutil.which("git") is None:
        print("clang-format or git is not installed")
        return 77
    if sys.argv[1:2] == ["--self-test"]:
        return self_test(sys.argv[2], tool)
    root = sys.argv[1]
    files = tracked_files(root)
    if files is None:
        print("not a git checkout: nothing to check")
        return 77
    problems = check(root, tool, files)
    for p in problems:
        print(p)
    if problems:
        print("%d problem(s) in %d files; format a file with: clang-format -i <file>" % (len(problems), len(files)))
        return 1
    print("all %d files follow .clang-format" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
