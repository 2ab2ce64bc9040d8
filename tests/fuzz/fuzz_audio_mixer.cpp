// Fuzz target of the sound mixer: the bytes are a program of calls on a
// mixer (plays, stops, pauses, settings of any parameter to any value,
// queues, unqueues, buffer data of any format, size and rate, deletes,
// listener settings, distance models) with mixes in between. Every call must
// return, every mix stay inside the buffers, and every source answer a
// state and counts that agree (processed never beyond queued).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/audio/Audio_Mixer.h"

namespace {

// Turns the input into arguments. Reading past the end yields zeros rather than stopping, so a
// call whose arguments are cut short still runs, with the missing bytes as zero; More() is asked
// only between steps.
class CReader {
public:
    CReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // The first byte is the lowest: 34 12 00 00 in hex gives 0x1234.
    uint32_t Word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
    // The bits are copied, not converted, so NaN, infinities and denormals reach the mixer as well
    // as ordinary numbers.
    float Float() {
        const uint32_t bits = Word();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }

private:
    const uint8_t* m_data;
    size_t m_size, m_at = 0;
};

// One table serves the source, buffer and listener calls alike, so a call is also handed
// parameters that belong to another kind of object.
constexpr int kParams[] = {AUD_SOURCE_RELATIVE,
                           AUD_PITCH,
                           AUD_POSITION,
                           AUD_VELOCITY,
                           AUD_LOOPING,
                           AUD_BUFFER,
                           AUD_GAIN,
                           AUD_ORIENTATION,
                           AUD_SOURCE_STATE,
                           AUD_BUFFERS_QUEUED,
                           AUD_BUFFERS_PROCESSED,
                           AUD_REFERENCE_DISTANCE,
                           AUD_ROLLOFF_FACTOR,
                           AUD_MAX_DISTANCE,
                           AUD_SEC_OFFSET,
                           AUD_SAMPLE_OFFSET,
                           AUD_FREQUENCY,
                           AUD_SIZE};
constexpr int kFormats[] = {AUD_FORMAT_MONO8, AUD_FORMAT_MONO16, AUD_FORMAT_STEREO8, AUD_FORMAT_STEREO16, 0x1234};
constexpr int kModels[] = {AUD_NONE,
                           AUD_INVERSE_DISTANCE,
                           AUD_INVERSE_DISTANCE_CLAMPED,
                           AUD_LINEAR_DISTANCE,
                           AUD_LINEAR_DISTANCE_CLAMPED,
                           AUD_EXPONENT_DISTANCE,
                           AUD_EXPONENT_DISTANCE_CLAMPED,
                           0xD007};

// N is deduced from the array, so a table can grow without touching its callers. Byte 20 with the
// 18 entries of kParams gives index 2, AUD_POSITION.
template <typename T, size_t N>
T Pick(const T (&table)[N], uint8_t b) {
    return table[b % N];
}

void Check(CMixerDevice& m, uint32_t source) {
    // The counts start at -1, so a query that leaves them unwritten for a live source trips the
    // test below. The queries also run on an id that is no longer a source; only their answers are
    // ignored then.
    int32_t state = 0, queued = -1, processed = -1;
    m.GetSourcei(source, AUD_SOURCE_STATE, &state);
    m.GetSourcei(source, AUD_BUFFERS_QUEUED, &queued);
    m.GetSourcei(source, AUD_BUFFERS_PROCESSED, &processed);
    if (!m.IsSource(source)) return;
    if (state != AUD_INITIAL && state != AUD_PLAYING && state != AUD_PAUSED && state != AUD_STOPPED) __builtin_trap();
    if (processed < 0 || queued < 0 || processed > queued) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CReader in(data, size);
    // Output rates run from 1000 to 26500 in steps of 100.
    CMixerDevice m(1000 + 100 * in.Byte());
    uint32_t sources[4] = {}, buffers[4] = {};
    m.GenSources(4, sources);
    m.GenBuffers(4, buffers);
    std::vector<int16_t> out;
    std::vector<uint8_t> pcm;
    // The step limit bounds the time one long input can take.
    for (int steps = 0; in.More() && steps < 200; ++steps) {
        const uint8_t op = in.Byte();
        // The operation byte is used twice: its remainder by 14 picks the call and bits 4 and 5
        // pick the buffer. 0x25 is 37, so it runs case 9 with buffer 2.
        const uint32_t s = sources[in.Byte() % 4], b = buffers[op >> 4 & 3];
        switch (op % 14) {
            case 0: m.SourcePlay(s); break;
            case 1: m.SourceStop(s); break;
            case 2: m.SourcePause(s); break;
            case 3: m.Sourcef(s, Pick(kParams, in.Byte()), in.Float()); break;
            // A random word would hardly ever be a buffer's id, so one byte value in eight passes
            // a real one, which lets AUD_BUFFER attach something.
            case 4: m.Sourcei(s, Pick(kParams, in.Byte()), in.Byte() % 8 == 0 ? int32_t(b) : int32_t(in.Word())); break;
            case 5: {
                // Both entries may name the same buffer, so a double queueing in one call is
                // covered.
                const uint32_t list[2] = {b, buffers[in.Byte() % 4]};
                m.SourceQueueBuffers(s, 1 + in.Byte() % 2, list);
                break;
            }
            case 6: {
                uint32_t taken[4] = {};
                // At most 3 ids are asked for, which fits the four slots.
                m.SourceUnqueueBuffers(s, in.Byte() % 4, taken);
                break;
            }
            case 7: {
                // Gives 0 to 1023 bytes, including lengths that are no whole number of frames,
                // such as 5 bytes of 16-bit stereo.
                const int bytes = in.Byte() * 4 + in.Byte() % 4;
                pcm.assign(size_t(bytes), 0);
                for (uint8_t& v : pcm) v = in.Byte();
                // One byte value in four allows any 32-bit rate, zero and negative ones included;
                // the others give 200 to 102200.
                const int rate = in.Byte() % 4 == 0 ? int(in.Word()) : 200 + 400 * in.Byte();
                m.BufferData(b, Pick(kFormats, in.Byte()), pcm.data(), bytes, rate);
                break;
            }
            case 8: {
                // From 0 to 2295 frames, at two samples each in the output.
                const int frames = in.Byte() * 9;
                out.assign(2 * size_t(frames), 0);
                m.Mix(out.data(), frames);
                break;
            }
            case 9: {
                // The new id replaces the deleted one in the table, so later steps keep working on
                // current sources instead of running out of them.
                m.DeleteSources(1, &s);
                uint32_t again = 0;
                m.GenSources(1, &again);
                for (uint32_t& id : sources)
                    if (id == s) id = again;
                break;
            }
            case 10: {
                m.DeleteBuffers(1, &b);
                // The id is replaced only once the mixer no longer knows it; a buffer that
                // survives the delete keeps its slot.
                if (!m.IsBuffer(b)) {
                    uint32_t again = 0;
                    m.GenBuffers(1, &again);
                    for (uint32_t& id : buffers)
                        if (id == b) id = again;
                }
                break;
            }
            case 11: {
                float f = 0;
                int32_t i = 0;
                const int param = Pick(kParams, in.Byte());
                m.GetSourcef(s, param, &f);
                m.GetSourcei(s, param, &i);
                m.GetBufferi(b, param, &i);
                break;
            }
            case 12: {
                // Braces evaluate left to right, so the floats take 24 consecutive bytes in order.
                // Six are supplied because an orientation, as in OpenAL, is two vectors.
                const float values[6] = {in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float()};
                m.Listenerfv(Pick(kParams, in.Byte()), values);
                break;
            }
            case 13:
                if (in.Byte() % 2 == 0)
                    m.Source3f(s, Pick(kParams, in.Byte()), in.Float(), in.Float(), in.Float());
                else
                    m.DistanceModel(Pick(kModels, in.Byte()));
                break;
        }
        // All four are checked, not just the one addressed, since buffers and mixing are shared
        // between them.
        for (uint32_t id : sources) Check(m, id);
        m.GetError();
    }
    // Runs even for an empty input, and makes sure that whatever the last steps set up is mixed
    // once.
    out.assign(2 * 600, 0);
    m.Mix(out.data(), 600);
    return 0;
}
