// The process's spine: the program entry with its loop of passes (one game
// file after another), the pre-initialisation, start-up, preparation and
// shut-down of every pass, the message pump and the quit state, the process
// exit, and the hand-over from one game file to the next.
#pragma once

#include <string>
#include <vector>

struct PlatformWindow;

// The program entry: runs passes until no game change is pending; answers
// the process's exit code. The tokens are the command line, the first being
// the program's own path.
int Main_Run(const std::vector<std::string>& tokens);

// The "@" unpacking of the files in a folder: "A@B@c.txt" becomes the file
// c.txt in the folders A/B (created as needed). Names with an empty, "." or
// ".." part, or a part holding a backslash, hidden and read-only files,
// links, and names whose target exists are left alone.
void Main_UnpackAtFiles(const std::string& folder);
// One file; true when it was moved.
bool Main_MoveAtFile(const std::string& folder, const std::string& name);

// Installs what the world implements for the layers below (once; again
// after a test put the null ones back).
void Main_InstallServices();

// The pre-initialisation of a pass (it cannot fail).
bool Main_PreInit();

// The result of a pass's start-up.
enum EStartUpResult {
    STARTUP_OK,
    STARTUP_GAME_FAILED,    // no game, or loading or preparing it failed: exit code 1
    STARTUP_DEVICE_FAILED,  // the graphics device could not be created: exit code -1
};
EStartUpResult Main_StartUp();
// Loads and prepares the game and starts the run.
bool PrepareGame();
// Frees every subsystem at the end of a pass.
void Main_Shutdown();
// Sets up the next pass's command line and whether it runs in player mode
// when a game change is pending; true when another pass follows.
bool Main_RestartForGameChange(std::vector<std::string>* next, bool* playerMode);

// Drains the window messages; a quit message clears the running flag.
int Main_PumpMessages();
// Ends the process after flushing the consoles, the log files and the input
// recording (std::quick_exit: the hooks registered for it run, static
// destructors do not).
[[noreturn]] void Main_ExitProcess(int code);

// Another game file is to run after this one (zrg_player_run): the frame
// ends the game and the next pass runs that file, with "-exit" naming the
// first game file of the process to come back to. A save folder (a full
// path, "" for none) becomes that game's save area.
void Main_RequestGameChange(const std::string& gameFile, const std::string& saveFolder);
// On while the pass runs a game that another game started and that hands
// back to it.
bool Main_PlayerMode();
bool Main_GameChangeRequested();
// A game change is pending: one was requested or the command line named an
// exit file.
bool Main_GameChangePending();
// False from the end of the first pass on.
bool Main_FirstPass();
// The game waits for the debugger before entering its first room (never
// while the debugger server is not part of the build).
bool Main_WaitingForDebugger();
// Under -headless the process ends after a new room's creation code.
bool Main_HeadlessExitAfterCreation();

// The game file's folder with a "/" at its end ("" without a game file).
std::string Main_GetGameDirectory();
// The save area's folder with a "/" at its end ("" while the game has no name).
std::string Main_GetSavePrePend();
// The executable's full path.
std::string Main_GetExePath();

// The main window of the pass; null before it is created or when none could be.
PlatformWindow* Main_Window();
