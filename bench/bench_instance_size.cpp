// The memory an instance takes: 10,000 instances of an object whose create
// event sets two variables of its own, made in a room as the game makes
// them; the C heap's bytes in use (record, variables, id table, lists) before
// and after, over the count. Prints "bytes per instance: <n>".
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_game.h"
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
    const bool loaded = BenchGame_Load("bench_instance_size", [](const std::string& project) {
        OS_CreateDirectory(project);
        FILE* f = std::fopen((project + "/project.json").c_str(), "w");
        if (f == nullptr) return false;
        std::fputs(kProject, f);
        return std::fclose(f) == 0;
    });
    if (!loaded) return 1;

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
