// Launching programs and opening documents, without a shell.
//
// Texts are UTF-8. A "\" in a path counts as a folder separator.
#pragma once

#include <string>
#include <vector>

// Splits a command-line text into arguments: blanks separate them; double
// quotes group (inside them two quotes in a row give one quote);
// backslashes are literal except before a double quote, where 2n of them give
// n and a grouping quote, and 2n + 1 give n and a literal quote. Nothing else
// is special: no variables, globs, pipes or redirections.
std::vector<std::string> Support_SplitArguments(const char* text);

// Starts the program with exactly these arguments (no shell) in `folder`
// (null or empty: the current folder). With `wait`, polls every 50 ms,
// pumping the window messages, until it ends. False when it cannot start.
bool Support_ExecuteArgv(const std::vector<std::string>& argv, const char* folder, bool wait);

// Starts `program` (looked up on PATH when it names no folder) with the
// arguments of the text `arguments` (Support_SplitArguments; null: none).
// False when the program is null or cannot be started.
bool Support_ExecuteProgram(const char* program, const char* arguments, const char* folder, bool wait);

// Opens a document, folder or address with the desktop's handler (xdg-open,
// the target passed as one argument). An executable file given with
// arguments is started as a program instead. False when nothing could be
// started, and in a head-less run, which opens nothing.
bool Support_ExecuteShell(const char* file, const char* parameters, const char* folder);
