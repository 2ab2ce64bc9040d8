#include "platform/audio/Audio_Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool Finite(double v) { return std::isfinite(v); }

// Makes `count` new records in `records` under ids that are not 0 and not in
// use, from `next` on, and writes the ids.
template <typename T>
void MakeRecords(CMixerRecords<T>& records, uint32_t& next, int count, uint32_t* ids) {
    for (int i = 0; i < count; ++i) {
        while (next == 0 || records.Has(next)) ++next;
        ids[i] = next++;
        records.Add(ids[i]);
    }
}
bool NonNegative(double v) { return std::isfinite(v) && v >= 0; }

// Stores n values at `to`; true when any of them changed (bit for bit: a
// value set again as it was changes nothing that depends on it).
bool Store(float* to, const float* from, int n) {
    if (std::memcmp(to, from, sizeof(float) * size_t(n)) == 0) return false;
    std::memcpy(to, from, sizeof(float) * size_t(n));
    return true;
}

// A sample in the mix's scale: 16-bit units, 0 silence.
inline float Sample(int16_t v) { return float(v); }
inline float Sample(uint8_t v) { return float(int(v) - 128) * 256.0f; }
inline float Sample(float v) { return v; }

constexpr double kOne = 4294967296.0;  // a whole frame in a position's fraction

// Adds n frames of C channels to the mix's planes, the first at frame `at`
// of the mix: ramp[] holds the left and right gains at frame 0, their steps
// per frame over the first kRampFrames frames, and the gains after the
// ramp. A stereo input plays left to left and right to right. A mono input
// whose two gains are the same (before and after the ramp, as a centred
// source's are) goes once into the centre plane instead, which the clip adds
// to both sides: half the work for the commonest sound.
template <typename T, int C>
void AddFrames(const T* __restrict in, int n, float* __restrict left, float* __restrict right, float* __restrict centre,
               const float ramp[6], int at, bool toCentre) {
    int i = 0;
    const int ramped = std::clamp(CMixerDevice::kRampFrames - at, 0, n);
    if (C == 1 && toCentre) {
        for (; i < ramped; ++i) centre[i] += Sample(in[i]) * (ramp[0] + ramp[2] * float(at + i));
        const float g = ramp[4];
#pragma GCC unroll 2
        for (; i < n; ++i) centre[i] += Sample(in[i]) * g;
        return;
    }
    for (; i < ramped; ++i) {
        const float t = float(at + i);
        left[i] += Sample(in[C * i]) * (ramp[0] + ramp[2] * t);
        right[i] += Sample(in[C * i + C - 1]) * (ramp[1] + ramp[3] * t);
    }
    const float l = ramp[4], r = ramp[5];
    for (; i < n; ++i) {
        left[i] += Sample(in[C * i]) * l;
        right[i] += Sample(in[C * i + C - 1]) * r;
    }
}

// Adds n frames of N mono 16-bit inputs to the centre plane, the first frame
// at the mix's frame 0, each with its ramp (as AddFrames): each frame gets
// the inputs' samples in their order, the sums AddFrames would make for one
// input after the other, with one read and one write of the plane for all.
template <int N>
void AddGroup(const int16_t* const inputs[N], int n, float* __restrict centre, const float* const ramps[N]) {
    const int16_t* in[N];
    float from[N], step[N], gain[N];
    for (int k = 0; k < N; ++k) {
        in[k] = inputs[k];
        from[k] = ramps[k][0];
        step[k] = ramps[k][2];
        gain[k] = ramps[k][4];
    }
    const int ramped = std::min(CMixerDevice::kRampFrames, n);
    int i = 0;
    for (; i < ramped; ++i) {
        const float t = float(i);
        float v = centre[i];
        for (int k = 0; k < N; ++k) v += Sample(in[k][i]) * (from[k] + step[k] * t);
        centre[i] = v;
    }
    for (; i < n; ++i) {
        float v = centre[i];
        for (int k = 0; k < N; ++k) v += Sample(in[k][i]) * gain[k];
        centre[i] = v;
    }
}

