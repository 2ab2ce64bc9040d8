// The geometry builtins of the "Game.." group: points and rectangles against
// rectangles, triangles and circles, with no instance involved. Every
// coordinate is taken in single precision and every sum, product and root is
// rounded to single precision, step by step.
#include <algorithm>
#include <cmath>

#include "builtins/game/Function_Game.h"
#include "builtins/game/Function_GameArgs.h"

namespace {

constexpr double kApart = 0, kInside = 1, kOverlapping = 2;

struct SPoint {
    float x, y;
};

SPoint PointArg(int argc, const SValue* args, int i) {
    return {GameArg_Float(argc, args, i), GameArg_Float(argc, args, i + 1)};
}

// The point lies in the triangle by its weights s and t along the edges from
// the first corner: s >= 0, t >= 0 and s + t < 1, so that the edge between
// the second and third corners is outside.
bool InTriangle(SPoint p, SPoint a, SPoint b, SPoint c) {
    const float ax = b.x - a.x, ay = b.y - a.y;
    const float bx = c.x - a.x, by = c.y - a.y;
    const float px = p.x - a.x, py = p.y - a.y;
    const float aa = ax * ax + ay * ay, ab = ax * bx + ay * by, bb = bx * bx + by * by;
    const float ap = ax * px + ay * py, bp = bx * px + by * py;
    const float inv = 1 / (aa * bb - ab * ab);
    const float s = (aa * bp - ap * ab) * inv;
    const float t = (bb * ap - bp * ab) * inv;
    return s >= 0 && t >= 0 && s + t < 1;
}

// The four corners of the rectangle (x1, y1, x2, y2) as written, clockwise
// from the first.
struct SCorners {
    SPoint at[4];
};
SCorners CornersArg(int argc, const SValue* args, int i) {
    const SPoint p1 = PointArg(argc, args, i), p2 = PointArg(argc, args, i + 2);
    return {{{p1.x, p1.y}, {p2.x, p1.y}, {p2.x, p2.y}, {p1.x, p2.y}}};
}

float SquaredDistance(SPoint a, SPoint b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// None, some or all of the four corners.
double CountedOutcome(int inside) { return inside == 4 ? kInside : inside > 0 ? kOverlapping : kApart; }

}  // namespace

WF_BUILTIN(F_PointInRectangle) {
    const SPoint p = PointArg(argc, args, 0), a = PointArg(argc, args, 2), b = PointArg(argc, args, 4);
    Game_Answer(result, p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y);
}

WF_BUILTIN(F_PointInTriangle) {
    Game_Answer(result, InTriangle(PointArg(argc, args, 0), PointArg(argc, args, 2), PointArg(argc, args, 4),
                                   PointArg(argc, args, 6)));
}

WF_BUILTIN(F_PointInCircle) {
    const SPoint p = PointArg(argc, args, 0), c = PointArg(argc, args, 2);
    Game_Answer(result, GameArg_Float(argc, args, 4) >= std::sqrt(SquaredDistance(p, c)));
}

// Both rectangles normalised; touching edges overlap.
WF_BUILTIN(F_RectangleInRectangle) {
    const SCorners s = CornersArg(argc, args, 0), d = CornersArg(argc, args, 4);
    const float sl = std::min(s.at[0].x, s.at[2].x), sr = std::max(s.at[0].x, s.at[2].x);
    const float st = std::min(s.at[0].y, s.at[2].y), sb = std::max(s.at[0].y, s.at[2].y);
    const float dl = std::min(d.at[0].x, d.at[2].x), dr = std::max(d.at[0].x, d.at[2].x);
    const float dt = std::min(d.at[0].y, d.at[2].y), db = std::max(d.at[0].y, d.at[2].y);
    double outcome = kApart;
    if (sl >= dl && sr <= dr && st >= dt && sb <= db)
        outcome = kInside;
    else if (sl <= dr && sr >= dl && st <= db && sb >= dt)
        outcome = kOverlapping;
    Game_Answer(result, outcome);
}

// Only the rectangle's corners are tested against the triangle.
WF_BUILTIN(F_RectangleInTriangle) {
    const SCorners r = CornersArg(argc, args, 0);
    const SPoint a = PointArg(argc, args, 4), b = PointArg(argc, args, 6), c = PointArg(argc, args, 8);
    int inside = 0;
    for (const SPoint& corner : r.at) inside += InTriangle(corner, a, b, c) ? 1 : 0;
    Game_Answer(result, CountedOutcome(inside));
}

// The corners are taken as written (x1 <= x2, y1 <= y2 expected).
WF_BUILTIN(F_RectangleInCircle) {
    const SCorners r = CornersArg(argc, args, 0);
    const SPoint c = PointArg(argc, args, 4);
    const float radius = GameArg_Float(argc, args, 6);
    const float rr = radius * radius;
    const SPoint nearest{std::min(std::max(r.at[0].x, c.x), r.at[2].x), std::min(std::max(r.at[0].y, c.y), r.at[2].y)};
    double outcome = kApart;
    if (SquaredDistance(nearest, c) <= rr) {
        int inside = 0;
        for (const SPoint& corner : r.at) inside += SquaredDistance(corner, c) <= rr ? 1 : 0;
        outcome = inside == 4 ? kInside : kOverlapping;
    }
    Game_Answer(result, outcome);
}
