// The game switch: a game that calls zrg_player_run ends at the end of its
// frame, the second game runs in the next pass of the same process (where
// zrg_player_restarted answers 1) with the save folder the first game named
// as its save area, and the first game runs again after it in its own.
#include <gtest/gtest.h>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(GameSwitch, RunsTheSecondGameAndComesBack) {
    // Three passes create and release the OpenGL device three times; the leak
    // checker's exit-time scan then trips over the driver's leftover state, so
    // the runner of this test runs without it (the passes' own leaks are covered
    // by the single-pass games).
    EnvGuard noLeakCheck("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0");
    TempDir dir;
    for (bool bytecode : {false, true}) {
        ASSERT_EQ(Pack(GameProject("switch_first"), dir.File("switch_first.win"), bytecode), "");
        ASSERT_EQ(Pack(GameProject("switch_second"), dir.File("switch_second.win"), bytecode), "");
        const RunResult r = RunRunner(dir, {"-game", dir.File("switch_first.win")});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const std::string ownArea = dir.File("save/SwitchFirstGame/");
        const std::string first = "first game, restarted 0, saves in " + ownArea + "\n";
        const std::string second = "second game, restarted 1, arguments '', saves in " + ownArea + "second_saves/\n";
        const std::string again = "first game, restarted 1, saves in " + ownArea + "\n";
        const size_t a = r.output.find(first), b = r.output.find(second), c = r.output.find(again);
        ASSERT_NE(a, std::string::npos) << r.output;
        ASSERT_NE(b, std::string::npos) << r.output;
        ASSERT_NE(c, std::string::npos) << r.output;
        EXPECT_LT(a, b);
        EXPECT_LT(b, c);
        EXPECT_NE(r.output.find("-game \"" + dir.File("switch_second.win") + "\" -exit \"" +
                                dir.File("switch_first.win") + "\""),
                  std::string::npos)
            << r.output;
        EXPECT_TRUE(fs::exists(ownArea + "second_saves/proof.bin")) << r.output;
        EXPECT_FALSE(fs::exists(dir.File("save/SwitchSecondGame/proof.bin")));
        fs::remove_all(dir.File("save"));
    }
}

}  // namespace
