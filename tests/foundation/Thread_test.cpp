#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/Thread.h"

namespace {

struct Worker {
    std::atomic<int> polls{0};
};

int32_t PollUntilStopped(CThread* thread) {
    auto* w = static_cast<Worker*>(thread->UserData());
    while (!thread->IsStopRequested()) {
        ++w->polls;
        CThread::Sleep(1);
    }
    return 42;
}

int32_t CountPollsBeforeStop(CThread* thread) {
    auto* w = static_cast<Worker*>(thread->UserData());
    if (!thread->IsStopRequested()) ++w->polls;
    return 0;
}

TEST(CThread, WorkerStopsWhenAsked) {
    Worker w;
    CThread thread;
    ASSERT_TRUE(thread.Start(PollUntilStopped, &w));
    while (w.polls.load() == 0) std::this_thread::yield();
    thread.RequestStop();
    thread.Wait();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.ExitCode(), 42);
}

TEST(CThread, StopRequestedBeforeFirstPollIsSeen) {
    Worker w;
    CThread thread;
    thread.RequestStop();
    ASSERT_TRUE(thread.Start(CountPollsBeforeStop, &w));
    thread.Wait();
    EXPECT_EQ(w.polls.load(), 0);
}

TEST(CMutex, SecondLockerWaitsForUnlock) {
    CMutex lock("OggMutex");
    EXPECT_EQ(lock.Name(), "OggMutex");
    ASSERT_TRUE(lock.Lock());
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        lock.Lock();
        acquired = true;
        lock.Unlock();
    });
    // The other thread cannot pass while we hold the lock; give it every
    // chance to try, then release and watch it get through.
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    EXPECT_FALSE(acquired.load());
    lock.Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
}

}  // namespace

namespace {

std::atomic<bool> g_release{false};
std::atomic<bool> g_finished{false};

int32_t WaitForRelease(CThread*) {
    while (!g_release.load()) std::this_thread::yield();
    return 7;
}

TEST(CThread, ThreadOutlivingItsObjectWritesNothingIntoIt) {
    // Destroying a CThread whose thread still runs lets the thread go; when
    // the entry returns later, the thread must not touch the freed object
    // (the address sanitizer would report a use after free).
    g_release = false;
    {
        auto* thread = new CThread;
        ASSERT_TRUE(thread->Start(WaitForRelease, nullptr));
        delete thread;
    }
    g_release = true;
    // Give the released thread the chance to return from its entry before
    // the test ends: starting and joining another thread, then yielding.
    CThread probe;
    ASSERT_TRUE(probe.Start([](CThread*) -> int32_t {
        g_finished = true;
        return 0;
    }, nullptr));
    probe.Wait();
    EXPECT_TRUE(g_finished.load());
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
}

}  // namespace