// The mix's planes written as interleaved 16-bit frames, rounded to the
// nearest (even) and clipped at full scale; a value not a number gives
// -32768. Adding and taking away 1.5 * 2^23 rounds a float of this range
// to an integer; on SSE2 four values at once are held in range, rounded and
// packed. The same frames go out as floats (each 16-bit value times 2^-15,
// as a sound library reads 16-bit samples) for an output that takes them.
inline int16_t Clipped(float v) {
    v = std::min(std::max(-32768.0f, v), 32767.0f);  // a value not a number gives -32768
    return int16_t(int32_t((v + 12582912.0f) - 12582912.0f));
}
constexpr float kPcm16Scale = 1.0f / 32768.0f;
inline void Put(int16_t* out, float v) { *out = Clipped(v); }
inline void Put(float* out, float v) { *out = float(Clipped(v)) * kPcm16Scale; }
#if defined(__SSE2__)
inline __m128i Rounded4(__m128 v) {
    // max first: a value not a number gives its second operand, -32768.
    return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f)));
}
// Four frames of rounded left and right values, interleaved.
inline void Put4(int16_t* out, __m128i l, __m128i r) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r)));
}
inline void Put4(float* out, __m128i l, __m128i r) {
    const __m128 k = _mm_set1_ps(kPcm16Scale);
    const __m128 fl = _mm_mul_ps(_mm_cvtepi32_ps(l), k), fr = _mm_mul_ps(_mm_cvtepi32_ps(r), k);
    _mm_storeu_ps(out, _mm_unpacklo_ps(fl, fr));
    _mm_storeu_ps(out + 4, _mm_unpackhi_ps(fl, fr));
}
#endif
template <typename T>
void Clip(const float* __restrict left, const float* __restrict right, const float* __restrict centre,
          T* __restrict out, int n) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const __m128 c = _mm_loadu_ps(centre + i);
        Put4(out + 2 * i, Rounded4(_mm_add_ps(_mm_loadu_ps(left + i), c)),
             Rounded4(_mm_add_ps(_mm_loadu_ps(right + i), c)));
    }
#endif
    for (; i < n; ++i) {
        Put(out + 2 * i, left[i] + centre[i]);
        Put(out + 2 * i + 1, right[i] + centre[i]);
    }
}
// The same when only the centre plane holds sound.
template <typename T>
void ClipCentre(const float* __restrict centre, T* __restrict out, int n) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const __m128i c = Rounded4(_mm_loadu_ps(centre + i));
        Put4(out + 2 * i, c, c);
    }
#endif
    for (; i < n; ++i) {
        Put(out + 2 * i, centre[i]);
        Put(out + 2 * i + 1, centre[i]);
    }
}

}  // namespace

void Audio_FloatsToPcm16(const float* __restrict in, float scale, int16_t* __restrict out, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 k = _mm_set1_ps(scale);
    for (; i + 8 <= n; i += 8) {
        const __m128i a = Rounded4(_mm_mul_ps(_mm_loadu_ps(in + i), k));
        const __m128i b = Rounded4(_mm_mul_ps(_mm_loadu_ps(in + i + 4), k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
    }
#endif
    for (; i < n; ++i) out[i] = Clipped(in[i] * scale);
}

CMixerDevice::CMixerDevice(int rate) : m_rate(rate), m_mix(new float[3 * kChunk]), m_scratch(new float[2 * kChunk]) {}

void CMixerDevice::Reset(int rate) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_rate = rate > 0 ? rate : 44100;
    m_errors.clear();
    m_sources.Clear();
    m_buffers.Clear();
    m_listener = SSpatialListener{};
    m_distanceModel = AUD_INVERSE_DISTANCE_CLAMPED;
    ++m_listenerEpoch;
}

int CMixerDevice::Rate() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_rate;
}

void CMixerDevice::SetError(int code) {
    const std::thread::id self = std::this_thread::get_id();
    for (const auto& e : m_errors)
        if (e.first == self) return;  // the first is kept
    m_errors.emplace_back(self, code);
}

int CMixerDevice::GetError() {
    std::lock_guard<std::mutex> hold(m_lock);
    const std::thread::id self = std::this_thread::get_id();
    for (auto it = m_errors.begin(); it != m_errors.end(); ++it)
        if (it->first == self) {
            const int e = it->second;
            m_errors.erase(it);
            return e;
        }
    return AUD_NO_ERROR;
}

CMixerDevice::SSource* CMixerDevice::FindSource(uint32_t id) {
    SSource* s = m_sources.Find(id);
    if (s == nullptr) SetError(AUD_INVALID_NAME);
    return s;
}

CMixerDevice::SBuffer* CMixerDevice::FindBuffer(uint32_t id) { return m_buffers.Find(id); }

// ---- sources ----

void CMixerDevice::GenSources(int count, uint32_t* ids) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (count < 0 || size_t(count) + m_sources.Size() > size_t(kMaxSources)) {
        SetError(AUD_INVALID_VALUE);
        return;
    }
    MakeRecords(m_sources, m_nextSource, count, ids);
}

void CMixerDevice::DeleteSources(int count, const uint32_t* ids) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (count < 0) return SetError(AUD_INVALID_VALUE);
    for (int i = 0; i < count; ++i)
        if (!m_sources.Has(ids[i])) return SetError(AUD_INVALID_NAME);
    for (int i = 0; i < count; ++i) {
        SSource* s = m_sources.Find(ids[i]);
        if (s == nullptr) continue;  // named twice
        DropQueue(*s);
        m_sources.Erase(ids[i]);
    }
}

bool CMixerDevice::IsSource(uint32_t id) {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_sources.Has(id);
}

