// The sound device's early open: a worker opens the output device while
// start-up goes on, the first open takes what it made, and a device nobody
// takes is closed by whatever ends the run. OpenAL's entry points for the
// output device are wrapped below (this program's own definitions win over
// the library's), counting the opens and closes and failing on demand.
#include <gtest/gtest.h>

#include <AL/alc.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/audio/Audio_Device.h"
#include "support/Restore.h"

namespace {

struct SAlcSpy {
    std::atomic<int> opens{0}, closes{0}, contexts{0}, destroyed{0};
    std::atomic<bool> failOpen{false}, failContext{false};
    std::atomic<bool> reportCloses{false};  // "device closed" on stderr (exit tests)
    std::mutex lock;
    std::thread::id opener;            // the thread of the last open
    std::atomic<pid_t> openerTask{0};  // its task id in /proc
};
SAlcSpy g_spy;

template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ALCdevice* alcOpenDevice(const ALCchar* name) {
    static const auto real = Real<ALCdevice* (*)(const ALCchar*)>("alcOpenDevice");
    ++g_spy.opens;
    {
        std::lock_guard<std::mutex> hold(g_spy.lock);
        g_spy.opener = std::this_thread::get_id();
    }
    g_spy.openerTask = gettid();
    return g_spy.failOpen ? nullptr : real(name);
}

ALCboolean alcCloseDevice(ALCdevice* device) {
    static const auto real = Real<ALCboolean (*)(ALCdevice*)>("alcCloseDevice");
    ++g_spy.closes;
    if (g_spy.reportCloses) std::fputs("device closed\n", stderr);
    return real(device);
}

ALCcontext* alcCreateContext(ALCdevice* device, const ALCint* attributes) {
    static const auto real = Real<ALCcontext* (*)(ALCdevice*, const ALCint*)>("alcCreateContext");
    ++g_spy.contexts;
    return g_spy.failContext ? nullptr : real(device, attributes);
}

void alcDestroyContext(ALCcontext* context) {
    static const auto real = Real<void (*)(ALCcontext*)>("alcDestroyContext");
    ++g_spy.destroyed;
    real(context);
}

}  // extern "C"

