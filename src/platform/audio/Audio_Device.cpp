// OpenAL Soft's devices and the one context the runner plays through.
#include "platform/audio/Audio_Device.h"

#include "platform/audio/Audio_Mixer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

// The device's names are OpenAL's.
static_assert(AUD_NONE == AL_NONE && AUD_FALSE == AL_FALSE && AUD_TRUE == AL_TRUE && AUD_NO_ERROR == AL_NO_ERROR);
static_assert(AUD_INVALID_OPERATION == AL_INVALID_OPERATION && AUD_INVALID_NAME == AL_INVALID_NAME &&
              AUD_INVALID_ENUM == AL_INVALID_ENUM && AUD_INVALID_VALUE == AL_INVALID_VALUE);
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
    void SourceGains(int, const uint32_t*, const float*) override {}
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

// The state below that threads share (the mixer, the connection, the stream
// and its feeder, the early open and its worker) is made once and never
// destroyed: a process may end by exit() with those threads still running
// (a fatal error, a library that exits, a child process of ours), and then
// nothing of theirs may be destroyed under them, and no destructor may wait
// for them (in a child process they do not even exist). The normal end
// stops and joins them in AudioDevice_Close.
CNullAudioDevice g_null;  // stateless: its (trivial) destruction changes nothing
// The mixer the audio systems play through while a device is open. It lives
// as long as the process: a thread still holding it at a close finds it
// emptied, not gone.
CMixerDevice& g_mixer = *new CMixerDevice(44100);
// The backend in use: the mixer from a successful open to the close.
std::atomic<IAudioDevice*> g_backend{&g_null};

// The connection to OpenAL Soft: the device and context open now, whether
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
    std::vector<float> rendered;  // the loopback device's last render
};
SConnection& g_connection = *new SConnection;

// The output is the mixer's, already clipped at full scale: OpenAL Soft's
// output limiter is off, so that it neither lowers nor delays it.
const ALCint kOutputAttributes[] = {ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};

// The mixer's output as OpenAL hears it: one source playing a queue of
// stereo buffers, straight to the device's channels (no panning, no
// distance). The buffers hold the mix's 16-bit frames as floats (each value
// times 2^-15, exactly what OpenAL makes of a 16-bit sample): OpenAL mixes
// in floats, and takes these without converting each sample. On the loopback device a render queues exactly the frames
// it then renders; on an output device the feeder thread keeps the queue ahead of the device (see SPace).
struct SStream {
    ALuint source = 0;
    std::vector<ALuint> buffers, free;  // all made, and those not queued
    std::vector<float> pcm;
    std::thread feeder;
    std::mutex lock;  // the feeder's wait
    std::condition_variable wake;
    std::atomic<bool> stop{false};
};
SStream& g_stream = *new SStream;

// The process that started the threads above: the exit handlers act only
// there, never in a child process (which shares none of its threads and
// whose device handles are the parent's).
std::atomic<pid_t> g_owner{0};

// How far the feeder keeps ahead of an output device. The device mixes one
// period (its frequency / its refresh rate) at a time, in real time: when
// it finds less than a period queued, the rest of that period is silence,
// heard as a click. So the feeder keeps more than two whole periods queued
// and not yet played, counting the buffer being played as empty: each buffer
// holds half a period, and `buffers` of them stay queued. A period after a
// top-up, the device still finds more than a period left, so a feeder woken
// late by up to a whole period (or a device catching up a period late)
// still leaves no gap; the feeder wakes every quarter period, four times as
// often as it must.
struct SPace {
    int frames = 0;   // a buffer's frames
    int buffers = 0;  // buffers kept queued
    std::chrono::microseconds wait{0};
};

SPace PaceFor(int rate, int refresh) {
    // A device that tells no refresh rate is taken to mix 50 ms at a time.
    const int period = refresh > 0 ? (rate + refresh - 1) / refresh : std::max(1, rate / 20);
    SPace pace;
    // Half a period, though at least 5 ms: a device of tiny periods is not
    // fed in tiny pieces.
    pace.frames = std::max({1, (period + 1) / 2, rate / 200});
    pace.buffers = (2 * period + pace.frames - 1) / pace.frames + 1;
    pace.wait = std::chrono::microseconds(std::max<int64_t>(1000, int64_t(pace.frames) * 500000 / rate));
    return pace;
}
SPace g_pace;

// Moves the buffers the source has played to the free list.
void TakeBackPlayed() {
    SStream& st = g_stream;
    ALint processed = 0;
    alGetSourcei(st.source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint done = 0;
        alSourceUnqueueBuffers(st.source, 1, &done);
        st.free.push_back(done);
    }
}