void CMixerDevice::DropQueue(SSource& s) {
    for (SBuffer* b : s.queue)
        if (b != nullptr) --b->users;
    s.queue.clear();
    s.queueIds.clear();
    s.current = 0;
}

// The frames a source's queue holds, and the buffer that gives its format
// (the first with samples; null when none has).
namespace {
template <typename Q>
int64_t TotalFrames(const Q& queue) {
    int64_t n = 0;
    for (const auto* b : queue)
        if (b != nullptr) n += b->frames;
    return n;
}
template <typename Q>
auto FormatOf(const Q& queue) {
    using P = typename Q::value_type;
    for (P b : queue)
        if (b != nullptr && b->format != 0) return b;
    return P(nullptr);
}
}  // namespace

void CMixerDevice::Play(SSource& s) {
    if (s.state == AUD_PAUSED) {
        s.state = AUD_PLAYING;
        return;
    }
    const int pendingParam = s.pendingParam;
    s.pendingParam = AUD_NONE;
    s.current = 0;
    s.frame = 0;
    s.fraction = 0;
    s.fresh = true;
    if (TotalFrames(s.queue) == 0) {
        // Nothing to play: the play is over at once.
        s.state = AUD_STOPPED;
        s.current = s.queue.size();
        return;
    }
    s.state = AUD_PLAYING;
    if (pendingParam == AUD_NONE || !Seek(s, pendingParam, s.pendingValue)) Seek(s, AUD_SAMPLE_OFFSET, 0);
}

void CMixerDevice::Stop(SSource& s) {
    s.pendingParam = AUD_NONE;
    if (s.state == AUD_INITIAL) return;
    s.state = AUD_STOPPED;
    s.current = s.queue.size();
    s.frame = 0;
    s.fraction = 0;
}

void CMixerDevice::SourcePlay(uint32_t source) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (SSource* s = FindSource(source)) Play(*s);
}

void CMixerDevice::SourceStop(uint32_t source) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (SSource* s = FindSource(source)) Stop(*s);
}

void CMixerDevice::SourceStopv(int count, const uint32_t* sources) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (count < 0) return SetError(AUD_INVALID_VALUE);
    for (int i = 0; i < count; ++i)
        if (!m_sources.Has(sources[i])) return SetError(AUD_INVALID_NAME);
    for (int i = 0; i < count; ++i) Stop(*m_sources.Find(sources[i]));
}

void CMixerDevice::SourcePause(uint32_t source) {
    std::lock_guard<std::mutex> hold(m_lock);
    SSource* s = FindSource(source);
    if (s != nullptr && s->state == AUD_PLAYING) s->state = AUD_PAUSED;
}

// Moves a playing or paused source to the offset (seconds or frames from the
// queue's start). False, with nothing changed, when the queue is shorter.
bool CMixerDevice::Seek(SSource& s, int param, double value) {
    const SBuffer* format = FormatOf(s.queue);
    if (format == nullptr) return false;
    double target = param == AUD_SEC_OFFSET ? value * format->rate : value;
    if (!(target >= 0) || target >= double(TotalFrames(s.queue))) return false;
    int64_t frame = int64_t(target);
    const uint32_t fraction = uint32_t((target - double(frame)) * kOne);
    for (size_t q = 0; q < s.queue.size(); ++q) {
        const int64_t frames = s.queue[q] != nullptr ? s.queue[q]->frames : 0;
        if (frame < frames) {
            s.current = q;
            s.frame = frame;
            s.fraction = fraction;
            return true;
        }
        frame -= frames;
    }
    return false;
}

double CMixerDevice::Offset(const SSource& s, int param) const {
    if (s.state != AUD_PLAYING && s.state != AUD_PAUSED) return 0;
    const SBuffer* format = FormatOf(s.queue);
    if (format == nullptr) return 0;
    int64_t frames = s.frame;
    for (size_t q = 0; q < s.current && q < s.queue.size(); ++q)
        if (s.queue[q] != nullptr) frames += s.queue[q]->frames;
    const double at = double(frames) + double(s.fraction) / kOne;
    return param == AUD_SEC_OFFSET ? at / format->rate : at;
}

