// A packed game using the in-app purchase and push builtins on a platform
// without a store or notifications: activation is answered with status -1
// in the next step's in-app purchase event, later requests are ignored, the
// tables still answer, a deprecated routine ends the game, and every push
// builtin answers that nothing is supported.
#include <gtest/gtest.h>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(StorePushGameTest, TheStoreIsUnavailableAndPushIsNotSupported) {
    TempDir dir;
    EnvGuard clock{"WF_TEST_FAKE_CLOCK", "1"};
    const std::vector<std::string> expected = {
        "status -2",
        "status 0",
        "BILLING: Request deferred, store isn't available right now",  // the second activation
        "BILLING: Request deferred, store isn't available right now",  // the purchase
        "acquire gem 0",
        "BILLING(R): Error, product nope does not exist",
        "acquire nope -1",
        "push 0",
        "push 0",
        "first -1 0",
        "next -1",
        "cancel -1",
        "iap event type 0 status -1, store -1",
        "BILLING: Request ignored; Store is not available",
        "acquire sword 1",
        "BILLING: Request ignored; Store is not available",  // details of an unverified product
        "details 1 sword Sword 1.50 verified 0",
        "details nope 0 Sword",  // the map is left as it was
        "purchase 1 sword status -2",
        "purchased 0",
        "product gem",
        "product sword",
        "BILLING: Request ignored; Store is not available",  // restore
        "BILLING: Request ignored; Store is not available",  // consume
        "ERROR!!! :: IAP routine has been deprecated",
    };
    RunGameInBothForms(dir, "store_push", 10, {}, [&](const GameRun& run) {
        std::vector<std::string> log;
        for (const std::string& line : Lines(run.log))
            if (!line.empty()) log.push_back(line);
        EXPECT_EQ(log, expected) << run.Form();
        size_t lines = 0;
        for (size_t at = run.result.output.find("Push notification functionality not supported on this platform");
             at != std::string::npos;
             at = run.result.output.find("Push notification functionality not supported on this platform", at + 1))
            ++lines;
        EXPECT_EQ(lines, 2u) << run.result.output;
    });
}

}  // namespace
