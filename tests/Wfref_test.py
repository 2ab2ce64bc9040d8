#!/usr/bin/env python3
"""wfref --check names the file and line of each mistake in a folder of .ref
files; a good entry passes unremarked; the HTML page escapes the entries'
text and keeps their code spans.

Usage: Wfref_test.py <wfref>
"""
import os
import subprocess
import sys
import tempfile

WFREF = sys.argv[1]

GOOD = "fn abs(x: real) -> real\n    The absolute value of `x`.\n"

# (case, file, snippet, line of the mistake within the snippet (0: none), what
# the problem line must hold; {line} is the mistake's line in the file). The
# snippets of one file are written one after the other, a blank line between,
# so that one run reports them all: the checker goes on after each mistake.
MISTAKES = [
    ("unknown head", "Math.ref", "func abs(x: real) -> real\n    Text.\n", 1,
     "Math.ref:{line}: unknown head 'func' (expected fn, var, const or event)"),
    ("no return kind", "Math.ref", "fn abs(x: real)\n    Text.\n", 1,
     "Math.ref:{line}: expected ' -> KIND' after the parameters (KIND in lowercase)"),
    ("no parentheses", "Math.ref", "# a comment\nfn abs -> real\n    Text.\n", 2,
     "Math.ref:{line}: expected NAME(PARAMS) -> KIND"),
    ("parameter without a kind", "Math.ref", "fn abs(x) -> real\n    Text.\n", 1,
     "Math.ref:{line}: bad parameter 'x' (expected name: kind, [name: kind] or ...name: kind)"),
    ("kind in capitals", "Math.ref", "fn abs(y: Real) -> real\n    Text.\n", 1,
     "Math.ref:{line}: bad parameter 'y: Real'"),
    ("required after optional", "Math.ref", "fn choose([a: any], b: any) -> any\n    Text.\n", 1,
     "Math.ref:{line}: required parameter 'b' after an optional one"),
    ("variadic not last", "Math.ref", "fn choose(...a: any, b: any) -> any\n    Text.\n", 1,
     "Math.ref:{line}: '...a' must be the last parameter"),
    ("too few parameters", "Math.ref", "fn floor() -> real\n    Text.\n", 1,
     "Math.ref:{line}: 'floor' is registered with 1 argument; its entry must list exactly that many plain parameters"),
    ("optional on a fixed count", "Math.ref", "fn ceil([x: real]) -> real\n    Text.\n", 1,
     "Math.ref:{line}: 'ceil' is registered with 1 argument"),
    ("unregistered function", "Math.ref", "fn abz(x: real) -> real\n    Text.\n", 1,
     "Math.ref:{line}: 'abz' is not a registered builtin function"),
    ("documented twice", "Math.ref", GOOD + "\n" + GOOD, 4,
     "Math.ref:{line}: 'abs' is documented twice (first at Math.ref:"),
    ("missing entry", "Math.ref", "", 0, "Math.ref: 'sign' (id "),
    ("no text", "Math.ref", "fn sqrt(x: real) -> real\n", 1, "Math.ref:{line}: 'sqrt' has no text"),
    ("text indented by 2", "Math.ref", "fn sqr(x: real) -> real\n  Text.\n", 2,
     "Math.ref:{line}: text lines are indented by exactly 4 spaces"),
    ("text indented by 5", "Math.ref", "fn exp(x: real) -> real\n     Text.\n", 2,
     "Math.ref:{line}: text lines are indented by exactly 4 spaces"),
    ("text without head", "Math.ref", "    Text.\n", 1, "Math.ref:{line}: text without a head line before it"),
    ("tab", "Math.ref", "fn ln(x: real) -> real\n\tText.\n", 2, "Math.ref:{line}: tab character"),
    ("CR line end", "Math.ref", "fn log2(x: real) -> real\r\n    Text.\r\n", 1,
     "Math.ref:{line}: line ends in CR"),
    ("unbalanced backtick", "Math.ref", "fn log10(x: real) -> real\n    The value of `x.\n", 2,
     "Math.ref:{line}: unbalanced backtick"),
    ("function in another group's file", "Game.ref", "fn sin(x: real) -> real\n    Text.\n", 1,
     "Game.ref:{line}: 'sin' is registered in the group Math; its entry belongs in Math.ref"),
    ("missing group file", "Sound.ref", None, 0, "Sound.ref: missing: the "),
    ("unknown file", "Maths.ref", GOOD, 0, "Maths.ref: unknown file"),
    ("head in the wrong file", "variables.ref", GOOD, 1,
     "variables.ref:{line}: a 'fn' entry in variables.ref (this file holds 'var' entries)"),
    ("unknown variable", "variables.ref", "var xx: real\n    Text.\n", 1,
     "variables.ref:{line}: 'xx' is not a builtin variable"),
    ("bad variable head", "variables.ref", "var x real\n    Text.\n", 1,
     "variables.ref:{line}: expected 'var NAME: KIND' (KIND in lowercase)"),
    ("variable twice", "variables.ref", "var x: real\n    A.\n\nvar x: real\n    B.\n", 4,
     "variables.ref:{line}: 'x' is documented twice (first at variables.ref:"),
    ("missing variable", "variables.ref", "", 0, "variables.ref: the variable 'y' has no entry"),
    ("unknown constant", "constants.ref", "const c_red, c_reed\n    Text.\n", 1,
     "constants.ref:{line}: 'c_reed' is not a builtin constant"),
    ("constant twice", "constants.ref", "const c_blue, c_red\n    B.\n", 1,
     "constants.ref:{line}: 'c_red' is documented twice (first at constants.ref:"),
    ("missing constant", "constants.ref", "", 0, "constants.ref: the constant 'c_white' has no entry"),
    ("bad event head", "async.ref", "event Http\n    Text.\n", 1,
     "async.ref:{line}: expected 'event NAME' (NAME in lowercase)"),
    ("event twice", "async.ref", "event http\n    A.\n    - `id` (real): x.\n\nevent http\n    B.\n", 5,
     "async.ref:{line}: event 'http' is documented twice"),
]
# Registered as "any number": any list of parameters is right.
FREE_FORMS = "fn min(a: real, [b: real]) -> real\n    Text.\n\nfn max(...values: real) -> real\n    Text.\n"


