// The memory an instance takes: 10,000 instances of an object whose create
// event sets two variables of its own, made in a room as the game makes
// them; the C heap's bytes in use (record, variables, id table, lists) before
// and after, over the count. Prints "bytes per instance: <n>".
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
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
#include "world/events/Event_Class.h"
#include "world/events/Event_Perform.h"
#include "world/run/Main_Entry.h"
#include "world/objects/Object_EventLists.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Startup.h"
#include "world/instances/World_Instances.h"

namespace {

constexpr int kCount = 10000;

const char* kProject = R"({
  "name": "InstanceSize",
  "objects": [{"name": "obj_ball", "events": [{"type": "create", "code": "vx = 1; vy = 2;"}]}],
  "rooms": [{"name": "rm_size", "width": 640, "height": 480}]
})";

}  // namespace

int main() {
    Console_Settings().headless = true;
    OS_SetHeadless(true);
    Code_ErrorSettings().headless = true;
    Runner_InstallBuiltins();
    Main_InstallServices();
    Main_PreInit();

    const std::string dir = OS_MakeTempDirectory(OS_GetSystemTempDirectory(), "wf-bench-size-");
    const std::string game = dir + "/game.win";
    FILE* f = std::fopen((dir + "/project.json").c_str(), "w");
    if (f == nullptr) return 1;
    std::fputs(kProject, f);
    std::fclose(f);
    const std::string make = "python3 '" + std::string(WF_SOURCE_DIR) + "/tools/gamepack/gamepack' '" + dir +
                             "' -o '" + game + "' >/dev/null";
    size_t size = 0;
    uint8_t* bytes = std::system(make.c_str()) == 0 ? LoadSave_ReadFile(game.c_str(), &size) : nullptr;
    OS_RemoveTree(dir);
    if (bytes == nullptr) {
        std::fprintf(stderr, "bench_instance_size: could not pack the game\n");
        return 1;
    }
    GameData_SetFile(bytes, size, game.c_str());
    VM_Init();
    if (!Runner_PreloadChunks(bytes, size) || !Runner_LoadChunks(bytes, size)) return 1;
    Variable_Global_Init();
    if (!Runner_PrepareResources()) return 1;
    Object_BuildEventLists();
    New_Room = -1;

    CGameRoom* room = new CGameRoom();
    room->Assign(*Room_Get(0), true);
    Run_Room = room;
    // A first instance makes the tables that every later one shares.
    CGameInstance* first = room->AddInstance(0, 0, 0);
    PerformInstanceEvent(first, first, EVENT_CREATE, 0);
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < kCount; ++i) {
        CGameInstance* instance = room->AddInstance(static_cast<float>(i % 640), 0, 0);
        PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
    }
    const size_t after = mallinfo2().uordblks;
    const int vars = first->i_variables != nullptr ? first->i_variables->Count() : -1;
    Run_Room = nullptr;
    delete room;
    if (vars != 2) {
        std::fprintf(stderr, "bench_instance_size: the create event did not set the two variables\n");
        return 1;
    }
    std::printf("bytes per instance (record, two variables, id table, lists): %.0f\n",
                static_cast<double>(after - before) / kCount);
    return 0;
}
