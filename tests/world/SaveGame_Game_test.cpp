// A packed game saves, changes its state and goes to another room, loads,
// and finds positions, variables, the room and the captions as saved; a
// cut-off copy of the save loads nothing; a save into a buffer loads back.
// The saved file is read by an independent reader.
#include <gtest/gtest.h>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(SaveGameTest, APackedGameSavesAndLoadsInBothForms) {
    TempDir dir;
    const std::vector<std::string> expected = {
        "phase 0: room 0 caption Room one score Score: '0 mover x 100",
        "phase 1: room 0 caption Saved room score Points: 12 mover x 102 v 2.50 is 2.5 1 name hero hp 0.12",
        "in room 1 score Changed: 99",
        // Loaded: the mover where it was when the game was saved.
        "phase 2: room 0 caption Saved room score Points: 12 mover x 100 v 2.50 is 2.5 1 name hero hp 0.12",
        // The cut-off save changed nothing (v was set to 3 after it was queued).
        "phase 3: room 0 caption Saved room score Points: 12 mover x 102 v 3 is 2.5 0 name hero hp 0.12",
        // Loaded from the buffer: the mover's x and v as they were saved.
        "phase 4: room 0 caption Saved room score Points: 12 mover x 102 v 3 is 2.5 0 name hero hp 0.12",
    };
    const std::vector<std::string> file = {
        "room 0 new_room -1 score 12 caption_score 'Points: ' lives -1 health 100.0 caption_lives 'Lives: '",
        "globals mark=0.0 name='hero' v=2.5",
        "slots 2",
        "room 0 caption 'Saved room' size 640x480 speed 30 tiles 0",
        "  active 100001 object 0 at 8,8 hp=0.125",
        "  active 100002 object 1 at 100,50 tag='mover'",
        "virtual buttons 128",
    };
    RunGameInBothForms(dir, "saves", 20, {"-headless"}, [&](const GameRun& run) {
        SCOPED_TRACE(run.Form());
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(Lines(run.log), expected);

        const std::string saved = dir.File("save/SavesGame/slot.sav");
        const RunResult read =
            RunCommand("python3 " + Quote(std::string(WF_SOURCE_DIR) + "/tests/world/data/read_saved_game.py") + " " +
                       Quote(saved) + " 2>&1");
        EXPECT_EQ(read.exitCode, 0) << read.output;
        EXPECT_EQ(Lines(read.output), file);
        fs::remove(saved);
    });
}

}  // namespace
