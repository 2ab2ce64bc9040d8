#!/usr/bin/env python3
"""A small debugger client for the runner's debugger link, run as a test.

    Debugger_client.py <runner> <gamepack> <gamepack-asm> <work-folder>

Packs tests/games/debug_link (bytecode form) with a free port, starts the
runner with a token in WF_DEBUGGER_TOKEN and, on 127.0.0.1 only:
- is refused without the token, with a wrong token, and for each damaged
  request of a table, while the game goes on;
- with the token: reads the game structure, the probe instance's variables
  (compared with what the game prints), pages through its 60-element
  ds_list, sets a ds_map value that game code then prints, sets a
  breakpoint that stops the game at the first line of a script, steps over
  one line and resumes.
Exits 0 when every check holds; prints what failed otherwise.
"""
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import time

MAGIC = 0xBE11C0DE
GREETING = b"WF-Debugger-Link1\0"
CLIENT_WORDS = (0x57464442, 1)
SERVER_ACK = struct.pack("<III", 0x57464753, 1, 12)
TOKEN = "test-token-5f3a9c"
DEADLINE = 60.0

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAILED:", what, flush=True)
    return cond


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def request(command, payload=b""):
    return struct.pack("<IIII", MAGIC, 44, 16 + len(payload), command) + payload


def text(s):
    b = s.encode() + b"\0"
    return struct.pack("<I", len(b)) + b


class Reader:
    def __init__(self, data, at=0):
        self.data, self.at = data, at

    def take(self, fmt):
        v = struct.unpack_from("<" + fmt, self.data, self.at)
        self.at += struct.calcsize("<" + fmt)
        return v[0] if len(v) == 1 else v

    def string(self):
        n = self.take("I")
        s = self.data[self.at:self.at + n - 1].decode(errors="replace")
        self.at += n
        return s

    def block(self):
        n = self.take("I")
        b = self.data[self.at:self.at + n]
        self.at += n
        self.at += (-self.at) % 4
        return b

    def value(self):
        kind = self.take("I") & 0x00FFFFFF
        if kind == 0:
            return self.take("d")
        if kind == 1:
            return self.string()
        if kind in (2, 3, 6):
            return self.take("Q")
        if kind == 4:
            return self.take("i")
        return None

    def variables(self):
        return {self.take("i"): self.value() for _ in range(self.take("I"))}


class Link:
    def __init__(self, port, token=TOKEN, answer=None):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        greeting = self.recv_exact(18)
        check(greeting == GREETING, "greeting %r" % greeting)
        if answer is None:
            t = token.encode()
            answer = struct.pack("<IIII", CLIENT_WORDS[0], CLIENT_WORDS[1], 16 + len(t), len(t)) + t
        self.sock.sendall(answer)

    def recv_exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError("closed after %d of %d bytes" % (len(data), n))
            data += chunk
        return data

    def accepted(self):
        return self.recv_exact(12) == SERVER_ACK

    def closed(self):
        """True when the server closes the connection (and sends nothing)."""
        try:
            self.sock.settimeout(10)
            return self.sock.recv(1) == b""
        except (ConnectionResetError, BrokenPipeError):
            return True
        except socket.timeout:
            return False

    def send(self, command, payload=b""):
        self.sock.sendall(request(command, payload))

    def ask(self, command, payload=b""):
        self.send(command, payload)
        head = self.recv_exact(12)
        magic, size, answered = struct.unpack("<III", head)
        check(magic == MAGIC and answered == command, "reply header %x %d" % (magic, answered))
        return Reader(head + self.recv_exact(size - 12), 12)

    def status(self):
        r = self.ask(1, struct.pack("<Ii", 77, 0))
        paused, token = r.take("I"), r.take("I")
        check(token == 77, "status echoes the token")
        r.take("i"), r.take("I"), r.take("Q")
        return paused, r.string()

    def close(self):
        self.sock.close()


def wait_for(link, want, output, what):
    """Polls status until the captured output holds `want`; returns the text."""
    end = time.time() + DEADLINE
    seen = output
    while time.time() < end:
        paused, captured = link.status()
        seen += captured
        if want(paused, seen):
            return seen
        time.sleep(0.05)
    check(False, "timed out waiting for " + what + "\n" + seen[-2000:])
    return seen


