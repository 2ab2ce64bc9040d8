// A packed game that changes, one writer at a time, what the step's walks
// over the room's list pass over: each motion case makes a subject while
// every instance stands still, then one writer (a speed, a motion builtin,
// gravity, a path, a new instance, activation, a loaded saved game) sets it
// moving within the step, before the motion stage, which must move it in
// that step; a timeline or a path started in a still room is seen by the
// next step's animation stage; a kept room's mover goes on moving when the
// room comes back.
// The drawing cases change what is drawn after frames that drew the same:
// an instance made visible or destroyed by an earlier instance's draw event
// in the same frame, visibility, deactivation and activation, an object
// change and a depth change. The log is compared with a golden file.
#include <gtest/gtest.h>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(WalkHintsGameTest, EveryWriterMovesOrDrawsInItsOwnStepInBothForms) {
    TempDir dir;
    const std::string expected = ReadText(GameProject("walk_hints") + "/expected.log");
    RunGameInBothForms(dir, "walk_hints", 110, {}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(run.log, expected) << run.Form();
    });
}

}  // namespace
