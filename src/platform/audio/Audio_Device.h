// The sound device: OpenAL Soft's output device with its context, or its
// loopback device, which renders the mix into memory when asked (tests hear
// what a game plays through it). One device at a time; its context is the
// current OpenAL context while it is open. OpenAL Soft's own settings
// (ALSOFT_DRIVERS, ALSOFT_CONF) choose and tune the output.
//
// The audio systems reach the device only through IAudioDevice (sources,
// buffers, queueing, the listener, gains, positions and states), which has two
// backends: the runner's own mixer (platform/audio/Audio_Mixer.h) while a
// device is open, and the null device otherwise (no device could be opened,
// -noaudio, or after the close). The mixer's output is one stereo 16-bit
// stream that OpenAL plays on the device unchanged: on the loopback device
// AudioDevice_Render mixes exactly the frames it renders, on an output
// device a feeder thread keeps more than two of the device's periods (from
// its refresh rate) queued ahead of it, so that the device never finds less
// than it mixes at once.
// The null device answers as OpenAL does with no context: it makes nothing
// (a Gen call gives ids 0), GetError answers AUD_INVALID_OPERATION, a query
// leaves the value it is given as it was (callers start it at their neutral
// answer), and every other call does nothing.
#pragma once

#include <cstdint>
#include <string>

// The device's names, with OpenAL's values (the mixer answers with OpenAL's
// codes).
enum : int {
    AUD_NONE = 0,
    AUD_FALSE = 0,
    AUD_TRUE = 1,
    AUD_NO_ERROR = 0,
    AUD_INVALID_OPERATION = 0xA004,
    // source parameters
    AUD_SOURCE_RELATIVE = 0x202,
    AUD_PITCH = 0x1003,
    AUD_POSITION = 0x1004,
    AUD_VELOCITY = 0x1006,
    AUD_LOOPING = 0x1007,
    AUD_BUFFER = 0x1009,
    AUD_GAIN = 0x100A,
    AUD_ORIENTATION = 0x100F,
    AUD_SOURCE_STATE = 0x1010,
    AUD_BUFFERS_QUEUED = 0x1015,
    AUD_BUFFERS_PROCESSED = 0x1016,
    AUD_REFERENCE_DISTANCE = 0x1020,
    AUD_ROLLOFF_FACTOR = 0x1021,
    AUD_MAX_DISTANCE = 0x1023,
    AUD_SEC_OFFSET = 0x1024,
    AUD_SAMPLE_OFFSET = 0x1025,
    // source states
    AUD_INITIAL = 0x1011,
    AUD_PLAYING = 0x1012,
    AUD_PAUSED = 0x1013,
    AUD_STOPPED = 0x1014,
    // sample formats
    AUD_FORMAT_MONO8 = 0x1100,
    AUD_FORMAT_MONO16 = 0x1101,
    AUD_FORMAT_STEREO8 = 0x1102,
    AUD_FORMAT_STEREO16 = 0x1103,
    // buffer queries
    AUD_FREQUENCY = 0x2001,
    AUD_BITS = 0x2002,
    AUD_CHANNELS = 0x2003,
    AUD_SIZE = 0x2004,
    // distance models
    AUD_INVERSE_DISTANCE = 0xD001,
    AUD_INVERSE_DISTANCE_CLAMPED = 0xD002,
    AUD_LINEAR_DISTANCE = 0xD003,
    AUD_LINEAR_DISTANCE_CLAMPED = 0xD004,
    AUD_EXPONENT_DISTANCE = 0xD005,
    AUD_EXPONENT_DISTANCE_CLAMPED = 0xD006,
};

// The operations of the device the audio systems use, shaped as OpenAL's of
// the same names. Every call acts on the device open when it is made; any
// thread may call (the mixer holds one lock over its state).
class IAudioDevice {
public:
    virtual ~IAudioDevice() = default;
    // True while a context is open: sounds are mixed (and heard, or rendered
    // on the loopback device). False on the null device.
    virtual bool HasContext() const = 0;
    // The first error the calling thread's last calls left (AUD_NO_ERROR
    // none), and clears it. Each thread reads its own: the audio threads, the
    // media player and the game thread never take each other's errors.
    virtual int GetError() = 0;