namespace {

int ThreadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

class AudioDeviceEarly : public ::testing::Test {
protected:
    void SetUp() override {
        AudioDevice_Close();
        Reset();
    }
    void TearDown() override {
        AudioDevice_Close();
        Reset();
    }
    // OpenAL Soft's null output: the tests need a device on any machine,
    // with or without a sound server.
    RestoreEnv nullOutput_{"ALSOFT_DRIVERS", "null"};
    static void Reset() {
        g_spy.opens = g_spy.closes = g_spy.contexts = g_spy.destroyed = 0;
        g_spy.failOpen = g_spy.failContext = g_spy.reportCloses = false;
        g_spy.openerTask = 0;
        std::lock_guard<std::mutex> hold(g_spy.lock);
        g_spy.opener = std::thread::id();
    }
    static std::thread::id Opener() {
        std::lock_guard<std::mutex> hold(g_spy.lock);
        return g_spy.opener;
    }
};

TEST_F(AudioDeviceEarly, OpenTakesTheDeviceTheWorkerOpened) {
    // A plain open, for the device game code is given today.
    ASSERT_TRUE(AudioDevice_Open()) << AudioDevice_LastError();
    const std::string plainName = AudioDevice_Name();
    EXPECT_EQ(Opener(), std::this_thread::get_id());
    AudioDevice_Close();
    Reset();

    AudioDevice_OpenEarly();
    AudioDevice_OpenEarly();  // one worker, whatever the calls
    EXPECT_FALSE(AudioDevice_IsOpen()) << "nothing is current before an open takes it";
    ASSERT_TRUE(AudioDevice_Open()) << AudioDevice_LastError();
    EXPECT_TRUE(AudioDevice_IsOpen());
    EXPECT_EQ(g_spy.opens, 1) << "the open took the early device instead of opening another";
    EXPECT_EQ(g_spy.contexts, 1);
    EXPECT_NE(Opener(), std::this_thread::get_id()) << "the device was opened on the worker";
    EXPECT_EQ(AudioDevice_Name(), plainName);
    EXPECT_NE(alcGetCurrentContext(), nullptr);

    // With a device open an early open does nothing; the next open is a
    // plain one again.
    AudioDevice_OpenEarly();
    EXPECT_EQ(g_spy.opens, 1);
    ASSERT_TRUE(AudioDevice_Open());
    EXPECT_EQ(g_spy.opens, 2);
    EXPECT_EQ(Opener(), std::this_thread::get_id());
    AudioDevice_Close();
    EXPECT_EQ(g_spy.closes, 2);
    EXPECT_EQ(g_spy.destroyed, 2);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
}

// A device or context that cannot be made fails the early open exactly as
// it fails a plain one: once, with the same reason, nothing left open.
TEST_F(AudioDeviceEarly, FailuresReportAsAPlainOpenDoes) {
    const struct {
        bool failOpen, failContext;
        const char* reason;
    } cases[] = {
        {true, false, "no audio output device could be opened"},
        {false, true, "the audio context could not be made"},
    };
    for (const auto& c : cases) {
        for (const bool early : {false, true}) {
            SCOPED_TRACE(std::string(c.reason) + (early ? " (early)" : " (plain)"));
            Reset();
            g_spy.failOpen = c.failOpen;
            g_spy.failContext = c.failContext;
            if (early) AudioDevice_OpenEarly();
            EXPECT_FALSE(AudioDevice_Open());
            EXPECT_EQ(AudioDevice_LastError(), c.reason);
            EXPECT_FALSE(AudioDevice_IsOpen());
            EXPECT_EQ(AudioDevice_Name(), "");
            EXPECT_EQ(g_spy.opens, 1) << "no second attempt";
            EXPECT_EQ(g_spy.contexts, c.failOpen ? 0 : 1);
            EXPECT_EQ(g_spy.closes, c.failOpen ? 0 : 1) << "the device without a context is closed";
        }
    }
}

// A run that ends, or asks for the loopback device, before anything takes
// the early device closes it and leaves no thread behind.
TEST_F(AudioDeviceEarly, DeviceNobodyTookIsClosed) {
    const struct {
        const char* name;
        void (*end)();
    } ends[] = {
        {"close", [] { AudioDevice_Close(); }},
        {"loopback", [] { ASSERT_TRUE(AudioDevice_OpenLoopback(44100)) << AudioDevice_LastError(); }},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.name);
        Reset();
        const int threads = ThreadCount();
        AudioDevice_OpenEarly();
        e.end();
        EXPECT_EQ(g_spy.opens, 1);
        EXPECT_EQ(g_spy.closes, 1);
        EXPECT_EQ(g_spy.destroyed, 1);
        AudioDevice_Close();
        EXPECT_LE(ThreadCount(), threads) << "the worker and the device's mixer ended";
        // Nothing is left to take: the next open is a plain one.
        ASSERT_TRUE(AudioDevice_Open());
        EXPECT_EQ(g_spy.opens, 2);
        EXPECT_EQ(Opener(), std::this_thread::get_id());
        AudioDevice_Close();
    }
}

// Waits until the early open's worker has ended (its task is gone).
void AwaitOpener() {
    while (g_spy.openerTask == 0) std::this_thread::yield();
    const std::string task = "/proc/self/task/" + std::to_string(g_spy.openerTask.load());
    while (std::filesystem::exists(task)) std::this_thread::yield();
}

// The process ends before anything takes the device: a fatal error or the
// head-less end (quick_exit) and a plain exit both close it on the way out,
// once the worker has opened it. (A worker still opening is not waited for:
// see Exit_Threads_test.)
TEST_F(AudioDeviceEarly, ExitClosesTheDeviceNobodyTook) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_spy.reportCloses = true;
            AudioDevice_OpenEarly();
            AwaitOpener();
            std::quick_exit(3);
        },
        ::testing::ExitedWithCode(3), "device closed");
    EXPECT_EXIT(
        {
            g_spy.reportCloses = true;
            AudioDevice_OpenEarly();
            AwaitOpener();
            std::exit(4);
        },
        ::testing::ExitedWithCode(4), "device closed");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
