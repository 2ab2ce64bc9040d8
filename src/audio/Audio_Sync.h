// Sync groups: several Ogg-played sounds decoded on the group's own thread
// and mixed, each with its own gain, into the buffers of one source, all at
// one common sample position.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct COggSyncGroup;
// The sync groups (an id is an index; a slot empty until made), held by the
// audio system's state.
struct SSyncGroups {
    SSyncGroups();
    ~SSyncGroups();
    std::vector<std::unique_ptr<COggSyncGroup>> list;
};

int32_t SyncGroup_Create(bool loop);
void SyncGroup_Destroy(int32_t index);
int32_t SyncGroup_Play(int32_t index, int32_t soundId);
void SyncGroup_Start(int32_t index);
void SyncGroup_Stop(int32_t index);
void SyncGroup_Pause(int32_t index);
void SyncGroup_Resume(int32_t index);
bool SyncGroup_IsPlaying(int32_t index);
float SyncGroup_TrackPos(int32_t index);
// The group's source (tests render it), 0 for none.
uint32_t SyncGroup_Source(int32_t index);
int32_t SyncGroup_Underruns(int32_t index);
void SyncGroup_FlushMessages();
// True while a sync group may read a sound of the audio group (it mixes one,
// or is about to start): the group's data must stay.
bool SyncGroup_UsesAudioGroup(int32_t audioGroup);
// Stops every sync group that holds a sound of the audio group.
void SyncGroup_StopUsing(int32_t audioGroup);
void SyncGroup_DestroyAll();

// What the sync-group debug view shows of a group (read without the
// group's lock: the numbers may be one loop old).
struct SSyncGroupDebugInfo {
    int32_t index = 0, soundsAdded = 0, underruns = 0;
    uint32_t source = 0;
    int64_t mixedSamples = 0;
    struct SChannel {
        bool hasSound = false;
        std::string fileName;
        int32_t channels = 1, rate = 44100;
        int64_t totalSamples = 0;
        float gain = 0;
    };
    std::vector<SChannel> channels;  // up to the sounds added
};
bool SyncGroup_DebugInfo(int32_t index, SSyncGroupDebugInfo* out);
