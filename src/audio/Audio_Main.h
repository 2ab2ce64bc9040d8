// The audio system: sound assets from the game data file and the audio-group
// files, the one number space of sound ids, voices on OpenAL sources,
// emitters and the listener, and start-up and shut-down. Main thread only,
// except where a field says who else reads it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "audio/Audio_Group.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Sync.h"
#include "gamedata/GameData_View.h"

struct CAudioEmitter;
class IAudioServices;

// Sound ids: asset n, and the lists of things made while the game runs.
constexpr int32_t kBufferSoundBase = 100000;
constexpr int32_t kPlayQueueBase = 200000;
constexpr int32_t kStreamBase = 300000;
constexpr int32_t kVoiceBase = 400000;
constexpr float kSoftStopPriority = -1000000000.0f;

// One sound: an asset, a buffer sound, a play queue or a stream.
struct CSoundAsset {
    ~CSoundAsset();
    std::string name;  // the asset's name ("" for sounds made while the game runs)
    std::string fileName;
    // Read by the voices every tick and by a sync group's thread.
    std::atomic<float> gain{1.0f};
    float pitch = 1.0f;
    const uint8_t* data = nullptr;  // the AUDO entry's bytes (after its length word)
    uint32_t dataLength = 0;
    int32_t sourceBuffer = -1;
    int32_t audoIndex = 0;
    int32_t alBuffer = 0;  // 0 none made, -1 deleted
    float fadeStep = 0;
    int32_t fadeSteps = 0;
    bool streamed = false, compressed = false, decompressOnLoad = false;
    bool openErrorLogged = false;  // the probe has written why the sound does not open
    const uint8_t* oggData = nullptr;
    uint32_t oggLength = 0;
    std::string filePath;
    float length = -1;
    int32_t sampleRate = 0;
    int32_t channels = 1;
    int64_t totalSamples = 0;
    float startOffset = 0;
    int32_t group = 0;
    int32_t queueFormat = 0, queueLayout = 0;
    int32_t queueVoice = -1;  // voice index, -1 none
    bool isPlayQueue = false;
    // A buffer sound: the bytes its OpenAL buffer holds, and the play queue
    // it waits on (-1 none; such a sound is freed by the queue once played).
    uint32_t bufferBytes = 0;
    int32_t queuedOn = -1;
    // Samples decoded off the main thread, waiting for their OpenAL buffer:
    // either inside the data (a WAV image) or owned (a decoded Ogg).
    const uint8_t* pcm = nullptr;
    uint32_t pcmBytes = 0;
    int32_t pcmChannels = 0, pcmBits = 0, pcmRate = 0;
    std::vector<uint8_t> pcmOwned;
    // Main thread: a channel thread was ever handed the sound, and the sync
    // group channels that hold it (a destroyed stream is kept while either
    // may still read it, see SRetiredStream).
    bool givenToChannel = false;
    int32_t syncUses = 0;

    bool OggPlayed() const { return streamed || compressed; }
};

struct CAudioVoice {
    bool loop = false;
    bool active = false;
    int32_t stopCountdown = 0;
    bool oggPlayed = false;
    bool finished = false;
    int32_t sourceIndex = -1;
    int32_t voiceId = 0;
    int32_t soundId = -1;
    float priority = 0;
    float pitch = 1;
    float gain = 1;
    float fadeStep = 0;
    int32_t fadeSteps = 0;
    int32_t syncGroup = -1;
    int32_t listenerMask = 1;
    CAudioEmitter* emitter = nullptr;
};

struct CAudioEmitter {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    bool active = false;
    float falloffRef = 100, falloffMax = 100000, falloffFactor = 1;
    float gain = 1, pitch = 1;
    int32_t listenerMask = 1;
    std::vector<CAudioVoice*> voices;
};

struct CAudioListener {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    float orient[6] = {0, 0, 1, 0, 1, 0};
    float gain = 1;
};

// A list of sounds made while the game runs (buffer sounds, play queues or
// streams), each under the id base + its slot. A freed sound leaves its slot
// empty; a new one takes the lowest empty slot, found in a few word
// operations however many sounds exist (a bit per slot that is empty, and a
// bit per 64 slots that hold an empty one: one word looked at per 4096
// slots), so that making one costs the same at any count.
class CSoundSlots {
public:
    using List = std::vector<std::unique_ptr<CSoundAsset>>;
    size_t size() const { return m_list.size(); }
    const std::unique_ptr<CSoundAsset>& operator[](size_t slot) const { return m_list[slot]; }
    List::const_iterator begin() const { return m_list.begin(); }
    List::const_iterator end() const { return m_list.end(); }
    // The sounds held (slots not empty).
    int32_t Count() const { return m_count; }
    // Puts the sound in the lowest empty slot, the list growing by `grow`
    // empty slots first when none is empty; answers the slot.
    size_t Put(std::unique_ptr<CSoundAsset> sound, size_t grow);
    // Takes the sound out of its slot, which becomes empty (null when it was).
    std::unique_ptr<CSoundAsset> Take(size_t slot);
    void clear();

private:
    void SetEmpty(size_t slot, bool empty);
    List m_list;
    std::vector<uint64_t> m_empty, m_wordsWithEmpty;
    int32_t m_count = 0;
};

