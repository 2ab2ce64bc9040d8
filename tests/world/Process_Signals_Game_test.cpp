// The runner as a process under signals from outside:
// - killed (SIGKILL) 8 times at seeded points while it saves large files
//   over and over, it always leaves the old file or the new one, whole,
//   never a cut one, and at most one temporary file beside each;
// - a game stuck in an endless loop ends with exit code 0 on SIGTERM and
//   SIGINT, running its game end event as a closed window does.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <random>
#include <thread>

#include "world/Runner_Process.h"

namespace {

using namespace wftest;

TEST(ProcessSignals, KilledWhileSavingLeavesWholeFiles) {
    TempDir dir;
    const std::string game = dir.File("save_crash.win");
    ASSERT_EQ(Pack(GameProject("save_crash"), game, false), "");
    const std::string reader = "python3 " + Quote(std::string(WF_SOURCE_DIR) + "/tests/world/data/read_saved_game.py");
    // 8 kills: runners in a few save areas of their own at once, each area
    // killed twice, so that most of the time goes into saving rather than
    // into starting runners one after another. After its first line a runner
    // does nothing but write the two files, so nearly every kill lands inside
    // a write; the second round starts over the files (and any temporary
    // file) a killed runner left. Each kill costs a start of the runner:
    // more rounds add time, not cases.
    constexpr int kAreas = 4, kKills = 8;
    std::mt19937 random(37);
    for (int round = 0; round < kKills / kAreas; ++round) {
        std::vector<std::unique_ptr<RunnerProcess>> runners;
        std::vector<std::string> outputs;
        for (int area = 0; area < kAreas; ++area) {
            outputs.push_back(dir.File("out" + std::to_string(round) + "-" + std::to_string(area) + ".txt"));
            runners.push_back(std::make_unique<RunnerProcess>(
                dir, std::vector<std::string>{"-game", game, "-output", outputs.back(), "-headless", "-noaudio"},
                std::to_string(area)));
        }
        for (int area = 0; area < kAreas; ++area) {
            SCOPED_TRACE("round " + std::to_string(round) + ", area " + std::to_string(area));
            // Both files stand whole from an area's first round on (an
            // earlier run's, or this one's); the kill lands at a seeded
            // moment of a later round, inside a write or between writes.
            const int pause = std::uniform_int_distribution<int>(0, 500)(random);
            ASSERT_TRUE(WaitForText(outputs[size_t(area)], "saved 1", 120)) << ReadText(outputs[size_t(area)]);
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            runners[size_t(area)]->Signal(SIGKILL);
            ASSERT_EQ(runners[size_t(area)]->Wait(30), -1 - SIGKILL);

            const std::string folder = dir.File("save" + std::to_string(area) + "/SaveCrashGame");
            const std::string bytes = ReadText(folder + "/big.bin");
            ASSERT_EQ(bytes.size(), 4194304u);
            EXPECT_EQ(bytes.find_first_not_of(bytes[0]), std::string::npos) << "a buffer save of two rounds";
            const RunResult read = RunCommand(reader + " " + Quote(folder + "/slot.sav"));
            EXPECT_EQ(read.exitCode, 0) << read.output.substr(read.output.size() > 400 ? read.output.size() - 400 : 0);
            size_t files = 0;
            for (const auto& entry : fs::directory_iterator(folder)) {
                (void)entry;
                ++files;
            }
            // A temporary file of the round that was cut may stand beside
            // them; never more than one of each, and never in place of the saves.
            EXPECT_LE(files, 4u);
        }
    }
}

// The game spins in `while (true) {}` in its step event; the signal ends it.
TEST(ProcessSignals, EndlessLoopEndsOnSigtermAndSigint) {
    TempDir dir;
    for (const bool bytecode : {false, true}) {
        const std::string game = dir.File(bytecode ? "stop-bc.win" : "stop.win");
        ASSERT_EQ(Pack(GameProject("stop_loop"), game, bytecode), "");
        for (const int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(bytecode ? "bytecode " : "source ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
            const std::string output = game + std::to_string(signal) + ".out";
            RunnerProcess runner(dir, {"-game", game, "-output", output, "-headless", "-noaudio"});
            ASSERT_TRUE(WaitForText(output, "spinning", 60)) << ReadText(output);
            // Into the loop: the step comes right after the create event.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            runner.Signal(signal);
            EXPECT_EQ(runner.Wait(60), 0);
            EXPECT_EQ(Lines(ReadText(output)), (std::vector<std::string>{"spinning", "game end"}));
        }
    }
}

}  // namespace
