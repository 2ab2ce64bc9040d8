// The error dialog: a modal box titled "Code Error" that shows a report with
// the buttons Abort, Ignore (only when the error may be ignored), Copy (the
// text to the clipboard) and Clear (forgets the text). Copy and Clear keep
// the dialog open; `repaint`, when given, draws the game window again where
// a box closed by them uncovered it.
#pragma once

#include <string>
#include <vector>

// Shows the game window's picture again where a box uncovered it.
using FErrorDialogRepaint = void (*)();

enum EErrorDialogAnswer {
    ERROR_DIALOG_FAILED = -1,  // no box could be shown (no display)
    ERROR_DIALOG_IGNORE = 0,
    ERROR_DIALOG_ABORT = 1,
};

EErrorDialogAnswer Window_RunErrorDialog(const char* text, bool showIgnore, FErrorDialogRepaint repaint = nullptr);

// The box's text laid out for a screen: each line broken at blanks (a word
// longer than a line is cut) so that no line has more characters than
// `columns`, line breaks kept. A character of several UTF-8 bytes counts once.
std::vector<std::string> ErrorDialog_WrapLines(const std::string& text, int columns);

// The text an error box on a screen of `screenWidth` by `screenHeight`
// pixels shows of a report, so that the box stays on the screen: its lines
// wrapped to the columns that fit across (at most kErrorDialogMaxCharWidth
// pixels a character, with the box's margins), and as many of them as fit
// down, the last of those saying how many more there are (Copy takes the
// whole report).
std::string ErrorDialog_FitText(const std::string& text, int screenWidth, int screenHeight);

// The widest and tallest a character of the box's font is taken to be, and
// what the box adds around its text (margins, title, buttons), in pixels.
constexpr int kErrorDialogMaxCharWidth = 10, kErrorDialogLineHeight = 20;
constexpr int kErrorDialogFrameWidth = 80, kErrorDialogFrameHeight = 160;
