// OpenAL Soft's devices and the one context the runner plays through.
#include "platform/audio/Audio_Device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

// The device's names are OpenAL's.
static_assert(AUD_NONE == AL_NONE && AUD_FALSE == AL_FALSE && AUD_TRUE == AL_TRUE && AUD_NO_ERROR == AL_NO_ERROR);
static_assert(AUD_INVALID_OPERATION == AL_INVALID_OPERATION);
static_assert(AUD_SOURCE_RELATIVE == AL_SOURCE_RELATIVE && AUD_PITCH == AL_PITCH && AUD_POSITION == AL_POSITION &&
              AUD_VELOCITY == AL_VELOCITY && AUD_LOOPING == AL_LOOPING && AUD_BUFFER == AL_BUFFER &&
              AUD_GAIN == AL_GAIN && AUD_ORIENTATION == AL_ORIENTATION && AUD_SOURCE_STATE == AL_SOURCE_STATE &&
              AUD_BUFFERS_QUEUED == AL_BUFFERS_QUEUED && AUD_BUFFERS_PROCESSED == AL_BUFFERS_PROCESSED &&
              AUD_REFERENCE_DISTANCE == AL_REFERENCE_DISTANCE && AUD_ROLLOFF_FACTOR == AL_ROLLOFF_FACTOR &&
              AUD_MAX_DISTANCE == AL_MAX_DISTANCE && AUD_SEC_OFFSET == AL_SEC_OFFSET &&
              AUD_SAMPLE_OFFSET == AL_SAMPLE_OFFSET);
static_assert(AUD_INITIAL == AL_INITIAL && AUD_PLAYING == AL_PLAYING && AUD_PAUSED == AL_PAUSED &&
              AUD_STOPPED == AL_STOPPED);
static_assert(AUD_FORMAT_MONO8 == AL_FORMAT_MONO8 && AUD_FORMAT_MONO16 == AL_FORMAT_MONO16 &&
              AUD_FORMAT_STEREO8 == AL_FORMAT_STEREO8 && AUD_FORMAT_STEREO16 == AL_FORMAT_STEREO16);
static_assert(AUD_FREQUENCY == AL_FREQUENCY && AUD_BITS == AL_BITS && AUD_CHANNELS == AL_CHANNELS &&
              AUD_SIZE == AL_SIZE);
static_assert(AUD_INVERSE_DISTANCE == AL_INVERSE_DISTANCE &&
              AUD_INVERSE_DISTANCE_CLAMPED == AL_INVERSE_DISTANCE_CLAMPED &&
              AUD_LINEAR_DISTANCE == AL_LINEAR_DISTANCE && AUD_LINEAR_DISTANCE_CLAMPED == AL_LINEAR_DISTANCE_CLAMPED &&
              AUD_EXPONENT_DISTANCE == AL_EXPONENT_DISTANCE &&
              AUD_EXPONENT_DISTANCE_CLAMPED == AL_EXPONENT_DISTANCE_CLAMPED);

