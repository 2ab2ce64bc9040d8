// The high-score builtins over the table of world/saves/HighScore.h, and the
// splash builtins, whose settings this platform keeps without showing
// anything.
#include <string>

#include "builtins/services/Dialog_State.h"
#include "builtins/services/Function_Dialog.h"
#include "foundation/Console.h"
#include "gamedata/Text_Draw.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "world/input/IO_Main.h"
#include "world/run/Run_State.h"
#include "world/saves/HighScore.h"

namespace {

// Places in splash.flags. Both lie within the 0 to 8 that Splash_SetFlag accepts, so a flag set
// there and one set by F_ShowImage share the same slot.
enum { SPLASH_FULLSCREEN = 0, SPLASH_MAIN = 4 };

// Called by the builtins that stand for a display, so the input state is cleared although nothing
// opens.
void ClearInput() { IO_Clear(); }

// Null stands for a missing text: the argument is not a string, or its pointer is null. The
// pointer returned is the argument's own, not a copy.
const char* TextOrNull(int argc, const SValue* args, int i) {
    return Arg_IsString(argc, args, i) && args[i].str != nullptr ? args[i].str : nullptr;
}

// The splash display shows nothing here and reports success.
void ShowSplash() { ClearInput(); }

}  // namespace

WF_BUILTIN(F_HighscoreClear) { HighScore_Clear(); }
// A name that is not a string reaches the table as null; no default is put in here.
WF_BUILTIN(F_HighscoreAdd) { HighScore_Add(TextOrNull(argc, args, 0), Arg_Round(argc, args, 1)); }
// Enters the running score under the fixed name DEFAULT, then clears the input as the show
// builtins do.
WF_BUILTIN(F_HighscoreAddCurrent) {
    HighScore_Add("DEFAULT", Game().run.score);
    ClearInput();
}
WF_BUILTIN(F_HighscoreValue) { SValue_SetReal(result, HighScore_GetValue(Arg_Round(argc, args, 0))); }
// A null name becomes an empty string, so the script gets a string for whatever rank it asks.
WF_BUILTIN(F_HighscoreName) {
    const char* name = HighScore_GetName(Arg_Round(argc, args, 0));
    SValue_SetString(result, name != nullptr ? name : "");
}
// (x1, y1, x2, y2): the ten entries in rows a tenth of the height apart,
// with the current font and colour; names start at x1, scores end at x2.
WF_BUILTIN(F_DrawHighscore) {
    const int x = Arg_Round(argc, args, 0), y = Arg_Round(argc, args, 1);
    // The width is rounded rather than x2 itself: for x1 = 10.25 and x2 = 20.75, x is 10, the
    // width 10.5 rounds to 10 and end is 20, where x2 alone would round to 21.
    const int end = x + Real_RoundEven32(Arg_Real(argc, args, 2) - Arg_Real(argc, args, 0));
    // Rows are a whole number of units high: a height of 256 gives 25.6, rounded to 26, so the
    // tenth row starts 234 below y.
    const int rowHeight = Real_RoundEven32((Arg_Real(argc, args, 3) - Arg_Real(argc, args, 1)) / 10);
    // The whole text state is copied because the alignment is changed below; the script's own
    // setting must be back for its next drawing.
    const STextState saved = g_Text;
    g_Text.halign = g_Text.valign = 0;
    // Ranks count from 1, so rank 1 lies at y itself.
    for (int rank = 1; rank <= kHighScoreCount; ++rank) {
        const float rowY = float(y + (rank - 1) * rowHeight);
        // A rank without a name still gets its score drawn.
        const char* name = HighScore_GetName(rank);
        if (name != nullptr) GR_Text_Draw(float(x), rowY, name, -1, -1);
        // Scores are right-aligned by hand, by taking the text's width off end: with end at 300
        // and a width of 42, drawing starts at 258. This relies on the alignment of 0 set above.
        const std::string score = std::to_string(HighScore_GetValue(rank));
        GR_Text_Draw(float(end - GR_Text_Width(score.c_str(), -1, -1)), rowY, score.c_str(), -1, -1);
    }
    g_Text = saved;
}
WF_BUILTIN(F_HighscoreShow) { ClearInput(); }
// Stores arguments 1 to 6 for later and clears the input. colourBack is not among them and keeps
// its value.
WF_BUILTIN(F_HighscoreShowExt) {
    Dialog_State().highScores.background = Arg_Round(argc, args, 1);
    Dialog_State().highScores.border = Arg_FlagAtLeast(argc, args, 2);
    Dialog_State().highScores.colourNew = Arg_Round(argc, args, 3);
    Dialog_State().highScores.colourOther = Arg_Round(argc, args, 4);
    Dialog_State().highScores.font = Arg_Text(argc, args, 5);
    Dialog_State().highScores.fontSize = Arg_Round(argc, args, 6);
    ClearInput();
}
WF_BUILTIN(F_HighscoreSetBackground) { Dialog_State().highScores.background = Arg_Round(argc, args, 0); }
WF_BUILTIN(F_HighscoreSetBorder) { Dialog_State().highScores.border = Arg_FlagAtLeast(argc, args, 0); }
WF_BUILTIN(F_HighscoreSetColors) {
    Dialog_State().highScores.colourBack = Arg_Round(argc, args, 0);
    Dialog_State().highScores.colourNew = Arg_Round(argc, args, 1);
    Dialog_State().highScores.colourOther = Arg_Round(argc, args, 2);
}
// Without a text for the name, neither the font nor its size changes.
WF_BUILTIN(F_HighscoreSetFont) {
    const char* name = TextOrNull(argc, args, 0);
    if (name == nullptr) return;
    Dialog_State().highScores.font = name;
    Dialog_State().highScores.fontSize = Arg_Round(argc, args, 1);
    DebugConsole->Output("Function F_HighscoreSetFont has no implementation.\n\n");
}
// A caption or escape that is not text is stored as empty, while argument 1 goes to
// HighScore_SetNobody as it is, null included.
WF_BUILTIN(F_HighscoreSetStrings) {
    const char* caption = TextOrNull(argc, args, 0);
    const char* escape = TextOrNull(argc, args, 2);
    Dialog_State().highScores.caption = caption != nullptr ? caption : "";
    Dialog_State().highScores.escape = escape != nullptr ? escape : "";
    HighScore_SetNobody(TextOrNull(argc, args, 1));
}

