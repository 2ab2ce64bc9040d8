// The sound members of the "Resource.." group and the sound, CD and
// replace-sound actions of the "Action.." group. They convert their
// arguments and forward to the audio layer (builtins/resources/Sound_Services.h).
#pragma once

#include "script/Builtin_Functions.h"

// A list of names, laid out by hand (the formatter cannot settle on one layout for it).
// clang-format off
#define WF_SOUND_RESOURCE_ROUTINES(X)                                                                             \
    X(SoundExists) X(SoundGetName) X(SoundGetKind) X(SoundGetPreload) X(SoundDiscard) X(SoundRestore) X(SoundAdd) \
    X(SoundReplace) X(SoundDelete) X(ActionSound) X(ActionEndSound) X(ActionIfSound) X(ActionReplaceSound)        \
    X(ActionCdPlay) X(ActionCdStop) X(ActionCdPause) X(ActionCdResume) X(ActionCdPresent) X(ActionCdPlaying)
// clang-format on

WF_SOUND_RESOURCE_ROUTINES(WF_DECLARE_BUILTIN)
