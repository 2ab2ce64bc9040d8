// The error dialog on SDL's message box. A message box closes on every
// button, so Copy and Clear show it again with the text as it then stands;
// the game window is drawn again where the closed box uncovered it, as the
// next box may be smaller. Pastes of what Copy put on the clipboard are
// answered only once the game takes window messages again
// (Window_X11Errors.h: one whose asker has gone does not end the game).
// Under X11 SDL runs the box in a forked process and waits for it; a stop
// (SIGINT, SIGTERM) ends that process (COSModalScope), and the dialog then
// answers as a box closed without a button.
// Without a display (head-less, or SDL's off-screen and dummy drivers) no box
// is tried: SDL's X11 box, reached whatever the video driver, crashes in its
// own child process when the X11 driver is not the one running, and its
// other way, the zenity program, is seldom installed.
#include "platform/window/Window_ErrorDialog.h"

#include <SDL.h>

#include <string>

#include "platform/os/OS_MessageBox.h"
#include "platform/os/OS_Signals.h"
#include "platform/window/Window_Events.h"

namespace {
enum { kButtonAbort = 3, kButtonIgnore = 4, kButtonCopy = 1063, kButtonClear = 1064 };

// Takes the reports of an uncovered window out of SDL's queue (the rest stays
// for the run loop) and notes that there was one.
int TakeExposure(void* exposed, SDL_Event* e) {
    if (e->type != SDL_WINDOWEVENT || e->window.event != SDL_WINDOWEVENT_EXPOSED) return 1;
    *static_cast<bool*>(exposed) = true;
    return 0;
}

// Shows the game window's picture again when the display reported it
// uncovered; waits for that report up to `waitMs`. Nothing else of the
// queue is taken, and no window is drawn while a box is open: the runner
// waits for the box's process.
void RepaintExposed(FErrorDialogRepaint repaint, int waitMs) {
    if (repaint == nullptr) return;
    for (int waited = 0;; waited += 10) {
        bool exposed = false;
        SDL_PumpEvents();
        SDL_FilterEvents(TakeExposure, &exposed);
        if (exposed) {
            repaint();
            return;
        }
        if (waited >= waitMs) return;
        SDL_Delay(10);
    }
}

// How long the runner waits, after a box closed on Copy or Clear, for the
// display to report the game window uncovered before it shows the box again
// (a box over no part of the window brings no report).
constexpr int kUncoverWaitMs = 250;
}  // namespace

EErrorDialogAnswer Window_RunErrorDialog(const char* text, bool showIgnore, FErrorDialogRepaint repaint) {
    if (!OS_HasDisplay()) return ERROR_DIALOG_FAILED;
    // The answer of a box closed without a button (the escape key's); a stop
    // (SIGINT, SIGTERM) closes the box so, and the game then ends as a
    // closed window ends it.
    const EErrorDialogAnswer closed = showIgnore ? ERROR_DIALOG_IGNORE : ERROR_DIALOG_ABORT;
    const COSModalScope modal;
    std::string shown = text != nullptr ? text : "";
    bool cleared = false;
    for (int round = 0;; ++round) {
        SDL_MessageBoxButtonData buttons[4];
        int count = 0;
        buttons[count++] = {showIgnore ? 0u : Uint32(SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT), kButtonAbort, "Abort"};
        if (showIgnore)
            buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                                kButtonIgnore, "Ignore"};
        buttons[count++] = {0, kButtonCopy, "Copy"};
        buttons[count++] = {0, kButtonClear, "Clear"};
        SDL_MessageBoxData data{};
        data.flags = SDL_MESSAGEBOX_ERROR;
        data.title = "Code Error";
        data.message = shown.c_str();
        data.numbuttons = count;
        data.buttons = buttons;
        if (OS_StopRequested()) return closed;
        // Copy and Clear close the box: the one shown next may be smaller
        // (after Clear it is), and what the old one covered of the game
        // window is drawn again first.
        RepaintExposed(repaint, round > 0 ? kUncoverWaitMs : 0);
        int pressed = -1;
        // The box runs in a process of its own, which a stop ends.
        if (SDL_ShowMessageBox(&data, &pressed) != 0) return OS_StopRequested() ? closed : ERROR_DIALOG_FAILED;
        switch (pressed) {
            case kButtonAbort: return ERROR_DIALOG_ABORT;
            case kButtonIgnore: return ERROR_DIALOG_IGNORE;
            case kButtonCopy:
                if (!cleared) Window_SetClipboardText(shown.c_str());
                break;
            case kButtonClear:
                cleared = true;
                shown.assign(1, ' ');
                break;
            default: return closed;
        }
    }
}
