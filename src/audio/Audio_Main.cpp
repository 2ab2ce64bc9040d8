// Sound assets and their loading from SOND and AUDO, the lists behind the
// sound ids, start-up, the change of the source count and shut-down.
#include "audio/Audio_Main.h"

#include <algorithm>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "audio/Audio_Buffer.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Sync.h"
#include "audio/Audio_Wav.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "platform/audio/Audio_Device.h"
#include "world/services/Audio_Services.h"

SAudioState::SAudioState() = default;
SAudioState::~SAudioState() = default;

// Made once and never destroyed: the loader, stream and sync-group threads
// it holds may still run when the process ends by exit(), and nothing at exit
// may wait on them or destroy what they use. The game's end stops and joins
// them (Audio_Shutdown).
SAudioState& Audio() {
    static SAudioState& state = *new SAudioState;
    return state;
}

CSoundAsset::~CSoundAsset() {
    // A value of 0 or below means no buffer. Code that deletes the buffer earlier, as the group
    // unload does, sets -1 so that it is not deleted twice here.
    if (alBuffer > 0 && AudioDevice().IsBuffer(uint32_t(alBuffer))) {
        const uint32_t b = uint32_t(alBuffer);
        AudioDevice().DeleteBuffers(1, &b);
        AudioDevice().GetError();
    }
    alBuffer = -1;
}

void Audio_Log(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut off.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (std::this_thread::get_id() == Audio().mainThread) {
        DebugConsole->Output("%s", text);
        return;
    }
    std::lock_guard<std::mutex> hold(Audio().pendingLock);
    // Lines from other threads wait here for Audio_FlushLog. Once 65536 characters are waiting,
    // further lines are dropped, so the store cannot grow without bound when nothing flushes it.
    if (Audio().pendingLines.size() < 65536) Audio().pendingLines += text;
}

void Audio_FlushLog() {
    std::string lines;
    {
        std::lock_guard<std::mutex> hold(Audio().pendingLock);
        // Swapped out under the lock and printed after it is released, so other threads are not
        // held up by the console.
        lines.swap(Audio().pendingLines);
    }
    if (!lines.empty()) DebugConsole->Output("%s", lines.c_str());
}

const char* Audio_SoundLabel(const CSoundAsset* sound) {
    if (sound == nullptr) return "<undefined>";
    return !sound->name.empty() ? sound->name.c_str() : sound->fileName.c_str();
}

// Returns 0 when there is no error or no context. Reading the error clears it, so a second call
// does not see the same one.
int Audio_CheckError(const char* label) {
    if (!AudioDevice().HasContext()) return 0;
    const int error = AudioDevice().GetError();
    if (error == AUD_NO_ERROR) return 0;
    if (label != nullptr)
        Audio_Log("OpenAL error: %d (%s)\n", int(error), label);
    else
        Audio_Log("OpenAL error: %d\n", int(error));
    return int(error);
}

// ---- SOND and AUDO ----

namespace {

// Turns the kind number into flags: 1 to 100 is streamed and compressed, 102 compressed only, 103
// decompressed on load. Other values, such as 0 or 101, set no flag, and Audio_PrepareSound then
// expects WAV data.
void ApplyKind(CSoundAsset* a, int32_t kind) {
    if (kind < 0) kind = 0;
    a->streamed = (kind >= 1 && kind <= 100);
    a->compressed = a->streamed || kind == 102;
    a->decompressOnLoad = kind == 103;
}

}  // namespace

