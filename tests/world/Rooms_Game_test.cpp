// A packed game run end to end in both of its forms: instances made from
// room records with their create events and creation code, an alarm and motion, a persistent
// instance carried between rooms without a second create event, a
// persistent room keeping its instances, and room changes and the game's end
// asked for by game code.
#include <gtest/gtest.h>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(RoomsGameTest, RoomsAndPersistentInstancesInBothForms) {
    TempDir dir;
    EnvGuard clock{"WF_TEST_FAKE_CLOCK", "1"};
    // Once a room change is asked for, the rest of the step's events wait
    // (the resident's step after the keeper's last one).
    const std::vector<std::string> expected = {
        "keeper create",
        "visitor create",
        "guest create",
        "visitor code",
        "keeper room start",  // rm_start
        "step",
        "step",
        "visitor room end",
        "resident create",
        "keeper room start",
        "resident alarm at x 30",
        "step",
        "resident step at x 30",
        "step",  // rm_kept: the alarm set in the create event fires in the first step
        "visitor create",
        "guest create",
        "visitor code",
        "keeper room start",
        "step",
        "step",  // rm_start again
        "visitor room end",
        // rm_kept, kept: no second create, and the resident where it was
        "keeper room start",
        "step",
        "resident step at x 32",
        "step",
    };
    RunGameInBothForms(dir, "rooms", 30, {"-headless"}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(Lines(run.log), expected) << run.Form();
    });
}

}  // namespace

namespace {

using namespace wftest;

// A room's creation code runs on a stand-in instance of its own: it sets
// variables on it, reads them back and hands a value on through a global.
TEST(RoomsGameTest, CreationCodeSetsVariablesOnItsStandIn) {
    TempDir dir;
    const std::vector<std::string> expected = {"room code: made 5 x 3 id 0", "step sees 10"};
    RunGameInBothForms(dir, "room_code", 5, {}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(Lines(run.log), expected) << run.Form();
    });
}

}  // namespace