def run(files, *flags):
    with tempfile.TemporaryDirectory() as folder:
        for name, text in files.items():
            with open(os.path.join(folder, name), "w", encoding="utf-8", newline="") as f:
                f.write(text)
        return subprocess.run([WFREF, *flags, folder], capture_output=True, text=True)


files, expected = {"Math.ref": FREE_FORMS}, []
for case, name, snippet, line, message in MISTAKES:
    if snippet is None:
        expected.append((case, message))
        continue
    text = files.get(name, "")
    if text:
        text += "\n"
    first = text.count("\n") + 1
    files[name] = text + snippet
    expected.append((case, message.format(line=first + line - 1)))

failures = []
result = run(files, "--check")
if result.returncode != 1:
    failures.append(f"--check exits {result.returncode} on mistakes")
for case, message in expected:
    if message not in result.stderr:
        failures.append(f"{case}: no line holds {message!r}")
for name in ("'min'", "'max'"):
    if name in result.stderr:
        failures.append(f"{name} (any number of arguments) drew a remark")
if failures:
    failures.append("wfref said:\n" + "\n".join(l for l in result.stderr.splitlines() if "has no entry" not in l))
# A good entry draws no remark at all, and the problems (here every other
# file missing) never stop the output.
markdown = run({"Math.ref": GOOD})
if "Math.ref:1" in markdown.stderr or "'abs'" in markdown.stderr:
    failures.append("a good entry drew a remark:\n" + markdown.stderr[:500])
if "async.ref: missing: no asynchronous event is described" not in markdown.stderr:
    failures.append("a folder without async.ref does not report it")
if markdown.returncode != 0 or "- `abs(x: real) -> real` · id " not in markdown.stdout \
        or "The absolute value of `x`." not in markdown.stdout or "- `sign` · id " not in markdown.stdout:
    failures.append("the Markdown lacks the entry or the bare row of a missing one")

# The HTML escapes what the text holds and keeps code spans and emphasis.
html = run({"Math.ref": "fn abs(x: real) -> real\n    Gives `a<b && \"c\"` for <i> & *'d'*.\n"}, "--html")
wanted = "<p>Gives <code>a&lt;b &amp;&amp; &quot;c&quot;</code> for &lt;i&gt; &amp; <em>&#39;d&#39;</em>.</p>"
if html.returncode != 0 or wanted not in html.stdout or "<i>" in html.stdout:
    failures.append("the HTML does not escape the text:\n"
                    + "\n".join(line for line in html.stdout.splitlines() if "f-abs" in line))

if failures:
    print("\n\n".join(failures))
    sys.exit(1)
print(f"{len(MISTAKES)} mistakes reported with file and line; good entries pass; HTML escaped")
