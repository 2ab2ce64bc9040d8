#!/usr/bin/env python3
"""Bone world positions of a skeleton JSON file, computed here from the file
alone, for the skeleton tests to compare the runner's posing with.

    skeleton_reference.py FILE.json QUERY...

Each query is "animation:time" or "from:time_from>to:time_to@alpha" (the
second animation blended over the first by alpha), posed with the root at
(100, 200), screen y pointing down, no scale or turn. Prints one line per
query: "bone x y" for every bone, separated by spaces in bone order.
"""
import json
import math
import sys


def curve_value(key, p):
    """The fraction of the way to the next key at the fraction p of the span."""
    c = key.get("curve")
    if c is None:
        return p
    if c == "stepped":
        return 0.0
    if isinstance(c, list):
        c1, c2, c3, c4 = c
    else:
        c1, c2, c3, c4 = c, key.get("c2", 0.0), key.get("c3", 1.0), key.get("c4", 1.0)
    c1 = min(max(c1, 0.0), 1.0)
    c3 = min(max(c3, 0.0), 1.0)

    def bez(t, a, b):
        return 3 * (1 - t) ** 2 * t * a + 3 * (1 - t) * t * t * b + t ** 3

    lo, hi = 0.0, 1.0
    for _ in range(60):
        mid = (lo + hi) / 2
        if bez(mid, c1, c3) < p:
            lo = mid
        else:
            hi = mid
    return bez((lo + hi) / 2, c2, c4)


def sample(keys, time, fields, defaults):
    if not keys or time < keys[0].get("time", 0.0):
        return None
    i = 0
    while i + 1 < len(keys) and keys[i + 1].get("time", 0.0) <= time:
        i += 1
    a = [keys[i].get(f, d) for f, d in zip(fields, defaults)]
    if i + 1 >= len(keys):
        return a
    t0, t1 = keys[i].get("time", 0.0), keys[i + 1].get("time", 0.0)
    b = [keys[i + 1].get(f, d) for f, d in zip(fields, defaults)]
    p = curve_value(keys[i], (time - t0) / (t1 - t0)) if t1 > t0 else 1.0
    return [x + (y - x) * p for x, y in zip(a, b)]


def duration(anim):
    d = 0.0
    for timelines in anim.get("bones", {}).values():
        for keys in timelines.values():
            for k in keys:
                d = max(d, k.get("time", 0.0))
    for timelines in anim.get("slots", {}).values():
        for keys in timelines.values():
            for k in keys:
                d = max(d, k.get("time", 0.0))
    return d


def wrap(deg):
    return deg - 360.0 * round(deg / 360.0)


def apply(data, local, name, time, alpha):
    anim = data["animations"][name]
    d = duration(anim)
    if d > 0:
        time = math.fmod(time, d)
    for bone_name, timelines in anim.get("bones", {}).items():
        setup = next(b for b in data["bones"] if b["name"] == bone_name)
        cur = local[bone_name]
        if "rotate" in timelines:
            v = sample(timelines["rotate"], time, ["angle"], [0.0])
            if v is not None:
                target = setup.get("rotation", 0.0) + v[0]
                cur["rotation"] += wrap(target - cur["rotation"]) * alpha
        if "translate" in timelines:
            v = sample(timelines["translate"], time, ["x", "y"], [0.0, 0.0])
            if v is not None:
                cur["x"] += (setup.get("x", 0.0) + v[0] - cur["x"]) * alpha
                cur["y"] += (setup.get("y", 0.0) + v[1] - cur["y"]) * alpha
        if "scale" in timelines:
            v = sample(timelines["scale"], time, ["x", "y"], [1.0, 1.0])
            if v is not None:
                cur["scaleX"] += (setup.get("scaleX", 1.0) * v[0] - cur["scaleX"]) * alpha
                cur["scaleY"] += (setup.get("scaleY", 1.0) * v[1] - cur["scaleY"]) * alpha
        if "shear" in timelines:
            v = sample(timelines["shear"], time, ["x", "y"], [0.0, 0.0])
            if v is not None:
                cur["shearX"] += (setup.get("shearX", 0.0) + v[0] - cur["shearX"]) * alpha
                cur["shearY"] += (setup.get("shearY", 0.0) + v[1] - cur["shearY"]) * alpha


def world(data, local, x0, y0):
    out = {}
    for b in data["bones"]:
        l = local[b["name"]]
        rx = math.radians(l["rotation"] + l["shearX"])
        ry = math.radians(l["rotation"] + 90 + l["shearY"])
        la, lb = math.cos(rx) * l["scaleX"], math.cos(ry) * l["scaleY"]
        lc, ld = math.sin(rx) * l["scaleX"], math.sin(ry) * l["scaleY"]
        if "parent" not in b:
            # y down: the root's vertical row is negated.
            m = (la, lb, -lc, -ld)
            pos = (l["x"] + x0, -l["y"] + y0)
        else:
            pa, pb, pc, pd = out[b["parent"]][0]
            px, py = out[b["parent"]][1]
            m = (pa * la + pb * lc, pa * lb + pb * ld, pc * la + pd * lc, pc * lb + pd * ld)
            pos = (pa * l["x"] + pb * l["y"] + px, pc * l["x"] + pd * l["y"] + py)
        out[b["name"]] = (m, pos)
    return out


def pose(data, query):
    local = {}
    for b in data["bones"]:
        local[b["name"]] = {k: b.get(k, d) for k, d in (("x", 0.0), ("y", 0.0), ("rotation", 0.0),
                                                          ("scaleX", 1.0), ("scaleY", 1.0),
                                                          ("shearX", 0.0), ("shearY", 0.0))}
    if ">" in query:
        first, rest = query.split(">")
        second, alpha = rest.split("@")
        steps = [(first, 1.0), (second, float(alpha))]
    else:
        steps = [(query, 1.0)]
    for spec, alpha in steps:
        name, time = spec.split(":")
        apply(data, local, name, float(time), alpha)
    # The pose places the root: scale 1, no turn.
    root = data["bones"][0]["name"]
    local[root]["rotation"] = 0.0
    local[root]["scaleX"] = local[root]["scaleY"] = 1.0
    return world(data, local, 100.0, 200.0)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        data = json.load(f)
    for query in sys.argv[2:]:
        w = pose(data, query)
        print(" ".join("%s %.6f %.6f" % (b["name"], w[b["name"]][1][0], w[b["name"]][1][1])
                       for b in data["bones"]))


if __name__ == "__main__":
    main()
