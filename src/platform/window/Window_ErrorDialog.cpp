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
// The box sizes itself to its longest line and does not scroll: the text is
// wrapped and cut to what fits on the screen (ErrorDialog_FitText).
#include "platform/window/Window_ErrorDialog.h"

#include <SDL.h>

#include <algorithm>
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

bool IsLead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The characters of a UTF-8 text (its lead bytes).
int Characters(const std::string& text) { return int(std::count_if(text.begin(), text.end(), IsLead)); }

// One line (no line break in it) broken into pieces of at most `columns`
// characters, at the last blank that lets a piece fit, else inside a word.
void WrapLine(const std::string& line, int columns, std::vector<std::string>* out) {
    size_t start = 0;
    for (int left = Characters(line); left > columns;) {
        // The byte after the piece's last character that fits.
        size_t end = start;
        for (int n = 0; n < columns; ++n) do
                ++end;
            while (end < line.size() && !IsLead(line[end]));
        size_t cut = line.rfind(' ', end);
        while (cut != std::string::npos && cut > start && line[cut - 1] == ' ') --cut;
        if (cut == std::string::npos || cut <= start) cut = end;
        out->push_back(line.substr(start, cut - start));
        while (cut < line.size() && line[cut] == ' ') ++cut;
        left -= Characters(line.substr(start, cut - start));
        start = cut;
    }
    out->push_back(line.substr(start));
}
}  // namespace

std::vector<std::string> ErrorDialog_WrapLines(const std::string& text, int columns) {
    columns = std::max(columns, 1);
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        WrapLine(text.substr(start, end == std::string::npos ? std::string::npos : end - start), columns, &lines);
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

std::string ErrorDialog_FitText(const std::string& text, int screenWidth, int screenHeight) {
    const int columns = std::max(20, (screenWidth - kErrorDialogFrameWidth) / kErrorDialogMaxCharWidth);
    const int rows = std::max(5, (screenHeight - kErrorDialogFrameHeight) / kErrorDialogLineHeight);
    std::vector<std::string> lines = ErrorDialog_WrapLines(text, columns);
    if (int(lines.size()) > rows) {
        const size_t more = lines.size() - size_t(rows - 1);
        lines.resize(size_t(rows - 1));
        lines.push_back("... " + std::to_string(more) + " more lines (Copy takes the whole report)");
    }
    std::string fitted;
    for (size_t i = 0; i < lines.size(); ++i) fitted += (i > 0 ? "\n" : "") + lines[i];
    return fitted;
}

EErrorDialogAnswer Window_RunErrorDialog(const char* text, bool showIgnore, FErrorDialogRepaint repaint) {
    if (!OS_HasDisplay()) return ERROR_DIALOG_FAILED;
    // The answer of a box closed without a button (the escape key's); a stop
    // (SIGINT, SIGTERM) closes the box so, and the game then ends as a
    // closed window ends it.
    const EErrorDialogAnswer closed = showIgnore ? ERROR_DIALOG_IGNORE : ERROR_DIALOG_ABORT;
    const COSModalScope modal;
    std::string report = text != nullptr ? text : "";
    // The screen the box is centred on (SDL's box has no parent window).
    SDL_Rect screen{0, 0, 1024, 768};
    if (SDL_GetDisplayUsableBounds(0, &screen) != 0 || screen.w <= 0 || screen.h <= 0) screen = {0, 0, 1024, 768};
    std::string shown = ErrorDialog_FitText(report, screen.w, screen.h);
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
                if (!cleared) Window_SetClipboardText(report.c_str());
                break;
            case kButtonClear:
                cleared = true;
                report.assign(1, ' ');
                shown = report;
                break;
            default: return closed;
        }
    }
}
