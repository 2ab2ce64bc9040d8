#!/usr/bin/env python3
"""Checks the layer order of src/ by the symbols of the built libraries.

The includes are checked by Layers_test.py; a function declared by hand
would still link, since every program links all the layers. Here each
layer's library may refer only to symbols defined in itself or in a layer
before it: a symbol it leaves undefined that only a later layer defines is a
call against the order.

Usage: Layers_symbols.py <lib of layer 1> <lib of layer 2> ...   (in layer order)
Prints each violation as "library: symbol (defined in library)" and exits 1
when there is any.
"""
import os
import subprocess
import sys


def symbols(library):
    """The global symbols a static library defines and the ones it leaves undefined."""
    out = subprocess.run(["nm", "-g", "-P", library], check=True, capture_output=True,
                         text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        # "name type [value size]"; member headers ("lib.a[file.o]:") have no type.
        if len(parts) < 2 or parts[0].endswith(":"):
            continue
        name, kind = parts[0], parts[1]
        if kind in ("U", "w", "v"):
            undefined.add(name)
        else:
            defined.add(name)
    return defined, undefined


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                         text=True).stdout
    return out.splitlines()


def main(libraries):
    tables = [(lib, *symbols(lib)) for lib in libraries]
    problems = []
    for i, (lib, _, undefined) in enumerate(tables):
        below = set()
        for _, defined, _ in tables[: i + 1]:
            below |= defined
        for name in sorted(undefined - below):
            owners = [os.path.basename(l) for l, d, _ in tables[i + 1:] if name in d]
            if owners:
                problems.append((os.path.basename(lib), name, owners[0]))
    if problems:
        readable = demangle([name for _, name, _ in problems])
        for (lib, _, owner), text in zip(problems, readable):
            print(f"{lib}: {text} (defined in {owner}, a later layer)")
        return 1
    print(f"{len(libraries)} libraries: no call against the layer order")
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1:]))