// A destroyed stream a thread may still read: kept until every channel
// thread that ran when it was destroyed has begun a later loop (by then it
// has done with any start it took; no later one can name the stream) and no
// sync group holds it. Freed at the first audio tick or stream destroy that
// finds both.
struct SRetiredStream {
    std::unique_ptr<CSoundAsset> sound;
    uint64_t loops[kOggThreads] = {};  // each thread's loop count to reach (0 none)
};

// Bounds on what game code makes while the game runs; each refusal writes a
// line naming the bound.
struct SAudioLimits {
    int64_t bufferSoundBytes = int64_t(256) << 20;  // samples held by buffer sounds, queued ones included
    int32_t bufferSounds = 16384;                   // buffer sounds at a time, queued ones included
    int32_t playQueues = 1024;                      // play queues at a time
    int32_t streams = 1024;                         // streams at a time
    int32_t syncGroups = 32;                        // sync groups at a time
    int32_t channels = 256;                         // audio_channel_num
};

// One recorder of the audio_start_recording builtins.
struct CAudioRecorder {
    int32_t sampleRate = 16000;
    std::string deviceName;
    bool recording = false;
    void* device = nullptr;
};

// Everything the audio system holds, in one place.
struct SAudioState {
    SAudioLimits limits;
    int64_t bufferSoundBytes = 0;  // held by the buffer sounds that exist
    int32_t bufferSoundCount = 0;
    // Records (voices, queue slots, buffer sounds) the play queues' lookups
    // have looked at: a measure of their work.
    uint64_t queueVisits = 0;
    bool newAudio = false;  // the game's option; false: every operation is neutral
    bool noAudio = false;   // -noaudio, or no device could be opened
    bool initialised = false;
    std::vector<std::unique_ptr<CSoundAsset>> assets;
    CSoundSlots bufferSounds, queues, streams;
    // The slot of each buffer sound by its OpenAL buffer: a play queue finds
    // the sound of a buffer it has played at once.
    std::unordered_map<uint32_t, size_t> bufferSoundOfAl;
    // Destroyed streams a thread may still read (few: freed within a loop
    // of the channel threads, or when the sync group holding one goes).
    std::vector<SRetiredStream> retired;
    std::vector<std::string> names;
    std::vector<bool> named;  // an asset slot with an entry
    std::vector<std::unique_ptr<CAudioVoice>> voices;
    std::vector<uint32_t> sources;
    int32_t sourceCount = 0;
    // The tick's gains for the voices' sources, sent to the device together
    // (kept between ticks so that a tick allocates nothing).
    std::vector<uint32_t> tickSources;
    std::vector<float> tickGains;
    int32_t nextVoiceId = kVoiceBase + 1;
    std::vector<std::unique_ptr<CAudioEmitter>> emitters;  // null: a slot not made yet
    std::unique_ptr<CAudioListener> listener;
    int32_t listenerMask = 1;
    int32_t falloffModel = 1;
    bool hasGroups = false;  // the AGRP chunk had groups
    // The sync group the overlay's sync-group view shows (the view itself is
    // selected in the overlay's word, audio/Audio_DebugViews.h).
    int32_t debugSyncGroup = -1;
    // Sound name to index for Audio_Find, made when first asked for after
    // the list changed (the keys are the list's own texts).
    std::unordered_map<std::string_view, int32_t> soundIndex;
    bool soundIndexValid = false;
    // Lines written on other threads (an audio group's loader) wait in
    // pendingLines for the main thread's next audio tick: the console
    // belongs to the main thread (the one that started the system).
    std::thread::id mainThread = std::this_thread::get_id();
    std::mutex pendingLock;
    std::string pendingLines;
    // The capture devices' names as last listed, and the recorders.
    std::vector<std::string> recorderNames;
    std::vector<std::unique_ptr<CAudioRecorder>> recorders;
    SAudioGroups groups;
    COggAudio ogg;
    SSyncGroups syncGroups;
    // The run loop's services (the frame's tick, the stop at the game's end).
    std::unique_ptr<IAudioServices> runServices;
    SAudioState();
    ~SAudioState();
};
SAudioState& Audio();