bool Audio_Load(CDataView& view, const SChunk& chunk) {
    Audio_Log("Audio_Load()\n");
    SAudioState& s = Audio();
    CChunkReader r(view, chunk);
    uint32_t count = 0;
    if (!r.List(count)) return false;
    s.assets.clear();
    s.assets.resize(count);
    s.names.assign(count, std::string());
    s.named.assign(count, false);
    // Makes Audio_Find rebuild its name index from the new list.
    Audio().soundIndexValid = false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        if (!r.Entry(i, at)) return false;
        // An entry with offset 0 leaves a null sound and an unset named flag, so the ids after it
        // still match their position in the chunk.
        if (at == 0) continue;
        uint32_t nameAt, kind, fileAt, group, audo;
        float volume;
        uint32_t volumeBits;
        if (!view.U32(at + 0, nameAt) || !view.U32(at + 4, kind) || !view.U32(at + 12, fileAt) ||
            !view.U32(at + 20, volumeBits) || !view.U32(at + 28, group) || !view.U32(at + 32, audo))
            return false;
        // The volume is stored as the bits of a float; copying the bytes reinterprets them without
        // converting the integer's value.
        std::memcpy(&volume, &volumeBits, 4);
        const char* name = nullptr;
        const char* file = nullptr;
        if (!view.String(nameAt, name) || !view.String(fileAt, file)) return false;
        auto a = std::make_unique<CSoundAsset>();
        if (file != nullptr) a->fileName = file;
        if (name != nullptr) a->name = name;
        a->gain = volume;
        a->audoIndex = int32_t(audo);
        a->group = int32_t(group);
        ApplyKind(a.get(), int32_t(kind));
        s.names[i] = name != nullptr ? name : "";
        s.named[i] = true;
        s.assets[i] = std::move(a);
    }
    return true;
}

// Points each sound of the group at its bytes: a count stands at chunkStart, then one 32-bit
// offset per entry, measured from base and not from the chunk. Nothing is copied, so the block
// must stay in memory as long as the sounds use it.
void Audio_WAVs(const uint8_t* base, uint64_t size, uint64_t chunkStart, int32_t group) {
    Audio_Log("Audio_WAVs()\n");
    SAudioState& s = Audio();
    uint32_t count = 0;
    if (chunkStart > size || size - chunkStart < 4) return;
    std::memcpy(&count, base + chunkStart, 4);
    // Computed in 64 bits, and the space left is found by subtraction, so a huge count cannot wrap
    // round and pass the test.
    if (uint64_t(count) * 4 > size - chunkStart - 4) {
        Audio_Log("Audio_WAVs: the entry table runs past the end of the file\n");
        return;
    }
    for (size_t i = 0; i < s.assets.size(); ++i) {
        CSoundAsset* a = s.assets[i].get();
        if (a == nullptr) continue;
        if (!s.hasGroups) a->group = 0;
        if (a->group != group) continue;
        if (a->audoIndex < 0 || uint32_t(a->audoIndex) >= count) continue;
        uint32_t at;
        // Entry 3, for example, is read at chunkStart + 4 + 12, the first 4 bytes being the count.
        std::memcpy(&at, base + chunkStart + 4 + 4 * uint64_t(a->audoIndex), 4);
        // Cleared before the entry is checked, so a sound with a bad entry has no data instead of
        // an old pointer.
        a->data = nullptr;
        a->dataLength = 0;
        if (at == 0) continue;
        uint32_t length = 0;
        if (uint64_t(at) + 4 > size) {
            Audio_Log("Audio_WAVs: sound %s has a bad entry offset\n", s.names[i].c_str());
            continue;
        }
        std::memcpy(&length, base + at, 4);
        // The subtraction cannot wrap, because the test above has shown that the 4 length bytes
        // fit.
        if (uint64_t(length) > size - at - 4) {
            Audio_Log("Audio_WAVs: sound %s has a bad entry length\n", s.names[i].c_str());
            continue;
        }
        a->data = base + at + 4;
        a->dataLength = length;
    }
}

// Returns a new OpenAL buffer holding the samples, or 0 when there is no context, the rate is not
// positive or the device reports an error.
uint32_t Audio_MakeBuffer(const void* pcm, uint32_t bytes, int channels, int bits, int rate) {
    if (!AudioDevice().HasContext() || rate <= 0) return 0;
    // Drops an older error, so the check after GenBuffers judges that call alone.
    AudioDevice().GetError();
    uint32_t buffer = 0;
    AudioDevice().GenBuffers(1, &buffer);
    if (AudioDevice().GetError() != AUD_NO_ERROR) return 0;
    // Only 1 channel counts as mono and only 8 bits as 8-bit; other values are treated as stereo
    // and as 16-bit.
    const int format = channels == 1 ? (bits == 8 ? AUD_FORMAT_MONO8 : AUD_FORMAT_MONO16)
                                     : (bits == 8 ? AUD_FORMAT_STEREO8 : AUD_FORMAT_STEREO16);
    AudioDevice().BufferData(buffer, format, pcm, int(bytes), int(rate));
    if (AudioDevice().GetError() != AUD_NO_ERROR) {
        // The name already exists when filling it fails, so it is deleted here instead of being
        // leaked.
        AudioDevice().DeleteBuffers(1, &buffer);
        AudioDevice().GetError();
        return 0;
    }
    return buffer;
}