// Mixes the next frames and queues them on the stream's source.
bool Queue(int frames) {
    SStream& st = g_stream;
    if (st.free.empty()) {
        ALuint made = 0;
        alGenBuffers(1, &made);
        if (alGetError() != AL_NO_ERROR) return false;
        st.buffers.push_back(made);
        st.free.push_back(made);
    }
    const ALuint buffer = st.free.back();
    st.free.pop_back();
    st.pcm.resize(2 * size_t(frames));
    g_mixer.Mix(st.pcm.data(), frames);
    alBufferData(buffer, AL_FORMAT_STEREO_FLOAT32, st.pcm.data(), ALsizei(st.pcm.size() * sizeof(float)),
                 g_mixer.Rate());
    alSourceQueueBuffers(st.source, 1, &buffer);
    return alGetError() == AL_NO_ERROR;
}

// Plays the stream's source on (or again, after running dry). `older` is
// how many buffers were queued before the newest ones: when the source ran
// dry after they were counted, it has played them, and they are taken off
// first, so that a play from the queue's start does not sound them again.
bool KeepPlaying(ALint older) {
    SStream& st = g_stream;
    ALint state = AL_STOPPED;
    alGetSourcei(st.source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
        for (; older > 0; --older) {
            ALuint done = 0;
            alSourceUnqueueBuffers(st.source, 1, &done);
            st.free.push_back(done);
        }
        alSourcePlay(st.source);
    }
    return alGetError() == AL_NO_ERROR;
}

// The feeder of an output device: tops the queue up to the pace's buffers,
// (re)starting the source once it holds them all, and waits, until told to
// stop.
void FeedOutput() {
    SStream& st = g_stream;
    const SPace pace = g_pace;
    std::unique_lock<std::mutex> hold(st.lock);
    while (!st.stop.load()) {
        hold.unlock();
        // A source that ran dry counts every buffer as played: all are
        // taken back, and the queue is made whole before it plays again.
        TakeBackPlayed();
        ALint older = 0;
        alGetSourcei(st.source, AL_BUFFERS_QUEUED, &older);
        bool fed = true;
        for (ALint ahead = older; ahead < pace.buffers && fed; ++ahead) fed = Queue(pace.frames);
        if (fed) KeepPlaying(older);
        hold.lock();
        st.wake.wait_for(hold, pace.wait);
    }
}

// Stops the feeder (nothing when none runs).
void StopFeeder() {
    SStream& st = g_stream;
    if (!st.feeder.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(st.lock);
        st.stop = true;
    }
    st.wake.notify_all();
    st.feeder.join();
}

// At exit: the feeder is told to stop, and not waited for. It ends at its
// next wake (within a wait of the pace) or with the process; the lock is not
// taken, so that an exit never waits on the feeder in any way.
void SignalFeederAtExit() {
    if (g_owner.load() != getpid()) return;
    g_stream.stop = true;
    g_stream.wake.notify_all();
}

