// The error dialog: a modal box titled "Code Error" that shows a report with
// the buttons Abort, Ignore (only when the error may be ignored), Copy (the
// text to the clipboard) and Clear (forgets the text). Copy and Clear keep
// the dialog open; `repaint`, when given, draws the game window again where
// a box closed by them uncovered it.
#pragma once

// Shows the game window's picture again where a box uncovered it.
using FErrorDialogRepaint = void (*)();

enum EErrorDialogAnswer {
    ERROR_DIALOG_FAILED = -1,  // no box could be shown (no display)
    ERROR_DIALOG_IGNORE = 0,
    ERROR_DIALOG_ABORT = 1,
};

EErrorDialogAnswer Window_RunErrorDialog(const char* text, bool showIgnore, FErrorDialogRepaint repaint = nullptr);
