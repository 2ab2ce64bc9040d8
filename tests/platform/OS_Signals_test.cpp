// The rules for children this process forks, once the stop signals are
// installed: an exit in a child runs none of the parent's exit handlers;
// the child of a modal wait ends at a stop, whether the stop comes before
// its fork or while it runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/os/OS_Dialog.h"
#include "platform/os/OS_Signals.h"

namespace {

// The exit handler of the parent: in a child that ran it, it leaves a file.
std::string g_exitMarker;
void MarkExit() {
    if (g_exitMarker.empty()) return;
    if (FILE* f = std::fopen(g_exitMarker.c_str(), "w")) std::fclose(f);
}

// Forks a child that runs `child` and returns its wait status.
template <typename F>
int ForkAndWait(F child) {
    const pid_t pid = fork();
    if (pid == 0) {
        child();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

class ForkedChildren : public ::testing::Test {
protected:
    void SetUp() override {
        OS_InstallStopSignals();
        OS_SetStopRequested(false);
    }
    void TearDown() override { OS_SetStopRequested(false); }
};

TEST_F(ForkedChildren, AnExitInAChildRunsNoExitHandlerOfTheParent) {
    static const bool hooked = std::atexit(MarkExit) == 0;
    ASSERT_TRUE(hooked);
    char folder[] = "/tmp/wf_signals_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    g_exitMarker = std::string(folder) + "/exit-handler-ran";
    const int status = ForkAndWait([] { std::exit(3); });
    const bool ran = access(g_exitMarker.c_str(), F_OK) == 0;
    std::remove(g_exitMarker.c_str());
    rmdir(folder);
    g_exitMarker.clear();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_FALSE(ran) << "the parent's exit handler ran in the child";
}

TEST_F(ForkedChildren, TheChildOfAModalWaitEndsAtAStop) {
    {
        // Asked for before the fork: the child ends at once.
        OS_SetStopRequested(true);
        const COSStoppableChildScope watch;
        const int status = ForkAndWait([] {
            alarm(20);  // a child nothing ends goes by itself, failing the case
            pause();
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        OS_SetStopRequested(false);
    }
    {
        // Asked for (by the signal) while the child waits: it is killed.
        const COSStoppableChildScope watch;
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            (void)!write(ready[1], "r", 1);
            alarm(20);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);  // forked, its id published
        close(ready[0]);
        kill(getpid(), SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(OS_StopRequested());
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
    }
    OS_SetStopRequested(false);
    // Outside a modal wait a child is no one's to end.
    const int status = ForkAndWait([] {});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The first child of this process, once there is one (at most 20 seconds).
pid_t FirstChild() {
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in("/proc/self/task/" + std::to_string(getpid()) + "/children");
        pid_t pid = 0;
        if (in >> pid && pid > 0) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// A dialog program (here `sleep`, which would take 20 seconds) started
// without a fork handler inside a modal wait ends at a stop too.
TEST_F(ForkedChildren, ADialogProgramOfAModalWaitEndsAtAStop) {
    std::string out;
    {
        OS_SetStopRequested(true);
        const COSStoppableChildScope watch;
        EXPECT_EQ(OS_RunCaptured({"sleep", "20"}, &out), -1);
        OS_SetStopRequested(false);
    }
    {
        const COSStoppableChildScope watch;
        std::thread stop([] {
            if (FirstChild() > 0) kill(getpid(), SIGTERM);
        });
        EXPECT_EQ(OS_RunCaptured({"sleep", "20"}, &out), -1);
        stop.join();
        EXPECT_TRUE(OS_StopRequested());
    }
    OS_SetStopRequested(false);
    EXPECT_EQ(OS_RunCaptured({"sh", "-c", "echo done"}, &out), 0);
    EXPECT_EQ(out, "done");
}

}  // namespace
