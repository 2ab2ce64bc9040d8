#!/usr/bin/env python3
"""Cases of the geometry builtins with the answers worked out here, written
one a line: the builtin's name, its arguments and the answer, as Python's
shortest exact text of each double.

Every coordinate is taken in single precision and every sum, difference,
product, quotient and root is rounded to single precision after each
operation (struct's 'f' format). The rectangle overlap is worked out by a
different road than the runner's: corners of either rectangle inside the
other, or edges crossing.
"""
import math
import random
import struct


def f32(x):
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def add(a, b):
    return f32(a + b)


def sub(a, b):
    return f32(a - b)


def mul(a, b):
    return f32(a * b)


def div(a, b):
    if b == 0:
        if a == 0 or math.isnan(a):
            return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return f32(a / b)


def point_in_rectangle(px, py, x1, y1, x2, y2):
    px, py, x1, y1, x2, y2 = map(f32, (px, py, x1, y1, x2, y2))
    return 1 if x1 <= px <= x2 and y1 <= py <= y2 else 0


def point_in_triangle(px, py, x1, y1, x2, y2, x3, y3):
    px, py, x1, y1, x2, y2, x3, y3 = map(f32, (px, py, x1, y1, x2, y2, x3, y3))
    a = (sub(x2, x1), sub(y2, y1))
    b = (sub(x3, x1), sub(y3, y1))
    p = (sub(px, x1), sub(py, y1))

    def dot(u, v):
        return add(mul(u[0], v[0]), mul(u[1], v[1]))

    aa, ab, bb, ap, bp = dot(a, a), dot(a, b), dot(b, b), dot(a, p), dot(b, p)
    inv = div(1.0, sub(mul(aa, bb), mul(ab, ab)))
    s = mul(sub(mul(aa, bp), mul(ap, ab)), inv)
    t = mul(sub(mul(bb, ap), mul(bp, ab)), inv)
    return 1 if s >= 0 and t >= 0 and add(s, t) < 1 else 0


def point_in_circle(px, py, cx, cy, r):
    px, py, cx, cy, r = map(f32, (px, py, cx, cy, r))
    dx, dy = sub(px, cx), sub(py, cy)
    return 1 if r >= f32(math.sqrt(add(mul(dx, dx), mul(dy, dy)))) else 0


def normalised(x1, y1, x2, y2):
    x1, y1, x2, y2 = map(f32, (x1, y1, x2, y2))
    return min(x1, x2), min(y1, y2), max(x1, x2), max(y1, y2)


def corners(r):
    left, top, right, bottom = r
    return [(left, top), (right, top), (right, bottom), (left, bottom)]


def holds(r, p):
    left, top, right, bottom = r
    return left <= p[0] <= right and top <= p[1] <= bottom


def edges_cross(r, q):
    # A horizontal edge of r meets a vertical edge of q.
    for y in (r[1], r[3]):
        for x in (q[0], q[2]):
            if r[0] <= x <= r[2] and q[1] <= y <= q[3]:
                return True
    return False


def rectangle_in_rectangle(sx1, sy1, sx2, sy2, dx1, dy1, dx2, dy2):
    s = normalised(sx1, sy1, sx2, sy2)
    d = normalised(dx1, dy1, dx2, dy2)
    if all(holds(d, c) for c in corners(s)):
        return 1
    if any(holds(d, c) for c in corners(s)) or any(holds(s, c) for c in corners(d)) \
            or edges_cross(s, d) or edges_cross(d, s):
        return 2
    return 0


def rectangle_in_triangle(sx1, sy1, sx2, sy2, x1, y1, x2, y2, x3, y3):
    inside = sum(point_in_triangle(cx, cy, x1, y1, x2, y2, x3, y3)
                 for cx, cy in ((sx1, sy1), (sx2, sy1), (sx2, sy2), (sx1, sy2)))
    return 1 if inside == 4 else 2 if inside > 0 else 0


