// The start-up steps of a game, in the order the program entry runs them
// around the game data's passes (gamedata/GameData_File.h).
#pragma once

// Finds and reads the game file (path from the command line's -game, else
// the open-file dialog), then `options.ini` and the debug-information file
// beside it. False when no file could be read: the caller ends the process
// with exit code 1.
bool RunnerLoadGame();
// The open-file dialog; a new MemoryManager block, or null.
char* Runner_AskForGameFile();
// The display mode, the device and the textures of the loaded resources.
bool Runner_InitGraphics();
// The prepare steps in order; the first that fails shows its message and
// answers false.
bool Runner_PrepareResources();