// True when the operations of the system act (new-audio on, no-audio off).
inline bool Audio_Active() { return Audio().newAudio && !Audio().noAudio; }

// ---- records, ids and lifecycle
bool Audio_Load(CDataView& view, const SChunk& chunk);
// Binds the AUDO entries at chunkStart (a count and offsets from base) to the
// assets of the group; every offset and length is checked against the
// bytes (size from base).
void Audio_WAVs(const uint8_t* base, uint64_t size, uint64_t chunkStart, int32_t group);
// Readies one asset of the group: its samples are decoded (any thread) and,
// with makeBuffer, given to a new OpenAL buffer at once (main thread only);
// otherwise Audio_MakeSoundBuffer does that later on the main thread.
void Audio_PrepareSound(CSoundAsset* asset, int32_t group, bool makeBuffer = true);
void Audio_MakeSoundBuffer(CSoundAsset* asset);
void Audio_PrepareSounds();
// The start-up step: -noaudio or no device => silent; else sources and the
// listener.
void Audio_Init(bool noAudioSwitch);
void Audio_CreateSources(int32_t count);
void Audio_SetChannelCount(int32_t count);
void Audio_Shutdown();
CSoundAsset* Audio_GetSound(int32_t id);
// The same in the state given: an asset is found without a call.
inline CSoundAsset* Audio_GetSound(const SAudioState& s, int32_t id) {
    return id >= 0 && size_t(id) < s.assets.size() ? s.assets[size_t(id)].get() : Audio_GetSound(id);
}
int32_t Audio_Find(const char* name);
const char* Audio_GetName(int32_t id);
// The sound's name for a log line: its asset name, else its file name.
const char* Audio_SoundLabel(const CSoundAsset* sound);
// Logs "OpenAL error: ..." when OpenAL reports one; answers the error (0 none).
int Audio_CheckError(const char* label);
// Writes a line on the debug console (printf-style); a line from another
// thread than the one that started the system waits for Audio_FlushLog.
void Audio_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes out the lines other threads left (each audio tick).
void Audio_FlushLog();
// Makes an OpenAL buffer from 8- or 16-bit PCM; 0 when it cannot.
uint32_t Audio_MakeBuffer(const void* pcm, uint32_t bytes, int channels, int bits, int rate);
// The full path of a sound file named by the game (save area first, then the
// game folder; "\" and case as Windows-made games write them); "" none.
std::string Audio_FindFile(const char* name, bool saveAreaFirst);
void Audio_ResetAll();

// ---- voices and the tick
int32_t Audio_PlaySimpleSound(int32_t soundId, float priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float ref, float max, float factor, int32_t loop,
                          float priority);
int32_t Audio_PlaySound(int32_t emitter, int32_t soundId, int32_t loop, float priority);
CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
void Audio_StartVoice(CSoundAsset* sound, CAudioVoice* voice);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool hard);
void Audio_StopVoice(CAudioVoice* voice, bool hard);
void Audio_RetireVoice(CAudioVoice* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
void Audio_SetSoundGain(int32_t id, float gain, int32_t ms);
float Audio_GetGain(int32_t id);
void Audio_SetPitch(int32_t id, float pitch);
float Audio_GetPitch(int32_t id);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
bool Audio_Exists(int32_t id);
int32_t Audio_GetType(int32_t id);
float Audio_GetSoundLength(int32_t id);
void Audio_SetTrackPos(int32_t id, float seconds);
float Audio_GetTrackPos(int32_t id);
CAudioVoice* Audio_FindVoice(int32_t voiceId);
// The gain the voice's source gets: voice × sound × emitter; never below 0.
float Audio_VoiceGain(const CAudioVoice* voice);
// Fade steps for a fade over ms at the current room's speed.
int32_t Audio_FadeSteps(int32_t ms);
void Audio_Tick();

// ---- emitters and listener
int32_t Audio_CreateEmitter();
CAudioEmitter* Audio_GetEmitter(int32_t index);  // active or not; null for none
void Audio_FreeEmitter(int32_t index);
void Audio_SetEmitterFalloff(int32_t index, float ref, float max, float factor);
void Audio_SetEmitterPitch(int32_t index, float pitch);
void Audio_EmitterAddVoice(CAudioEmitter* emitter, CAudioVoice* voice);
void Audio_EmitterRemoveVoice(CAudioVoice* voice);
void Audio_SetMasterGain(int32_t listener, float gain);
void Audio_SetFalloffModel(int32_t model);
void Audio_TickListener();
void Audio_TickEmitters();