namespace {

// The settings the audio tick sends every frame (a voice's gain, an
// emitter's position and velocity, the listener's place) go to OpenAL only
// when they change. OpenAL Soft recomputes a source's mixing parameters at
// every change of it, and every source's at any change of the listener, even
// to the value it already has. The query starts from values that are not a
// number, which equal nothing: a failed query (an unknown source) and a value
// that is not a number both go through to OpenAL, which judges them. OpenAL
// keeps the first error until it is read, so the query hides none.
bool Resent(int param) { return param == AL_GAIN || param == AL_POSITION || param == AL_VELOCITY; }
constexpr ALfloat kUnknown = std::numeric_limits<ALfloat>::quiet_NaN();

// The backend over OpenAL Soft's current context.
class COpenALDevice final : public IAudioDevice {
public:
    bool HasContext() const override { return alcGetCurrentContext() != nullptr; }
    int GetError() override { return alGetError(); }
    void GenSources(int count, uint32_t* ids) override { alGenSources(count, ids); }
    void DeleteSources(int count, const uint32_t* ids) override { alDeleteSources(count, ids); }
    bool IsSource(uint32_t id) override { return alIsSource(id) == AL_TRUE; }
    void SourcePlay(uint32_t source) override { alSourcePlay(source); }
    void SourceStop(uint32_t source) override { alSourceStop(source); }
    void SourceStopv(int count, const uint32_t* sources) override { alSourceStopv(count, sources); }
    void SourcePause(uint32_t source) override { alSourcePause(source); }
    void Sourcef(uint32_t source, int param, float value) override {
        if (param == AL_GAIN) {
            ALfloat now = kUnknown;
            alGetSourcef(source, param, &now);
            if (now == value) return;
        }
        alSourcef(source, param, value);
    }
    void Source3f(uint32_t source, int param, float x, float y, float z) override {
        if (Resent(param)) {
            ALfloat now[3] = {kUnknown, kUnknown, kUnknown};
            alGetSourcefv(source, param, now);
            if (now[0] == x && now[1] == y && now[2] == z) return;
        }
        alSource3f(source, param, x, y, z);
    }
    void Sourcei(uint32_t source, int param, int32_t value) override { alSourcei(source, param, value); }
    void GetSourcef(uint32_t source, int param, float* value) override { alGetSourcef(source, param, value); }
    void GetSourcei(uint32_t source, int param, int32_t* value) override { alGetSourcei(source, param, value); }
    void SourceQueueBuffers(uint32_t source, int count, const uint32_t* buffers) override {
        alSourceQueueBuffers(source, count, buffers);
    }
    void SourceUnqueueBuffers(uint32_t source, int count, uint32_t* buffers) override {
        alSourceUnqueueBuffers(source, count, buffers);
    }
    void GenBuffers(int count, uint32_t* ids) override { alGenBuffers(count, ids); }
    void DeleteBuffers(int count, const uint32_t* ids) override { alDeleteBuffers(count, ids); }
    bool IsBuffer(uint32_t id) override { return alIsBuffer(id) == AL_TRUE; }
    void BufferData(uint32_t buffer, int format, const void* data, int bytes, int rate) override {
        alBufferData(buffer, format, data, bytes, rate);
    }
    void GetBufferi(uint32_t buffer, int param, int32_t* value) override { alGetBufferi(buffer, param, value); }
    void Listenerf(int param, float value) override { alListenerf(param, value); }
    void Listener3f(int param, float x, float y, float z) override {
        if (Resent(param)) {
            ALfloat now[3] = {kUnknown, kUnknown, kUnknown};
            alGetListenerfv(param, now);
            if (now[0] == x && now[1] == y && now[2] == z) return;
        }
        alListener3f(param, x, y, z);
    }
    void Listenerfv(int param, const float* values) override {
        if (param == AL_ORIENTATION) {
            ALfloat now[6] = {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown};
            alGetListenerfv(param, now);
            if (std::equal(now, now + 6, values)) return;
        }
        alListenerfv(param, values);
    }
    void DistanceModel(int model) override { alDistanceModel(model); }
};

// The device with no context, answering as OpenAL does without one: it makes
// nothing (a Gen call gives ids 0), GetError answers AUD_INVALID_OPERATION,
// a query leaves the value it is given as it was, and everything else does
// nothing.
class CNullAudioDevice final : public IAudioDevice {
public:
    bool HasContext() const override { return false; }
    int GetError() override { return AUD_INVALID_OPERATION; }
    void GenSources(int count, uint32_t* ids) override { Make(count, ids); }
    void DeleteSources(int, const uint32_t*) override {}
    bool IsSource(uint32_t) override { return false; }
    void SourcePlay(uint32_t) override {}
    void SourceStop(uint32_t) override {}
    void SourceStopv(int, const uint32_t*) override {}
    void SourcePause(uint32_t) override {}
    void Sourcef(uint32_t, int, float) override {}
    void Source3f(uint32_t, int, float, float, float) override {}
    void Sourcei(uint32_t, int, int32_t) override {}
    void GetSourcef(uint32_t, int, float*) override {}
    void GetSourcei(uint32_t, int, int32_t*) override {}
    void SourceQueueBuffers(uint32_t, int, const uint32_t*) override {}
    void SourceUnqueueBuffers(uint32_t, int count, uint32_t* buffers) override { Make(count, buffers); }
    void GenBuffers(int count, uint32_t* ids) override { Make(count, ids); }
    void DeleteBuffers(int, const uint32_t*) override {}
    bool IsBuffer(uint32_t) override { return false; }
    void BufferData(uint32_t, int, const void*, int, int) override {}
    void GetBufferi(uint32_t, int, int32_t*) override {}
    void Listenerf(int, float) override {}
    void Listener3f(int, float, float, float) override {}
    void Listenerfv(int, const float*) override {}
    void DistanceModel(int) override {}

private:
    void Make(int count, uint32_t* ids) {
        for (int i = 0; i < count; ++i) ids[i] = 0;
    }
};

COpenALDevice g_openal;
CNullAudioDevice g_null;
// The backend in use: OpenAL from a successful open to the close.
std::atomic<IAudioDevice*> g_backend{&g_null};

// The OpenAL backend's connection: the device and context open now, whether
// that device is the loopback one, the last failure, and the loopback entry
// points once looked up.
struct SConnection {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    std::string lastError;
    LPALCLOOPBACKOPENDEVICESOFT loopbackOpen = nullptr;
    LPALCISRENDERFORMATSUPPORTEDSOFT formatSupported = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
};
SConnection g_connection;

// The output is the voices' plain sum, clipped at full scale where it
// overflows: OpenAL Soft's output limiter is off. The limiter would lower the
// whole mix whenever a peak passed full scale, and hold the output back by its
// look-ahead (a millisecond and more), and it costs a tenth of the mixing.
const ALCint kOutputAttributes[] = {ALC_MONO_SOURCES, kAudioDeviceMonoSources, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};

// The early open: a worker opens the output device and makes its context
// while start-up goes on; the next AudioDevice_Open takes both. The worker
// writes its result only before it ends, and the main thread reads it only after
// joining it. The lock guards the thread handle (an exit handler may join
// it from another thread).
struct SEarlyDevice {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
};
struct SEarlyOpen {
    std::mutex lock;
    std::thread worker;
    bool pending = false;  // started, not yet taken or dropped
    SEarlyDevice result;
};
SEarlyOpen g_earlyOpen;

void OpenEarlyDevice() {
    SEarlyDevice early;
    early.device = alcOpenDevice(nullptr);
    if (early.device != nullptr) early.context = alcCreateContext(early.device, kOutputAttributes);
    g_earlyOpen.result = early;
}

// Waits for the worker and hands over what it opened (nothing when no early
// open is under way). False when none was.
bool TakeEarlyDevice(SEarlyDevice* out) {
    std::thread worker;
    {
        std::lock_guard<std::mutex> hold(g_earlyOpen.lock);
        if (!g_earlyOpen.pending) return false;
        g_earlyOpen.pending = false;
        worker = std::move(g_earlyOpen.worker);
    }
    if (worker.joinable()) worker.join();
    *out = g_earlyOpen.result;
    g_earlyOpen.result = SEarlyDevice{};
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
    g_backend = &g_null;
    if (g_connection.context != nullptr) {
        if (alcGetCurrentContext() == g_connection.context) alcMakeContextCurrent(nullptr);
        alcDestroyContext(g_connection.context);
        g_connection.context = nullptr;
    }
    if (g_connection.device != nullptr) alcCloseDevice(g_connection.device);
    g_connection.device = nullptr;
    g_connection.loopback = false;
}

bool LoadLoopback() {
    if (g_connection.render != nullptr) return true;
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
    g_connection.loopbackOpen =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    g_connection.formatSupported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    g_connection.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    return g_connection.loopbackOpen != nullptr && g_connection.formatSupported != nullptr && g_connection.render != nullptr;
}

// Makes the open device's context (null when it could not be made) current;
// closes the device on failure.
bool UseContext(ALCcontext* context) {
    g_connection.context = context;
    if (g_connection.context == nullptr || alcMakeContextCurrent(g_connection.context) != ALC_TRUE) {
        g_connection.lastError = "the audio context could not be made";
        AudioDevice_Close();
        return false;
    }
    alGetError();
    g_backend = &g_openal;
    return true;
}

}  // namespace

