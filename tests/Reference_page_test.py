#!/usr/bin/env python3
"""The builtin reference reads as a page for game makers.

Checks docs/reference/builtins.html and builtins.md as a reader meets them:
- the text under the title is for game makers: it names no source folder,
  tool or test (the note for maintainers comes at the end of the page);
- the navigation's links can wrap onto more lines: text between each two
  (a line break in the source), and a style that lets the bar wrap, so no
  link is cut off on a narrow window;
- the search box, as its script runs (under node, over a small document
  object model made from the page): each group's count follows the filter,
  a search with no match says so, and an empty search shows everything
  again; a link to what a search hides shows it;
- builtins named in an entry's text link to their entries;
- the HTTP events name the event subtype a game's object handles them in;
- the opening says which log "the log" of the entries is, and the phone tile
  builtins the line they write there.

Usage: Reference_page_test.py <docs/reference folder>
"""
import html.parser
import json
import re
import shutil
import subprocess
import sys

MAINTAINER_WORDS = re.compile(r"tools/|src/|wfref|reference_builtins|reference_check|do not edit")


def first_paragraph_html(page):
    m = re.search(r"</h1>\s*<p>(.*?)</p>", page, re.S)
    return m.group(1) if m else ""


def first_paragraph_md(page):
    body = page.split("\n", 1)[1].strip()
    return body.split("\n\n", 1)[0]


