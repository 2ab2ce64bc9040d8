// A packed game whose asynchronous save reaches its instance: the request is
// queued in the create event and its Save-Load event runs in the step's
// asynchronous stage, with the result in async_load.
#include <gtest/gtest.h>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(AsyncGameTest, AnAsynchronousSaveReachesTheInstanceInBothForms) {
    TempDir dir;
    EnvGuard clock{"WF_TEST_FAKE_CLOCK", "1"};
    const std::vector<std::string> expected = {"queued", "step", "saved, status 1"};
    for (const bool bytecode : {false, true}) {
        const std::string game = dir.File(bytecode ? "async-bc.win" : "async.win");
        ASSERT_EQ(Pack(GameProject("async"), game, bytecode), "");
        const std::string output = game + ".out";
        const RunResult r = RunRunner(dir, {"-game", game, "-output", output}, 10);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(Lines(ReadText(output)), expected) << (bytecode ? "bytecode" : "source");
    }
}

}  // namespace
