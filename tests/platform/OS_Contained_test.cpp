// Work run in a forked child: what it wrote comes back however it ended, a
// crash or a hang ends only the child, and the caller reads each ending as
// what it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/os/OS_Contained.h"

namespace {

TEST(ContainedWork, EveryEndingIsTold) {
    const struct {
        const char* name;
        std::function<int(int)> work;
        int idleMs;
        EContainedEnd end;
        int code;
        const char* output;
    } cases[] = {
        {"returns", [](int fd) { return OS_ContainedWrite(fd, "abc", 3) ? 0 : 9; }, 60000, EContainedEnd::Finished, 0,
         "abc"},
        {"returns a code", [](int fd) { return OS_ContainedWrite(fd, "d", 1) ? 7 : 9; }, 60000,
         EContainedEnd::Finished, 7, "d"},
        {"faults",
         [](int fd) {
             OS_ContainedWrite(fd, "x", 1);
             std::raise(SIGSEGV);
             return 0;
         },
         60000, EContainedEnd::Crashed, SIGSEGV, "x"},
        {"aborts",
         [](int fd) {
             OS_ContainedWrite(fd, "y", 1);
             std::abort();
             return 0;
         },
         60000, EContainedEnd::Crashed, SIGABRT, "y"},
        {"throws", [](int) -> int { throw 1; }, 60000, EContainedEnd::Crashed, 128 + 126, ""},
        // Writes once, then never again: killed once it has been silent for the idle time.
        {"hangs",
         [](int fd) {
             OS_ContainedWrite(fd, "z", 1);
             for (;;) pause();
             return 0;
         },
         200, EContainedEnd::TimedOut, 0, "z"},
    };
    for (const auto& c : cases) {
        const SContainedRun run = OS_RunContained(c.work, c.idleMs);
        EXPECT_EQ(int(run.end), int(c.end)) << c.name;
        EXPECT_EQ(run.code, c.code) << c.name;
        EXPECT_EQ(run.output, c.output) << c.name;
    }
    // Large results arrive whole.
    const std::string big(1 << 20, 'q');
    const SContainedRun run = OS_RunContained([&](int fd) { return OS_ContainedWrite(fd, big.data(), big.size()) ? 0 : 1; },
                                              60000);
    EXPECT_EQ(int(run.end), int(EContainedEnd::Finished));
    EXPECT_EQ(run.output == big, true);
}

// A helper that stays answers request after request; one that dies on a
// request fails that request alone, and a new one takes over.
TEST(ContainedWork, AHelperThatStaysAnswersUntilItDies) {
    COSContainedServer server;
    const auto serve = [](const std::string& request) {
        if (request == "die") std::raise(SIGSEGV);
        if (request == "hang") for (;;) pause();
        return "<" + request + ">";
    };
    ASSERT_TRUE(server.Start(serve));
    const struct {
        const char* request;
        bool answered;
        const char* reply;
    } cases[] = {{"a", true, "<a>"}, {"", true, "<>"}, {"die", false, ""}, {"b", true, "<b>"}, {"hang", false, ""},
                 {"c", true, "<c>"}};
    for (const auto& c : cases) {
        if (!server.Running()) ASSERT_TRUE(server.Start(serve));
        std::string reply;
        EXPECT_EQ(server.Ask(c.request, std::string(c.request) == "hang" ? 200 : 60000, &reply), c.answered)
            << c.request;
        if (c.answered) EXPECT_EQ(reply, c.reply) << c.request;
        EXPECT_EQ(server.Running(), c.answered) << c.request;
    }
    server.Stop();
    EXPECT_FALSE(server.Running());
}

}  // namespace
