#!/usr/bin/env python3
"""Checks that docs/architecture.md describes the build as it is.

- the table of layers: one row per folder, in the order of WF_LAYERS in
  src/CMakeLists.txt (and of tests/Layers_test.py), numbered from 0;
- the table of outside libraries: for each layer, the CMake targets that
  src/CMakeLists.txt links into it (WF_LAYER_DEPS_<layer>);
- the table of interfaces: every stand-in slot `TService<I> g_X;` of src/
  once, with its interface, declared in the header the row names;
- the table of subfolders: every subfolder of src/world and src/builtins,
  and no other.

Usage: Architecture_test.py [source root]   (default: the folder above tests/)
Prints each disagreement and exits 1 when there is any.
"""
import glob
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import Layers_test  # noqa: E402  (the include check's own list of layers)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def cmake_lists(root):
    text = read(os.path.join(root, "src", "CMakeLists.txt"))
    layers = re.search(r"set\(WF_LAYERS([^)]*)\)", text).group(1).split()
    deps = {}
    for m in re.finditer(r"set\(WF_LAYER_DEPS_(\w+)([^)]*)\)", text):
        names = set()
        for word in m.group(2).split():
            if word in ("PRIVATE", "PUBLIC", "INTERFACE"):
                continue
            names.add("dl" if word == "${CMAKE_DL_LIBS}" else word)
        deps[m.group(1)] = names
    return layers, deps


def table_rows(doc, first_header):
    """The rows of the Markdown table whose header row starts with `first_header`."""
    lines = doc.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("| " + first_header + " |"):
            rows = []
            for row in lines[i + 2:]:
                if not row.startswith("|"):
                    break
                rows.append([c.strip() for c in row.strip().strip("|").split("|")])
            return rows
    return None


def ticked(cell):
    return re.findall(r"`([^`]+)`", cell)


def check(root):
    problems = []
    doc = read(os.path.join(root, "docs", "architecture.md"))
    layers, deps = cmake_lists(root)
    if layers != Layers_test.LAYERS:
        problems.append(f"tests/Layers_test.py orders the layers {Layers_test.LAYERS}, the build {layers}")

    rows = table_rows(doc, "order") or []
    documented = []
    for number, row in enumerate(rows):
        folder = re.match(r"`src/(\w+)/`", row[1])
        if row[0] != str(number):
            problems.append(f"layer row {row[1]} is numbered {row[0]}, its place is {number}")
        documented.append(folder.group(1) if folder else row[1])
    if documented != layers:
        problems.append(f"the layer table lists {documented}, the build {layers}")

    libraries = {}
    for row in table_rows(doc, "layer") or []:
        layer = ticked(row[0])[0]
        if layer in libraries:
            problems.append(f"the library table has two rows for {layer}")
        libraries[layer] = set(ticked(row[1]))
    for layer in sorted(set(libraries) | set(deps)):
        doc_set, build_set = libraries.get(layer, set()), deps.get(layer, set())
        if doc_set != build_set:
            problems.append(f"layer {layer}: the doc links {sorted(doc_set)}, the build {sorted(build_set)}")

    slots = {}
    for path in glob.glob(os.path.join(root, "src", "**", "*.cpp"), recursive=True):
        for m in re.finditer(r"^\s*TService<(\w+)>\s+(\w+)\s*;", read(path), re.M):
            slots[m.group(2)] = m.group(1)
    seen = {}
    for row in table_rows(doc, "interface (slot)") or []:
        names = ticked(row[0])
        header = ticked(row[1])[0] if ticked(row[1]) else ""
        interfaces = [n for n in names if re.fullmatch(r"I\w+", n)]
        for name in names:
            if name.startswith("g_"):
                seen[name] = seen.get(name, 0) + 1
        if not os.path.exists(os.path.join(root, "src", header)):
            problems.append(f"interface row {row[0]}: no header src/{header}")
            continue
        text = read(os.path.join(root, "src", header))
        for interface in interfaces:
            if not re.search(r"\b(class|struct)\s+" + interface + r"\b", text):
                problems.append(f"interface {interface} is not declared in src/{header}")
    for slot, interface in sorted(slots.items()):
        if seen.get(slot, 0) != 1:
            problems.append(f"slot {slot} (TService<{interface}>) has {seen.get(slot, 0)} rows in the interface table")
    for slot in sorted(set(seen) - set(slots)):
        problems.append(f"the interface table names {slot}, which src/ does not define")

    listed = set()
    for row in table_rows(doc, "subfolder") or []:
        for name in ticked(row[0]):
            if name.endswith("/") and name.count("/") == 2:
                listed.add(name.rstrip("/"))
    actual = set()
    for top in ("world", "builtins"):
        for entry in os.listdir(os.path.join(root, "src", top)):
            if os.path.isdir(os.path.join(root, "src", top, entry)):
                actual.add(f"{top}/{entry}")
    for name in sorted(actual - listed):
        problems.append(f"subfolder src/{name} is not in the table of subfolders")
    for name in sorted(listed - actual):
        problems.append(f"the table of subfolders lists {name}, which src/ does not have")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(HERE)
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        return 1
    print("docs/architecture.md matches the build")
    return 0


if __name__ == "__main__":
    sys.exit(main())
