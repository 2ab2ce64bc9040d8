// What the game-file start-up needs of the operating system: the folder of
// the running executable and an open-file dialog for choosing a game file.
#pragma once

#include <string>

// The folder holding the running executable, ending with "/"; "" when unknown.
std::string OS_ExecutableDirectory();

// Asks the user for a file with the desktop's open-file dialog (zenity or
// kdialog, started without a shell). Returns the chosen path, or "" when no
// display is available, neither tool is installed, or the user cancelled.
std::string OS_AskOpenFile(const char* title);
