// Events run from code end to end: event_inherited up a chain of three
// objects, event_user calling event_user, event_perform of an event only a
// parent has and of one no object has, event_perform from within a with, an
// instance destroyed while a with walks its object, a with over an id and
// over the id of a destroyed instance, nesting six deep and back, the
// caller's locals kept, and a script's argument slots that an event it runs
// writes kept across the script's own calls; event_inherited inside a with,
// as a value, from a script (its argument slots), with an instance that its
// parent's code destroys, and an error in a parent's code reached from a
// script (the report names that code alone); a parent's code and an event
// of variables alone, each run again from one call. The log is compared
// with a golden file in both forms of the game.
#include <gtest/gtest.h>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(NestedEventsGameTest, EventsRunFromCodeAsTheirCallersExpect) {
    TempDir dir;
    const std::string expected = ReadText(GameProject("nested_events") + "/expected.log");
    RunGameInBothForms(dir, "nested_events", 5, {"-headless"}, [&](const GameRun& run) {
        // The fatal error of the last case ends the process with -1.
        EXPECT_EQ(run.result.exitCode, 255) << run.result.output;
        EXPECT_EQ(WithoutVariableIds(run.log), expected) << run.Form();
    });
}

}  // namespace
