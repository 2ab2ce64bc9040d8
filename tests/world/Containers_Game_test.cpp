// A packed game that uses the containers and buffers as a game does: nested
// maps and lists freed with the map that holds them, the order in which ids
// come back, grid regions, disks and searches, every buffer value type, seek,
// peek, poke, fill, copy, digests and base64, and an asynchronous save and
// load with their Save/Load events. Its log is compared with a golden file in
// both forms of the game.
#include <gtest/gtest.h>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(ContainersGame, TheLogEqualsTheGoldenFileInBothForms) {
    TempDir dir;
    const std::string expected = ReadText(GameProject("containers") + "/expected.log");
    const uint8_t saved[] = {200, 0xFB, 0x60, 0xEA, 0xD0, 0x8A, 0, 0x28, 0x6B, 0xEE, 0x00, 0x6C};
    for (const bool bytecode : {false, true}) {
        fs::remove_all(dir.File("save"));
        const std::string game = dir.File(bytecode ? "containers-bc.win" : "containers.win");
        ASSERT_EQ(Pack(GameProject("containers"), game, bytecode), "");
        const std::string output = game + ".out";
        const RunResult r = RunRunner(dir, {"-game", game, "-output", output}, 10);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(ReadText(output), expected) << (bytecode ? "bytecode" : "source");
        // The first 12 bytes of the buffer, saved under the "default" group.
        EXPECT_EQ(ReadText(dir.File("save/ContainersGame/default/demo.bin")),
                  std::string(reinterpret_cast<const char*>(saved), sizeof saved));
    }
}

}  // namespace
