#!/usr/bin/env python3
"""Checks that every test suite that starts the runner plays on the shipped
runner too: its name matches WF_TEST_SHIPPED_SUITES (cmake/Test_Groups.cmake).

A test starts the runner when its body calls RunnerPath(), one of the shared
helpers built on it, or a function or fixture of its own file that does. The
file is cut into its top-level pieces (each starts at a line in the first
column); a suite is the first argument of a TEST, TEST_F or TEST_P macro (a
parameterised suite as ctest names it: Prefix/Suite).

Usage: Shipped_suites_test.py [source root]   (default: the folder above tests/)
"""
import glob
import os
import re
import sys

SHARED_STARTERS = ["RunnerPath", "RunRunner", "RunGameInBothForms", "RunnerProcess"]
SUITE = re.compile(r"^\s*TEST(?:_F|_P)?\(\s*(\w+)\s*,", re.M)
INSTANTIATED = re.compile(r"INSTANTIATE_TEST_SUITE_P\(\s*(\w+)\s*,\s*(\w+)\s*,")


def shipped_pattern(root):
    text = open(os.path.join(root, "cmake", "Test_Groups.cmake"), encoding="utf-8").read()
    return re.compile(re.search(r'set\(WF_TEST_SHIPPED_SUITES\s*"([^"]*)"', text).group(1))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    pattern = shipped_pattern(root)
    missing = []
    for path in sorted(glob.glob(os.path.join(root, "tests", "*", "*_test.cpp"))):
        text = open(path, encoding="utf-8", errors="replace").read()
        pieces = re.split(r"\n(?=[A-Za-z_])(?!(?:public|protected|private):)", text)
        # The names this file's pieces define, and which of them start the runner.
        starters = list(SHARED_STARTERS)
        grew = True
        while grew:
            grew = False
            calls = re.compile(r"\b(" + "|".join(map(re.escape, starters)) + r")\b")
            for piece in pieces:
                head = piece.split("{", 1)[0]
                m = re.search(r"(\w+)\s*(?:\(|:|$)", head.replace("class ", "").replace("struct ", ""))
                name = m.group(1) if m and not SUITE.match(piece) else None
                if name and name not in starters and calls.search(piece.split("{", 1)[-1] if "{" in piece else ""):
                    starters.append(name)
                    grew = True
        calls = re.compile(r"\b(" + "|".join(map(re.escape, starters)) + r")\b")
        prefixes = {suite: prefix for prefix, suite in INSTANTIATED.findall(text)}
        suites = set()
        for piece in pieces:
            m = SUITE.match(piece)
            if m and (calls.search(piece) or m.group(1) in starters):
                suites.add(prefixes[m.group(1)] + "/" + m.group(1) if m.group(1) in prefixes else m.group(1))
        for suite in sorted(suites):
            if not pattern.search(suite):
                missing.append(f"{os.path.relpath(path, root)}: suite {suite} starts the runner but has no shipped: entry")
    for line in missing:
        print(line)
    if missing:
        print("add them to WF_TEST_SHIPPED_SUITES in cmake/Test_Groups.cmake")
        return 1
    print("every suite that starts the runner plays on the shipped runner too")
    return 0


if __name__ == "__main__":
    sys.exit(main())
