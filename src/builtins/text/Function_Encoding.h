// The "Zarn.." group's encoding, digest, release-mode and game-switch builtins.
#pragma once

#include "script/Builtin_Functions.h"

// A list of names, laid out by hand (the formatter cannot settle on one layout for it).
// clang-format off
#define WF_ENCODING_BUILTINS(X)                                                                         \
    X(Base64Encode) X(Base64Decode) X(MD5StringUTF8) X(MD5StringUnicode) X(MD5File) X(SHA1StringUTF8)   \
    X(SHA1StringUnicode) X(SHA1File) X(ReleaseMode) X(PlayerRun) X(PlayerRestarted) X(PlayerLaunchArgs)
// clang-format on

WF_ENCODING_BUILTINS(WF_DECLARE_BUILTIN)

// The UTF-16LE code units of UTF-8 text, two bytes each (characters above
// U+FFFF as surrogate pairs; a broken sequence as U+FFFD).
#include <string>
std::string Text_ToUTF16LE(const char* text);
