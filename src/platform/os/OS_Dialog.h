// Dialogs that SDL's message box cannot show (text input, login, file
// choice), through the desktop's own dialog program: "zenity", else
// "kdialog", found on PATH and started without a shell with an argument
// vector. A password never goes on a command line.
#pragma once

#include <string>
#include <vector>

enum EOSDialogTool { OS_DIALOG_NONE, OS_DIALOG_ZENITY, OS_DIALOG_KDIALOG };

// The program to use: none while head-less, without a display, or when
// neither is installed.
EOSDialogTool OS_DialogTool();

// Whether an executable file of that name is in a folder of PATH.
bool OS_OnPath(const char* program);

// Runs the program with exactly these arguments and collects its standard
// output (one trailing line break removed). Answers the exit code, or -1
// when it could not be started or was ended by a signal: inside a modal
// wait (COSModalScope) a stop (SIGINT, SIGTERM) ends it at once.
int OS_RunCaptured(const std::vector<std::string>& argv, std::string* output);

// Each answers true when the player confirmed, with the answer in the out
// texts; false when cancelled or when no dialog program could run.
bool OS_DialogInput(EOSDialogTool tool, const char* caption, const char* prompt, const char* initial,
                    std::string* text);
bool OS_DialogLogin(EOSDialogTool tool, const char* caption, const char* user, std::string* userOut,
                    std::string* passwordOut);
// The filter is the "description|pattern|description|pattern" form.
bool OS_DialogFile(EOSDialogTool tool, bool save, const char* filter, const char* name, const char* folder,
                   const char* title, std::string* path);
