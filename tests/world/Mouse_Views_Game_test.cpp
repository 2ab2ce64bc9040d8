// A packed game whose room scrolls a view to (100, 80) and shows its
// 200 x 150 port in a window of 400 x 300: a click at a window point lands
// on the instance under the pointer in the room, in both forms.
#include <gtest/gtest.h>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(MouseViewsGame, ClickReachesTheInstanceUnderThePointer) {
    TempDir dir;
    // Window (304, 244) is port (152, 122), room (252, 202): on "near" at (250, 200).
    EnvGuard input("WF_TEST_INPUT", "2:m304,244 3:md1 4:mu1");
    const std::vector<std::string> expected = {"enter near", "left pressed on near at 252,202",
                                               "global left pressed seen by near", "global left pressed seen by far"};
    RunGameInBothForms(dir, "mouse_views", 10, {}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(Lines(run.log), expected) << run.Form();
    });
}

}  // namespace
