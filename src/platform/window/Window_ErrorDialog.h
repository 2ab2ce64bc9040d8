// The error dialog: a modal box titled "Code Error" that shows a report with
// the buttons Abort, Ignore (only when the error may be ignored), Copy (the
// text to the clipboard) and Clear (forgets the text). Copy and Clear keep
// the dialog open.
#pragma once

enum EErrorDialogAnswer {
    ERROR_DIALOG_FAILED = -1,  // no box could be shown (no display)
    ERROR_DIALOG_IGNORE = 0,
    ERROR_DIALOG_ABORT = 1,
};

EErrorDialogAnswer Window_RunErrorDialog(const char* text, bool showIgnore);