void Audio_MakeSoundBuffer(CSoundAsset* a) {
    // Sounds that keep their Ogg data, and those whose data could not be read, have no PCM and get
    // no buffer.
    if (a->pcm == nullptr) return;
    const uint32_t b = Audio_MakeBuffer(a->pcm, a->pcmBytes, a->pcmChannels, a->pcmBits, a->pcmRate);
    if (b == 0) Audio_Log("Audio_PrepareSound: no buffer for sound %s\n", Audio_SoundLabel(a));
    a->alBuffer = int32_t(b);
    // OpenAL has its own copy of the samples by now. These fields are reset even when no buffer
    // was made, and shrink_to_fit asks for the memory back, which clear alone does not do.
    a->pcm = nullptr;
    a->pcmBytes = 0;
    a->pcmOwned.clear();
    a->pcmOwned.shrink_to_fit();
}

namespace {

// MP3 data: an ID3 tag, or an MPEG audio frame header at the start.
bool IsMp3(const uint8_t* data, uint32_t length) {
    if (length >= 3 && std::memcmp(data, "ID3", 3) == 0) return true;
    // Tests for eleven set bits at the start: 0xFF, then the top three bits of the next byte, as
    // in 0xFB, where 0xFB & 0xE0 is 0xE0.
    return length >= 2 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0;
}

}  // namespace

// Finds what the sound will play from: decoded PCM, the Ogg bytes as they are, or the samples
// inside a WAV. Sounds without data or from another group are left alone. With makeBuffer false no
// OpenAL buffer is made, and the caller must later run Audio_MakeSoundBuffer.
void Audio_PrepareSound(CSoundAsset* a, int32_t group, bool makeBuffer) {
    SAudioState& s = Audio();
    if (s.noAudio || a == nullptr || a->data == nullptr) return;
    if (!s.hasGroups)
        a->group = 0;
    else if (a->group != group)
        return;
    if (a->streamed) a->filePath.clear();
    if (a->decompressOnLoad) {
        a->oggData = a->data;
        a->oggLength = a->dataLength;
        int channels = 0, rate = 0;
        // If decoding fails, pcm is not set here, and Audio_MakeSoundBuffer has nothing new to
        // upload.
        if (DecompressOgg(a, &a->pcmOwned, &channels, &rate)) {
            a->pcm = a->pcmOwned.data();
            a->pcmBytes = uint32_t(a->pcmOwned.size());
            a->pcmChannels = channels;
            a->pcmBits = 16;
            a->pcmRate = rate;
        }
    } else if (a->compressed) {
        a->oggData = a->data;
        a->oggLength = a->dataLength;
    } else if (!a->streamed) {
        SWavInfo wav;
        if (Wav_Parse(a->data, a->dataLength, &wav)) {
            // Points into the file's own bytes, so they must stay in memory until the buffer is
            // made.
            a->pcm = wav.samples;
            a->pcmBytes = wav.sampleBytes;
            a->pcmChannels = wav.channels;
            a->pcmBits = wav.bits;
            a->pcmRate = wav.rate;
        } else if (IsMp3(a->data, a->dataLength)) {
            Audio_Log(
                "Audio_PrepareSound: sound %s is MP3 data, which the audio system does not play (WAV or Ogg "
                "Vorbis only)\n",
                Audio_SoundLabel(a));
        } else {
            Audio_Log("Audio_PrepareSound: sound %s is not a WAV file this runner reads\n", Audio_SoundLabel(a));
        }
    }
    if (makeBuffer) Audio_MakeSoundBuffer(a);
}