    virtual void GenSources(int count, uint32_t* ids) = 0;
    virtual void DeleteSources(int count, const uint32_t* ids) = 0;
    virtual bool IsSource(uint32_t id) = 0;
    virtual void SourcePlay(uint32_t source) = 0;
    virtual void SourceStop(uint32_t source) = 0;
    virtual void SourceStopv(int count, const uint32_t* sources) = 0;
    virtual void SourcePause(uint32_t source) = 0;
    virtual void Sourcef(uint32_t source, int param, float value) = 0;
    // Sets each source's AUD_GAIN to its value, as Sourcef would one after
    // the other, in one call (the mixer takes its lock once for them all).
    virtual void SourceGains(int count, const uint32_t* sources, const float* gains) = 0;
    virtual void Source3f(uint32_t source, int param, float x, float y, float z) = 0;
    virtual void Sourcei(uint32_t source, int param, int32_t value) = 0;
    virtual void GetSourcef(uint32_t source, int param, float* value) = 0;
    virtual void GetSourcei(uint32_t source, int param, int32_t* value) = 0;
    virtual void SourceQueueBuffers(uint32_t source, int count, const uint32_t* buffers) = 0;
    virtual void SourceUnqueueBuffers(uint32_t source, int count, uint32_t* buffers) = 0;

    virtual void GenBuffers(int count, uint32_t* ids) = 0;
    virtual void DeleteBuffers(int count, const uint32_t* ids) = 0;
    virtual bool IsBuffer(uint32_t id) = 0;
    virtual void BufferData(uint32_t buffer, int format, const void* data, int bytes, int rate) = 0;
    virtual void GetBufferi(uint32_t buffer, int param, int32_t* value) = 0;

    virtual void Listenerf(int param, float value) = 0;
    virtual void Listener3f(int param, float x, float y, float z) = 0;
    virtual void Listenerfv(int param, const float* values) = 0;
    virtual void DistanceModel(int model) = 0;
};

// The device in use: the mixer while a device is open, the null device
// otherwise.
IAudioDevice& AudioDevice();
// The null device (what AudioDevice() is with no device open).
IAudioDevice& AudioDevice_Null();

// The most sources the mixer keeps at once: room for the voices, the sync
// groups and the older system's sounds.
constexpr int kAudioDeviceSources = 512;

// Starts opening the default output device (and making its context) on a
// worker thread, so that the runner's start-up goes on meanwhile; the next
// AudioDevice_Open waits for it and takes its result. Nothing when a device
// is open or an early open is under way. A device nobody takes is closed by
// AudioDevice_Close, AudioDevice_OpenLoopback or at the process's exit.
void AudioDevice_OpenEarly();
// Opens the default output device and makes its context current. False (with
// a reason in AudioDevice_LastError) when there is none. An early open under
// way gives its device and context (or its failure) instead of a new open.
bool AudioDevice_Open();
// Opens the loopback device at the rate (stereo, rendering floats, as an
// output device mixes by default) and makes its context current; nothing is
// heard, AudioDevice_Render mixes on demand.
bool AudioDevice_OpenLoopback(int rate);
// Mixes the next frames of the loopback device into out (interleaved stereo
// 16-bit, 2 * frames values, the mix's own samples: no dither is added):
// everything playing when it is called is in them. Silence when the open
// device is not loopback.
void AudioDevice_Render(int16_t* out, int frames);
// Destroys the context and closes the device (nothing when none is open),
// and the device of an early open nobody took.
void AudioDevice_Close();
bool AudioDevice_IsOpen();
// The device's name, or "" when none is open.
std::string AudioDevice_Name();
const std::string& AudioDevice_LastError();
