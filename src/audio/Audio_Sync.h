// Sync groups: several Ogg-played sounds decoded on the group's own thread
// and mixed, each with its own gain, into the buffers of one source, all at
// one common sample position.
#pragma once

#include <cstdint>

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
void SyncGroup_DestroyAll();
