// Straight moves made of unit steps (moving to contact): where a loop that
// adds a step to a single-precision position again and again leaves it, and
// how many of the next steps certainly keep an instance's bounding box apart
// from every box it could meet. With both, a move asks the collision tests
// only where a box is near, and a move of two thousand million steps costs
// what its near stretches do.
#pragma once

#include <cstdint>
#include <vector>

#include "gamedata/Sprite_Class.h"  // SRect

// x after n steps of `x += d` in single precision (rounded to nearest), as
// the loop would leave it; once a step no longer changes x the rest do not
// either. A run of steps that all add the same amount is taken at once, so
// any n costs a few operations for each power of two x passes.
float Motion_StepsAlong(float x, float d, int64_t n);

class CMotionClearance {
public:
    // `own`: the mover's bounding box with its position at (x, y); `others`:
    // the boxes of everything it could meet (all inclusive, as the collision
    // tests compare them).
    CMotionClearance(const SRect& own, float x, float y, const std::vector<SRect>& others);

    // How many of the next steps from (x, y), at most `limit`, certainly
    // keep the mover's box apart from every other box (the box moves with
    // the position, give or take the rounding of boxes); 0 when the next
    // step may meet one. Boxes the move has passed for good are dropped.
    int64_t ClearSteps(float x, float y, float dx, float dy, int64_t limit);

    // The boxes still ahead (tests).
    size_t Ahead() const { return m_zones.size(); }

private:
    // The positions of the mover at which its box may overlap another's.
    struct SZone {
        double left, top, right, bottom;
    };
    std::vector<SZone> m_zones;
};
