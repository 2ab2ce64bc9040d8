// The runner's own mixer: the sources and buffers the audio systems play,
// kept and mixed here into one stereo 16-bit stream, which the open sound
// device plays as a single stream. It answers every IAudioDevice operation
// as OpenAL does (ids, errors, source states, static buffers and queues,
// offsets, looping, pitch, gains, the listener and the distance models).
//
// Each source's samples are converted and scaled in one pass straight into a
// float stereo mix; its channel gains come from Audio_Spatialize and ramp
// from the last mix's to the new ones over the first kRampFrames frames of a
// mix, so that gain changes do not click. A mono source whose two gains are
// the same (a centred one, as every sound not placed in the world is) is
// added once, into a centre plane that the clip adds to both sides; up to
// four such sources of 16-bit samples played at their own rate, one after
// the other in the mix's order, are added in one pass over the plane (the
// same sums in the same order, one read and write of the plane for them all).
// A source's placing shape is kept until a place changes (see
// Audio_Spatial.h); each mix takes its gains to it. A pitch other than 1 (or
// a buffer at another rate than the device's) resamples by linear
// interpolation. The mix is clipped to 16 bits. One lock guards all of it:
// the game thread calls the operations while the output's feeder mixes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/Audio_Device.h"
#include "platform/audio/Audio_Spatial.h"

// OpenAL's error codes the mixer reports beyond AUD_INVALID_OPERATION.
enum : int {
    AUD_INVALID_NAME = 0xA001,
    AUD_INVALID_ENUM = 0xA002,
    AUD_INVALID_VALUE = 0xA003,
};

// Writes n floats times the scale as 16-bit samples, rounded to the nearest
// (even) and clipped at full scale (a value not a number gives -32768).
void Audio_FloatsToPcm16(const float* in, float scale, int16_t* out, size_t n);

// The mixer's records by id, in one array sorted by id: a lookup is a binary
// search, and a walk one pass over the array in the ids' order (null records,
// those taken away, are passed over). A record taken away leaves its entry
// with a null record until those make half the array, which is then closed
// up in one pass: taking records away one at a time costs no more than a
// pass over the array for each half of it taken.
template <typename T>
class CMixerRecords {
public:
    using SEntry = std::pair<uint32_t, std::unique_ptr<T>>;
    T* Find(uint32_t id) const {
        // Ids made one after another (and none closed up between) sit at
        // their distance from the first: that place is tried first.
        if (!m_items.empty()) {
            const size_t at = id - m_items.front().first;
            if (at < m_items.size() && m_items[at].first == id) return m_items[at].second.get();
        }
        const auto it = Slot(id);
        return it != m_items.end() && it->first == id ? it->second.get() : nullptr;
    }
    bool Has(uint32_t id) const { return Find(id) != nullptr; }
    // Adds a new record under an id not in use (an entry left by a record
    // taken away under that id takes it).
    T* Add(uint32_t id) {
        const auto it = Slot(id);
        if (it != m_items.end() && it->first == id) {
            auto& record = m_items[size_t(it - m_items.begin())].second;
            if (record == nullptr) --m_gone;
            record = std::make_unique<T>();
            return record.get();
        }
        return m_items.emplace(it, id, std::make_unique<T>())->second.get();
    }
    void Erase(uint32_t id) {
        const auto it = Slot(id);
        if (it == m_items.end() || it->first != id || it->second == nullptr) return;
        m_items[size_t(it - m_items.begin())].second.reset();
        if (++m_gone * 2 > m_items.size()) {
            std::erase_if(m_items, [](const SEntry& e) { return e.second == nullptr; });
            m_gone = 0;
        }
    }
    void Clear() {
        m_items.clear();
        m_gone = 0;
    }
    // The records held.
    size_t Size() const { return m_items.size() - m_gone; }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    typename std::vector<SEntry>::const_iterator Slot(uint32_t id) const {
        return std::lower_bound(m_items.begin(), m_items.end(), id,
                                [](const SEntry& e, uint32_t key) { return e.first < key; });
    }
    std::vector<SEntry> m_items;
    size_t m_gone = 0;  // entries whose record was taken away
};

class CMixerDevice final : public IAudioDevice {
public:
    // Frames a gain change takes to reach its new value.
    static constexpr int kRampFrames = 64;
    // The highest channel gain (+24 dB), whatever the listener's gain.
    static constexpr float kMaxGain = 16.0f;
    // The most sources that exist at once (more are refused, as the device's
    // own limit refuses them).
    static constexpr int kMaxSources = kAudioDeviceSources;

    // A mixer for an output at the rate (frames a second).
    explicit CMixerDevice(int rate);
    CMixerDevice(const CMixerDevice&) = delete;
    CMixerDevice& operator=(const CMixerDevice&) = delete;

    // Forgets every source and buffer and the listener's settings, and mixes
    // at the rate from now on (a device opens).
    void Reset(int rate);
    int Rate();
    // Mixes the next frames of every playing source into out (interleaved
    // stereo, 2 * frames values), advancing them.
    void Mix(int16_t* out, int frames);
    // The same frames as floats: each 16-bit value times 2^-15 (full scale
    // 1), as a sound library reads 16-bit samples.
    void Mix(float* out, int frames);

