// The older sound system's sound list: CSound records from the SOND and AUDO
// chunks and from files added while the game runs.
#include <cstring>

#include "audio/Sound_Hardware.h"
#include "audio/Sound_Main.h"
#include "foundation/Console.h"
#include "foundation/File_Paths.h"
#include "foundation/MemoryManager.h"
#include "gamedata/Resource_Files.h"

namespace {

// Keeps the list of sounds and gets their data ready for the back end. Sound_Init builds the
// records from one chunk, then Wave_Init, which needs those records, points them at their WAV
// bytes in another. Sounds added or replaced at run time hold their file in stream instead. A
// record takes a back-end slot in Prepare, either on preload or at the first GetSoundId, and lets
// go of it in Discard. The sounds and names vectors run in parallel, so both must change together.
std::string TakeText(char* text) {
    std::string out = text != nullptr ? text : "";
    MEM_FREE(text);
    return out;
}

}  // namespace

// ---- CSound

void CSound::Reset() {
    // Comes first, while soundId still names the slot to abandon.
    Discard();
    kind = -1;
    extension.clear();
    fileName.clear();
    stream.clear();
    hasStream = false;
    preload = true;
    effects = 0;
    volume = 1.0;
    pan = 0.0;
    audo = nullptr;
    audoLength = 0;
    audoIndex = -1;
}

bool CSound::LoadFromChunk(CDataView& view, uint32_t at) {
    Reset();
    uint32_t k = 0, fx = 0, volumeBits = 0, panBits = 0, pre = 0, index = 0;
    uint32_t extAt = 0, fileAt = 0;
    // The word at offset 0 is the name, which Sound_Init reads. All the fields are read before one
    // is stored, so a failed read leaves the record in its reset state.
    if (!view.U32(at + 4, k) || !view.U32(at + 8, extAt) || !view.U32(at + 12, fileAt) || !view.U32(at + 16, fx) ||
        !view.U32(at + 20, volumeBits) || !view.U32(at + 24, panBits) || !view.U32(at + 28, pre) ||
        !view.U32(at + 32, index))
        return false;
    const char* ext = nullptr;
    const char* file = nullptr;
    if (!view.String(extAt, ext) || !view.String(fileAt, file)) return false;
    float v = 0, p = 0;
    // Volume and pan are stored as 32-bit floats; the bits are copied, not converted, so
    // 0x3F800000 becomes 1.0.
    std::memcpy(&v, &volumeBits, 4);
    std::memcpy(&p, &panBits, 4);
    kind = int32_t(k);
    extension = ext != nullptr ? ext : "";
    fileName = file != nullptr ? file : "";
    effects = int32_t(fx);
    volume = v;
    pan = p;
    preload = pre != 0;
    audoIndex = int32_t(index);
    return true;
}

bool CSound::LoadFromFile(const char* name, int32_t newKind, bool newPreload) {
    if (name == nullptr || !Resource_FileExists(name)) return false;
    std::vector<uint8_t> bytes;
    if (!Resource_ReadFile(name, bytes)) return false;
    // Done only after the file has been read, so a missing or unreadable file leaves the record
    // and its slot as they were.
    Discard();
    extension = TakeText(File_ExtractExtension(name));
    fileName = TakeText(File_ExtractFileName(name));
    stream = std::move(bytes);
    hasStream = true;
    // Prepare prefers audo to stream, so the old pointer must go for the new file to be used.
    audo = nullptr;
    audoLength = 0;
    kind = newKind;
    preload = newPreload;
    if (preload) Prepare();
    return true;
}

void CSound::Prepare() {
    SoundHardware* hardware = Sound_Hardware();
    if (hardware == nullptr) return;
    Discard();
    // Such a sound gets a slot without a sample, since it plays through the media player. The test
    // is case-sensitive and looks only at the first four characters. A SOUND_NORMAL sound goes on
    // to the sample path whatever its extension.
    if (kind != SOUND_NORMAL && extension.compare(0, 4, ".mp3") == 0) {
        soundId = SoundSlot_Alloc(kind);
        return;
    }
    if (kind == SOUND_NORMAL || kind == SOUND_MUSIC || kind == SOUND_3D) {
        // Without data no slot is taken and soundId stays -1, so the next GetSoundId tries again.
        if (audo == nullptr && !hasStream) return;
        soundId = SoundSlot_Alloc(kind);
        SSoundSlot* slot = SoundSlot_Get(soundId);
        if (audo != nullptr) {
            // A background-music sound of the game file keeps no sample.
            if (slot->kind != SOUND_MUSIC) slot->sample = hardware->Load(audo, audoLength);
        } else {
            // When Load fails the slot is kept with a null sample; soundId is then set, so
            // GetSoundId does not retry until Discard has run.
            slot->sample = hardware->Load(stream.data(), stream.size());
        }
    } else if (kind == SOUND_MULTIMEDIA) {
        soundId = SoundSlot_Alloc(kind);
    }
    if (soundId >= 0) Sound_SetVolume(soundId, volume, 0);
}

void CSound::Discard() {
    // Only the slot is given up; stream and audo stay, so Prepare can load the sound again.
    if (soundId >= 0) SoundSlot_Abandon(soundId);
    soundId = -1;
}

int32_t CSound::GetSoundId() {
    if (soundId < 0) Prepare();
    return soundId;
}

// ---- the list

void Sound_Reset() { Sound_Free(); }

void Sound_Free() {
    SSoundState& l = SoundState();
    l.sounds.clear();
    l.names.clear();
}

