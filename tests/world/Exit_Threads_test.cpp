// A process that ends by exit() while the runner's threads run (the sound
// device's feeder and early open, a request thread) ends at once, with its
// own exit status: nothing at exit waits on those threads, nor destroys a
// thread handle that is still joinable. Both ways of getting there are run:
// a child process of ours (which has none of those threads) and a thread
// other than the one that started them. OpenAL's device open is wrapped
// below (this program's own definition wins over the library's), so that an
// early open can be held inside it.
#include <gtest/gtest.h>

#include <AL/alc.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/audio/Audio_Device.h"
#include "support/Restore.h"
#include "world/async/Async_Requests.h"
#include "world/async/Http_Requests.h"

namespace {

std::atomic<bool> g_holdOpen{false};     // a device open waits for ever
std::atomic<bool> g_noLeakCheck{false};  // set in a child that exits

}  // namespace

extern "C" {

ALCdevice* alcOpenDevice(const ALCchar* name) {
    static const auto real = reinterpret_cast<ALCdevice* (*)(const ALCchar*)>(dlsym(RTLD_NEXT, "alcOpenDevice"));
    if (g_holdOpen) {
        // A device that never answers. (The wait is never destroyed: a
        // condition variable's destruction waits for its waiters.)
        static std::mutex& lock = *new std::mutex;
        static std::condition_variable& never = *new std::condition_variable;
        std::unique_lock<std::mutex> hold(lock);
        never.wait(hold, [] { return false; });
    }
    return real(name);
}

// A child that exits skips the leak check: the heap blocks its parent's
// threads hold look unreachable from a process that has none of them.
int __lsan_is_turned_off() { return g_noLeakCheck ? 1 : 0; }

}  // extern "C"

namespace {

// A listener on the loopback address that never accepts nor answers: a
// request to it stays under way until it is cancelled.
class SilentServer {
public:
    SilentServer() {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_socket, 8);
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/never";
    }
    ~SilentServer() { close(m_socket); }
    const char* Url() const { return m_url.c_str(); }

private:
    int m_socket = -1;
    std::string m_url;
};

// Waits for the child and gives its wait status; a child still running after
// a minute (it hung at exit) is killed, and the test fails by its status.
int WaitForChild(pid_t child) {
    int status = 0;
    for (int i = 0; i < 6000; ++i) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the child did not end: it hung at exit";
    return status;
}

std::string Describe(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

class ExitThreads : public ::testing::Test {
protected:
    void SetUp() override {
        AudioDevice_Close();
        LoadSave_HttpShutdown();
    }
    void TearDown() override {
        LoadSave_HttpShutdown();
        Async_FreeRequests();
        AudioDevice_Close();
    }
    // Starts a request that stays under way.
    void StartRequest() {
        ASSERT_TRUE(LoadSave_HttpGet(server_.Url(), nullptr, nullptr, nullptr));
        ASSERT_EQ(LoadSave_HttpThreadCount(), 1);
    }
    // OpenAL Soft's null output: a device and its feeder on any machine.
    RestoreEnv nullOutput_{"ALSOFT_DRIVERS", "null"};
    SilentServer server_;
};

// The ids of this process's threads.
std::set<std::string> Threads() {
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(entry.path().filename().string());
    return ids;
}

// True when one of the threads sleeps in a futex wait (a condition
// variable's): its first field in /proc is the system call's number.
bool OneWaitsOnFutex(const std::set<std::string>& ids) {
    for (const std::string& id : ids) {
        std::ifstream in("/proc/self/task/" + id + "/syscall");
        long call = -1;
        if (in >> call && call == SYS_futex) return true;
    }
    return false;
}

// The child shares none of its parent's threads, and a condition variable
// or lock it inherits may count a waiter that is not there: an exit handler
// or static destructor that joined the feeder or a request thread, or
// destroyed the feeder's wait, would wait for ever. The fork is made while
// the feeder sleeps in its wait, a few times over.
TEST_F(ExitThreads, ChildExitsWhileTheParentsThreadsRun) {
    const std::set<std::string> before = Threads();
    ASSERT_TRUE(AudioDevice_Open()) << AudioDevice_LastError();
    std::set<std::string> audio;
    for (const std::string& id : Threads())
        if (before.count(id) == 0) audio.insert(id);
    StartRequest();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 100000 && !OneWaitsOnFutex(audio); ++i) std::this_thread::yield();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            g_noLeakCheck = true;
            std::exit(7);
        }
        const int status = WaitForChild(child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << Describe(status);
    }
    // The parent's threads are unharmed: the normal end stops and joins them.
    EXPECT_TRUE(AudioDevice_IsOpen());
    EXPECT_EQ(LoadSave_HttpThreadCount(), 1);
}

// A thread other than the main one exits while the runner's threads run:
// the exit waits on none of them and ends with the status it was given (not
// through std::terminate, nor hung on a device that never answers). Each
// case runs in a child, which the exit ends.
TEST_F(ExitThreads, ExitFromAnotherThreadWhileThreadsRun) {
    const struct {
        const char* name;
        bool feeder;     // an output device open, its feeder running
        bool stuckOpen;  // the early open stuck inside the device's open
    } cases[] = {
        {"feeder and request", true, false},
        {"early open stuck and request", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            g_noLeakCheck = true;
            if (c.feeder && !AudioDevice_Open()) _exit(2);
            if (!LoadSave_HttpGet(server_.Url(), nullptr, nullptr, nullptr)) _exit(3);
            if (c.stuckOpen) {
                g_holdOpen = true;
                AudioDevice_OpenEarly();
            }
            std::thread([] { std::exit(8); }).join();
            _exit(5);
        }
        const int status = WaitForChild(child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 8) << Describe(status);
    }
}

}  // namespace
