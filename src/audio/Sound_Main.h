// The older sound system, used by games whose new-audio option is off: the
// sound list (CSound records from the SOND and AUDO chunks, or added while
// the game runs), the table of back-end slots holding loaded samples, and
// the operations the sound builtins and actions play, stop, query and fade
// sounds through. Samples play through SoundHardware (Sound_Hardware.h);
// files named ".mp3", ".mid" or ".midi" play as music through the media
// player. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gamedata/GameData_View.h"

struct SSoundSample;
class SoundHardware;

// Kinds of a sound.
enum ESoundKind : int32_t { SOUND_NORMAL = 0, SOUND_MUSIC = 1, SOUND_3D = 2, SOUND_MULTIMEDIA = 3 };

class CSound {
public:
    void Reset();
    // The SOND entry at offset at (checked against the view).
    bool LoadFromChunk(CDataView& view, uint32_t at);
    // The file through the file areas (save area first, then the game
    // folder); false when it is in neither.
    bool LoadFromFile(const char* name, int32_t kind, bool preload);
    // Loads the sound into a new back-end slot now.
    void Prepare();
    void PrepareIfPreload() {
        if (preload) Prepare();
    }
    // Forgets the back-end slot (its sample is released); the next play
    // prepares the sound again.
    void Discard();
    // The back-end slot, prepared first when there is none.
    int32_t GetSoundId();

    int32_t kind = -1;
    std::string extension;        // with its dot
    std::string fileName;         // the name part of the sound's file
    std::vector<uint8_t> stream;  // the whole file, for sounds loaded at run time
    bool hasStream = false;
    bool preload = true;
    int32_t effects = 0;
    double volume = 1.0;
    double pan = 0.0;
    int32_t soundId = -1;
    const uint8_t* audo = nullptr;  // the AUDO entry's WAV bytes (inside the game file)
    uint32_t audoLength = 0;
    int32_t audoIndex = -1;
};

// One back-end slot; slots are taken for good (never given back).
struct SSoundSlot {
    bool inUse = false;
    bool paused = false;
    int32_t kind = 0;  // the sound's kind, multimedia stored as music
    std::unique_ptr<SSoundSample> sample;
    // Its sound has forgotten it (sound_discard) while it played: the sample
    // plays on (stop-all and fades still reach it) and is released at the
    // first tick that finds it silent.
    bool abandoned = false;
};

class ISoundServices;
// Everything the older sound system holds: the sound list (indices never
// move; a deleted sound leaves an empty slot), the back end with its slots
// and the music playing, the CD command hook the tests set, and the services
// it installs for the sound builtins.
struct SSoundState {
    SSoundState();
    ~SSoundState();
    std::vector<std::unique_ptr<CSound>> sounds;
    std::vector<std::string> names;
    std::unique_ptr<SoundHardware> hardware;
    std::vector<SSoundSlot> slots;
    std::string currentMusic;
    void (*cdHook)(const char* command) = nullptr;
    std::unique_ptr<ISoundServices> services;
};
SSoundState& SoundState();

// ---- the sound list
void Sound_Reset();
// SOND (older system only).
bool Sound_Init(CDataView& view, const SChunk& chunk);
// AUDO (older system only): the entries at chunkStart (a count and offsets
// from base); every offset and length is checked.
void Wave_Init(const uint8_t* base, uint64_t size, uint64_t chunkStart);
void Sound_Free();
int32_t Sound_Count();
CSound* Sound_Get(int32_t index);
bool Sound_Exists(int32_t index);
// The name of the slot ("" for an empty one); null outside the list.
const char* Sound_GetName(int32_t index);
// The first sound of that name (exact), or -1.
int32_t Sound_Find(const char* name);
// Appends a slot named by fname; answers its index, or -1 when the file was
// not found (the slot stays, holding an empty sound under that name).
int32_t Sound_Add(const char* fname, int32_t kind, bool preload);
// 0 for an index outside the list; else the load's result.
int32_t Sound_Replace(int32_t index, const char* fname, int32_t kind, bool preload);
// 0 for an empty slot or one outside the list.
bool Sound_Delete(int32_t index);

// ---- back end: start-up, slots and operations
// Game preparation: the hardware (the device is opened by Audio_Init of the
// audio system, which runs here too), an empty slot table.
void Sound_InitHardware(bool noAudioSwitch);
void Sound_Prepare();
// Program end: stops everything and releases the samples.
void Sound_Quit();
SoundHardware* Sound_Hardware();
int32_t SoundSlot_Alloc(int32_t kind);
int32_t SoundSlot_Count();
SSoundSlot* SoundSlot_Get(int32_t id);
// Releases the sample of a slot nobody uses any more (the slot stays taken);
// a sample still playing is released once it has stopped.
void SoundSlot_Abandon(int32_t id);

void Sound_Play(const std::string& fileName, int32_t id, bool loop);
void Sound_Stop(const std::string& fileName, int32_t id);
bool Sound_IsPlaying(const std::string& fileName, int32_t id);
void Sound_StopAll();
void Sound_SetVolume(int32_t id, double volume, int32_t ms);
void Sound_SetMasterVolume(double volume);
// Once per frame: fades of samples and music, then the audio system's tick.
void Sound_Tick();
// True while the older system acts (its game uses it and there is sound).
bool Sound_Active();
