// A packed game run end to end in both of its forms: its events create,
// find, count, change, copy, deactivate, reactivate and destroy instances
// (also inside a with-loop), ask about the room order and change rooms
// (next, previous, goto, restart) until going past the last room ends the
// game with a fatal error. Its log is compared with a golden file.
#include <gtest/gtest.h>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(InstancesGameTest, TheLogEqualsTheGoldenFileInBothForms) {
    TempDir dir;
    const std::string expected = ReadText(GameProject("instances") + "/expected.log");
    RunGameInBothForms(dir, "instances", 30, {"-headless"}, [&](const GameRun& run) {
        // The fatal error ends the process with -1.
        EXPECT_EQ(run.result.exitCode, 255) << run.result.output;
        EXPECT_EQ(WithoutVariableIds(run.log), expected) << run.Form();
    });
}

// Code is checked as the objects holding it are read: the function
// references must be patched by then, even where two uses of one function
// lie further apart than there are builtins.
TEST(InstancesGameTest, FarApartFunctionReferencesLoadAsBytecode) {
    TempDir dir;
    std::string filler;
    for (int i = 0; i < 400; ++i) filler += "x = 1;\\n";
    fs::create_directories(dir.File("far"));
    WriteText(dir.File("far/project.json"),
              R"({"name": "Far", "objects": [{"name": "o", "events": [
                   {"type": "create", "code": "show_debug_message(string(room_next(room)));"},
                   {"type": "step", "code": ")" +
                  filler + R"(show_debug_message(string(room_next(room))); game_end();"}]}],
                 "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": "o"}]}], "room_order": [0]})");
    const std::string game = dir.File("far.win");
    ASSERT_EQ(Pack(dir.File("far"), game, true), "");
    const RunResult r = RunRunner(dir, {"-game", game, "-headless", "-output", dir.File("far.out")}, 5);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Lines(ReadText(dir.File("far.out"))), (std::vector<std::string>{"-1", "-1"}));
}

}  // namespace
