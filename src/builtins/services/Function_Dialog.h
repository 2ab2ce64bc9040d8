// The dialog, splash and high-score builtins of the "Interaction.." group.
#pragma once

#include "script/Builtin_Functions.h"

// A list of names, laid out by hand (the formatter cannot settle on one layout for it).
// clang-format off
#define WF_DIALOG_BUILTINS(X)                                                                                      \
    X(ShowMessage) X(ShowQuestion) X(ShowError) X(ShowMessageAsync) X(ShowQuestionAsync) X(GetString)              \
    X(GetInteger) X(GetStringAsync) X(GetLoginAsync) X(GetOpenFilename) X(GetSaveFilename) X(GetOpenFilenameExt)   \
    X(GetSaveFilenameExt) X(GetDirectory) X(GetDirectoryAlt) X(ShowInfo) X(LoadInfo) X(ShowMessageExt) X(ShowMenu) \
    X(ShowMenuPos) X(GetColor) X(HighscoreClear) X(HighscoreAdd) X(HighscoreAddCurrent) X(HighscoreValue)          \
    X(HighscoreName) X(DrawHighscore) X(HighscoreShow) X(HighscoreShowExt) X(HighscoreSetBackground)               \
    X(HighscoreSetBorder) X(HighscoreSetColors) X(HighscoreSetFont) X(HighscoreSetStrings) X(SplashSetCaption)     \
    X(SplashSetSize) X(SplashSetColor) X(SplashSetScale) X(SplashShowVideo) X(SplashShowImage) X(SplashShowText)   \
    X(ShowImage) X(ShowVideo) X(ShowText)
// clang-format on

WF_DIALOG_BUILTINS(WF_DECLARE_BUILTIN)

// The message_* builtins, each printing its own note (n in registration
// order), and the splash flags (n: fullscreen, border, adapt, top, main,
// cursor, interrupt, stop key, stop mouse).
void Dialog_MessageNote(int n, SValue* result);
void Splash_SetFlag(int n, int argc, const SValue* args);
template <int N>
void F_MessageNoteK(SValue* result, CInstance*, CInstance*, int, SValue*) {
    Dialog_MessageNote(N, result);
}
template <int N>
void F_SplashSetFlagK(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    Splash_SetFlag(N, argc, args);
}
