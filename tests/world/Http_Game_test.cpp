// A packed game that fetches from a server on the loopback address: its HTTP
// events reach the instance with the response, a file lands in the save area
// and reads back, and a refused address answers -1 at once.
#include <gtest/gtest.h>

#include <algorithm>

#include "builtins/Http_TestServer.h"
#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(HttpGameTest, RequestsReachTheInstanceAsHttpEventsInBothForms) {
    TempDir dir;
    HttpTestServer server;
    EnvGuard base{"HTTP_GAME_BASE", server.Url("").c_str()};
    const std::vector<std::string> expected = {"file 200 0 hello world", "missing 404 0 nope", "refused -1",
                                               "text 200 0 hello world"};
    // The game ends itself once its requests are answered; under the fake
    // clock frames do not wait, so the frame limit is only a safety net.
    RunGameInBothForms(dir, "http", 200000, {}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        // The three requests finish in any order.
        std::vector<std::string> lines = Lines(run.log);
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, expected) << run.Form() << "\n" << run.log;
    });
}

// Requests still stalled on the server when the game ends (more than the
// threads that work them, of each kind) end with it: the game's end destroys
// every pending record without its event (the sanitizer build's leak check
// finds any it leaves), cancels the transfers under way and ends at once.
TEST(HttpGameTest, TheGamesEndDestroysTheRequestsStillPending) {
    TempDir dir;
    HttpTestServer server;
    EnvGuard base{"HTTP_GAME_BASE", server.Url("").c_str()};
    RunGameInBothForms(dir, "http_end", 200, {}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.Form() << "\n" << run.result.output;
        EXPECT_EQ(run.result.output.find("LeakSanitizer"), std::string::npos) << run.result.output;
        EXPECT_EQ(Lines(run.log), (std::vector<std::string>{"asked", "ending"})) << run.Form() << "\n" << run.log;
    });
}

}  // namespace
