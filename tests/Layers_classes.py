#!/usr/bin/env python3
"""Checks that every class belongs to one layer of src/.

The folders under src/ are layers in a fixed order (tests/Layers_test.py).
A class (or struct) defined in a header of a layer belongs to that layer:
  - its out-of-line members (functions and static data) are defined in the
    files of that same layer, never of another one: neither in a source nor
    inline in a header (an inline definition is a weak symbol, which the
    symbol check of the built libraries cannot tell from the class's own);
  - no file of an earlier layer names it: neither declares, forward-declares
    nor uses it (an earlier layer reaches it through an interface of its own).
The check reads the sources as text: comments and string literals are left
out, a name is a whole identifier, and a class name that an earlier layer
defines too counts as that earlier layer's. A type alias (`using X = C;`,
`typedef C X;`, an alias template) stands for its class: a member defined
through the alias (`void X::f()`) is a member of the class.

Usage: Layers_classes.py [source root]   (default: the folder above tests/)
       Layers_classes.py --self-test     plants each kind of violation in a
                                         small tree and checks that it is found
Prints each violation as "file:line: reason" and exits 1 when there is any.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from Layers_test import LAYERS, plant_and_find  # noqa: E402

HEADER_SUFFIXES = (".h", ".hpp", ".inl")
SOURCE_SUFFIXES = (".cpp", ".cc", ".c")

# A class or struct defined (not just declared): the name, then a base list
# or the opening brace, on the line or the next one. `enum class` is no class.
CLASS_DEFINITION = re.compile(
    r"(?<![\w:])(?<!enum )(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(?:alignas\([^)]*\)\s*)?"
    r"([A-Za-z_]\w*)\s*(?:final\s*)?(?::(?!:)[^;{]*)?\{")
# An out-of-line member at the start of a line: `... Class::member(` or a
# static data member `... Class::member =`, `{` or `;`.
MEMBER_DEFINITION = re.compile(
    r"^(?!\s)(?!using\b|return\b|namespace\b|typedef\b|template\s*<\s*>\s*$)"
    r"[^;=(]*?(?:\b([A-Za-z_]\w*)(?:<[^<>;]*>)?::)(~?[A-Za-z_]\w*|operator\s*[^\s(]+)\s*(\(|=|\{|;)")
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
# A type alias and the class it names: `using X = ns::C<...>;` (an alias
# template too) and `typedef ns::C<...> X;`; `const`, `typename`, `class`
# or `struct` before the name are skipped.
QUALIFIED = r"(?:(?:const|volatile|typename|class|struct)\s+)*(?:::)?(?:\w+(?:<[^;<>]*>)?::)*(\w+)\s*(?:<[^;]*>)?"
USING_ALIAS = re.compile(r"\busing\s+([A-Za-z_]\w*)\s*(?:\[\[[^\]]*\]\]\s*)?=\s*" + QUALIFIED + r"\s*;")
TYPEDEF_ALIAS = re.compile(r"\btypedef\s+" + QUALIFIED + r"\s+([A-Za-z_]\w*)\s*;")


def aliases_of(text):
    """{alias: class name} of the type aliases a text declares."""
    found = {m.group(1): m.group(2) for m in USING_ALIAS.finditer(text)}
    found.update({m.group(2): m.group(1) for m in TYPEDEF_ALIAS.finditer(text)})
    return found


def strip_comments_and_strings(text):
    """The text with comments, string and character literals blanked (lines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = ")" + m.group(1) + '"'
            j = text.find(end, i + m.end())
            j = n if j < 0 else j + len(end)
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and (text[i - 1].isalnum()):
                out.append(c)  # a digit separator, 1'000
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = min(j + 1, n)
        else:
            out.append(c)
            i += 1
    return "".join(out)


def layer_files(src):
    """(layer, path, text without comments and strings) of every file in a layer folder."""
    files = []
    for layer in LAYERS:
        top = os.path.join(src, layer)
        for root, _, names in os.walk(top):
            for name in sorted(names):
                if name.endswith(HEADER_SUFFIXES + SOURCE_SUFFIXES):
                    path = os.path.join(root, name)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        files.append((layer, path, strip_comments_and_strings(f.read())))
    return files


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def check(src):
    files = layer_files(src)
    # The layers whose headers define each class name.
    owners = {}
    for layer, path, text in files:
        if path.endswith(HEADER_SUFFIXES):
            for m in CLASS_DEFINITION.finditer(text):
                owners.setdefault(m.group(1), set()).add(LAYERS.index(layer))

    # The classes each alias stands for: a header's aliases reach every file
    # (whichever includes it), a source's its own alone; a chain of aliases
    # is followed to its class.
    header_aliases = {}
    for _, path, text in files:
        if path.endswith(HEADER_SUFFIXES):
            for alias, target in aliases_of(text).items():
                header_aliases.setdefault(alias, set()).add(target)

    def classes_of(name, local):
        seen, todo, out = set(), [name], set()
        while todo:
            n = todo.pop()
            if n in seen:
                continue
            seen.add(n)
            if n in owners:
                out.add(n)
            targets = {local[n]} if n in local else header_aliases.get(n, set())
            todo.extend(targets)
        return out

    problems = []
    for layer, path, text in files:
        own = LAYERS.index(layer)
        local = aliases_of(text)
        # (a) members defined in another layer than the class's, out of line in
        # a source or inline in a header.
        for number, line in enumerate(text.split("\n"), 1):
            m = MEMBER_DEFINITION.match(line)
            if not m or line.rstrip().endswith(";") and m.group(3) == "(":
                continue
            for name in sorted(classes_of(m.group(1), local)):
                if own in owners[name]:
                    continue
                where = ", ".join("src/" + LAYERS[i] for i in sorted(owners[name]))
                through = "" if name == m.group(1) else f" (through the alias {m.group(1)})"
                problems.append(
                    f"{path}:{number}: src/{layer} defines {name}::{m.group(2)}{through} of a class of {where}")
        # (b) a class of a later layer named here.
        seen = set()
        for m in IDENTIFIER.finditer(text):
            name = m.group(0)
            layers = owners.get(name)
            if layers is None or name in seen or min(layers) <= own:
                continue
            seen.add(name)
            later = "src/" + LAYERS[min(layers)]
            problems.append(f"{path}:{line_of(text, m.start())}: src/{layer} names {name}, a class of the later layer {later}")
    return problems


def self_test():
    """Plants each kind of violation in a copy-sized tree; each must be found,
    and the clean tree must pass."""
    clean = {
        "script/Base.h": "// class CRecord is named in a comment only\nclass CBase {\npublic:\n    void Run();\n};\n",
        "script/Base.cpp": '#include "script/Base.h"\nvoid CBase::Run() { const char* s = "CRecord"; (void)s; }\n',
        "world/Record.h": '#include "script/Base.h"\nclass CRecord : public CBase {\npublic:\n    void Step();\n'
                          "    static int s_count;\n};\nenum class EKind { A };\n",
        "world/Record.cpp": '#include "world/Record.h"\nint CRecord::s_count = 0;\nvoid CRecord::Step() {}\n',
        "builtins/Use.cpp": '#include "world/Record.h"\nvoid Use(CRecord* r) { r->Step(); }\n',
    }
    plants = {
        "a member defined in a later layer": ("builtins/Late.cpp", "void CRecord::Late() {}\n", "defines CRecord::Late"),
        "a member defined in an earlier layer": ("script/Early.cpp", "void CRecord::Early()\n{\n}\n",
                                                 "defines CRecord::Early"),
        "static data defined in another layer": ("builtins/Data.cpp", "int CRecord::s_other = 1;\n",
                                                 "defines CRecord::s_other"),
        "a forward declaration in an earlier header": ("script/Forward.h", "class CRecord;\n", "names CRecord"),
        "a use in an earlier source": ("script/Use.cpp", "void F(void* p) { static_cast<CRecord*>(p); }\n",
                                       "names CRecord"),
        "a member defined inline in a later layer's header": ("builtins/Inline.h",
                                                              "inline void CBase::Walk() {}\n", "defines CBase::Walk"),
        "a member defined in a later layer through a using alias": (
            "builtins/Alias.cpp", "using Rec = ::CRecord;\nvoid Rec::Aliased() {}\n", "defines CRecord::Aliased"),
        "a member defined in a later layer through a typedef": (
            "builtins/Typedef.cpp", "typedef CRecord Rec;\nvoid Rec::Typed() {}\n", "defines CRecord::Typed"),
        "a member defined through an alias a later header declares": (
            "builtins/Chain.cpp", "void Shared::Chained() {}\n", "defines CRecord::Chained"),
    }
    # An alias in a header of the later layer, of an alias of the class.
    clean["builtins/Names.h"] = "using Near = CRecord;\ntypedef Near Shared;\n"
    return plant_and_find(check, clean, plants)


def main():
    if sys.argv[1:2] == ["--self-test"]:
        return self_test()
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(here)
    problems = check(os.path.join(root, "src"))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} class(es) outside their layer")
        return 1
    print("every class stays in its layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
