#!/usr/bin/env python3
"""Checks grid paths written by the motion-planning test against a
breadth-first search of its own.

Each case is three lines:
  case hcells vcells cellwidth cellheight left top diag xstart ystart xgoal ygoal found
  cells <hcells * vcells characters, '#' blocked, '.' free, cell (h, v) at h * vcells + v>
  points n x1 y1 x2 y2 ...
A path must start at the start point and end at the goal point, pass only
through free cells by moves to a side cell or (with diagonals) to a corner
cell whose two side cells are free, and be as short as the search finds.
Prints one line per failure and exits 1 when there is any.
"""
import sys
from collections import deque


def neighbours(h, v, hc, vc, free, diag):
    for dh, dv in ((-1, 0), (1, 0), (0, -1), (0, 1)):
        n = (h + dh, v + dv)
        if 0 <= n[0] < hc and 0 <= n[1] < vc and free(*n):
            yield n
    if diag:
        for dh, dv in ((-1, -1), (-1, 1), (1, -1), (1, 1)):
            n = (h + dh, v + dv)
            if (0 <= n[0] < hc and 0 <= n[1] < vc and free(*n) and free(h + dh, v) and free(h, v + dv)):
                yield n


def check(head, cells, coords):
    hc, vc, cw, ch, left, top, diag, xs, ys, xg, yg, found = head
    free = lambda h, v: cells[h * vc + v] == "."

    def cell_of(x, y):
        if not (left <= x < left + cw * hc and top <= y < top + ch * vc):
            return None
        c = ((x - left) // cw, (y - top) // ch)
        return c if free(*c) else None

    start, goal = cell_of(xs, ys), cell_of(xg, yg)
    dist = None
    if start is not None and goal is not None:
        seen = {start: 0}
        queue = deque([start])
        while queue:
            c = queue.popleft()
            for n in neighbours(c[0], c[1], hc, vc, free, diag):
                if n not in seen:
                    seen[n] = seen[c] + 1
                    queue.append(n)
        dist = seen.get(goal)
    if (dist is not None) != bool(found):
        return "found=%d but the search says %s" % (found, "reachable" if dist is not None else "unreachable")
    if dist is None:
        return None
    pts = list(zip(coords[0::2], coords[1::2]))
    if len(pts) < 2 or pts[0] != (xs, ys) or pts[-1] != (xg, yg):
        return "path does not run from the start point to the goal point: %r" % pts[:3]
    route = [start]
    for x, y in pts[1:-1]:
        c = ((x - left) // cw, (y - top) // ch)
        if (x, y) != (left + c[0] * cw + cw // 2, top + c[1] * ch + ch // 2):
            return "point (%d, %d) is not a cell centre" % (x, y)
        route.append(c)
    route.append(goal)
    if start == goal:
        return None if len(pts) == 2 else "a path within one cell has %d points" % len(pts)
    for a, b in zip(route, route[1:]):
        if b not in set(neighbours(a[0], a[1], hc, vc, free, diag)):
            return "invalid move %r -> %r" % (a, b)
    if len(route) - 1 != dist:
        return "path of %d moves, shortest is %d" % (len(route) - 1, dist)
    return None


def main():
    lines = open(sys.argv[1]).read().split("\n")
    failures = cases = 0
    for i in range(0, len(lines) - 2, 3):
        head = [int(w) for w in lines[i].split()[1:]]
        cells = lines[i + 1].split()[1] if len(lines[i + 1].split()) > 1 else ""
        coords = [int(round(float(w))) for w in lines[i + 2].split()[2:]]
        cases += 1
        problem = check(head, cells, coords)
        if problem:
            failures += 1
            print("case %d: %s" % (cases, problem))
    print("%d cases, %d failures" % (cases, failures))
    return 1 if failures or cases == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