IAudioDevice& AudioDevice() { return *g_backend.load(std::memory_order_acquire); }

IAudioDevice& AudioDevice_Null() { return g_null; }

void AudioDevice_OpenEarly() {
    std::lock_guard<std::mutex> hold(g_earlyOpen.lock);
    if (g_earlyOpen.pending || g_connection.device != nullptr) return;
    // The process may end before anything takes the device (a game that
    // fails to load, a fatal error): the worker is joined and the device
    // closed on the way out.
    static const bool hooked = std::atexit(DropEarlyDevice) == 0 && std::at_quick_exit(DropEarlyDevice) == 0;
    (void)hooked;
    g_earlyOpen.result = SEarlyDevice{};
    try {
        g_earlyOpen.worker = std::thread(OpenEarlyDevice);
        g_earlyOpen.pending = true;
    } catch (...) {
        // No thread: AudioDevice_Open opens the device itself.
    }
}

bool AudioDevice_Open() {
    CloseCurrent();
    SEarlyDevice early;
    const bool tookEarly = TakeEarlyDevice(&early);
    g_connection.device = tookEarly ? early.device : alcOpenDevice(nullptr);
    if (g_connection.device == nullptr) {
        g_connection.lastError = "no audio output device could be opened";
        return false;
    }
    if (!UseContext(tookEarly ? early.context : alcCreateContext(g_connection.device, kOutputAttributes))) return false;
    g_connection.loopback = false;
    return true;
}

