// The high-score builtins over the table of world/saves/HighScore.h, and the
// splash builtins, whose settings this platform keeps without showing
// anything.
#include <string>

#include "builtins/services/Function_Dialog.h"
#include "foundation/Console.h"
#include "gamedata/Text_Draw.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "world/saves/HighScore.h"
#include "world/input/IO_Main.h"
#include "world/run/Run_State.h"

namespace {

// What the high-score display would use; only the nobody name is read (by
// the table itself).
struct SHighScoreDisplay {
    int32_t background = -1;
    bool border = true;
    std::string font;
    int32_t fontSize = 0;
    int32_t colourBack = 0, colourNew = 0, colourOther = 0;
    std::string caption = "Top Ten Players", escape = "press <Escape> to close";
};

struct SSplash {
    std::string caption;
    int32_t width = 640, height = 480, colour = 0;
    double scale = -1.0;
    // fullscreen, border, adapt, top, main, cursor, interrupt, stop key, stop mouse
    bool flags[9] = {false, true, true, true, true, true, true, true, true};
};

// The settings game code gave the high-score display and the splash screens.
struct SDisplaySettings {
    SHighScoreDisplay highScores;
    SSplash splash;
};
SDisplaySettings s_settings;

enum { SPLASH_FULLSCREEN = 0, SPLASH_MAIN = 4 };

void ClearInput() { IO_Clear(); }

const char* TextOrNull(int argc, const SValue* args, int i) {
    return Arg_IsString(argc, args, i) && args[i].str != nullptr ? args[i].str : nullptr;
}

// The splash display shows nothing here and reports success.
void ShowSplash() { ClearInput(); }

}  // namespace

WF_BUILTIN(F_HighscoreClear) { HighScore_Clear(); }
WF_BUILTIN(F_HighscoreAdd) { HighScore_Add(TextOrNull(argc, args, 0), Arg_Round(argc, args, 1)); }
WF_BUILTIN(F_HighscoreAddCurrent) {
    HighScore_Add("DEFAULT", g_Run.score);
    ClearInput();
}
WF_BUILTIN(F_HighscoreValue) { SValue_SetReal(result, HighScore_GetValue(Arg_Round(argc, args, 0))); }
WF_BUILTIN(F_HighscoreName) {
    const char* name = HighScore_GetName(Arg_Round(argc, args, 0));
    SValue_SetString(result, name != nullptr ? name : "");
}
// (x1, y1, x2, y2): the ten entries in rows a tenth of the height apart,
// with the current font and colour; names start at x1, scores end at x2.
WF_BUILTIN(F_DrawHighscore) {
    const int x = Arg_Round(argc, args, 0), y = Arg_Round(argc, args, 1);
    const int end = x + Real_RoundEven32(Arg_Real(argc, args, 2) - Arg_Real(argc, args, 0));
    const int rowHeight = Real_RoundEven32((Arg_Real(argc, args, 3) - Arg_Real(argc, args, 1)) / 10);
    const STextState saved = g_Text;
    g_Text.halign = g_Text.valign = 0;
    for (int rank = 1; rank <= kHighScoreCount; ++rank) {
        const float rowY = float(y + (rank - 1) * rowHeight);
        const char* name = HighScore_GetName(rank);
        if (name != nullptr) GR_Text_Draw(float(x), rowY, name, -1, -1);
        const std::string score = std::to_string(HighScore_GetValue(rank));
        GR_Text_Draw(float(end - GR_Text_Width(score.c_str(), -1, -1)), rowY, score.c_str(), -1, -1);
    }
    g_Text = saved;
}
WF_BUILTIN(F_HighscoreShow) { ClearInput(); }
WF_BUILTIN(F_HighscoreShowExt) {
    s_settings.highScores.background = Arg_Round(argc, args, 1);
    s_settings.highScores.border = Arg_Real(argc, args, 2) >= 0.5;
    s_settings.highScores.colourNew = Arg_Round(argc, args, 3);
    s_settings.highScores.colourOther = Arg_Round(argc, args, 4);
    s_settings.highScores.font = Arg_Text(argc, args, 5);
    s_settings.highScores.fontSize = Arg_Round(argc, args, 6);
    ClearInput();
}
WF_BUILTIN(F_HighscoreSetBackground) { s_settings.highScores.background = Arg_Round(argc, args, 0); }
WF_BUILTIN(F_HighscoreSetBorder) { s_settings.highScores.border = Arg_Real(argc, args, 0) >= 0.5; }
WF_BUILTIN(F_HighscoreSetColors) {
    s_settings.highScores.colourBack = Arg_Round(argc, args, 0);
    s_settings.highScores.colourNew = Arg_Round(argc, args, 1);
    s_settings.highScores.colourOther = Arg_Round(argc, args, 2);
}
WF_BUILTIN(F_HighscoreSetFont) {
    const char* name = TextOrNull(argc, args, 0);
    if (name == nullptr) return;
    s_settings.highScores.font = name;
    s_settings.highScores.fontSize = Arg_Round(argc, args, 1);
    DebugConsole->Output("Function F_HighscoreSetFont has no implementation.\n\n");
}
WF_BUILTIN(F_HighscoreSetStrings) {
    const char* caption = TextOrNull(argc, args, 0);
    const char* escape = TextOrNull(argc, args, 2);
    s_settings.highScores.caption = caption != nullptr ? caption : "";
    s_settings.highScores.escape = escape != nullptr ? escape : "";
    HighScore_SetNobody(TextOrNull(argc, args, 1));
}

WF_BUILTIN(F_SplashSetCaption) {
    const char* text = TextOrNull(argc, args, 0);
    s_settings.splash.caption = text != nullptr ? text : "";
}
void Splash_SetFlag(int n, int argc, const SValue* args) {
    if (n >= 0 && n < 9) s_settings.splash.flags[n] = Arg_Flag(argc, args, 0);
}
WF_BUILTIN(F_SplashSetSize) {
    s_settings.splash.width = Arg_Round(argc, args, 0);
    s_settings.splash.height = Arg_Round(argc, args, 1);
}
WF_BUILTIN(F_SplashSetColor) { s_settings.splash.colour = Arg_Round(argc, args, 0); }
WF_BUILTIN(F_SplashSetScale) { s_settings.splash.scale = Arg_Real(argc, args, 0); }
WF_BUILTIN(F_SplashShowVideo) { ShowSplash(); }
WF_BUILTIN(F_SplashShowImage) { ShowSplash(); }
WF_BUILTIN(F_SplashShowText) { ShowSplash(); }
WF_BUILTIN(F_ShowImage) {
    s_settings.splash.flags[SPLASH_FULLSCREEN] = Arg_Flag(argc, args, 1);
    s_settings.splash.flags[SPLASH_MAIN] = !s_settings.splash.flags[SPLASH_FULLSCREEN];
    ShowSplash();
}
WF_BUILTIN(F_ShowVideo) {
    s_settings.splash.flags[SPLASH_FULLSCREEN] = Arg_Flag(argc, args, 1);
    s_settings.splash.flags[SPLASH_MAIN] = !s_settings.splash.flags[SPLASH_FULLSCREEN];
    ShowSplash();
}
WF_BUILTIN(F_ShowText) {
    s_settings.splash.flags[SPLASH_FULLSCREEN] = Arg_Flag(argc, args, 1);
    s_settings.splash.flags[SPLASH_MAIN] = !s_settings.splash.flags[SPLASH_FULLSCREEN];
    s_settings.splash.colour = Arg_Round(argc, args, 2);
    ShowSplash();
}
