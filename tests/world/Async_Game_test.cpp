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
    RunGameInBothForms(dir, "async", 10, {}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(Lines(run.log), expected) << run.Form();
    });
}

}  // namespace