void CMixerDevice::SetSourceFloat(SSource& s, int param, double value) {
    switch (param) {
        case AUD_GAIN:
        case AUD_PITCH:
        case AUD_REFERENCE_DISTANCE:
        case AUD_ROLLOFF_FACTOR:
        case AUD_MAX_DISTANCE:
            if (!NonNegative(value)) return SetError(AUD_INVALID_VALUE);
            if (param == AUD_GAIN) s.place.gain = float(value);
            if (param == AUD_PITCH) s.pitch = float(value);
            if (param == AUD_REFERENCE_DISTANCE || param == AUD_ROLLOFF_FACTOR || param == AUD_MAX_DISTANCE) {
                float& to = param == AUD_REFERENCE_DISTANCE ? s.place.referenceDistance
                            : param == AUD_ROLLOFF_FACTOR   ? s.place.rolloff
                                                            : s.place.maxDistance;
                const float v = float(value);
                if (Store(&to, &v, 1)) s.shapeStale = true;
            }
            return;
        case AUD_SEC_OFFSET:
        case AUD_SAMPLE_OFFSET:
            if (!NonNegative(value)) return SetError(AUD_INVALID_VALUE);
            if (s.state == AUD_PLAYING || s.state == AUD_PAUSED) {
                if (!Seek(s, param, value)) SetError(AUD_INVALID_VALUE);
            } else {
                s.pendingParam = param;
                s.pendingValue = value;
            }
            return;
        case AUD_LOOPING:
        case AUD_SOURCE_RELATIVE:
        case AUD_BUFFER:
            if (!(value >= -2147483648.0 && value <= 2147483647.0)) return SetError(AUD_INVALID_VALUE);
            return SetSourceInt(s, param, int32_t(value));
        default: return SetError(AUD_INVALID_ENUM);
    }
}

void CMixerDevice::SetSourceInt(SSource& s, int param, int32_t value) {
    switch (param) {
        case AUD_LOOPING:
        case AUD_SOURCE_RELATIVE:
            if (value != AUD_FALSE && value != AUD_TRUE) return SetError(AUD_INVALID_VALUE);
            if (param == AUD_LOOPING) {
                s.looping = value == AUD_TRUE;
            } else if (s.place.relative != (value == AUD_TRUE)) {
                s.place.relative = value == AUD_TRUE;
                s.shapeStale = true;
            }
            return;
        case AUD_BUFFER: {
            if (s.state == AUD_PLAYING || s.state == AUD_PAUSED) return SetError(AUD_INVALID_OPERATION);
            SBuffer* b = nullptr;
            if (value != 0 && (b = FindBuffer(uint32_t(value))) == nullptr) return SetError(AUD_INVALID_VALUE);
            DropQueue(s);
            if (b == nullptr) {
                s.kind = EKind::Undetermined;
                return;
            }
            ++b->users;
            s.queue.push_back(b);
            s.queueIds.push_back(uint32_t(value));
            s.kind = EKind::Static;
            if (s.state == AUD_STOPPED) s.current = s.queue.size();
            return;
        }
        default: return SetSourceFloat(s, param, double(value));
    }
}

void CMixerDevice::Sourcef(uint32_t source, int param, float value) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (SSource* s = FindSource(source)) SetSourceFloat(*s, param, value);
}

void CMixerDevice::SourceGains(int count, const uint32_t* sources, const float* gains) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (count < 0) return SetError(AUD_INVALID_VALUE);
    for (int i = 0; i < count; ++i)
        if (SSource* s = FindSource(sources[i])) SetSourceFloat(*s, AUD_GAIN, gains[i]);
}

void CMixerDevice::Sourcei(uint32_t source, int param, int32_t value) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (SSource* s = FindSource(source)) SetSourceInt(*s, param, value);
}

void CMixerDevice::Source3f(uint32_t source, int param, float x, float y, float z) {
    std::lock_guard<std::mutex> hold(m_lock);
    SSource* s = FindSource(source);
    if (s == nullptr) return;
    if (param != AUD_POSITION && param != AUD_VELOCITY) return SetError(AUD_INVALID_ENUM);
    if (!Finite(x) || !Finite(y) || !Finite(z)) return SetError(AUD_INVALID_VALUE);
    const float values[3] = {x, y, z};
    if (Store(param == AUD_POSITION ? s->place.position : s->place.velocity, values, 3)) s->shapeStale = true;
}

bool CMixerDevice::GetSourceValue(SSource& s, int param, double* value) {
    switch (param) {
        case AUD_GAIN: *value = s.place.gain; return true;
        case AUD_PITCH: *value = s.pitch; return true;
        case AUD_REFERENCE_DISTANCE: *value = s.place.referenceDistance; return true;
        case AUD_ROLLOFF_FACTOR: *value = s.place.rolloff; return true;
        case AUD_MAX_DISTANCE: *value = s.place.maxDistance; return true;
        case AUD_SEC_OFFSET:
        case AUD_SAMPLE_OFFSET: *value = Offset(s, param); return true;
        case AUD_LOOPING: *value = s.looping ? AUD_TRUE : AUD_FALSE; return true;
        case AUD_SOURCE_RELATIVE: *value = s.place.relative ? AUD_TRUE : AUD_FALSE; return true;
        case AUD_SOURCE_STATE: *value = s.state; return true;
        case AUD_BUFFERS_QUEUED: *value = double(s.queue.size()); return true;
        case AUD_BUFFERS_PROCESSED:
            // A static buffer or a looping queue is never done with; a stopped
            // source is done with its whole queue.
            if (s.kind != EKind::Streaming || s.looping || s.state == AUD_INITIAL)
                *value = 0;
            else if (s.state == AUD_STOPPED)
                *value = double(s.queue.size());
            else
                *value = double(s.current);
            return true;
        case AUD_BUFFER:
            // The static buffer; for a queue, the one playing (the first before a
            // play, none after the end).
            if (s.queue.empty())
                *value = 0;
            else if (s.kind == EKind::Static || s.state == AUD_INITIAL)
                *value = s.queueIds[0];
            else if (s.state == AUD_STOPPED || s.current >= s.queue.size())
                *value = 0;
            else
                *value = s.queueIds[s.current];
            return true;
        default: SetError(AUD_INVALID_ENUM); return false;
    }
}

