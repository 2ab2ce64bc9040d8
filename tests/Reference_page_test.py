#!/usr/bin/env python3
"""The builtin reference reads as a page for game makers.

Checks docs/reference/builtins.html and builtins.md as a reader meets them:
- the text under the title is for game makers: it names no source folder,
  tool or test (the note for maintainers comes at the end of the page);
- the navigation's links can wrap onto more lines: text between each two
  (a line break in the source), and a style that lets the bar wrap, so no
  link is cut off on a narrow window.

Usage: Reference_page_test.py <docs/reference folder>
"""
import re
import sys

MAINTAINER_WORDS = re.compile(r"tools/|src/|wfref|reference_builtins|reference_check|do not edit")


def first_paragraph_html(page):
    m = re.search(r"</h1>\s*<p>(.*?)</p>", page, re.S)
    return m.group(1) if m else ""


def first_paragraph_md(page):
    body = page.split("\n", 1)[1].strip()
    return body.split("\n\n", 1)[0]


def main():
    folder = sys.argv[1]
    html = open(folder + "/builtins.html", encoding="utf-8").read()
    md = open(folder + "/builtins.md", encoding="utf-8").read()
    failures = []
    for name, intro in (("builtins.html", first_paragraph_html(html)), ("builtins.md", first_paragraph_md(md))):
        found = MAINTAINER_WORDS.findall(intro)
        if not intro or found:
            failures.append("%s: the page opens with text for maintainers (%s)" % (name, ", ".join(found) or "none"))
    nav = re.search(r"<nav>(.*?)</nav>", html, re.S)
    if not nav:
        failures.append("builtins.html: no navigation bar")
    else:
        if re.search(r"</a><a\b", nav.group(1)):
            failures.append("builtins.html: navigation links run together (nothing between them to break at)")
        style = re.search(r"<style>(.*?)</style>", html, re.S)
        rules = re.findall(r"(?:^|})\s*nav\s*\{([^}]*)\}", style.group(1) if style else "")
        if any("nowrap" in r for r in rules) or not any(re.search(r"flex-wrap\s*:\s*wrap", r) for r in rules):
            failures.append("builtins.html: the navigation bar's style does not let it wrap")
    for f in failures:
        print("FAIL", f)
    print("builtin reference page: %d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
