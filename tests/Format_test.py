#!/usr/bin/env python3
"""Every C and C++ file of the project is in the style of .clang-format.

Lists the files git tracks (src/, tests/, tools/, bench/, examples/) and asks
clang-format whether it would change any; each file that differs is named
with the command that formats it. Exits 77 (skipped) when clang-format or
git is missing.

Usage: Format_test.py <source root>
"""
import os
import shutil
import subprocess
import sys

SUFFIXES = ("*.c", "*.cc", "*.cpp", "*.h", "*.hpp", "*.inl")


def main():
    root = sys.argv[1]
    tool = shutil.which("clang-format")
    if tool is None or shutil.which("git") is None:
        print("clang-format or git is not installed")
        return 77
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--"] + list(SUFFIXES), capture_output=True)
    if listed.returncode != 0:
        print("not a git checkout: nothing to check")
        return 77
    files = [f for f in listed.stdout.decode().split("\0") if f]
    differ = []
    for i in range(0, len(files), 100):
        batch = files[i:i + 100]
        run = subprocess.run([tool, "--dry-run", "--Werror", "--style=file"] + batch, cwd=root, capture_output=True,
                             text=True)
        if run.returncode != 0:
            differ += sorted({line.split(":", 1)[0] for line in run.stderr.splitlines()
                              if ": error: code should be clang-formatted" in line})
    for name in differ:
        print("differs from .clang-format:", name)
    if differ:
        print("%d of %d files differ; format them with: clang-format -i <file>" % (len(differ), len(files)))
        return 1
    print("all %d files follow .clang-format" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