void Audio_PrepareSounds() {
    SAudioState& s = Audio();
    // Done here because the groups and the sounds have both been read by now, whichever chunk came
    // first.
    AudioGroup_BuildLists();
    for (auto& a : s.assets)
        if (a) Audio_PrepareSound(a.get(), 0);
}

// ---- start-up and the sources ----

void Audio_CreateSources(int32_t count) {
    SAudioState& s = Audio();
    s.sourceCount = count;
    s.sources.assign(size_t(count), 0);
    AudioDevice().GetError();
    AudioDevice().GenSources(count, s.sources.data());
    if (const int e = AudioDevice().GetError(); e != AUD_NO_ERROR) {
        // A request for the whole count gives no sources when it fails, so they are asked for
        // singly until one is refused. If 128 are wanted and 32 succeed, sourceCount becomes 32.
        Audio_Log("Error creating audio sources %d\n", int(e));
        // Keep the sources that could be made, one by one.
        s.sources.clear();
        for (int32_t i = 0; i < count; ++i) {
            uint32_t one = 0;
            AudioDevice().GenSources(1, &one);
            if (AudioDevice().GetError() != AUD_NO_ERROR) break;
            s.sources.push_back(one);
        }
        s.sourceCount = int32_t(s.sources.size());
    }
    // Given the number of sources really made, not the number asked for.
    OggAudio_Setup(s.sourceCount);
    Audio_CheckError("Audio_CreateSources");
}

void Audio_Init(bool noAudioSwitch) {
    SAudioState& s = Audio();
    // Recorded before the early returns, since Audio_Log needs it even when the game runs without
    // sound.
    Audio().mainThread = std::this_thread::get_id();
    if (noAudioSwitch) {
        s.noAudio = true;
        s.newAudio = false;
        return;
    }
    if (!AudioDevice_IsOpen() && !AudioDevice_Open()) {
        DebugConsole->Output("No audio device (%s): the game runs without sound\n", AudioDevice_LastError().c_str());
        s.noAudio = true;
        s.newAudio = false;
        return;
    }
    s.noAudio = false;
    // The older sound system needs only the open device; sources and listener belong to the new
    // one.
    if (!s.newAudio) return;
    if (!s.listener) s.listener = std::make_unique<CAudioListener>();
    Audio_CreateSources(128);
    AudioDevice().DistanceModel(AUD_INVERSE_DISTANCE);
    // Number 1 is AUD_INVERSE_DISTANCE in the table of Audio_SetFalloffModel, the model set on the
    // line above.
    s.falloffModel = 1;
    *s.listener = CAudioListener{};
    // The first three values are the facing direction, along +z, and the last three the up
    // direction, along +y.
    const float orient[6] = {0, 0, 1, 0, 1, 0};
    AudioDevice().Listener3f(AUD_POSITION, 0, 0, 0);
    AudioDevice().Listenerfv(AUD_ORIENTATION, orient);
    AudioDevice().Listenerf(AUD_GAIN, 1);
    s.initialised = true;
    Audio_CheckError("Audio_Init");
}

namespace {

void DeleteSources() {
    SAudioState& s = Audio();
    if (!s.sources.empty()) {
        for (uint32_t src : s.sources) {
            // Each source is stopped and its buffer detached, because OpenAL refuses to delete a
            // buffer that a source still holds.
            AudioDevice().SourceStop(src);
            AudioDevice().Sourcei(src, AUD_BUFFER, 0);
        }
        AudioDevice().DeleteSources(int(s.sources.size()), s.sources.data());
        AudioDevice().GetError();
    }
    s.sources.clear();
    s.sourceCount = 0;
}

}  // namespace

