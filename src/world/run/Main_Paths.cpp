// The game's folder, the save area's prefix and the executable's path.
#include "world/run/Main_Entry.h"

#include "foundation/LoadSave.h"
#include "foundation/Run_CommandLine.h"
#include "platform/os/OS_Folders.h"

// Cuts the game path after its last "/", looking for a backslash only when it has no "/":
// "a/b\c.win" gives "a/", and a bare file name gives "".
std::string Main_GetGameDirectory() {
    const std::string& game = CommandLineOption().game;
    size_t cut = game.find_last_of('/');
    if (cut == std::string::npos) cut = game.find_last_of('\\');
    return cut == std::string::npos ? std::string() : game.substr(0, cut + 1);
}

std::string Main_GetSavePrePend() { return LoadSave_GetSavePrefix(); }

std::string Main_GetExePath() { return OS_ExecutablePath(); }