def rectangle_in_circle(sx1, sy1, sx2, sy2, cx, cy, r):
    sx1, sy1, sx2, sy2, cx, cy, r = map(f32, (sx1, sy1, sx2, sy2, cx, cy, r))
    rr = mul(r, r)

    def squared(x, y):
        dx, dy = sub(x, cx), sub(y, cy)
        return add(mul(dx, dx), mul(dy, dy))

    if squared(min(max(sx1, cx), sx2), min(max(sy1, cy), sy2)) > rr:
        return 0
    far = any(squared(x, y) > rr for x, y in ((sx1, sy1), (sx2, sy1), (sx2, sy2), (sx1, sy2)))
    return 2 if far else 1


BUILTINS = {
    "point_in_rectangle": point_in_rectangle,
    "point_in_triangle": point_in_triangle,
    "point_in_circle": point_in_circle,
    "rectangle_in_rectangle": rectangle_in_rectangle,
    "rectangle_in_triangle": rectangle_in_triangle,
    "rectangle_in_circle": rectangle_in_circle,
}

# Hand-picked cases: borders, corners, degenerate shapes, reversed corners,
# and values that single precision rounds.
EDGES = [
    ("point_in_rectangle", (5, 5, 0, 0, 10, 10)),
    ("point_in_rectangle", (10, 10, 0, 0, 10, 10)),
    ("point_in_rectangle", (10.000001, 5, 0, 0, 10, 10)),   # rounds onto the border
    ("point_in_rectangle", (10.00001, 5, 0, 0, 10, 10)),
    ("point_in_rectangle", (5, 5, 10, 10, 0, 0)),           # corners not reordered
    ("point_in_rectangle", (0.1, 0.1, 0.1, 0.1, 0.1, 0.1)),
    ("point_in_triangle", (0, 0, 0, 0, 10, 0, 0, 10)),      # the first corner is inside
    ("point_in_triangle", (10, 0, 0, 0, 10, 0, 0, 10)),     # the other two are not
    ("point_in_triangle", (0, 10, 0, 0, 10, 0, 0, 10)),
    ("point_in_triangle", (5, 5, 0, 0, 10, 0, 0, 10)),      # on the far edge: outside
    ("point_in_triangle", (4.9, 5, 0, 0, 10, 0, 0, 10)),
    ("point_in_triangle", (5, 0, 0, 0, 10, 0, 0, 10)),      # on a near edge: inside
    ("point_in_triangle", (0.3, 0.3, 0.1, 0.1, 0.7, 0.1, 0.1, 0.7)),
    ("point_in_triangle", (0.4, 0.4, 0.1, 0.1, 0.7, 0.1, 0.1, 0.7)),
    ("point_in_triangle", (2, 1, 0, 0, 0, 10, 10, 0)),      # the other winding
    ("point_in_triangle", (1, 1, 0, 0, 5, 5, 10, 10)),      # flat triangle
    ("point_in_triangle", (0, 0, 0, 0, 0, 0, 0, 0)),        # a point
    ("point_in_circle", (3, 4, 0, 0, 5)),
    ("point_in_circle", (3, 4.0000001, 0, 0, 5)),
    ("point_in_circle", (3, 4.001, 0, 0, 5)),
    ("point_in_circle", (0.1, 0.2, 0.3, 0.4, 0.28284271247)),
    ("point_in_circle", (0, 0, 0, 0, 0)),
    ("point_in_circle", (0, 0, 0, 0, -1)),
    ("rectangle_in_rectangle", (0, 0, 10, 10, 0, 0, 10, 10)),    # with itself: inside
    ("rectangle_in_rectangle", (10, 0, 20, 10, 0, 0, 10, 10)),   # sharing an edge
    ("rectangle_in_rectangle", (10, 10, 20, 20, 0, 0, 10, 10)),  # sharing a corner
    ("rectangle_in_rectangle", (10.001, 0, 20, 10, 0, 0, 10, 10)),
    ("rectangle_in_rectangle", (8, 8, 2, 2, 10, 10, 0, 0)),      # normalised
    ("rectangle_in_rectangle", (-5, 4, 15, 6, 0, 0, 10, 10)),    # edges crossing only
    ("rectangle_in_rectangle", (-5, -5, 15, 15, 0, 0, 10, 10)),  # around the destination
    ("rectangle_in_rectangle", (0.1, 0.2, 0.3, 0.4, 0.1, 0.2, 0.3, 0.4)),
    ("rectangle_in_triangle", (1, 1, 2, 2, 0, 0, 10, 0, 0, 10)),
    ("rectangle_in_triangle", (4, 4, 6, 6, 0, 0, 10, 0, 0, 10)),
    ("rectangle_in_triangle", (20, 20, 30, 30, 0, 0, 10, 0, 0, 10)),
    ("rectangle_in_triangle", (-10, -10, 20, 20, 0, 0, 10, 0, 0, 10)),  # the triangle inside: 0
    ("rectangle_in_triangle", (0, 0, 5, 5, 0, 0, 10, 0, 0, 10)),        # one corner on the far edge
    ("rectangle_in_circle", (-1, -1, 1, 1, 0, 0, 5)),
    ("rectangle_in_circle", (-10, -10, 10, 10, 0, 0, 5)),   # centre inside, corners beyond: 2
    ("rectangle_in_circle", (5, -1, 6, 1, 0, 0, 5)),        # touching
    ("rectangle_in_circle", (5.001, -1, 6, 1, 0, 0, 5)),
    ("rectangle_in_circle", (-3, -4, 3, 4, 0, 0, 5)),       # corners on the circle
    ("rectangle_in_circle", (1, 1, -1, -1, 0, 0, 5)),       # corners not reordered
    ("rectangle_in_circle", (0.1, 0.1, 0.3, 0.3, 0.2, 0.2, 0.1414213562)),
]


