// Audio groups: the AGRP chunk, the group table and its states, the
// "audiogroup%d.dat" files that hold the sounds of groups 1 and up, loading
// them on a thread of their own, unloading, progress and group gain.
#pragma once

#include <cstddef>
#include <cstdint>

#include <memory>
#include <vector>

#include "gamedata/GameData_View.h"

struct CAudioGroup;
// The audio groups of the AGRP chunk, held by the audio system's state.
struct SAudioGroups {
    SAudioGroups();
    ~SAudioGroups();
    std::vector<std::unique_ptr<CAudioGroup>> list;
};

bool AudioGroup_Load(CDataView& view, const SChunk& chunk);
void AudioGroup_BuildLists();
bool AudioGroup_LoadGroup(int32_t group);
// Loads the group from the bytes of its file (MEM_ALLOC'd; taken over and
// freed by the group): checked, bound to the group's sounds, then prepared
// on the group's loader thread. False when refused (the bytes are freed).
bool AudioGroup_TakeFile(int32_t group, uint8_t* data, size_t size);
bool AudioGroup_UnloadGroup(int32_t group);
bool AudioGroup_IsLoaded(int32_t group);
int32_t AudioGroup_Progress(int32_t group);
const char* AudioGroup_Name(int32_t group);
void AudioGroup_StopGroup(int32_t group);
void AudioGroup_SetGain(int32_t group, float gain, int32_t ms);
void AudioGroup_Tick();
// Waits for every loader thread and frees the table.
void AudioGroup_Free();
// Waits until no loader thread runs (tests).
void AudioGroup_WaitLoaders();
