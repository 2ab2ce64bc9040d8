/*
 * Keeps the table of audio groups and moves groups from unloaded through loading and loaded to
 * unloading and back. AudioGroup_TakeFile checks a group's file, has Audio_WAVs point the group's
 * sounds into it and starts a thread that prepares them; AudioGroup_Tick later joins that thread,
 * makes the OpenAL buffers and queues the load event. Unloading is also split: the request stops
 * the voices, and a later tick frees the data once nothing uses it. AudioGroup_BuildLists must run
 * after both groups and sounds are read, since loading works from its lists.
 */
#include "audio/Audio_Group.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/Audio_Main.h"
#include "audio/Audio_Sync.h"
#include "ds/DS_Pools.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "platform/audio/Audio_Device.h"
#include "platform/os/OS_Thread.h"
#include "world/async/Async_Requests.h"

enum EGroupState { GROUP_UNLOADED = 0, GROUP_LOADING = 1, GROUP_LOADED = 2, GROUP_UNLOADING = 3 };

struct CAudioGroup {
    int32_t state = GROUP_UNLOADED;
    int32_t index = 0;
    // Set by AudioGroup_BuildLists; a group with none cannot be loaded through
    // AudioGroup_LoadGroup.
    int32_t soundCount = 0;
    // Written by the loader thread under lock, read by the main thread.
    int32_t soundsPrepared = 0;
    int32_t progress = 0;
    std::mutex lock;
    // Set before the loader starts and cleared as its last act, so the tick can see that the work
    // is done without waiting for the thread.
    std::atomic<bool> running{false};
    COSThread loader;
    // Owned by the group. The sounds' data pointers lead into this block, so they must be cleared
    // before it is freed.
    uint8_t* fileData = nullptr;
    size_t fileSize = 0;
    std::string name;
    // Borrowed pointers: the sounds belong to Audio().assets.
    std::vector<CSoundAsset*> sounds;

    // Runs only when the table is freed (AudioGroup_Free, at a load or the
    // audio system's shutdown), never at exit: the audio state that holds
    // the table is never destroyed.
    ~CAudioGroup() {
        // Joined first, because the loader may still be reading the file data freed next.
        if (loader.joinable()) loader.join();
        MEM_FREE(fileData);
    }
};

// Defined here, where CAudioGroup is complete; the header only declares it, and deleting through
// unique_ptr needs the full type.
SAudioGroups::SAudioGroups() = default;
SAudioGroups::~SAudioGroups() = default;

namespace {

// Indexed by EGroupState, so the order must follow the enum.
const char* const kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

void SetState(CAudioGroup* g, int32_t state) {
    g->state = state;
    Audio_Log("Audio group %d -> %s\n", g->index, kStateNames[state]);
}

CAudioGroup* Group(int32_t n) {
    return n >= 0 && size_t(n) < Audio().groups.list.size() ? Audio().groups.list[size_t(n)].get() : nullptr;
}

void PrepareGroupSounds(CAudioGroup* g) {
    for (CSoundAsset* a : g->sounds) {
        // Passing false holds back the OpenAL buffer: this runs on the loader thread, and the tick
        // makes the buffers on the main thread.
        Audio_PrepareSound(a, g->index, false);
        std::lock_guard<std::mutex> hold(g->lock);
        ++g->soundsPrepared;
        // A whole percentage, rounded down: 3 of 8 sounds gives 37.
        g->progress = g->soundCount > 0 ? g->soundsPrepared * 100 / g->soundCount : 100;
    }
    g->running = false;
}

bool GroupVoicesActive(int32_t group) {
    for (auto& v : Audio().voices) {
        if (!v->active) continue;
        const CSoundAsset* a = Audio_GetSound(v->soundId);
        if (a != nullptr && a->group == group && v->soundId < kBufferSoundBase) return true;
    }
    return false;
}

}  // namespace

