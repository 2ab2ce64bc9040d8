// CD audio through the media player's "cdaudio" device. Commands ignore
// errors; a drive without a disc answers 0 or false.
#pragma once

#include <cstdint>

void CDAudio_Init();
bool CDAudio_IsPresent();
int32_t CDAudio_GetTrackCount();
bool CDAudio_IsPlaying();
bool CDAudio_IsPaused();
int32_t CDAudio_GetTrack();
int32_t CDAudio_GetLength();
int32_t CDAudio_GetTrackLength(int32_t track);
int32_t CDAudio_GetPosition();
int32_t CDAudio_GetTrackPosition();
void CDAudio_Play(int32_t first, int32_t last);
void CDAudio_Stop();
void CDAudio_Pause();
void CDAudio_Resume();
void CDAudio_SetPosition(int32_t ms);
void CDAudio_SetTrackPosition(int32_t ms);
void CDAudio_OpenDoor();
void CDAudio_CloseDoor();

// Sends a command (nothing from game code is spliced in: only numbers) and
// answers its reply text; tests may watch the commands sent.
using CDAudioCommandHook = void (*)(const char* command);
CDAudioCommandHook CDAudio_SetCommandHook(CDAudioCommandHook hook);