void Audio_SetChannelCount(int32_t count) {
    SAudioState& s = Audio();
    if (!Audio_Active()) return;
    // The count is brought into range before it is compared with the present one, so asking for
    // too many twice does not rebuild the sources twice.
    if (count < 2) count = 2;
    if (count > s.limits.channels) {
        Audio_Log("audio_channel_num: %d channels asked for, %d made (the most there can be)\n", count,
                  s.limits.channels);
        count = s.limits.channels;
    }
    if (count == s.sourceCount) return;
    Audio_Log("Audio setting channel count to %d\n", count);
    // The order matters: sounds stop and the Ogg side shuts down before their sources are deleted,
    // and the emitters and queues let go of their voices before the voice list is cleared.
    // Otherwise the emitters would keep pointers to destroyed voices.
    Audio_StopAll(true);
    OggAudio_Shutdown();
    for (auto& e : s.emitters)
        if (e) e->voices.clear();
    for (auto& q : s.queues)
        if (q) q->queueVoice = -1;
    DeleteSources();
    s.voices.clear();
    Audio_CreateSources(count);
}

void Audio_Shutdown() {
    SAudioState& s = Audio();
    // The device part runs only after a complete Audio_Init, and a second call skips it; the lists
    // below are cleared in either case.
    if (s.initialised) {
        Audio_StopAll(true);
        OggAudio_Shutdown();
        AudioRecording_StopAll();
        // Ends the loader threads before the sounds they work on are destroyed below.
        AudioGroup_Free();
        for (auto& e : s.emitters)
            if (e) e->voices.clear();
        // Comes before the sounds are cleared, whose destructors delete buffers that must no
        // longer be attached to a source.
        DeleteSources();
    }
    s.voices.clear();
    s.assets.clear();
    s.names.clear();
    s.named.clear();
    Audio().soundIndex.clear();
    Audio().soundIndexValid = false;
    s.bufferSounds.clear();
    s.bufferSoundOfAl.clear();
    s.bufferSoundBytes = 0;
    s.bufferSoundCount = 0;
    s.queues.clear();
    s.streams.clear();
    s.retired.clear();
    s.initialised = false;
}

// Goes further than Audio_Shutdown: the emitters, the listener and the masks also return to their
// starting state, and voice ids count from the beginning again.
void Audio_ResetAll() {
    Audio_Shutdown();
    SAudioState& s = Audio();
    s.emitters.clear();
    s.listener.reset();
    s.listenerMask = 1;
    s.hasGroups = false;
    s.nextVoiceId = kVoiceBase + 1;
    AudioGroup_Free();
}

// ---- the lists of sounds made while the game runs ----

size_t CSoundSlots::Put(std::unique_ptr<CSoundAsset> sound, size_t grow) {
    // Stays at the end of the list when no slot is empty, which is the sign below that the list
    // must grow.
    size_t slot = m_list.size();
    // Finds the lowest empty slot through two levels of bits: m_empty has one bit per slot, and
    // m_wordsWithEmpty one bit per word of m_empty. One word tested here therefore covers 4096
    // slots.
    for (size_t k = 0; k < m_wordsWithEmpty.size(); ++k)
        if (m_wordsWithEmpty[k] != 0) {
            // If the lowest set bit is 2 in m_wordsWithEmpty[0] and 5 in m_empty[2], the slot is 2
            // * 64 + 5 = 133. Counting trailing zeros is undefined for 0, so the test above and
            // the upkeep in SetEmpty are both needed.
            const size_t word = k * 64 + size_t(__builtin_ctzll(m_wordsWithEmpty[k]));
            slot = word * 64 + size_t(__builtin_ctzll(m_empty[word]));
            break;
        }
    if (slot == m_list.size()) {
        // A grow of 0 is taken as 1, so there is always room for the new sound.
        m_list.resize(m_list.size() + std::max<size_t>(grow, 1));
        for (size_t i = slot; i < m_list.size(); ++i) SetEmpty(i, true);
    }
    SetEmpty(slot, false);
    m_list[slot] = std::move(sound);
    ++m_count;
    return slot;
}

// Hands the sound to the caller and leaves the slot in place, marked empty, so the ids of the
// other sounds do not move. Returns null for a slot that is out of range or already empty.
std::unique_ptr<CSoundAsset> CSoundSlots::Take(size_t slot) {
    if (slot >= m_list.size() || !m_list[slot]) return nullptr;
    SetEmpty(slot, true);
    --m_count;
    return std::move(m_list[slot]);
}

