// A packed game whose object logs a distinct line in each of its draw
// events (Pre Draw, Draw Begin, Draw, Draw End, Post Draw, Draw GUI): in
// both forms each event runs its own code, in the frame's order.
#include <gtest/gtest.h>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(DrawEventsGame, EachDrawEventRunsItsOwnCodeInBothForms) {
    TempDir dir;
    const std::vector<std::string> expected = {"pre draw", "draw begin", "draw", "draw end", "post draw", "draw gui"};
    RunGameInBothForms(dir, "draw_events", 10, {}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(Lines(run.log), expected) << run.Form();
    });
}

}  // namespace
