#include "world/motion/Motion_Contact.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

// The steps of d that take v into [low, high]: 0 when it is there, never
// when it moves away from it or stays outside it.
double StepsInto(double v, double d, double low, double high) {
    if (v >= low && v <= high) return 0;
    if (d > 0 && v < low) return (low - v) / d;
    if (d < 0 && v > high) return (v - high) / -d;
    return kNever;
}

}  // namespace

float Motion_StepsAlong(float x, float d, int64_t n) {
    while (n > 0) {
        const float next = x + d;
        if (next == x || (std::isnan(next) && std::isnan(x))) return x;  // no later step changes it
        const double step = double(next) - double(x);
        x = next;
        --n;
        if (n == 0 || !std::isfinite(x) || std::fabs(x) < 0x1p-100f) continue;
        // Within one power of two x lies on a grid of equal spacing, and
        // rounding x + d to it adds the same amount every time (after at
        // most one step that settles a tie); the steps that keep x + d well
        // inside the power of two are taken together. The check of a second
        // step guards the reasoning.
        if (double(x + d) - double(x) != step) continue;
        int exponent = 0;
        std::frexp(x, &exponent);
        const double low = std::ldexp(1.0, exponent - 1), high = std::ldexp(1.0, exponent);  // |x| in [low, high)
        const double spacing = std::ldexp(1.0, exponent - 24);
        const double size = std::fabs(double(x));
        const bool growing = (step > 0) == (x > 0);
        const double room = (growing ? high - size : size - low) - std::fabs(double(d)) - 2 * spacing;
        if (!(room > 0)) continue;
        const double steps = std::floor(room / std::fabs(step));
        const int64_t k = steps >= double(n) ? n : int64_t(steps);
        if (k <= 0) continue;
        x = float(double(x) + double(k) * step);  // exact: a point of the same grid
        n -= k;
    }
    return x;
}

CMotionClearance::CMotionClearance(const SRect& own, float x, float y, const std::vector<SRect>& others) {
    if (!std::isfinite(x) || !std::isfinite(y)) {
        m_zones.push_back(SZone{-kNever, -kNever, kNever, kNever});  // anywhere
        return;
    }
    // The mover's box about its position; an edge held at the end of the
    // integers stays there wherever the mover goes, so it reaches without
    // bound on that side.
    auto offset = [](int32_t edge, float at, double unbounded) {
        return edge == INT32_MIN || edge == INT32_MAX ? unbounded : double(edge) - double(at);
    };
    const double ownLeft = offset(own.left, x, -kNever), ownRight = offset(own.right, x, kNever);
    const double ownTop = offset(own.top, y, -kNever), ownBottom = offset(own.bottom, y, kNever);
    const double far = std::max(std::fabs(double(x)), std::fabs(double(y)));
    auto lower = [](int32_t edge, double at) { return edge == INT32_MIN ? -kNever : at; };
    auto upper = [](int32_t edge, double at) { return edge == INT32_MAX ? kNever : at; };
    for (const SRect& q : others) {
        // Boxes meet when neither lies wholly past the other; the mover's
        // box is rounded to whole pixels wherever it is, one pixel either
        // way of the position's own, and the margin leaves room for more.
        const double reach = std::max({std::fabs(double(q.left)), std::fabs(double(q.right)), std::fabs(double(q.top)),
                                       std::fabs(double(q.bottom)), far});
        const double margin = 2 + reach * 1e-6;
        m_zones.push_back(SZone{lower(q.left, q.left - ownRight - margin), lower(q.top, q.top - ownBottom - margin),
                                upper(q.right, q.right - ownLeft + margin),
                                upper(q.bottom, q.bottom - ownTop + margin)});
    }
}

int64_t CMotionClearance::ClearSteps(float x, float y, float dx, float dy, int64_t limit) {
    if (limit <= 0) return 0;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(dx) || !std::isfinite(dy)) return 0;
    // A coordinate that a step no longer changes never changes again.
    const double mx = x + dx == x ? 0 : double(dx), my = y + dy == y ? 0 : double(dy);
    // The fewest steps, in exact arithmetic, before the position may enter
    // a zone; zones it never enters are done with.
    double soonest = kNever;
    for (size_t k = 0; k < m_zones.size();) {
        const SZone& z = m_zones[k];
        const double steps = std::max(StepsInto(x, mx, z.left, z.right), StepsInto(y, my, z.top, z.bottom));
        if (steps == kNever) {
            m_zones[k] = m_zones.back();
            m_zones.pop_back();
            continue;
        }
        soonest = std::min(soonest, steps);
        ++k;
    }
    if (soonest == kNever) return limit;
    // A rounded step goes at most three times as far as the exact one; the
    // stretch is then checked as it will be walked: each coordinate moves
    // one way only, so the box of its ends holds every position between.
    int64_t steps = soonest / 3 >= double(limit) ? limit : int64_t(soonest / 3);
    while (steps > 0) {
        const float ex = Motion_StepsAlong(x, dx, steps), ey = Motion_StepsAlong(y, dy, steps);
        const double left = std::min(x, ex), right = std::max(x, ex), top = std::min(y, ey), bottom = std::max(y, ey);
        bool meets = false;
        for (const SZone& z : m_zones)
            if (left <= z.right && z.left <= right && top <= z.bottom && z.top <= bottom) {
                meets = true;
                break;
            }
        if (!meets) return steps;
        steps /= 2;
    }
    return 0;
}