void CMixerDevice::GetSourcef(uint32_t source, int param, float* value) {
    std::lock_guard<std::mutex> hold(m_lock);
    double v = 0;
    SSource* s = FindSource(source);
    if (s != nullptr && GetSourceValue(*s, param, &v)) *value = float(v);
}

void CMixerDevice::GetSourcei(uint32_t source, int param, int32_t* value) {
    std::lock_guard<std::mutex> hold(m_lock);
    double v = 0;
    SSource* s = FindSource(source);
    if (s != nullptr && GetSourceValue(*s, param, &v)) *value = int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

void CMixerDevice::SourceQueueBuffers(uint32_t source, int count, const uint32_t* buffers) {
    std::lock_guard<std::mutex> hold(m_lock);
    SSource* s = FindSource(source);
    if (s == nullptr) return;
    if (count < 0) return SetError(AUD_INVALID_VALUE);
    if (s->kind == EKind::Static) return SetError(AUD_INVALID_OPERATION);
    const SBuffer* format = FormatOf(s->queue);
    std::vector<SBuffer*> adding(size_t(count), nullptr);
    for (int i = 0; i < count; ++i) {
        if (buffers[i] == 0) continue;  // an empty entry
        SBuffer* b = FindBuffer(buffers[i]);
        if (b == nullptr) return SetError(AUD_INVALID_NAME);
        if (b->format != 0) {
            if (format == nullptr)
                format = b;
            else if (b->format != format->format || b->rate != format->rate)
                return SetError(AUD_INVALID_OPERATION);
        }
        adding[size_t(i)] = b;
    }
    for (int i = 0; i < count; ++i) {
        if (adding[size_t(i)] != nullptr) ++adding[size_t(i)]->users;
        s->queue.push_back(adding[size_t(i)]);
        s->queueIds.push_back(buffers[i]);
    }
    if (count > 0) s->kind = EKind::Streaming;
}

void CMixerDevice::SourceUnqueueBuffers(uint32_t source, int count, uint32_t* buffers) {
    std::lock_guard<std::mutex> hold(m_lock);
    SSource* s = FindSource(source);
    if (s == nullptr) return;
    if (count < 0) return SetError(AUD_INVALID_VALUE);
    if (count == 0) return;
    double processed = 0;
    GetSourceValue(*s, AUD_BUFFERS_PROCESSED, &processed);
    if (s->kind != EKind::Streaming || s->looping || double(count) > processed) return SetError(AUD_INVALID_VALUE);
    for (int i = 0; i < count; ++i) {
        buffers[i] = s->queueIds[size_t(i)];
        if (s->queue[size_t(i)] != nullptr) --s->queue[size_t(i)]->users;
    }
    s->queue.erase(s->queue.begin(), s->queue.begin() + count);
    s->queueIds.erase(s->queueIds.begin(), s->queueIds.begin() + count);
    if (s->state == AUD_STOPPED)
        s->current = s->queue.size();
    else
        s->current -= size_t(count);
}

// ---- buffers ----

void CMixerDevice::GenBuffers(int count, uint32_t* ids) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (count < 0) return SetError(AUD_INVALID_VALUE);
    MakeRecords(m_buffers, m_nextBuffer, count, ids);
}

void CMixerDevice::DeleteBuffers(int count, const uint32_t* ids) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (count < 0) return SetError(AUD_INVALID_VALUE);
    for (int i = 0; i < count; ++i) {
        if (ids[i] == 0) continue;
        const SBuffer* b = FindBuffer(ids[i]);
        if (b == nullptr) return SetError(AUD_INVALID_NAME);
        if (b->users > 0) return SetError(AUD_INVALID_OPERATION);
    }
    for (int i = 0; i < count; ++i) m_buffers.Erase(ids[i]);
}

bool CMixerDevice::IsBuffer(uint32_t id) {
    std::lock_guard<std::mutex> hold(m_lock);
    return id == 0 || m_buffers.Has(id);
}

