// Work run in a forked child: what it wrote comes back however it ended, a
// crash or a hang ends only the child, and the caller reads each ending as
// what it was; the child's memory and whole time are bounded, and a stop
// asked for while it runs ends it at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fcntl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/OS_Contained.h"
#include "platform/os/OS_Signals.h"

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
        {"returns a code", [](int fd) { return OS_ContainedWrite(fd, "d", 1) ? 7 : 9; }, 60000, EContainedEnd::Finished,
         7, "d"},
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
    const SContainedRun run =
        OS_RunContained([&](int fd) { return OS_ContainedWrite(fd, big.data(), big.size()) ? 0 : 1; }, 60000);
    EXPECT_EQ(int(run.end), int(EContainedEnd::Finished));
    EXPECT_EQ(run.output == big, true);
}

// This process's resident size, in KiB.
int64_t ResidentKiB() {
    const int fd = open("/proc/self/statm", O_RDONLY);
    char text[128] = {};
    const ssize_t n = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
    if (fd >= 0) close(fd);
    long size = 0, resident = 0;
    if (n <= 0 || std::sscanf(text, "%ld %ld", &size, &resident) != 2) return 0;
    return int64_t(resident) * sysconf(_SC_PAGESIZE) / 1024;
}

// Work that takes memory 32 MiB at a time, touching every page, up to 4 GiB:
// under a bound of 256 MiB the child fails, and its largest resident size
// stays within what it was forked with and the bound.
TEST(ContainedWork, MemoryIsBounded) {
    SContainedLimits limits;
    limits.idleMs = 60000;
    limits.memoryBytes = uint64_t(256) << 20;
    const int64_t forkedWith = ResidentKiB();
    ASSERT_GT(forkedWith, 0);
    const SContainedRun run = OS_RunContained(
        [](int fd) {
            std::vector<char*> blocks;
            for (int i = 0; i < 128; ++i) {
                char* block = static_cast<char*>(std::malloc(size_t(32) << 20));
                if (block == nullptr) return 3;
                for (size_t k = 0; k < (size_t(32) << 20); k += 4096) block[k] = 1;
                blocks.push_back(block);
                OS_ContainedWrite(fd, "+", 1);
            }
            return 0;
        },
        limits);
    EXPECT_FALSE(run.end == EContainedEnd::Finished && run.code == 0) << "took 4 GiB under a bound of 256 MiB";
    EXPECT_LE(run.output.size(), 8u) << "32 MiB blocks past the bound";
    EXPECT_LT(run.peakKiB, forkedWith + (256 + 64) * 1024) << "forked with " << forkedWith << " KiB";
}

// A child that keeps writing still ends at its whole time; one running when
// a stop is asked for (here the child itself sends the caller SIGTERM, and
// then hangs) is killed at once and told as stopped; a stop asked for before
// starts nothing.
TEST(ContainedWork, WholeTimeAndStopEndTheChild) {
    SContainedLimits limits;
    limits.idleMs = 60000;
    limits.totalMs = 300;
    SContainedRun run = OS_RunContained(
        [](int fd) {
            for (;;) {
                OS_ContainedWrite(fd, ".", 1);
                usleep(10000);
            }
            return 0;
        },
        limits);
    EXPECT_EQ(int(run.end), int(EContainedEnd::TimedOut));
    EXPECT_FALSE(run.output.empty());

    struct sigaction stop {
    }, saved{};
    stop.sa_handler = [](int) { OS_SetStopRequested(true); };
    sigemptyset(&stop.sa_mask);
    ASSERT_EQ(sigaction(SIGTERM, &stop, &saved), 0);
    limits.totalMs = 0;
    run = OS_RunContained(
        [](int fd) {
            OS_ContainedWrite(fd, "s", 1);
            kill(getppid(), SIGTERM);
            for (;;) pause();
            return 0;
        },
        limits);
    EXPECT_TRUE(OS_StopRequested());
    EXPECT_EQ(int(run.end), int(EContainedEnd::Stopped));
    run = OS_RunContained([](int) { return 0; }, limits);
    EXPECT_EQ(int(run.end), int(EContainedEnd::Stopped)) << "started under a stop";
    OS_SetStopRequested(false);
    sigaction(SIGTERM, &saved, nullptr);
}

// A helper that stays answers request after request; one that dies on a
// request fails that request alone, and a new one takes over.
TEST(ContainedWork, AHelperThatStaysAnswersUntilItDies) {
    COSContainedServer server;
    const auto serve = [](const std::string& request) {
        if (request == "die") std::raise(SIGSEGV);
        if (request == "hang")
            for (;;) pause();
        return "<" + request + ">";
    };
    ASSERT_TRUE(server.Start(serve));
    const struct {
        const char* request;
        bool answered;
        const char* reply;
    } cases[] = {{"a", true, "<a>"}, {"", true, "<>"},    {"die", false, ""},
                 {"b", true, "<b>"}, {"hang", false, ""}, {"c", true, "<c>"}};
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
