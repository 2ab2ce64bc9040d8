// An instance following a path: starting it and advancing along it.
#include <cmath>

#include "gamedata/Path_Class.h"
#include "gamedata/Path_Main.h"
#include "world/instances/World_Instance.h"

namespace {

// Moves an instance along a path by a position that runs from 0 at its start to 1 at its end.
// StartPath fills the rare block's path state, and each AdvancePath call moves the position on,
// applies the end action and places the instance. That place is the path point relative to the
// path's first point, rotated by the orientation, scaled, and added to xstart and ystart.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// The path an instance can follow: one that exists and has a length.
const CPath* Usable(int path) {
    // AdvancePath divides by the length, so a path without one counts as no path.
    const CPath* p = path >= 0 ? Path_Get(path) : nullptr;
    return p != nullptr && p->GetLength() > 0 ? p : nullptr;
}

struct SPoint {
    float x, y, speed;
};
SPoint At(const CPath* path, float t) {
    SPoint p;
    path->GetPosition(t, p.x, p.y, p.speed);
    return p;
}

}  // namespace

void CGameInstance::StartPath(int32_t path, float speed, float scale, float orientation, bool relative,
                              int32_t endAction) {
    SetPathIndex(path);
    if (path < 0) return;
    const CPath* p = Usable(path);
    if (p == nullptr || scale < 0) {
        SetPathIndex(-1);
        return;
    }
    SInstancePath& follow = EditPath();
    follow.speed = speed;
    // A negative speed runs the path backwards, so it starts from the far end.
    follow.position = speed >= 0 ? 0.0f : 1.0f;
    follow.positionprevious = follow.position;
    follow.scale = scale;
    follow.orientation = orientation;
    follow.end = endAction;
    if (relative) {
        follow.xstart = i_x;
        follow.ystart = i_y;
    } else {
        const SPoint start = At(p, follow.position);
        SetPosition(start.x, start.y);
        // The origin is the path's first point even when the instance starts at the last, because
        // AdvancePath measures from there.
        const SPoint first = At(p, 0);
        follow.xstart = first.x;
        follow.ystart = first.y;
    }
}

bool CGameInstance::AdvancePath() {
    const CPath* path = Usable(PathIndex());
    if (path == nullptr) return false;
    SInstancePath& follow = EditPath();
    const double a = double(follow.orientation) * kDegToRad;
    const double c = std::cos(a), s = std::sin(a);
    const SPoint here = At(path, follow.position);
    // The point's speed is a percentage: speed 4 at 100 on a length of 200 adds 0.02. Scale 2
    // halves that, since the scaled path is twice as long.
    float pos = follow.position + follow.speed * (here.speed / (follow.scale * 100)) / path->GetLength();
    bool reachedEnd = false;
    if (pos >= 1 || pos <= 0) {
        reachedEnd = follow.speed != 0;
        // The start was reached: passed, or met exactly while going backwards.
        const bool atStart = pos < 0 || (pos == 0 && follow.speed < 0);
        switch (follow.end) {
            case 1:  // restart
                // The overshoot is kept: 1.03 becomes 0.03, and -0.02 becomes 0.98.
                pos = atStart ? pos + 1 : pos - 1;
                break;
            case 2: {  // continue from where this round ended
                const SPoint p0 = At(path, 0), p1 = At(path, 1);
                const double dx = p1.x - p0.x, dy = p1.y - p0.y;
                const double sign = atStart ? -1 : 1;
                // Moves the origin by the rotated, scaled vector from first to last point,
                // backwards at the start: an unrotated path from (0, 0) to (100, 0) at scale 1
                // shifts xstart by 100.
                follow.xstart = float(follow.xstart + sign * (s * dy + c * dx) * follow.scale);
                follow.ystart = float(follow.ystart + sign * (c * dy - s * dx) * follow.scale);
                pos = atStart ? pos + 1 : pos - 1;
                break;
            }
            case 3:  // reverse
                if (atStart) {
                    pos = -pos;
                    follow.speed = std::fabs(follow.speed);
                } else {
                    // Reflects the overshoot at the end: 1.03 becomes 0.97.
                    pos = 2 - pos;
                    follow.speed = -std::fabs(follow.speed);
                }
                break;
            default:  // stop
                if (follow.speed != 0) {
                    pos = pos >= 1 ? 1.0f : 0.0f;
                    // Ends the following for later calls; the local path pointer still places the
                    // instance at the end point below.
                    follow.index = -1;
                }
                break;
        }
    }
    follow.position = pos;
    const SPoint p = At(path, pos), p0 = At(path, 0);
    const double rx = p.x - p0.x, ry = p.y - p0.y;
    const float x = float(follow.xstart + (s * ry + c * rx) * follow.scale);
    const float y = float(follow.ystart + (c * ry - s * rx) * follow.scale);
    // The displacement is taken before SetPosition overwrites the old place; passing it through
    // the speeds turns the direction along the path.
    if (x - i_x != i_hspeed) {
        i_hspeed = x - i_x;
        ComputeSpeedDirection();
    }
    if (y - i_y != i_vspeed) {
        i_vspeed = y - i_y;
        ComputeSpeedDirection();
    }
    // Clears the speeds, which held only this displacement. ComputeHVSpeed reads the direction
    // without changing it, so the new direction stays.
    if (i_speed != 0) {
        i_speed = 0;
        ComputeHVSpeed();
    }
    SetPosition(x, y);
    return reachedEnd;
}
