// Sounds that game code makes while the game runs: buffer sounds (PCM taken
// from a game buffer), play queues (a voice playing a chain of buffer sounds,
// reporting each one it has finished with), streams (an Ogg file named at
// run time) and recording from capture devices into game buffers.
#pragma once

#include <cstdint>

struct CAudioVoice;

int32_t Audio_CreateBufferSound(int32_t buffer, int32_t type, int32_t rate, int32_t offset, int32_t length,
                                int32_t layout);
int32_t Audio_FreeBufferSound(int32_t id);
int32_t Audio_CreatePlayQueue(int32_t type, int32_t rate, int32_t layout);
int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
int32_t Audio_FreePlayQueue(int32_t queue);
int32_t Audio_CreateStream(const char* fileName);
int32_t Audio_DestroyStream(int32_t id);
int32_t Audio_GetRecorderCount();
// A new ds_map, or -1.
int32_t Audio_GetRecorderInfo(int32_t index);
int32_t Audio_StartRecording(int32_t index);
int32_t Audio_StopRecording(int32_t channel);
void Audio_TakeQueueBuffers(CAudioVoice* voice, int32_t queueId, bool shutting);
void AudioQueue_Tick();
void AudioRecording_Tick();
void AudioRecording_StopAll();
