// What the dialog, splash and high-score builtins keep while the game runs:
// the asynchronous dialogs waiting to be shown, and the settings game code
// gave the high-score display and the splash screens. One for the process
// (Dialog_State).
#pragma once

#include <cstdint>
#include <deque>
#include <string>

class HTTP_REQ_CONTEXT;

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

struct SDialogBuiltins {
    // The dialog requests (Dialog_InputQuery.cpp) queued, oldest first; the
    // front one is on screen.
    std::deque<HTTP_REQ_CONTEXT*> pending;
    SHighScoreDisplay highScores;
    SSplash splash;
};

SDialogBuiltins& Dialog_State();
