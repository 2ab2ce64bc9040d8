// A packed game run end to end in both of its forms: a probe asks about a
// crowd of walls, a wall's child, a disc with a precise mask and an instance
// without a sprite, through the place, position, collision and distance
// builtins, and then alone in a room of its own; the log equals a golden
// file.
#include <gtest/gtest.h>

#include <filesystem>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

// The bytecode form reads the function table before the objects: the loader
// checks an object's code when it binds the object's events, and until the
// function table has been read the call operands still hold the links of
// the reference chains, which pass the check only while they are short.
std::string BytecodeProject(const TempDir& dir) {
    const std::string copy = dir.File("collisions-bc");
    fs::copy(GameProject("collisions"), copy, fs::copy_options::recursive);
    std::string project = ReadText(copy + "/project.json");
    const size_t end = project.rfind('}');
    project.insert(end, R"(, "chunk_order": ["GEN8", "OPTN", "SPRT", "BGND", "SCPT", "FONT", "TPAG", "CODE", "VARI",
                              "FUNC", "OBJT", "ROOM", "TXTR"]
)");
    WriteText(copy + "/project.json", project);
    return copy;
}

TEST(CollisionsGameTest, QueriesInBothFormsMatchTheGoldenLog) {
    TempDir dir;
    EnvGuard clock{"WF_TEST_FAKE_CLOCK", "1"};
    const std::vector<std::string> expected = Lines(ReadText(GameProject("collisions") + "/expected.log"));
    ASSERT_GT(expected.size(), 90u);
    for (const bool bytecode : {false, true}) {
        const std::string game = dir.File(bytecode ? "collisions-bc.win" : "collisions.win");
        ASSERT_EQ(Pack(bytecode ? BytecodeProject(dir) : GameProject("collisions"), game, bytecode), "");
        const std::string output = game + ".out";
        const RunResult r = RunRunner(dir, {"-game", game, "-headless", "-output", output}, 10);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(Lines(ReadText(output)), expected) << (bytecode ? "bytecode" : "source");
    }
}

}  // namespace