bool AudioDevice_OpenLoopback(int rate) {
    AudioDevice_Close();
    if (!LoadLoopback()) {
        g_connection.lastError = "the loopback device is not available";
        return false;
    }
    g_connection.device = g_connection.loopbackOpen(nullptr);
    if (g_connection.device == nullptr || !g_connection.formatSupported(g_connection.device, rate, ALC_STEREO_SOFT, ALC_SHORT_SOFT)) {
        g_connection.lastError = "the loopback device could not be opened";
        if (g_connection.device != nullptr) alcCloseDevice(g_connection.device);
        g_connection.device = nullptr;
        return false;
    }
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,
                                 ALC_FREQUENCY,
                                 rate,
                                 ALC_MONO_SOURCES,
                                 kAudioDeviceMonoSources,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT,
                                 ALC_FALSE,
                                 0};
    if (!UseContext(alcCreateContext(g_connection.device, attributes))) return false;
    g_connection.loopback = true;
    return true;
}

void AudioDevice_Render(int16_t* out, int frames) {
    if (frames <= 0) return;
    if (g_connection.device == nullptr || !g_connection.loopback) {
        std::memset(out, 0, sizeof(int16_t) * 2 * size_t(frames));
        return;
    }
    g_connection.render(g_connection.device, out, frames);
}

void AudioDevice_Close() {
    DropEarlyDevice();
    CloseCurrent();
}

bool AudioDevice_IsOpen() { return g_connection.context != nullptr; }

std::string AudioDevice_Name() {
    if (g_connection.device == nullptr) return "";
    const ALCchar* name = alcGetString(g_connection.device, ALC_DEVICE_SPECIFIER);
    return name != nullptr ? name : "";
}

const std::string& AudioDevice_LastError() { return g_connection.lastError; }