// Makes the stream's source on the current context, with the mixer at the
// device's rate, and starts the feeder on an output device.
bool StartStream() {
    SStream& st = g_stream;
    ALCint rate = 0;
    alcGetIntegerv(g_connection.device, ALC_FREQUENCY, 1, &rate);
    g_mixer.Reset(rate);
    if (!alIsExtensionPresent("AL_EXT_FLOAT32")) return false;  // the stream's format
    alGetError();
    alGenSources(1, &st.source);
    alSourcei(st.source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alSourcei(st.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(st.source, AL_POSITION, 0, 0, 0);
    alSourcef(st.source, AL_ROLLOFF_FACTOR, 0);
    if (alGetError() != AL_NO_ERROR) return false;
    if (g_connection.loopback) return true;
    ALCint refresh = 0;
    alcGetIntegerv(g_connection.device, ALC_REFRESH, 1, &refresh);
    g_pace = PaceFor(g_mixer.Rate(), refresh);
    // A run that ends by exit with the device open (a fatal error) tells the
    // feeder to stop; its state is never destroyed, so it may run on meanwhile.
    g_owner = getpid();
    static const bool hooked = std::atexit(SignalFeederAtExit) == 0;
    (void)hooked;
    st.stop = false;
    try {
        st.feeder = std::thread(FeedOutput);
    } catch (...) {
        return false;
    }
    return true;
}

// Stops the feeder and lets go of the stream's source and buffers.
void StopStream() {
    SStream& st = g_stream;
    StopFeeder();
    if (st.source != 0) {
        alSourceStop(st.source);
        alSourcei(st.source, AL_BUFFER, 0);
        alDeleteSources(1, &st.source);
    }
    if (!st.buffers.empty()) alDeleteBuffers(ALsizei(st.buffers.size()), st.buffers.data());
    st.source = 0;
    st.buffers.clear();
    st.free.clear();
    alGetError();
    g_mixer.Reset(g_mixer.Rate());
}

// The early open: a worker opens the output device and makes its context
// while start-up goes on; the next AudioDevice_Open takes both. The worker
// writes its result only before it ends, and the main thread reads it only after
// joining it (or after seeing `done`). The lock guards the thread handle and
// `pending` (an exit handler may run on another thread).
struct SEarlyDevice {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
};
struct SEarlyOpen {
    std::mutex lock;
    std::thread worker;
    bool pending = false;           // started, not yet taken or dropped
    std::atomic<bool> done{false};  // the worker has written its result
    SEarlyDevice result;
};
SEarlyOpen& g_earlyOpen = *new SEarlyOpen;

void OpenEarlyDevice() {
    SEarlyDevice early;
    early.device = alcOpenDevice(nullptr);
    if (early.device != nullptr) early.context = alcCreateContext(early.device, kOutputAttributes);
    g_earlyOpen.result = early;
    g_earlyOpen.done.store(true, std::memory_order_release);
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

void CloseEarly(const SEarlyDevice& early) {
    if (early.context != nullptr) alcDestroyContext(early.context);
    if (early.device != nullptr) alcCloseDevice(early.device);
}

// Waits for the worker and closes what it opened: the runner asks for
// another device, or closes, before taking it.
void DropEarlyDevice() {
    SEarlyDevice early;
    if (TakeEarlyDevice(&early)) CloseEarly(early);
}

// At exit: a device the worker has opened and nobody took is closed; a
// worker still opening is not waited for (the device may never answer), and
// what it opens goes with the process. The worker's handle stays in the
// never-destroyed state, so the thread needs no join.
void DropEarlyDeviceAtExit() {
    if (g_owner.load() != getpid()) return;
    SEarlyDevice early;
    {
        std::lock_guard<std::mutex> hold(g_earlyOpen.lock);
        if (!g_earlyOpen.pending || !g_earlyOpen.done.load(std::memory_order_acquire)) return;
        g_earlyOpen.pending = false;
        early = g_earlyOpen.result;
        g_earlyOpen.result = SEarlyDevice{};
    }
    CloseEarly(early);
}

// Destroys the context and closes the open device; an early open under way
// is left alone.
void CloseCurrent() {
    g_backend = &g_null;
    if (g_connection.context != nullptr) {
        if (alcGetCurrentContext() == g_connection.context) {
            StopStream();
            alcMakeContextCurrent(nullptr);
        }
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
    return g_connection.loopbackOpen != nullptr && g_connection.formatSupported != nullptr &&
           g_connection.render != nullptr;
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
    return true;
}

// Starts the mixer's stream on the open device's context and makes the
// mixer the backend; closes the device on failure.
bool StartMixing() {
    if (!StartStream()) {
        g_connection.lastError = "the audio stream could not be made";
        AudioDevice_Close();
        return false;
    }
    g_backend = &g_mixer;
    return true;
}

}  // namespace

IAudioDevice& AudioDevice() { return *g_backend.load(std::memory_order_acquire); }

IAudioDevice& AudioDevice_Null() { return g_null; }

void AudioDevice_OpenEarly() {
    std::lock_guard<std::mutex> hold(g_earlyOpen.lock);
    if (g_earlyOpen.pending || g_connection.device != nullptr) return;
    // The process may end before anything takes the device (a game that
    // fails to load, a fatal error): a device already opened is closed on
    // the way out.
    g_owner = getpid();
    static const bool hooked =
        std::atexit(DropEarlyDeviceAtExit) == 0 && std::at_quick_exit(DropEarlyDeviceAtExit) == 0;
    (void)hooked;
    g_earlyOpen.result = SEarlyDevice{};
    g_earlyOpen.done = false;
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
    return StartMixing();
}

bool AudioDevice_OpenLoopback(int rate) {
    AudioDevice_Close();
    if (!LoadLoopback()) {
        g_connection.lastError = "the loopback device is not available";
        return false;
    }
    g_connection.device = g_connection.loopbackOpen(nullptr);
    if (g_connection.device == nullptr ||
        !g_connection.formatSupported(g_connection.device, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
        g_connection.lastError = "the loopback device could not be opened";
        if (g_connection.device != nullptr) alcCloseDevice(g_connection.device);
        g_connection.device = nullptr;
        return false;
    }
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 rate,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT,
                                 ALC_FALSE,
                                 0};
    if (!UseContext(alcCreateContext(g_connection.device, attributes))) return false;
    g_connection.loopback = true;
    return StartMixing();
}

void AudioDevice_Render(int16_t* out, int frames) {
    if (frames <= 0) return;
    if (g_connection.device == nullptr || !g_connection.loopback) {
        std::memset(out, 0, sizeof(int16_t) * 2 * size_t(frames));
        return;
    }
    // What the render plays is mixed now, in full: a voice started before it
    // is heard from its first frame.
    TakeBackPlayed();
    ALint older = 0;
    alGetSourcei(g_stream.source, AL_BUFFERS_QUEUED, &older);
    if (!Queue(frames) || !KeepPlaying(older)) {
        std::memset(out, 0, sizeof(int16_t) * 2 * size_t(frames));
        return;
    }
    // Rendered as floats, as an output device mixes by default, and written
    // as 16 bits here: the mix, already 16-bit, comes back unchanged (a
    // 16-bit render would add OpenAL Soft's dither noise to it).
    std::vector<float>& rendered = g_connection.rendered;
    rendered.resize(2 * size_t(frames));
    g_connection.render(g_connection.device, rendered.data(), frames);
    Audio_FloatsToPcm16(rendered.data(), 32768.0f, out, rendered.size());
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