    bool HasContext() const override { return true; }
    int GetError() override;
    void GenSources(int count, uint32_t* ids) override;
    void DeleteSources(int count, const uint32_t* ids) override;
    bool IsSource(uint32_t id) override;
    void SourcePlay(uint32_t source) override;
    void SourceStop(uint32_t source) override;
    void SourceStopv(int count, const uint32_t* sources) override;
    void SourcePause(uint32_t source) override;
    void Sourcef(uint32_t source, int param, float value) override;
    void SourceGains(int count, const uint32_t* sources, const float* gains) override;
    void Source3f(uint32_t source, int param, float x, float y, float z) override;
    void Sourcei(uint32_t source, int param, int32_t value) override;
    void GetSourcef(uint32_t source, int param, float* value) override;
    void GetSourcei(uint32_t source, int param, int32_t* value) override;
    void SourceQueueBuffers(uint32_t source, int count, const uint32_t* buffers) override;
    void SourceUnqueueBuffers(uint32_t source, int count, uint32_t* buffers) override;
    void GenBuffers(int count, uint32_t* ids) override;
    void DeleteBuffers(int count, const uint32_t* ids) override;
    bool IsBuffer(uint32_t id) override;
    void BufferData(uint32_t buffer, int format, const void* data, int bytes, int rate) override;
    void GetBufferi(uint32_t buffer, int param, int32_t* value) override;
    void Listenerf(int param, float value) override;
    void Listener3f(int param, float x, float y, float z) override;
    void Listenerfv(int param, const float* values) override;
    void DistanceModel(int model) override;

private:
    struct SBuffer {
        std::vector<uint8_t> data;
        int format = 0, channels = 1, bits = 16, rate = 44100;
        int64_t frames = 0;
        int users = 0;  // queue entries holding it
    };
    enum class EKind { Undetermined, Static, Streaming };
    struct SSource {
        int state = AUD_INITIAL;
        EKind kind = EKind::Undetermined;
        std::vector<SBuffer*> queue;
        std::vector<uint32_t> queueIds;
        // The play position: the queue entry, the frame in it and the
        // fraction of the next frame (of 2^32).
        size_t current = 0;
        int64_t frame = 0;
        uint32_t fraction = 0;
        // An offset set while not playing, taken by the next play.
        int pendingParam = AUD_NONE;
        double pendingValue = 0;
        bool looping = false;
        SSpatialSource place;
        float pitch = 1.0f;
        // The placing's shape (Audio_SpatialShape) as last worked out, for
        // the listener's settings of m_listenerEpoch; stale once the source's
        // place, distances or relative flag change.
        SSpatialShape shape;
        uint64_t shapeEpoch = 0;
        bool shapeStale = true;
        // The channel gains of the last mix; a fresh play starts at its own.
        float lastLeft = 0, lastRight = 0;
        bool fresh = true;
    };

    void SetError(int code);
    SSource* FindSource(uint32_t id);
    SBuffer* FindBuffer(uint32_t id);
    void SetSourceFloat(SSource& s, int param, double value);
    void SetSourceInt(SSource& s, int param, int32_t value);
    bool GetSourceValue(SSource& s, int param, double* value);
    void Play(SSource& s);
    void Stop(SSource& s);
    void DropQueue(SSource& s);
    bool Seek(SSource& s, int param, double value);
    double Offset(const SSource& s, int param) const;
    // How a source mixes into this chunk: its gain ramp, its step per output
    // frame, and whether it is a direct one (mono 16-bit, centred, a step of
    // exactly one frame from a whole frame, the chunk's frames all in its
    // playing buffer), which mixes in pairs.
    struct SPlan {
        float ramp[6];
        uint64_t step;
        const SBuffer* format;
        bool centre, direct;
    };
    template <typename T>
    void MixInto(T* out, int frames);
    // (Inlined into the mix, which takes it for every playing source.)
    bool Plan(SSource& s, int frames, SPlan* plan);
    void MixPlanned(SSource& s, const SPlan& plan, float* mix, int frames);
    // Mixes count (1..kDirectGroup) direct sources into the centre plane, in
    // one pass over it for each four (or two) of them.
    static constexpr int kDirectGroup = 4;
    void MixDirect(SSource* const* group, const SPlan* plans, int count, float* centre, int frames);
    void Advance(SSource& s, int frames);
    template <typename T, int C>
    void MixFrames(SSource& s, float* mix, int frames, uint64_t step, const float ramp[6], bool centre);
    bool NextBuffer(SSource& s);
    template <typename T>
    float Following(const SSource& s, int channel) const;

    int m_rate;
    std::mutex m_lock;
    // The errors not yet read, one per thread that left one: each thread
    // reads its own calls' first error, never another thread's.
    std::vector<std::pair<std::thread::id, int>> m_errors;
    uint32_t m_nextSource = 1, m_nextBuffer = 1;
    CMixerRecords<SSource> m_sources;
    CMixerRecords<SBuffer> m_buffers;
    SSpatialListener m_listener;
    int m_distanceModel = AUD_INVERSE_DISTANCE_CLAMPED;
    // Counts the changes of the listener's place, motion and orientation and
    // of the distance model (each makes every source's shape stale).
    uint64_t m_listenerEpoch = 1;
    // The float mix of one chunk (a left plane, a right one and a centre one,
    // added to both), and one source's resampled frames. A chunk holds a
    // frame of a game at 30 steps a second (1470 frames at 44.1 kHz).
    static constexpr int kChunk = 2048;
    std::unique_ptr<float[]> m_mix, m_scratch;
    bool m_sidesInUse = false;  // the chunk's left and right planes hold sound (else only the centre)
};