bool Sound_Init(CDataView& view, const SChunk& chunk) {
    DebugConsole->Output("Sound_Init()\n");
    SSoundState& l = SoundState();
    Sound_Free();
    CChunkReader r(view, chunk);
    uint32_t count = 0;
    // A false return, here or in the loop, can leave the list partly filled, with the entries read
    // so far in place.
    if (!r.List(count)) return false;
    l.sounds.resize(count);
    l.names.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        if (!r.Entry(i, at)) return false;
        // A zero offset marks an unused entry: its record stays null and its name empty, but it
        // keeps its index.
        if (at == 0) continue;
        uint32_t nameAt = 0;
        const char* name = nullptr;
        auto sound = std::make_unique<CSound>();
        if (!view.U32(at, nameAt) || !view.String(nameAt, name) || !sound->LoadFromChunk(view, at)) return false;
        l.names[i] = name != nullptr ? name : "";
        l.sounds[i] = std::move(sound);
    }
    return true;
}

// Fills in audo and audoLength without copying, so the memory at base must outlive the records.
// The table is a count followed by that many offsets, measured from base and not from the chunk. A
// bad entry skips only its own sound.
void Wave_Init(const uint8_t* base, uint64_t size, uint64_t chunkStart) {
    DebugConsole->Output("Wave_Init()\n");
    SSoundState& l = SoundState();
    uint32_t count = 0;
    if (chunkStart > size || size - chunkStart < 4) return;
    std::memcpy(&count, base + chunkStart, 4);
    // Multiplied in 64 bits, so a huge count cannot wrap round and pass. A count of 3 needs 12
    // bytes after the count itself.
    if (uint64_t(count) * 4 > size - chunkStart - 4) {
        DebugConsole->Output("Wave_Init: the entry table runs past the end of the file\n");
        return;
    }
    for (size_t i = 0; i < l.sounds.size(); ++i) {
        CSound* s = l.sounds[i].get();
        if (s == nullptr) continue;
        s->audo = nullptr;
        s->audoLength = 0;
        if (s->audoIndex < 0 || uint32_t(s->audoIndex) >= count) continue;
        uint32_t at = 0, length = 0;
        // For audoIndex 2 the offset lies at chunkStart + 4 + 8. The index was checked against
        // count, which the table test has shown to fit.
        std::memcpy(&at, base + chunkStart + 4 + 4 * uint64_t(s->audoIndex), 4);
        if (at == 0) continue;
        if (uint64_t(at) + 4 > size) {
            DebugConsole->Output("Wave_Init: sound %s has a bad entry offset\n", l.names[i].c_str());
            continue;
        }
        std::memcpy(&length, base + at, 4);
        // The test above ensures that at + 4 is within size, so this subtraction cannot go below
        // zero.
        if (uint64_t(length) > size - at - 4) {
            DebugConsole->Output("Wave_Init: sound %s has a bad entry length\n", l.names[i].c_str());
            continue;
        }
        s->audo = base + at + 4;
        s->audoLength = length;
    }
}

int32_t Sound_Count() { return int32_t(SoundState().sounds.size()); }

CSound* Sound_Get(int32_t index) {
    SSoundState& l = SoundState();
    // Null means either an index outside the list or an empty entry, so callers need a single
    // test.
    return index >= 0 && size_t(index) < l.sounds.size() ? l.sounds[size_t(index)].get() : nullptr;
}

bool Sound_Exists(int32_t index) { return Sound_Get(index) != nullptr; }

const char* Sound_GetName(int32_t index) {
    SSoundState& l = SoundState();
    return index >= 0 && size_t(index) < l.names.size() ? l.names[size_t(index)].c_str() : nullptr;
}

int32_t Sound_Find(const char* name) {
    if (name == nullptr) return -1;
    SSoundState& l = SoundState();
    for (size_t i = 0; i < l.sounds.size(); ++i)
        if (l.sounds[i] != nullptr && l.names[i] == name) return int32_t(i);
    return -1;
}

int32_t Sound_Add(const char* fname, int32_t kind, bool preload) {
    SSoundState& l = SoundState();
    // Taken before the push, this is the new entry's position: with 5 sounds in the list the new
    // one is 5.
    const int32_t index = int32_t(l.sounds.size());
    l.sounds.push_back(std::make_unique<CSound>());
    l.names.emplace_back(fname != nullptr ? fname : "");
    return l.sounds.back()->LoadFromFile(fname, kind, preload) ? index : -1;
}

int32_t Sound_Replace(int32_t index, const char* fname, int32_t kind, bool preload) {
    SSoundState& l = SoundState();
    if (index < 0 || size_t(index) >= l.sounds.size()) return 0;
    // CSound has no destructor that gives up its slot, so this must happen before the record is
    // replaced. The entry's name is left as it was, and a failed load leaves an empty record here.
    if (l.sounds[size_t(index)] != nullptr) l.sounds[size_t(index)]->Discard();
    l.sounds[size_t(index)] = std::make_unique<CSound>();
    return l.sounds[size_t(index)]->LoadFromFile(fname, kind, preload) ? 1 : 0;
}

bool Sound_Delete(int32_t index) {
    CSound* s = Sound_Get(index);
    if (s == nullptr) return false;
    s->Discard();
    // The entry is emptied, not erased: after one of 5 sounds is deleted, Sound_Count still
    // answers 5 and the others keep their indices.
    SoundState().sounds[size_t(index)].reset();
    SoundState().names[size_t(index)].clear();
    return true;
}
