// The older sound system's back-end slots and its operations: start-up,
// play, stop, query, volume and the per-frame tick.
#include <cstring>

#include "audio/Audio_Main.h"
#include "audio/Sound_Hardware.h"
#include "audio/Sound_Main.h"
#include "builtins/resources/Sound_Services.h"
#include "foundation/Profile_Markers.h"

// Runs the older sound system from one shared state: a vector of sample slots addressed by index,
// the hardware object and the name of the current music. Sound_InitHardware has to come first,
// because without hardware Sound_Active is false and play, stop and volume calls return at once.
// Music is matched by file name and samples by slot id. A slot abandoned while its sample plays
// keeps that sample until Sound_Tick sees it finish.
SSoundState::SSoundState() = default;
SSoundState::~SSoundState() = default;

SSoundState& SoundState() {
    static SSoundState state;
    return state;
}

namespace {

bool EndsWith(const std::string& text, const char* end) {
    // The length test comes first so that size() - n cannot wrap for short names. The match is
    // case-sensitive: "A.MP3" does not end with ".mp3".
    const size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

SSoundSample* SampleOf(int32_t id) {
    SSoundSlot* slot = SoundSlot_Get(id);
    return slot != nullptr ? slot->sample.get() : nullptr;
}

}  // namespace

void Sound_InitHardware(bool noAudioSwitch) {
    SSoundState& b = SoundState();
    b.slots.clear();
    b.currentMusic.clear();
    if (b.hardware) b.hardware->Quit();
    b.hardware = std::make_unique<SoundHardware>();
    Audio_Init(noAudioSwitch);
    b.hardware->Init(Audio().noAudio);
}

void Sound_Prepare() {
    for (int32_t i = 0; i < Sound_Count(); ++i)
        if (CSound* s = Sound_Get(i)) s->PrepareIfPreload();
}

void Sound_Quit() {
    SSoundState& b = SoundState();
    if (b.hardware) b.hardware->Quit();
    // The ids point into the slots cleared below. -1 fails the range test in SoundSlot_Get, so a
    // later lookup gives null instead of another sound's slot.
    for (int32_t i = 0; i < Sound_Count(); ++i)
        if (CSound* s = Sound_Get(i)) s->soundId = -1;
    b.slots.clear();
    b.currentMusic.clear();
    b.hardware.reset();
}

SoundHardware* Sound_Hardware() { return SoundState().hardware.get(); }

bool Sound_Active() {
    const SoundHardware* h = SoundState().hardware.get();
    return h != nullptr && !h->Off();
}

// Takes the lowest free slot: with slots 0 and 2 in use it returns 1, and with all three in use it
// appends and returns 3. Appending can move the vector, so pointers from SoundSlot_Get must not be
// kept across this call.
int32_t SoundSlot_Alloc(int32_t kind) {
    std::vector<SSoundSlot>& slots = SoundState().slots;
    size_t i = 0;
    while (i < slots.size() && slots[i].inUse) ++i;
    if (i == slots.size()) slots.emplace_back();
    SSoundSlot& slot = slots[i];
    slot.inUse = true;
    slot.paused = false;
    // Stored as music so that Sound_SetVolume sends it to the music volume.
    slot.kind = kind == SOUND_MULTIMEDIA ? SOUND_MUSIC : kind;
    slot.sample.reset();
    slot.abandoned = false;
    return int32_t(i);
}

int32_t SoundSlot_Count() { return int32_t(SoundState().slots.size()); }

SSoundSlot* SoundSlot_Get(int32_t id) {
    std::vector<SSoundSlot>& slots = SoundState().slots;
    return id >= 0 && size_t(id) < slots.size() ? &slots[size_t(id)] : nullptr;
}

void SoundSlot_Abandon(int32_t id) {
    SSoundSlot* slot = SoundSlot_Get(id);
    if (slot == nullptr) return;
    // Freeing a sample that is still heard has to wait, so it is only marked here.
    if (Sound_Active() && SoundState().hardware->Playing(slot->sample.get()))
        slot->abandoned = true;
    else
        slot->sample.reset();
}

void Sound_Play(const std::string& fileName, int32_t id, bool loop) {
    if (!Sound_Active()) return;
    SSoundState& b = SoundState();
    if (EndsWith(fileName, ".mp3")) {
        b.currentMusic = fileName;
        b.hardware->PlayMP3(fileName, loop);
    } else if (EndsWith(fileName, ".mid") || EndsWith(fileName, ".midi")) {
        // Keeps the name as given, although PlayMIDI swaps the extension: "a.mid" plays "a.mp3",
        // yet Sound_Stop must still match "a.mid".
        b.currentMusic = fileName;
        b.hardware->PlayMIDI(fileName, loop);
    } else {
        b.hardware->Play(SampleOf(id), loop);
    }
}

void Sound_Stop(const std::string& fileName, int32_t id) {
    if (!Sound_Active()) return;
    SSoundState& b = SoundState();
    if (!b.currentMusic.empty() && b.currentMusic == fileName) {
        b.hardware->StopMusic();
        b.currentMusic.clear();
    } else {
        b.hardware->Stop(SampleOf(id));
    }
}

bool Sound_IsPlaying(const std::string& fileName, int32_t id) {
    if (!Sound_Active()) return false;
    SSoundState& b = SoundState();
    if (!b.currentMusic.empty() && b.currentMusic == fileName) return b.hardware->PlayingMP3();
    return b.hardware->Playing(SampleOf(id));
}

void Sound_StopAll() {
    if (!Sound_Active()) return;
    SSoundState& b = SoundState();
    for (SSoundSlot& slot : b.slots)
        if (slot.inUse) b.hardware->Stop(slot.sample.get());
    b.hardware->StopMusic();
}

void Sound_SetVolume(int32_t id, double volume, int32_t ms) {
    SSoundSlot* slot = SoundSlot_Get(id);
    if (!Sound_Active() || slot == nullptr) return;
    if (slot->kind == SOUND_MUSIC)
        SoundState().hardware->SetMusicVolume(float(volume), ms);
    else
        SoundState().hardware->SetVolume(slot->sample.get(), float(volume), ms);
}

void Sound_SetMasterVolume(double volume) {
    if (Sound_Active()) SoundState().hardware->SetMasterVolume(float(volume));
}

void Sound_Tick() {
    if (Audio().noAudio) return;
    CProfileScope section(PROFILE_SOUND_TICK);
    if (SoundHardware* h = SoundState().hardware.get()) {
        // Runs before the loop so that the playing test sees the state after this tick.
        h->Tick();
        for (SSoundSlot& slot : SoundState().slots)
            if (slot.abandoned && !h->Playing(slot.sample.get())) {
                slot.sample.reset();
                slot.abandoned = false;
            }
    }
    Audio_Tick();
}
