// The benches that run a packed game: the runner set up without a window,
// the game packed from a project the bench writes, and loaded as the runner
// loads it up to its first room.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include "extensions/Builtin_Install.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "gamedata/GameData_File.h"
#include "platform/os/OS_Files.h"
#include "platform/os/OS_MessageBox.h"
#include "script/Code_Error.h"
#include "script/VM_Exec.h"
#include "script/Variable_Main.h"
#include "world/instances/World_Instances.h"
#include "world/objects/Object_EventLists.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Main_Entry.h"
#include "world/run/Run_Startup.h"

// `writeProject` writes the project into the folder it is given; false, with
// a line naming the bench, when a step fails.
inline bool BenchGame_Load(const char* bench, const std::function<bool(const std::string&)>& writeProject) {
    Console_Settings().headless = true;
    OS_SetHeadless(true);
    Code_ErrorSettings().headless = true;
    Runner_InstallBuiltins();
    Main_InstallServices();
    Main_PreInit();

    const std::string dir = OS_MakeTempDirectory(OS_GetSystemTempDirectory(), "wf-bench-game-");
    const std::string project = dir + "/project";
    const std::string game = dir + "/game.win";
    const std::string pack = "python3 '" + std::string(WF_SOURCE_DIR) + "/tools/gamepack/gamepack' '" + project +
                             "' -o '" + game + "' >/dev/null";
    size_t size = 0;
    uint8_t* bytes =
        writeProject(project) && std::system(pack.c_str()) == 0 ? LoadSave_ReadFile(game.c_str(), &size) : nullptr;
    OS_RemoveTree(dir);
    if (bytes == nullptr) {
        std::fprintf(stderr, "%s: could not pack the benchmark game\n", bench);
        return false;
    }
    GameData_SetFile(bytes, size, game.c_str());
    VM_Init();
    if (!Runner_PreloadChunks(bytes, size) || !Runner_LoadChunks(bytes, size)) {
        std::fprintf(stderr, "%s: could not load the benchmark game\n", bench);
        return false;
    }
    Variable_Global_Init();
    if (!Runner_PrepareResources()) {
        std::fprintf(stderr, "%s: could not prepare the benchmark game\n", bench);
        return false;
    }
    Object_BuildEventLists();
    Game().newRoom = -1;
    return true;
}

// A project written by one of the bench's Python scripts.
inline std::function<bool(const std::string&)> BenchGame_Script(const char* script) {
    return [script](const std::string& project) {
        const std::string make = "python3 '" + std::string(WF_SOURCE_DIR) + "/bench/" + script + "' '" + project + "'";
        return std::system(make.c_str()) == 0;
    };
}