bool AudioGroup_Load(CDataView& view, const SChunk& chunk) {
    Audio_Log("AudioGroup_Load()\n");
    // Empties the old table first, so that the entries pushed below get positions equal to their
    // group numbers.
    AudioGroup_Free();
    CChunkReader r(view, chunk);
    uint32_t count = 0;
    if (!r.List(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0, nameAt = 0;
        const char* name = nullptr;
        if (!r.Entry(i, at)) return false;
        auto g = std::make_unique<CAudioGroup>();
        g->index = int32_t(i);
        // An entry with offset 0 still gets a group, without a name, which keeps later numbers in
        // step with the chunk.
        if (at != 0) {
            if (!view.U32(at, nameAt) || !view.String(nameAt, name)) return false;
            if (name != nullptr) g->name = name;
        }
        Audio().groups.list.push_back(std::move(g));
    }
    Audio().hasGroups = count > 0;
    return true;
}

// Starts from empty lists, so it can be run again. A sound whose group number is not in the table
// ends up in no list.
void AudioGroup_BuildLists() {
    for (auto& g : Audio().groups.list) {
        g->soundCount = 0;
        g->sounds.clear();
    }
    for (auto& a : Audio().assets)
        if (a && Group(a->group) != nullptr) {
            CAudioGroup* g = Group(a->group);
            ++g->soundCount;
            g->sounds.push_back(a.get());
        }
}

bool AudioGroup_LoadGroup(int32_t n) {
    if (!Audio_Active()) return false;
    CAudioGroup* g = Group(n);
    if (n == 0 || g == nullptr || g->soundCount == 0 || g->state != GROUP_UNLOADED) return false;
    char file[64];
    std::snprintf(file, sizeof file, "audiogroup%d.dat", n);
    size_t size = 0;
    uint8_t* data = LoadSave_ReadBundleFile(file, &size);
    if (data == nullptr) {
        Audio_Log("Failed to load %s\n", file);
        return false;
    }
    return AudioGroup_TakeFile(n, data, size);
}

bool AudioGroup_TakeFile(int32_t n, uint8_t* data, size_t size) {
    CAudioGroup* g = Group(n);
    if (n == 0 || g == nullptr || g->state != GROUP_UNLOADED) {
        MEM_FREE(data);
        return false;
    }
    // The chunk name is read at byte 8, its length at 12 and the entry count at 16, so 20 bytes is
    // the least the file can have. A shorter file is refused before the name is compared.
    uint32_t chunkLength = 0;
    if (size >= 20) std::memcpy(&chunkLength, data + 12, 4);
    if (size < 20 || std::memcmp(data + 8, "AUDO", 4) != 0 || chunkLength == 0) {
        Audio_Log("Format error loading audiogroup%d.dat\n", n);
        MEM_FREE(data);
        return false;
    }
    // An earlier loader has to end before the block it may be reading is freed.
    if (g->loader.joinable()) g->loader.join();
    MEM_FREE(g->fileData);
    g->fileData = data;
    g->fileSize = size;
    SetState(g, GROUP_LOADING);
    {
        std::lock_guard<std::mutex> hold(g->lock);
        g->soundsPrepared = 0;
        g->progress = 0;
    }
    // Sets the sounds' data pointers, with the entry table at byte 16. This must come before the
    // thread starts, since Audio_PrepareSound skips a sound without data.
    Audio_WAVs(data, size, 16, n);
    // Set before the thread exists: set afterwards, it could overwrite the loader's false and
    // leave the group loading for good.
    g->running = true;
    g->loader = COSThread([g] { PrepareGroupSounds(g); });
    return true;
}

bool AudioGroup_UnloadGroup(int32_t n) {
    if (!Audio_Active()) return false;
    CAudioGroup* g = Group(n);
    if (n == 0 || g == nullptr || g->state != GROUP_LOADED) return false;
    // Only marks the group; the data is released by AudioGroup_Tick. A group still loading is
    // refused above.
    SetState(g, GROUP_UNLOADING);
    AudioGroup_StopGroup(n);
    SyncGroup_StopUsing(n);
    return true;
}

bool AudioGroup_IsLoaded(int32_t n) {
    if (n == 0) return true;
    const CAudioGroup* g = Group(n);
    return g != nullptr && g->state == GROUP_LOADED;
}

int32_t AudioGroup_Progress(int32_t n) {
    if (n == 0) return 100;
    CAudioGroup* g = Group(n);
    if (g == nullptr) return 0;
    if (g->state == GROUP_LOADED) return 100;
    if (g->state == GROUP_LOADING) {
        std::lock_guard<std::mutex> hold(g->lock);
        return g->progress;
    }
    return 0;
}

const char* AudioGroup_Name(int32_t n) {
    const CAudioGroup* g = Group(n);
    return g != nullptr ? g->name.c_str() : "<undefined>";
}

void AudioGroup_StopGroup(int32_t n) {
    if (!Audio_Active()) return;
    for (auto& v : Audio().voices) {
        if (!v->active) continue;
        const CSoundAsset* a = Audio_GetSound(v->soundId);
        if (a != nullptr && a->group == n) Audio_StopVoice(v.get(), false);
    }
}

void AudioGroup_SetGain(int32_t n, float gain, int32_t ms) {
    if (!Audio_Active()) return;
    const auto& assets = Audio().assets;
    for (size_t i = 0; i < assets.size(); ++i)
        if (assets[i] && assets[i]->group == n) Audio_SetSoundGain(int32_t(i), gain, ms);
}

void AudioGroup_Tick() {
    // Starts at 1 because group 0 has no file of its own and never changes state here.
    for (size_t i = 1; i < Audio().groups.list.size(); ++i) {
        CAudioGroup* g = Audio().groups.list[i].get();
        if (g->state == GROUP_UNLOADING) {
            // The data stays while a voice or a sync group may still read it.
            if (GroupVoicesActive(g->index) || SyncGroup_UsesAudioGroup(g->index)) continue;
            for (CSoundAsset* a : g->sounds) {
                if (a->alBuffer > 0 && AudioDevice().IsBuffer(uint32_t(a->alBuffer))) {
                    const uint32_t b = uint32_t(a->alBuffer);
                    AudioDevice().DeleteBuffers(1, &b);
                    a->alBuffer = -1;
                }
                // Every pointer that may lead into the file data is cleared before that block is
                // freed. With data null, Audio_PrepareSound leaves the sound alone until a new
                // load.
                a->data = nullptr;
                a->dataLength = 0;
                a->oggData = nullptr;
                a->oggLength = 0;
                a->pcm = nullptr;
                a->pcmOwned.clear();
            }
            MEM_FREE(g->fileData);
            g->fileData = nullptr;
            SetState(g, GROUP_UNLOADED);
        } else if (g->state == GROUP_LOADING && !g->running) {
            if (g->loader.joinable()) g->loader.join();
            // The OpenAL buffers are made here, on the main thread.
            for (CSoundAsset* a : g->sounds) Audio_MakeSoundBuffer(a);
            // The state changes before the event is queued, so game code handling the event
            // already finds the group loaded.
            SetState(g, GROUP_LOADED);
            const SDSPair pairs[] = {{"type", 0, "audiogroup_load"}, {"group_id", double(g->index), nullptr}};
            Async_QueueMapEvent(DS_CreateMapFromPairArray(2, pairs), ASYNC_EVENT_SAVE_LOAD);
        }
    }
}

void AudioGroup_Free() { Audio().groups.list.clear(); }

// Does not complete a load: the group stays in the loading state until the next AudioGroup_Tick.
void AudioGroup_WaitLoaders() {
    for (auto& g : Audio().groups.list)
        if (g->loader.joinable()) g->loader.join();
}
