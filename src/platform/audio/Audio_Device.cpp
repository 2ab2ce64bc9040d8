// OpenAL Soft's devices and the one context the runner plays through.
#include "platform/audio/Audio_Device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

ALCdevice* g_device = nullptr;
ALCcontext* g_context = nullptr;
bool g_loopback = false;
std::string g_lastError;

LPALCLOOPBACKOPENDEVICESOFT g_loopbackOpen = nullptr;
LPALCISRENDERFORMATSUPPORTEDSOFT g_formatSupported = nullptr;
LPALCRENDERSAMPLESSOFT g_render = nullptr;

const ALCint kOutputAttributes[] = {ALC_MONO_SOURCES, kAudioDeviceMonoSources, 0};

// The early open: a worker opens the output device and makes its context
// while start-up goes on; the next AudioDevice_Open takes both. The worker
// writes g_early only before it ends, and the main thread reads it only after
// joining it. g_earlyLock guards the thread handle (an exit handler may join
// it from another thread).
struct SEarlyDevice {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
};
std::mutex g_earlyLock;
std::thread g_earlyWorker;
bool g_earlyPending = false;  // started, not yet taken or dropped
SEarlyDevice g_early;

void OpenEarlyDevice() {
    SEarlyDevice early;
    early.device = alcOpenDevice(nullptr);
    if (early.device != nullptr) early.context = alcCreateContext(early.device, kOutputAttributes);
    g_early = early;
}

// Waits for the worker and hands over what it opened (nothing when no early
// open is under way). False when none was.
bool TakeEarlyDevice(SEarlyDevice* out) {
    std::thread worker;
    {
        std::lock_guard<std::mutex> hold(g_earlyLock);
        if (!g_earlyPending) return false;
        g_earlyPending = false;
        worker = std::move(g_earlyWorker);
    }
    if (worker.joinable()) worker.join();
    *out = g_early;
    g_early = SEarlyDevice{};
    return true;
}

// Waits for the worker and closes what it opened: the runner ends, or asks
// for another device, before taking it.
void DropEarlyDevice() {
    SEarlyDevice early;
    if (!TakeEarlyDevice(&early)) return;
    if (early.context != nullptr) alcDestroyContext(early.context);
    if (early.device != nullptr) alcCloseDevice(early.device);
}

// Destroys the context and closes the open device; an early open under way
// is left alone.
void CloseCurrent() {
    if (g_context != nullptr) {
        if (alcGetCurrentContext() == g_context) alcMakeContextCurrent(nullptr);
        alcDestroyContext(g_context);
        g_context = nullptr;
    }
    if (g_device != nullptr) alcCloseDevice(g_device);
    g_device = nullptr;
    g_loopback = false;
}

bool LoadLoopback() {
    if (g_render != nullptr) return true;
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
    g_loopbackOpen = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    g_formatSupported =
        reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    g_render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    return g_loopbackOpen != nullptr && g_formatSupported != nullptr && g_render != nullptr;
}

// Makes the open device's context (null when it could not be made) current;
// closes the device on failure.
bool UseContext(ALCcontext* context) {
    g_context = context;
    if (g_context == nullptr || alcMakeContextCurrent(g_context) != ALC_TRUE) {
        g_lastError = "the audio context could not be made";
        AudioDevice_Close();
        return false;
    }
    alGetError();
    return true;
}

}  // namespace

void AudioDevice_OpenEarly() {
    std::lock_guard<std::mutex> hold(g_earlyLock);
    if (g_earlyPending || g_device != nullptr) return;
    // The process may end before anything takes the device (a game that
    // fails to load, a fatal error): the worker is joined and the device
    // closed on the way out.
    static const bool hooked = std::atexit(DropEarlyDevice) == 0 && std::at_quick_exit(DropEarlyDevice) == 0;
    (void)hooked;
    g_early = SEarlyDevice{};
    try {
        g_earlyWorker = std::thread(OpenEarlyDevice);
        g_earlyPending = true;
    } catch (...) {
        // No thread: AudioDevice_Open opens the device itself.
    }
}

bool AudioDevice_Open() {
    CloseCurrent();
    SEarlyDevice early;
    const bool tookEarly = TakeEarlyDevice(&early);
    g_device = tookEarly ? early.device : alcOpenDevice(nullptr);
    if (g_device == nullptr) {
        g_lastError = "no audio output device could be opened";
        return false;
    }
    if (!UseContext(tookEarly ? early.context : alcCreateContext(g_device, kOutputAttributes))) return false;
    g_loopback = false;
    return true;
}

bool AudioDevice_OpenLoopback(int rate) {
    AudioDevice_Close();
    if (!LoadLoopback()) {
        g_lastError = "the loopback device is not available";
        return false;
    }
    g_device = g_loopbackOpen(nullptr);
    if (g_device == nullptr || !g_formatSupported(g_device, rate, ALC_STEREO_SOFT, ALC_SHORT_SOFT)) {
        g_lastError = "the loopback device could not be opened";
        if (g_device != nullptr) alcCloseDevice(g_device);
        g_device = nullptr;
        return false;
    }
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, rate, ALC_MONO_SOURCES, kAudioDeviceMonoSources,
                                 ALC_HRTF_SOFT, ALC_FALSE, 0};
    if (!UseContext(alcCreateContext(g_device, attributes))) return false;
    g_loopback = true;
    return true;
}

void AudioDevice_Render(int16_t* out, int frames) {
    if (frames <= 0) return;
    if (g_device == nullptr || !g_loopback) {
        std::memset(out, 0, sizeof(int16_t) * 2 * size_t(frames));
        return;
    }
    g_render(g_device, out, frames);
}

void AudioDevice_Close() {
    DropEarlyDevice();
    CloseCurrent();
}

bool AudioDevice_IsOpen() { return g_context != nullptr; }

std::string AudioDevice_Name() {
    if (g_device == nullptr) return "";
    const ALCchar* name = alcGetString(g_device, ALC_DEVICE_SPECIFIER);
    return name != nullptr ? name : "";
}

const std::string& AudioDevice_LastError() { return g_lastError; }
