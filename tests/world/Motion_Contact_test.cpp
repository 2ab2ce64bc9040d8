// The pieces of a straight move to contact: where single-precision steps
// leave a coordinate, taken many at once, against the loop that adds them
// one by one; and the steps that certainly keep a box apart from others.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "world/motion/Motion_Contact.h"

namespace {

float Loop(float x, float d, int64_t n) {
    for (; n > 0; --n) x += d;
    return x;
}

TEST(MotionContact, StepsAlongLeaveACoordinateWhereTheLoopDoes) {
    struct Case {
        float x, d;
        int64_t n;
    };
    const Case cases[] = {
        {0, 1, 20000000},           // whole steps up to 2^24, where x + 1 rounds back
        {0, 0.70710677f, 3000000},  // a diagonal's step, through many powers of two
        {-1000000, 0.3f, 4000000},  // up through zero
        {1e7f, -0.9f, 2000000},     // down, with steps that round
        {5, 1e-7f, 1000},           // too small to change x at all
        {0, 0.5f, 3000000},         // ties to even on the way
        {3, 1.5f, 2000000},        {-7, -0.25f, 3000000},  {0.1f, 0.1f, 1},
        {0.1f, 0.1f, 0},           {1e-30f, 1e-31f, 1000},  // tiny values, stepped one by one
        {100, -0.6f, 500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Motion_StepsAlong(c.x, c.d, c.n), Loop(c.x, c.d, c.n)) << c.x << " + " << c.d << " x " << c.n;
    // Past where steps stop changing it, any number of steps leaves x there.
    EXPECT_EQ(Motion_StepsAlong(0, 1, 2000000000), 16777216.0f);
    EXPECT_TRUE(std::isnan(Motion_StepsAlong(0, NAN, 2000000000)));
    EXPECT_EQ(Motion_StepsAlong(0, INFINITY, 5), INFINITY);
}

TEST(MotionContact, ClearStepsKeepTheBoxApartAndDropWhatIsPassed) {
    // An 8 x 8 box at (0, 0); boxes ahead on the right, one above the path
    // and one behind.
    const SRect own{0, 0, 7, 7};
    const std::vector<SRect> others = {{100, 0, 107, 7}, {50, 40, 57, 47}, {-50, 0, -43, 7}};
    CMotionClearance clear(own, 0, 0, others);
    // To the right: the box behind and the one above are out of the way.
    const int64_t first = clear.ClearSteps(0, 0, 1, 0, 1000000);
    EXPECT_EQ(clear.Ahead(), 1u);
    EXPECT_GT(first, 10);
    EXPECT_LE(first + 7, 100 - 2) << "the box stops short of the one ahead, give or take a margin";
    // Walking on as a mover would, only the steps near the box are left.
    float x = 0;
    int64_t tested = 0, calls = 0;
    for (int64_t n = 1000; n > 0 && ++calls < 100;) {
        const int64_t k = clear.ClearSteps(x, 0, 1, 0, n);
        if (k == 0) {
            if (x + 1 + 7 >= 100) break;  // the next would touch
            ++tested, x += 1, --n;
        } else {
            x = Motion_StepsAlong(x, 1, k), n -= k;
        }
    }
    EXPECT_EQ(x, 92);
    EXPECT_LE(tested, 6);
    EXPECT_LE(calls, 20);
    // A clearance serves one direction: moving left, the box behind is the
    // one ahead; moving down, nothing is.
    CMotionClearance left(own, 0, 0, others);
    const int64_t back = left.ClearSteps(0, 0, -1, 0, 1000000);
    EXPECT_GT(back, 5);
    EXPECT_LE(back, 43 - 2);
    CMotionClearance down(own, 0, 0, others);
    EXPECT_EQ(down.ClearSteps(0, 0, 0, 1, 123456789), 123456789);
    EXPECT_EQ(down.Ahead(), 0u);
    // A position that is not a number is never clear.
    CMotionClearance lost(own, NAN, 0, {});
    EXPECT_EQ(lost.ClearSteps(NAN, 0, 1, 0, 10), 0);
}

}  // namespace