void CSoundSlots::clear() {
    m_list.clear();
    m_empty.clear();
    m_wordsWithEmpty.clear();
    m_count = 0;
}

void CSoundSlots::SetEmpty(size_t slot, bool empty) {
    // Slot 200 is bit 8 of word 3, and word 3 is bit 3 of the first summary word.
    const size_t word = slot / 64;
    if (word >= m_empty.size()) m_empty.resize(word + 1, 0);
    if (word / 64 >= m_wordsWithEmpty.size()) m_wordsWithEmpty.resize(word / 64 + 1, 0);
    const uint64_t bit = uint64_t(1) << (slot % 64), wordBit = uint64_t(1) << (word % 64);
    if (empty)
        m_empty[word] |= bit;
    else
        m_empty[word] &= ~bit;
    // Keeps the rule Put relies on: a summary bit is set exactly when its word of m_empty is not
    // 0.
    if (m_empty[word] != 0)
        m_wordsWithEmpty[word / 64] |= wordBit;
    else
        m_wordsWithEmpty[word / 64] &= ~wordBit;
}

// ---- ids and names ----

CSoundAsset* Audio_GetSound(int32_t id) {
    SAudioState& s = Audio();
    // Low ids are positions in the asset list; higher ones fall into ranges, each with its own
    // base and list. Voice ids, from kVoiceBase up, give null here.
    if (id >= 0 && size_t(id) < s.assets.size()) return s.assets[size_t(id)].get();
    const auto pick = [id](const CSoundSlots& list, int32_t base) -> CSoundAsset* {
        // Subtracted in 64 bits, so the result cannot overflow and may safely be negative.
        const int64_t n = int64_t(id) - base;
        return n >= 0 && n < int64_t(list.size()) ? list[size_t(n)].get() : nullptr;
    };
    if (id >= kBufferSoundBase && id < kPlayQueueBase) return pick(s.bufferSounds, kBufferSoundBase);
    if (id >= kPlayQueueBase && id < kStreamBase) return pick(s.queues, kPlayQueueBase);
    if (id >= kStreamBase && id < kVoiceBase) return pick(s.streams, kStreamBase);
    return nullptr;
}

int32_t Audio_Find(const char* name) {
    if (name == nullptr) return -1;
    // The index is built on the first search after the sound list changes and kept until
    // Audio_Load or Audio_Shutdown marks it invalid.
    if (!Audio().soundIndexValid) {
        // The last sound of each name, as a walk of the list would find it.
        const SAudioState& s = Audio();
        Audio().soundIndex.clear();
        for (size_t i = 0; i < s.names.size(); ++i)
            if (s.named[i]) Audio().soundIndex[s.names[i]] = int32_t(i);
        Audio().soundIndexValid = true;
    }
    const auto it = Audio().soundIndex.find(name);
    return it != Audio().soundIndex.end() ? it->second : -1;
}

const char* Audio_GetName(int32_t id) {
    const SAudioState& s = Audio();
    if (!s.newAudio) return "<undefined>";
    // A voice id is first turned into the id of the sound it plays; a voice that is not found ends
    // as "<undefined>".
    if (id >= kVoiceBase) {
        CAudioVoice* v = Audio_FindVoice(id);
        id = v != nullptr ? v->soundId : -1;
    }
    // The pointer belongs to s.names and lasts only until that list is replaced or cleared.
    if (id >= 0 && size_t(id) < s.names.size()) return s.names[size_t(id)].c_str();
    return "<undefined>";
}

// Returns an empty string for an empty name or a file missing from the bundle. With saveAreaFirst
// the choice is left to LoadSave_MapSaveOrBundlePath, and its result is not checked for existence
// here.
std::string Audio_FindFile(const char* name, bool saveAreaFirst) {
    if (name == nullptr || *name == '\0') return "";
    if (saveAreaFirst) return LoadSave_MapSaveOrBundlePath(name);
    return LoadSave_BundleFileExists(name) ? LoadSave_MapBundlePath(name) : "";
}
