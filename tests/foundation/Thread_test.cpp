#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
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
    std::atomic<bool> trying{false};
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        trying = true;
        lock.Lock();
        acquired = true;
        lock.Unlock();
    });
    // Once the other thread is at its Lock call it cannot pass while we hold
    // the lock, however long we wait; then release and watch it get through.
    while (!trying.load()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(acquired.load()) << "the second locker got the lock while it was held";
    lock.Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
}

}  // namespace

namespace {

std::atomic<bool> g_release{false};

int32_t WaitForRelease(CThread*) {
    while (!g_release.load()) std::this_thread::yield();
    return 7;
}

// The threads of this process.
int ThreadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

TEST(CThread, ThreadOutlivingItsObjectWritesNothingIntoIt) {
    // Destroying a CThread whose thread still runs lets the thread go; when
    // the entry returns later, the thread must not touch the freed object
    // (the address sanitizer would report a use after free).
    g_release = false;
    const int before = ThreadCount();
    {
        auto* thread = new CThread;
        ASSERT_TRUE(thread->Start(WaitForRelease, nullptr));
        delete thread;
    }
    EXPECT_EQ(ThreadCount(), before + 1) << "the let-go thread still runs";
    g_release = true;
    // The released thread returns from its entry, records its end and exits
    // before the test ends (bounded wait), so the sanitizer sees every write.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ThreadCount() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(ThreadCount(), before) << "the released thread did not end";
}

}  // namespace