def parse_structure(r):
    tags = {}
    assert r.take("I") == 0x5645525F
    r.take("I"), r.take("I")
    assert r.take("I") == 0x434F4445
    codes = {}
    for _ in range(r.take("I")):
        index, name = r.take("I"), r.string()
        codes[index] = (name, r.block())
    assert r.take("I") == 0x4F424A5F
    objects = {}
    for _ in range(r.take("I")):
        index = r.take("i")
        r.take("5I")
        name = r.string()
        for _ in range(11):
            for _ in range(r.take("I")):
                r.take("I"), r.take("i"), r.take("Q"), r.string()
        objects[name] = index
    assert r.take("I") == 0x53435254
    scripts = {}
    for _ in range(r.take("I")):
        code, ref = r.take("i"), r.take("Q")
        scripts[r.string()] = (code, ref)
    assert r.take("I") == 0x46554E43
    functions = [r.string() for _ in range(r.take("I"))]
    builtins = [r.string() for _ in range(r.take("I"))]
    users = {}
    for _ in range(r.take("I")):
        vid = r.take("i")
        users[r.string()] = vid
    r.take("Q")
    strings = [r.string() for _ in range(r.take("I"))]
    assert r.take("I") == 0x43434F44
    rooms = {}
    for _ in range(r.take("I")):
        name = r.string()
        if r.take("I") != 0xFFFFFFFF:
            r.take("Q")
        rooms[name] = [(r.take("I"), r.take("Q"), r.string(), r.take("I")) for _ in range(r.take("I"))]
    tags.update(codes=codes, objects=objects, scripts=scripts, functions=functions, builtins=builtins, users=users,
                strings=strings, rooms=rooms)
    return tags


def map_entries(link, index):
    r = link.ask(12, struct.pack("<IIIi", 1, 1, index, -1))
    r.take("I"), r.take("I"), r.take("I"), r.take("I")
    total, k = r.take("I"), r.take("I")
    return [(r.value(), r.value()) for _ in range(k)]


def set_map_value(link, mp, key, value):
    keys = [k for k, _ in map_entries(link, mp)]
    payload = struct.pack("<IiiiI", 1, mp, keys.index(key), 0, 0) + struct.pack("<d", value) \
        if not isinstance(value, str) else struct.pack("<IiiiI", 1, mp, keys.index(key), 0, 1) + text(value)
    r = link.ask(16, payload)
    return r.take("I") == 1