void CMixerDevice::BufferData(uint32_t buffer, int format, const void* data, int bytes, int rate) {
    std::lock_guard<std::mutex> hold(m_lock);
    SBuffer* b = FindBuffer(buffer);
    if (b == nullptr) return SetError(AUD_INVALID_NAME);
    int channels = 0, bits = 0;
    switch (format) {
        case AUD_FORMAT_MONO8: channels = 1, bits = 8; break;
        case AUD_FORMAT_MONO16: channels = 1, bits = 16; break;
        case AUD_FORMAT_STEREO8: channels = 2, bits = 8; break;
        case AUD_FORMAT_STEREO16: channels = 2, bits = 16; break;
        default: return SetError(AUD_INVALID_ENUM);
    }
    const int frameBytes = channels * bits / 8;
    if (rate <= 0 || bytes < 0 || bytes % frameBytes != 0) return SetError(AUD_INVALID_VALUE);
    if (b->users > 0) return SetError(AUD_INVALID_OPERATION);
    b->data.assign(size_t(bytes), bits == 8 ? uint8_t(128) : uint8_t(0));
    if (data != nullptr && bytes > 0) std::memcpy(b->data.data(), data, size_t(bytes));
    b->format = format;
    b->channels = channels;
    b->bits = bits;
    b->rate = rate;
    b->frames = bytes / frameBytes;
}

void CMixerDevice::GetBufferi(uint32_t buffer, int param, int32_t* value) {
    std::lock_guard<std::mutex> hold(m_lock);
    const SBuffer* b = FindBuffer(buffer);
    if (b == nullptr) return SetError(AUD_INVALID_NAME);
    switch (param) {
        case AUD_FREQUENCY: *value = b->rate; return;
        case AUD_BITS: *value = b->bits; return;
        case AUD_CHANNELS: *value = b->channels; return;
        case AUD_SIZE: *value = int32_t(b->data.size()); return;
        default: return SetError(AUD_INVALID_ENUM);
    }
}

// ---- the listener ----

void CMixerDevice::Listenerf(int param, float value) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (param != AUD_GAIN) return SetError(AUD_INVALID_ENUM);
    if (!NonNegative(value)) return SetError(AUD_INVALID_VALUE);
    m_listener.gain = value;
}

void CMixerDevice::Listener3f(int param, float x, float y, float z) {
    const float values[3] = {x, y, z};
    Listenerfv(param, values);
}

void CMixerDevice::Listenerfv(int param, const float* values) {
    std::lock_guard<std::mutex> hold(m_lock);
    int count = 0;
    switch (param) {
        case AUD_GAIN: count = 1; break;
        case AUD_POSITION:
        case AUD_VELOCITY: count = 3; break;
        case AUD_ORIENTATION: count = 6; break;
        default: return SetError(AUD_INVALID_ENUM);
    }
    for (int i = 0; i < count; ++i)
        if (!Finite(values[i]) || (param == AUD_GAIN && values[i] < 0)) return SetError(AUD_INVALID_VALUE);
    bool moved = false;
    if (param == AUD_GAIN) m_listener.gain = values[0];
    if (param == AUD_POSITION) moved = Store(m_listener.position, values, 3);
    if (param == AUD_VELOCITY) moved = Store(m_listener.velocity, values, 3);
    if (param == AUD_ORIENTATION) {
        const bool at = Store(m_listener.at, values, 3), up = Store(m_listener.up, values + 3, 3);
        moved = at || up;
    }
    if (moved) ++m_listenerEpoch;
}

void CMixerDevice::DistanceModel(int model) {
    std::lock_guard<std::mutex> hold(m_lock);
    switch (model) {
        case AUD_NONE:
        case AUD_INVERSE_DISTANCE:
        case AUD_INVERSE_DISTANCE_CLAMPED:
        case AUD_LINEAR_DISTANCE:
        case AUD_LINEAR_DISTANCE_CLAMPED:
        case AUD_EXPONENT_DISTANCE:
        case AUD_EXPONENT_DISTANCE_CLAMPED:
            if (m_distanceModel != model) ++m_listenerEpoch;
            m_distanceModel = model;
            return;
        default: return SetError(AUD_INVALID_VALUE);
    }
}

// ---- mixing ----

// Moves a playing source to the next queue entry (the first again when it
// loops). At the queue's end the source stops: false.
bool CMixerDevice::NextBuffer(SSource& s) {
    if (s.current + 1 < s.queue.size()) {
        ++s.current;
        return true;
    }
    if (s.looping) {
        s.current = 0;
        return true;
    }
    s.state = AUD_STOPPED;
    s.current = s.queue.size();
    s.frame = 0;
    s.fraction = 0;
    return false;
}