# The elements of the page as nested lists: [tag, attributes, children],
# text as plain strings.
class Tree(html.parser.HTMLParser):
    VOID = {"meta", "input", "br", "img", "link", "hr"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = ["#document", {}, []]
        self.open = [self.root]

    def handle_starttag(self, tag, attrs):
        node = [tag, {k: (v if v is not None else "") for k, v in attrs}, []]
        self.open[-1][2].append(node)
        if tag not in self.VOID:
            self.open.append(node)

    def handle_endtag(self, tag):
        for i in range(len(self.open) - 1, 0, -1):
            if self.open[i][0] == tag:
                del self.open[i:]
                return

    def handle_data(self, data):
        self.open[-1][2].append(data)


# Just what the page's script uses of a browser's document: elements found by
# id, tag or class, their text, attributes and hidden flag, and the input
# event of the search box.
DOM = r"""
function El(n){this.tag=n[0];this.attrs=n[1];this.kids=n[2].map(function(k){return typeof k==='string'?k:new El(k);});
  this.hidden='hidden' in this.attrs;this.value='';}
El.prototype.all=function(out){this.kids.forEach(function(k){if(k instanceof El){out.push(k);k.all(out);}});return out;};
El.prototype.matches=function(sel){return sel[0]==='.'?(' '+(this.attrs['class']||'')+' ').indexOf(' '+sel.slice(1)+' ')>=0
  :sel[0]==='#'?this.attrs.id===sel.slice(1):this.tag===sel;};
El.prototype.querySelectorAll=function(sel){return this.all([]).filter(function(e){return e.matches(sel);});};
El.prototype.querySelector=function(sel){return this.querySelectorAll(sel)[0]||null;};
El.prototype.getAttribute=function(a){return a in this.attrs?this.attrs[a]:null;};
Object.defineProperty(El.prototype,'textContent',{get:function(){return this.kids.map(function(k){return typeof k==='string'?k:k.textContent;}).join('');},
  set:function(t){this.kids=[String(t)];}});
var document=new El(TREE);
document.getElementById=function(id){return this.querySelector('#'+id);};
function shown(e){for(;e;e=e.parent)if(e.hidden)return false;return true;}
(function link(e){e.kids.forEach(function(k){if(k instanceof El){k.parent=e;link(k);}});})(document);
SCRIPT
var q=document.getElementById('q'),result={searchBoxShown:!q.hidden,steps:[]};
STEPS.forEach(function(step){var target=null;
  if(step[0]==='search'){q.value=step[1];if(q.oninput)q.oninput();}
  else{var a=document.querySelectorAll('a').filter(function(a){return a.getAttribute('href')===step[1];})[0];
    target=document.getElementById(step[1].slice(1));if(a&&a.onclick)a.onclick();}
  var none=document.querySelectorAll('p').filter(function(p){return /matches the search/.test(p.textContent);})[0];
  result.steps.push({query:q.value,noMatchLine:!!none&&shown(none),targetShown:!!target&&shown(target),
    entries:document.querySelectorAll('.e').filter(shown).length,
    counts:document.querySelectorAll('section').filter(shown).map(function(s){var h=s.querySelector('h2'),p=s.querySelector('p');
      return [h?h.textContent:'',p?p.textContent:''];})});});
console.log(JSON.stringify(result));
"""


def run_steps(page, steps, failures):
    """Runs the page's script, then each step: ["search", text] types the
    text into the search box, ["click", "#id"] clicks the page's first link
    to that anchor. Answers what is shown after each step."""
    node = shutil.which("node") or shutil.which("nodejs")
    if not node:
        failures.append("no node program: scripts/install-deps installs nodejs, which runs the page's script")
        return None
    tree = Tree()
    tree.feed(page)
    script = re.search(r"<script>(.*?)</script>", page, re.S)
    program = (DOM.replace("TREE", json.dumps(tree.root)).replace("STEPS", json.dumps(steps))
               .replace("SCRIPT", script.group(1) if script else ""))
    done = subprocess.run([node, "-"], input=program, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        failures.append("builtins.html: the page's script fails: " + done.stderr.strip()[-500:])
        return None
    return json.loads(done.stdout)


def check_search(page, failures):
    # (query, sections left with their count lines, a no-match line shown)
    game = re.search(r'<section id="g-Game">\s*<h2>Game</h2>\s*<p[^>]*>(\d+) functions', page)
    cases = [
        ("place_meeting(x", [("Game", "1 of %s functions shown." % (game.group(1) if game else "?"))], False),
        ("zz no builtin says this zz", [], True),
        ("", None, False),
    ]
    result = run_steps(page, [["search", c[0]] for c in cases], failures)
    if result is None:
        return
    if not result["searchBoxShown"]:
        failures.append("builtins.html: the script leaves the search box hidden")
    everything = len(re.findall(r'class="e"', page))
    for (query, sections, noMatch), got in zip(cases, result["steps"]):
        if got["noMatchLine"] != noMatch:
            failures.append("builtins.html: search %r: the line saying nothing matches is %s" %
                            (query, "shown" if got["noMatchLine"] else "missing"))
        if sections is None:
            groups = [c for c in got["counts"] if re.match(r"\d+ functions?, \d+ built\.$", c[1])]
            if got["entries"] != everything or len(groups) != len(re.findall(r'<section id="g-', page)):
                failures.append("builtins.html: an empty search does not show every entry and group count again "
                                "(%d of %d entries, %d group counts)" % (got["entries"], everything, len(groups)))
            continue
        counts = [tuple(c) for c in got["counts"]]
        if counts[:len(sections)] != sections or len(counts) != len(sections):
            failures.append("builtins.html: search %r shows the sections %s, expected %s" % (query, counts, sections))


def check_links(page, failures):
    """Every link of the page leads to an anchor of the page; a builtin named
    in an entry's text links to that builtin's entry (not an argument of the
    entry that shares a builtin's name); and a link to what a search hides,
    from the navigation or an entry, shows it (the search is emptied), while
    one to what the search shows keeps the search."""
    ids = set(re.findall(r'\bid="([^"]+)"', page))
    missing = sorted({h for h in re.findall(r'href="#([^"]*)"', page) if h not in ids})
    if missing:
        failures.append("builtins.html: links to anchors the page lacks: %s" % ", ".join(missing[:10]))
    entry = re.compile(r'<div class="e" id="f-%s">(.*?)</div>')
    for name, linked, plain in [
        ("move_contact_all", ["move_contact_solid"], []),
        ("action_move_contact", ["move_contact_solid", "move_contact_all"], []),
        ("clamp", [], ["min", "max"]),  # its arguments are named min and max
    ]:
        m = re.search(entry.pattern % re.escape(name), page, re.S)
        text = m.group(1) if m else ""
        for target in linked:
            if '<a href="#f-%s"><code>%s</code></a>' % (target, target) not in text:
                failures.append("builtins.html: %s's text does not link %s" % (name, target))
        for word in plain:
            if "<code>%s</code>" % word not in text or 'href="#f-%s"' % word in text:
                failures.append("builtins.html: %s's argument %s is linked as a builtin" % (name, word))

    # (step, expected query after it, whether the clicked target is shown)
    steps = [
        (["search", "place_meeting(x"], "place_meeting(x", None),
        (["click", "#g-Math"], "", True),
        (["search", "action_move_contact("], "action_move_contact(", None),
        (["click", "#f-move_contact_solid"], "", True),
        (["search", "move_contact"], "move_contact", None),
        (["click", "#f-move_contact_solid"], "move_contact", True),
        (["click", "#g-Game"], "move_contact", True),
    ]
    result = run_steps(page, [s[0] for s in steps], failures)
    if result is None:
        return
    for (step, query, shown), got in zip(steps, result["steps"]):
        if got["query"] != query or (shown is not None and got["targetShown"] != shown):
            failures.append("builtins.html: %s %s leaves the search %r (expected %r) and its target %s"
                            % (step[0], step[1], got["query"], query, "shown" if got["targetShown"] else "hidden"))


# "The log" the entries write to is said to be the runner's (-debugoutput),
# not the game's (-output), and a builtin that writes a line there says which.
def check_the_log(md, failures):
    intro = first_paragraph_md(md)
    if "The log" not in intro or "-debugoutput" not in intro:
        failures.append("builtins.md: the opening does not say which log \"the log\" is")
    for name in ("winphone_tile_background_color", "winphone_tile_title"):
        m = re.search(r"^- `%s\(.*\n(.*)$" % name, md, re.M)
        if not m or "Windows Phone functionality not supported on this platform" not in m.group(1):
            failures.append("builtins.md: %s does not say the line it writes" % name)


# Each HTTP event names the other-event subtype its handlers are written in.
def check_http_subtype(md, failures):
    for event in ("http", "http_progress"):
        m = re.search(r"^### %s\n\n(.*?)\n\n" % event, md, re.S | re.M)
        if not m or not re.search(r"subtype 62\b", m.group(1)):
            failures.append("builtins.md: the %s event does not name its subtype (62)" % event)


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
    check_search(html, failures)
    check_links(html, failures)
    check_http_subtype(md, failures)
    check_the_log(md, failures)
    for f in failures:
        print("FAIL", f)
    print("builtin reference page: %d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