def main():
    runner, gamepack, asm, work = sys.argv[1:5]
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "games", "debug_link")
    project = os.path.join(work, "debug_link")
    shutil.rmtree(project, ignore_errors=True)
    shutil.copytree(source, project)
    port = free_port()
    with open(os.path.join(project, "project.json")) as f:
        data = json.load(f)
    data["debugger_port"] = port
    with open(os.path.join(project, "project.json"), "w") as f:
        json.dump(data, f)
    game = os.path.join(work, "debug_link.win")
    subprocess.run([sys.executable, gamepack, project, "-o", game, "--bytecode", "--assembler", asm], check=True)

    env = dict(os.environ)
    env.pop("WF_TEST_FAKE_CLOCK", None)
    env.update(WF_DEBUGGER_TOKEN=TOKEN, WF_TEST_MAX_FRAMES="100000", SDL_VIDEODRIVER="offscreen",
               XDG_DATA_HOME=os.path.join(work, "save"), XDG_CONFIG_HOME=os.path.join(work, "config"),
               LP_NUM_THREADS="0", SDL_JOYSTICK_DISABLE_UDEV="1",
               WF_TEST_MODAL_RELEASE=os.path.join(work, "release-the-box"))
    log = os.path.join(work, "debug_link.out")
    proc = subprocess.Popen([runner, "-game", game, "-output", log], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    try:
        run_checks(port, os.path.join(work, "release-the-box"))
    except Exception as e:  # a broken link is a failure, not a crash of the test
        check(False, "client error: %r" % (e,))
    try:
        out, _ = proc.communicate(timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
        check(False, "the game did not end")
    check(proc.returncode == 0, "runner exit code %d" % proc.returncode)
    printed = open(log).read() if os.path.exists(log) else ""
    for line in ("greeting hello", "greeting changed by the debugger", "step one", "step two", "step three"):
        check(line in printed, "the game printed %r" % line)
    if failures:
        print(out.decode(errors="replace")[-6000:])
        print("%d checks failed" % len(failures))
        return 1
    print("all debugger link checks passed")
    return 0


def wait_for_server(port):
    """Waits until the runner listens (a connection closed unanswered changes nothing)."""
    end = time.time() + DEADLINE
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=10).close()
            return
        except OSError:
            if time.time() > end:
                raise
            time.sleep(0.05)


def run_checks(port, release):
    # Refused: a wrong token, and a request without any answer to the greeting.
    wait_for_server(port)
    bad = Link(port, token="not-the-token")
    check(bad.closed(), "a wrong token closes the connection")
    bad.close()
    raw = socket.create_connection(("127.0.0.1", port), timeout=10)
    raw.recv(18)
    raw.sendall(request(1, struct.pack("<Ii", 1, 0)))
    check(raw.recv(64) == b"", "a request instead of the token is refused unanswered")
    raw.close()

    link = Link(port)
    check(link.accepted(), "the token is accepted")
    # The game waits before its first room; run it.
    link.send(4)
    output = wait_for(link, lambda p, s: "greeting hello" in s, "", "the first room")
    start = output[output.index("vars "):].split("\n")[0].split()
    score, name, inst, lst, mp = float(start[1]), start[2], int(start[4]), int(start[6]), int(start[8])
    surf = int(start[10])

    structure = parse_structure(link.ask(2))
    check("obj_probe" in structure["objects"], "the structure names obj_probe")
    check("scr_steps" in structure["scripts"], "the structure names scr_steps")
    check("show_debug_message" in structure["functions"], "the structure lists the builtins")
    users = structure["users"]
    # The room's one instance with creation code, with its label.
    tagged = structure["rooms"].get("rm_only", [])
    check(len(tagged) == 1, "one creation code listed for rm_only: %r" % (tagged,))
    if tagged:
        code, ref, label, iid = tagged[0]
        check(label == "tag_instance" and code in structure["codes"] and ref == (code + 1) << 32 and iid > inst,
              "the creation code's index, reference, label and instance: %r" % (tagged[0],))

    # The instance's variables equal what the game printed.
    r = link.ask(7, struct.pack("<II", 1, inst))
    check(r.take("I") == 1 and r.take("I") == inst and r.take("I") == 1, "the probe instance is found")
    check(r.take("I") == inst and r.take("I") == structure["objects"]["obj_probe"], "its id and object")
    r.at += 316 - 8
    variables = r.variables()
    check(variables.get(users.get("score_a")) == score, "score_a reads %r" % variables.get(users.get("score_a")))
    check(variables.get(users.get("name_b")) == name, "name_b reads %r" % variables.get(users.get("name_b")))
    r = link.ask(7, struct.pack("<II", 1, 999999))
    check(r.take("I") == 1 and r.take("I") == 999999 and r.take("I") == 0, "a stale instance id is not found")

    # Paging through the 60-element list.
    def page(first):
        r = link.ask(12, struct.pack("<IIIi", 1, 0, lst, first))
        r.take("I"), r.take("I"), r.take("I"), r.take("I")
        total, k = r.take("I"), r.take("I")
        return total, [r.value() for _ in range(k)]
    check(page(-1) == (60, []), "first -1 answers the size and no elements")
    total, a = page(0)
    _, b = page(50)
    check(total == 60 and a + b == [float(2 * i) for i in range(60)], "pages 0 and 50 give the whole list")
    check(page(70) == (60, []), "a first element past the end answers none")
    r = link.ask(12, struct.pack("<IIIi", 1, 0, 4242, 0))
    r.take("I"), r.take("I"), r.take("I"), r.take("I")
    check(r.take("I") == 0xFFFFFFFF, "a missing list answers not found")

    # A ds_map value set by the debugger, printed by game code.
    check(set_map_value(link, mp, "greeting", "greeting changed by the debugger".split(" ", 1)[1]),
          "the map value is set")
    output = wait_for(link, lambda p, s: "greeting changed by the debugger" in s, output, "the new greeting")

    # A breakpoint at the start of scr_steps, a step over one line, resume.
    code, ref = structure["scripts"]["scr_steps"]
    link.send(8, struct.pack("<IQI", 1, ref + 0, 1))
    check(set_map_value(link, mp, "go", 1.0), "go is set")
    output = wait_for(link, lambda p, s: p == 1, output, "the breakpoint")
    r = link.ask(10, struct.pack("<i", 0))
    check(r.take("I") == 1, "stopped state: paused")
    r.take("I"), r.take("Q")
    check(r.take("Q") == ref and r.take("I") == 0, "stopped at the breakpoint's address")
    check("step one" not in output, "nothing of the script ran before the breakpoint")
    # The call stack (the script's argument, the event that called it), the
    # render states and the surface list.
    r = link.ask(10, struct.pack("<i", 64 | 4 | 2))
    r.take("I"), r.take("I"), r.take("Q")
    r.take("Q"), r.take("I")
    check(r.take("i") == inst, "stopped with the probe as self")
    r.take("i")
    check(r.take("I") == 0 and r.take("I") == 0, "no locals nor self record asked for")
    check(r.take("I") == 1 and r.value() == 7.0, "the script's argument")
    check(r.take("I") == 1, "one saved frame: the step event")
    caller = r.take("Q")
    r.take("I")
    check(caller != 0 and r.take("i") == inst, "the caller's code and self")
    r.take("i")
    check(r.take("I") == 0, "the event had no arguments")
    r.variables()
    check(r.take("I") == 0, "no globals asked for")
    r.string()
    [r.take("I") for _ in range(6)]
    check(r.take("I") == 0, "no instance list asked for")
    check(r.take("I") == 35, "35 render-state words")
    states = [r.take("I") for _ in range(35)]
    check(states[33] == 255, "the draw alpha is 255")
    count = r.take("i")
    r.take("i")
    check(count >= 1 and surf in [r.take("I") for _ in range(r.take("I"))], "the surface is listed")
    r = link.ask(17, struct.pack("<iII", 1, surf, 0))
    check(r.take("I") == 1 and r.take("i") >= 0 and r.take("i") == surf, "the surface's texture")
    check(r.take("I") == 8 and r.take("I") == 8 and r.take("I") == 256 and len(r.data) - r.at == 256,
          "the surface's 8 x 8 pixels")
    link.send(6, struct.pack("<I", 1))
    output = wait_for(link, lambda p, s: p == 1 and "step one" in s, output, "the step over one line")
    check("step two" not in output, "the step stopped before the second line")
    link.send(8, struct.pack("<IQI", 1, ref + 0, 0))
    link.send(4)
    output = wait_for(link, lambda p, s: "step three" in s, output, "the rest of the script")

    # Damaged requests: each closes its connection; the game goes on.
    damaged = [
        ("mark 43", struct.pack("<IIII", MAGIC, 43, 16, 1)),
        ("size below the header", struct.pack("<IIII", MAGIC, 44, 8, 1)),
        ("size past the limit", struct.pack("<IIII", MAGIC, 44, 1 << 30, 1)),
        ("instances past the bytes", request(7, struct.pack("<I", 1000000))),
        ("containers past the bytes", request(12, struct.pack("<IIIi", 2, 0, lst, 0))),
        ("text past the bytes", request(16, struct.pack("<IiiiII", 1, mp, 0, 0, 1, 500)))
        , ("breakpoints past the bytes", request(8, struct.pack("<IQ", 2, ref))),
        ("batch past the bytes", request(18, struct.pack("<ii", 3, 1))),
        ("status cut short", request(1, struct.pack("<I", 5))),
        ("step of an unknown kind", request(6, struct.pack("<I", 9))),
    ]
    link.close()
    for what, packet in damaged:
        d = Link(port)
        if not check(d.accepted(), "accepted before " + what):
            continue
        d.sock.sendall(packet)
        check(d.closed(), what + " closes the connection")
        d.close()
    link = Link(port)
    check(link.accepted(), "a new debugger is accepted after the damaged ones")
    paused, _ = link.status()
    check(paused == 0, "the game runs")

    # A message box blocks the game's thread: the link still answers, and the
    # game goes on only when the box is closed (the test's file says so).
    check(set_map_value(link, mp, "dialog", 1.0), "dialog is set")
    output = wait_for(link, lambda p, s: "before dialog" in s, "", "the box to open")
    paused, captured = link.status()
    check("after dialog" not in output + captured, "the game waits while the box is open")
    r = link.ask(7, struct.pack("<II", 1, inst))
    check(r.take("I") == 1 and r.take("I") == inst and r.take("I") == 1, "instances answered while the box is open")
    open(release, "w").close()
    wait_for(link, lambda p, s: "after dialog" in s, output + captured, "the box to close")
    check(set_map_value(link, mp, "quit", 1.0), "quit is set")
    link.close()


if __name__ == "__main__":
    sys.exit(main())
