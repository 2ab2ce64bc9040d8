// The builtins of the "Sound.." group that reach the older sound system, CD
// audio and the media player's command language.
#pragma once

#include "script/Builtin_Functions.h"

// A list of names, laid out by hand (the formatter cannot settle on one layout for it).
// clang-format off
#define WF_SOUND_LEGACY_ROUTINES(X)                                                                               \
    X(SoundPlay) X(SoundLoop) X(SoundStop) X(SoundStopAll) X(SoundIsPlaying) X(SoundVolume) X(SoundFade)          \
    X(SoundGlobalVolume) X(SoundPan) X(SoundBackgroundTempo) X(SoundSetSearchDirectory) X(SoundEffectSet)         \
    X(SoundEffectChorus) X(SoundEffectCompressor) X(SoundEffectEcho) X(SoundEffectFlanger) X(SoundEffectGargle)   \
    X(SoundEffectEqualizer) X(SoundEffectReverb) X(Sound3dSetSoundPosition) X(Sound3dSetSoundVelocity)            \
    X(Sound3dSetSoundDistance) X(Sound3dSetSoundCone) X(CdInit) X(CdPresent) X(CdNumber) X(CdPlaying) X(CdPaused) \
    X(CdTrack) X(CdLength) X(CdTrackLength) X(CdPosition) X(CdTrackPosition) X(CdPlay) X(CdStop) X(CdPause)       \
    X(CdResume) X(CdSetPosition) X(CdSetTrackPosition) X(CdOpenDoor) X(CdCloseDoor) X(MciCommand)
// clang-format on

WF_SOUND_LEGACY_ROUTINES(WF_DECLARE_BUILTIN)
