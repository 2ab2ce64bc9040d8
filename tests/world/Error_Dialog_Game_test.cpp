// The error dialog on a real X server (Xvfb), where SDL shows its box in a
// process of its own and the runner waits for it:
// - the error's line reaches the output before the dialog waits;
// - SIGTERM and SIGINT at the open dialog end the game as a closed window
//   does (the box goes, the game end event runs, exit code 0);
// - a runner killed outright, or whose display goes away, at the open
//   dialog leaves no process behind (the box's process never runs the
//   runner's exit handlers, which wait on threads it does not have).
// Each case skips, saying so, where Xvfb cannot start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "world/Runner_Process.h"

extern char** environ;

namespace {

using namespace wftest;

// An X server of the test's own on a free display (-displayfd), ended with
// the object.
class XServer {
public:
    XServer() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);  // dup2 clears close-on-exec
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24", nullptr};
        if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The server writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (m_pid > 0 && poll(&p, 1, 20000) == 1) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) m_display = ":" + number;
    }
    ~XServer() { Stop(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& Display() const { return m_display; }
    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// The process's state letter ('R', 'S', 'Z' ...), or 0 when it is gone.
char State(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

bool Alive(pid_t pid) {
    const char s = State(pid);
    return s != 0 && s != 'Z' && s != 'X';
}

// Waits (at most the seconds) until no process of the list lives; reaps
// those that were handed to this process.
bool AllGone(const std::vector<pid_t>& pids, int seconds) {
    for (int i = 0; i < seconds * 50; ++i) {
        bool any = false;
        for (pid_t pid : pids) {
            waitpid(pid, nullptr, WNOHANG);
            any = any || Alive(pid);
        }
        if (!any) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The runner's child processes (the box's), once there is one.
std::vector<pid_t> WaitForChildren(pid_t parent, int seconds) {
    for (int i = 0; i < seconds * 50; ++i) {
        std::vector<pid_t> children;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(parent) + "/task")) {
            std::istringstream in(ReadText(task.path().string() + "/children"));
            for (pid_t pid; in >> pid;) children.push_back(pid);
        }
        if (!children.empty()) return children;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

class ErrorDialogGame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Pack(GameProject("error_dialog"), game, false), "");
        if (x.Display().empty()) GTEST_SKIP() << "Xvfb cannot start here: the dialog needs an X server";
        // Orphans of the runner (a box left behind) come to this process,
        // which can tell them from the living and reap them.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    void TearDown() override {
        for (pid_t pid : seen)
            if (Alive(pid)) kill(pid, SIGKILL);
        AllGone(seen, 10);
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    // Starts the runner on the X server, with sound on the null output (its
    // feeder thread running, as a player's would), and waits until the
    // dialog is open: the error's line is in the output and the box's
    // process stands.
    // The X server here has no session bus beside it, as a player's desktop
    // has: the address names none, so that the bus library does not start
    // one through a process forked at a random moment (a fork taken while
    // another thread holds the sanitizer's allocator hangs the child, and
    // the runner waiting for it).
    std::unique_ptr<RunnerProcess> StartAtTheDialog(const std::string& name) {
        output = dir.File(name + ".out");
        auto runner = std::make_unique<RunnerProcess>(
            dir.File("save-" + name), dir.File("config-" + name),
            std::vector<std::string>{"-game", game, "-output", output}, RLIM_INFINITY,
            "SDL_VIDEODRIVER=x11 DISPLAY=" + x.Display() +
                " ALSOFT_DRIVERS=null DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent ");
        EXPECT_TRUE(WaitForText(output, "ERROR!!! :: ", 60)) << "no error line before the answer:\n"
                                                             << ReadText(output);
        boxes = WaitForChildren(runner->Pid(), 30);
        EXPECT_FALSE(boxes.empty()) << "no box process";
        seen.insert(seen.end(), boxes.begin(), boxes.end());
        return runner;
    }

    TempDir dir;
    std::string game = dir.File("error_dialog.win");
    XServer x;
    std::string output;
    std::vector<pid_t> boxes;  // the box processes of the last runner started
    std::vector<pid_t> seen;   // of every runner the case started
};

TEST_F(ErrorDialogGame, AStopAtTheOpenDialogEndsTheGameAsAClosedWindowDoes) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        const auto runner = StartAtTheDialog(signal == SIGTERM ? "term" : "int");
        ASSERT_FALSE(boxes.empty());
        runner->Signal(signal);
        EXPECT_EQ(runner->Wait(60), 0);
        EXPECT_TRUE(AllGone(boxes, 10)) << "the box stays";
        const std::string log = ReadText(output);
        const size_t error = log.find("ERROR!!! :: ");
        const size_t wentOn = log.find("went on after the error");
        const size_t end = log.find("game end");
        EXPECT_LT(log.find("started"), error) << log;
        EXPECT_NE(log.find("Illegal argument type", error), std::string::npos) << log;
        EXPECT_LT(error, wentOn) << log;  // the dialog closes as Ignore would
        EXPECT_NE(end, std::string::npos) << log;
        EXPECT_LT(wentOn, end) << log;
        EXPECT_EQ(log.find("ERROR!!! :: ", error + 1), std::string::npos) << "one step only:\n" << log;
    }
}

TEST_F(ErrorDialogGame, KilledAtTheOpenDialogLeavesNoProcess) {
    const auto runner = StartAtTheDialog("kill");
    ASSERT_FALSE(boxes.empty());
    runner->Signal(SIGKILL);
    EXPECT_EQ(runner->Wait(30), -1 - SIGKILL);
    EXPECT_TRUE(AllGone(boxes, 10)) << "the box outlives the runner";
    x.Stop();  // and nothing is left once the display goes either
    EXPECT_TRUE(AllGone(boxes, 10)) << "the box hangs at its exit";
}

TEST_F(ErrorDialogGame, TheDisplayGoneAtTheOpenDialogLeavesNoProcess) {
    const auto runner = StartAtTheDialog("display");
    ASSERT_FALSE(boxes.empty());
    x.Stop();
    EXPECT_TRUE(AllGone(boxes, 10)) << "the box hangs at its exit";
    EXPECT_NE(runner->Wait(30), -1000) << "the runner hangs";
}

}  // namespace