WF_BUILTIN(F_SplashSetCaption) {
    const char* text = TextOrNull(argc, args, 0);
    Dialog_State().splash.caption = text != nullptr ? text : "";
}
// n picks the slot and argument 0 gives its value. An n outside 0 to 8 is ignored, which keeps the
// write inside the flags.
void Splash_SetFlag(int n, int argc, const SValue* args) {
    if (n >= 0 && n < 9) Dialog_State().splash.flags[n] = Arg_Flag(argc, args, 0);
}
WF_BUILTIN(F_SplashSetSize) {
    Dialog_State().splash.width = Arg_Round(argc, args, 0);
    Dialog_State().splash.height = Arg_Round(argc, args, 1);
}
WF_BUILTIN(F_SplashSetColor) { Dialog_State().splash.colour = Arg_Round(argc, args, 0); }
// The scale stays a real number, so fractions survive, unlike the rounded size and colour.
WF_BUILTIN(F_SplashSetScale) { Dialog_State().splash.scale = Arg_Real(argc, args, 0); }
WF_BUILTIN(F_SplashShowVideo) { ShowSplash(); }
WF_BUILTIN(F_SplashShowImage) { ShowSplash(); }
WF_BUILTIN(F_SplashShowText) { ShowSplash(); }
// Argument 1 decides both flags, which are kept opposite: on gives full screen true and main
// false, off the reverse. This overwrites what Splash_SetFlag stored in those two slots.
WF_BUILTIN(F_ShowImage) {
    Dialog_State().splash.flags[SPLASH_FULLSCREEN] = Arg_Flag(argc, args, 1);
    Dialog_State().splash.flags[SPLASH_MAIN] = !Dialog_State().splash.flags[SPLASH_FULLSCREEN];
    ShowSplash();
}
WF_BUILTIN(F_ShowVideo) {
    Dialog_State().splash.flags[SPLASH_FULLSCREEN] = Arg_Flag(argc, args, 1);
    Dialog_State().splash.flags[SPLASH_MAIN] = !Dialog_State().splash.flags[SPLASH_FULLSCREEN];
    ShowSplash();
}
// Sets the two flags as F_ShowImage does, and also replaces the colour that F_SplashSetColor
// stored.
WF_BUILTIN(F_ShowText) {
    Dialog_State().splash.flags[SPLASH_FULLSCREEN] = Arg_Flag(argc, args, 1);
    Dialog_State().splash.flags[SPLASH_MAIN] = !Dialog_State().splash.flags[SPLASH_FULLSCREEN];
    Dialog_State().splash.colour = Arg_Round(argc, args, 2);
    ShowSplash();
}