def tenths(rng, low, high):
    """A coordinate in tenths: most are not exact in single precision."""
    return rng.randint(low * 10, high * 10) / 10


def random_cases(rng, count):
    cases = []
    for _ in range(count):
        c = lambda: tenths(rng, -20, 20)
        size = lambda: tenths(rng, 0, 8)
        x1, y1 = c(), c()
        cases.append(("point_in_rectangle", (c(), c(), x1, y1, x1 + tenths(rng, 0, 30), y1 + tenths(rng, 0, 30))))
        cases.append(("point_in_triangle", tuple(c() for _ in range(8))))
        cases.append(("point_in_circle", (c(), c(), c(), c(), tenths(rng, 0, 30))))
        # Sources near their destinations, so that all three answers come.
        x2, y2 = c(), c()
        x1, y1 = x2 + tenths(rng, -8, 20), y2 + tenths(rng, -8, 20)
        cases.append(("rectangle_in_rectangle", (x1, y1, x1 + size(), y1 + size(), x2, y2, x2 + 3 * size(), y2 + 3 * size())))
        triangle = tuple(c() for _ in range(6))
        x1, y1 = (triangle[0] + triangle[2] + triangle[4]) / 3 + tenths(rng, -8, 4), \
            (triangle[1] + triangle[3] + triangle[5]) / 3 + tenths(rng, -8, 4)
        cases.append(("rectangle_in_triangle", (x1, y1, x1 + size(), y1 + size()) + triangle))
        x1, y1 = c(), c()
        cases.append(("rectangle_in_circle", (x1, y1, x1 + size(), y1 + size(), c(), c(), tenths(rng, 0, 30))))
        # A point on a triangle's edge between the second and third corners,
        # and on a circle, where rounding decides.
        x1, y1, x2, y2, x3, y3 = (c() for _ in range(6))
        k = rng.randint(1, 9) / 10
        cases.append(("point_in_triangle", (x2 + k * (x3 - x2), y2 + k * (y3 - y2), x1, y1, x2, y2, x3, y3)))
        a = rng.uniform(0, 2 * math.pi)
        r = tenths(rng, 1, 30)
        cases.append(("point_in_circle", (r * math.cos(a), r * math.sin(a), 0, 0, r)))
    return cases


def main():
    for name, args in EDGES + random_cases(random.Random(21), 60):
        print(name, *(repr(float(a)) for a in args), repr(float(BUILTINS[name](*args))))


if __name__ == "__main__":
    main()