// The channel's sample of the frame after the playing buffer's last: the next
// entry's first (wrapping when the source loops), silence after the end.
template <typename T>
float CMixerDevice::Following(const SSource& s, int channel) const {
    size_t q = s.current;
    for (size_t k = 0; k < s.queue.size(); ++k) {
        if (++q >= s.queue.size()) {
            if (!s.looping) return 0;
            q = 0;
        }
        const SBuffer* b = s.queue[q];
        if (b != nullptr && b->frames > 0) return Sample(reinterpret_cast<const T*>(b->data.data())[channel]);
    }
    return 0;
}

// Mixes frames of a playing source of samples T in C channels; step is the
// advance per output frame (of 2^32 to the frame). At a step of exactly one
// frame from a whole frame, the samples go straight into the mix; otherwise
// they are interpolated into the scratch frames first.
template <typename T, int C>
void CMixerDevice::MixFrames(SSource& s, float* mix, int frames, uint64_t step, const float ramp[6], bool centre) {
    if (step == uint64_t(1) << 32 && s.fraction == 0) {
        int done = 0;
        for (;;) {
            const SBuffer* b = s.queue[s.current];
            const int64_t frameCount = b != nullptr ? b->frames : 0;
            const int n = int(std::clamp<int64_t>(frameCount - s.frame, 0, frames - done));
            if (n > 0) {
                const T* in = reinterpret_cast<const T*>(b->data.data()) + s.frame * C;
                AddFrames<T, C>(in, n, mix + done, mix + kChunk + done, mix + 2 * kChunk + done, ramp, done, centre);
                done += n;
                s.frame += n;
            }
            // A buffer played to its end is left at once (a queue's is then
            // done with).
            if (s.frame >= frameCount) {
                s.frame = 0;
                if (!NextBuffer(s)) break;
            }
            if (done >= frames) break;
        }
        return;
    }
    float* into = m_scratch.get();
    int done = 0;
    while (done < frames) {
        const SBuffer* b = s.queue[s.current];
        const int64_t frameCount = b != nullptr ? b->frames : 0;
        if (s.frame < frameCount) {
            const T* in = reinterpret_cast<const T*>(b->data.data());
            const float t = float(double(s.fraction) / kOne);
            for (int c = 0; c < C; ++c) {
                const float a = Sample(in[s.frame * C + c]);
                const float next = s.frame + 1 < frameCount ? Sample(in[(s.frame + 1) * C + c]) : Following<T>(s, c);
                into[done * C + c] = a + (next - a) * t;
            }
            ++done;
            const uint64_t at = uint64_t(s.fraction) + step;
            s.fraction = uint32_t(at);
            s.frame += int64_t(at >> 32);
        }
        bool playing = true;
        while (playing && s.frame >= (s.queue[s.current] != nullptr ? s.queue[s.current]->frames : 0)) {
            s.frame -= s.queue[s.current] != nullptr ? s.queue[s.current]->frames : 0;
            playing = NextBuffer(s);
        }
        if (!playing) break;
    }
    AddFrames<float, C>(into, done, mix, mix + kChunk, mix + 2 * kChunk, ramp, 0, centre);
}

[[gnu::always_inline]] inline bool CMixerDevice::Plan(SSource& s, int frames, SPlan* plan) {
    const SBuffer* format = FormatOf(s.queue);
    if (format == nullptr) {
        s.state = AUD_STOPPED;
        s.current = s.queue.size();
        return false;
    }
    // The shape is worked out again only when the source's or the listener's
    // place (or the distance model) has changed since.
    if (s.shapeStale || s.shapeEpoch != m_listenerEpoch) {
        s.shape = Audio_SpatialShape(s.place, m_listener, m_distanceModel);
        s.shapeStale = false;
        s.shapeEpoch = m_listenerEpoch;
    }
    const SSpatialMix place = Audio_SpatialGains(s.shape, s.place.gain, m_listener.gain);
    float left = place.left, right = place.right;
    // A stereo buffer is not panned: both channels at the source's whole
    // gain.
    if (format->channels == 2) left = right = place.gain;
    // However loud the listener's gain, a source is heard at most kMaxGain
    // times its level: the mix's sums stay finite.
    left = std::min(left, kMaxGain);
    right = std::min(right, kMaxGain);
    if (s.fresh) {
        s.lastLeft = left;
        s.lastRight = right;
        s.fresh = false;
    }
    float* ramp = plan->ramp;
    ramp[0] = s.lastLeft;
    ramp[1] = s.lastRight;
    ramp[2] = (left - s.lastLeft) / kRampFrames;
    ramp[3] = (right - s.lastRight) / kRampFrames;
    ramp[4] = left;
    ramp[5] = right;
    s.lastLeft = left;
    s.lastRight = right;
    // The advance per output frame, at most 255 frames (as fast as a source
    // plays) and at least a 2^-32 of one: exactly a frame for a source at
    // its own pitch and the output's rate (most of them).
    if (s.pitch == 1.0f && place.pitch == 1.0f && format->rate == m_rate) {
        plan->step = uint64_t(1) << 32;
    } else {
        const double speed = double(s.pitch) * double(place.pitch) * format->rate / m_rate;
        plan->step = std::max<uint64_t>(1, uint64_t(std::min(speed, 255.0) * kOne + 0.5));
    }
    plan->format = format;
    plan->centre = format->channels != 2 && ramp[0] == ramp[1] && ramp[4] == ramp[5];
    const SBuffer* playing = s.queue[s.current];
    plan->direct = plan->centre && format->bits == 16 && plan->step == uint64_t(1) << 32 && s.fraction == 0 &&
                   playing != nullptr && playing->frames - s.frame >= frames;
    return true;
}

