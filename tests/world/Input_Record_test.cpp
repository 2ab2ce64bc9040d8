// The runner's -record and -playback switches end to end: a recorded run
// writes one frame per step holding the step's input, and a cut-short
// recording ends playback with a clear line and a normal end.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "world/World_TestSupport.h"
#include "world/input/IO_Main.h"
#include "world/input/IO_Record.h"

namespace {

using namespace wftest;

std::vector<uint8_t> ReadBytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(InputRecording, RecordedRunHoldsEachStepAndACutPlaybackEndsCleanly) {
    TempDir dir;
    const std::string game = dir.File("game.win");
    ASSERT_EQ(Pack(GameProject("first_room"), game, false), "");
    const std::string file = dir.File("run.rec");
    RunResult recorded;
    {
        // Step 2: A down and "h" typed; step 4: A up.
        EnvGuard input("WF_TEST_INPUT", "2:kd65 2:c104 4:ku65 4:m7,9");
        recorded = RunRunner(dir, {"-game", game, "-record", file}, 6);
    }
    ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
    const std::vector<uint8_t> bytes = ReadBytesOf(file);
    ASSERT_GE(bytes.size(), size_t(5 * IO_RECORD_FRAME_SIZE));
    ASSERT_EQ(bytes.size() % IO_RECORD_FRAME_SIZE, 0u);
    auto frame = [&](int step) {
        SInputState s{};
        IO_RecordDecode(bytes.data() + size_t(step - 1) * IO_RECORD_FRAME_SIZE, IO_RECORD_FRAME_SIZE, &s);
        return s;
    };
    EXPECT_EQ(frame(1).key, 0);
    EXPECT_EQ(frame(2).pressed[65], 1);
    EXPECT_EQ(frame(2).string[0], 'h');
    EXPECT_EQ(frame(3).held[65], 1);
    EXPECT_EQ(frame(3).pressed[65], 0);
    EXPECT_EQ(frame(4).released[65], 1);
    EXPECT_EQ(frame(4).recordedMousex, 7);
    EXPECT_EQ(frame(4).recordedMousey, 9);

    // Playing back one and a half frames.
    const std::string cut = dir.File("cut.rec");
    {
        std::ofstream out(cut, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), IO_RECORD_FRAME_SIZE + IO_RECORD_FRAME_SIZE / 2);
    }
    const RunResult played = RunRunner(dir, {"-game", game, "-playback", cut}, 4);
    EXPECT_EQ(played.exitCode, 0) << played.output;
    EXPECT_NE(played.output.find("Input playback ended: the recording is cut short"), std::string::npos)
        << played.output;
}

}  // namespace