void CMixerDevice::MixPlanned(SSource& s, const SPlan& plan, float* mix, int frames) {
    const bool stereo = plan.format->channels == 2;
    // The side planes are cleared for the chunk when a source first needs
    // them.
    if (!plan.centre && !m_sidesInUse) {
        std::fill(mix, mix + frames, 0.0f);
        std::fill(mix + kChunk, mix + kChunk + frames, 0.0f);
        m_sidesInUse = true;
    }
    if (plan.format->bits == 8) {
        if (stereo)
            MixFrames<uint8_t, 2>(s, mix, frames, plan.step, plan.ramp, false);
        else
            MixFrames<uint8_t, 1>(s, mix, frames, plan.step, plan.ramp, plan.centre);
    } else {
        if (stereo)
            MixFrames<int16_t, 2>(s, mix, frames, plan.step, plan.ramp, false);
        else
            MixFrames<int16_t, 1>(s, mix, frames, plan.step, plan.ramp, plan.centre);
    }
}

// Moves a direct source on by the frames mixed, leaving a buffer played to
// its end at once (as MixFrames does).
void CMixerDevice::Advance(SSource& s, int frames) {
    s.frame += frames;
    if (s.frame >= s.queue[s.current]->frames) {
        s.frame = 0;
        NextBuffer(s);
    }
}

void CMixerDevice::MixDirect(SSource* const* group, const SPlan* plans, int count, float* centre, int frames) {
    const int16_t* in[kDirectGroup];
    const float* ramps[kDirectGroup];
    for (int k = 0; k < count; ++k) {
        const SSource& s = *group[k];
        in[k] = reinterpret_cast<const int16_t*>(s.queue[s.current]->data.data()) + s.frame;
        ramps[k] = plans[k].ramp;
    }
    // Four at once, else two, and one alone last: the sums in the group's
    // order either way.
    int k = 0;
    if (count == 4) {
        AddGroup<4>(in, frames, centre, ramps);
        k = 4;
    }
    for (; k + 2 <= count; k += 2) AddGroup<2>(in + k, frames, centre, ramps + k);
    if (k < count) AddFrames<int16_t, 1>(in[k], frames, nullptr, nullptr, centre, ramps[k], 0, true);
    for (k = 0; k < count; ++k) Advance(*group[k], frames);
}

void CMixerDevice::Mix(int16_t* out, int frames) { MixInto(out, frames); }

void CMixerDevice::Mix(float* out, int frames) { MixInto(out, frames); }

template <typename T>
void CMixerDevice::MixInto(T* out, int frames) {
    std::lock_guard<std::mutex> hold(m_lock);
    // The left plane, then the right one kChunk floats on, then the centre.
    float* mix = m_mix.get();
    while (frames > 0) {
        const int n = std::min(frames, kChunk);
        std::fill(mix + 2 * kChunk, mix + 2 * kChunk + n, 0.0f);
        m_sidesInUse = false;
        // Direct sources wait until a group of them is whole; any other
        // source first lets the waiting ones mix, so the sums keep their
        // order.
        SSource* group[kDirectGroup];
        SPlan groupPlans[kDirectGroup];
        int grouped = 0;
        for (auto& entry : m_sources) {
            if (entry.second == nullptr) continue;  // taken away
            SSource& s = *entry.second;
            SPlan& plan = groupPlans[grouped];
            if (s.state != AUD_PLAYING || !Plan(s, n, &plan)) continue;
            if (plan.direct) {
                group[grouped] = &s;
                if (++grouped == kDirectGroup) {
                    MixDirect(group, groupPlans, grouped, mix + 2 * kChunk, n);
                    grouped = 0;
                }
                continue;
            }
            if (grouped > 0) MixDirect(group, groupPlans, grouped, mix + 2 * kChunk, n);
            grouped = 0;
            MixPlanned(s, plan, mix, n);  // past the group's plans: kept
        }
        if (grouped > 0) MixDirect(group, groupPlans, grouped, mix + 2 * kChunk, n);
        if (m_sidesInUse)
            Clip(mix, mix + kChunk, mix + 2 * kChunk, out, n);
        else
            ClipCentre(mix + 2 * kChunk, out, n);
        out += 2 * n;
        frames -= n;
    }
}
