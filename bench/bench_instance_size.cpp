// The memory an instance takes, shaped as the bunnymark's sprite: an object
// whose create event sets three variables of its own, made in a room as the
// game makes them. Like the bunnymark, the figure is a difference: the C
// heap's bytes in use (blocks from the heap and blocks mapped on their own:
// record, variables, id table, lists) after 10,000 and after 20,000
// instances, over the 10,000 between. Prints "bytes per instance: <n>".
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
#include "world/instances/World_Instances.h"
#include "world/objects/Object_EventLists.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Main_Entry.h"
#include "world/run/Run_Startup.h"

namespace {

constexpr int kCount = 10000;

const char* kProject = R"({
  "name": "InstanceSize",
  "objects": [{"name": "obj_ball", "events": [{"type": "create", "code": "idx = 0; vx = 1; vy = 2;"}]}],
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
    Game().room = room;
    // A first instance makes the tables that every later one shares.
    CGameInstance* first = room->AddInstance(0, 0, 0);
    PerformInstanceEvent(first, first, EVENT_CREATE, 0);
    const auto inUse = [] {
        const struct mallinfo2 heap = mallinfo2();
        return heap.uordblks + heap.hblkhd;
    };
    const auto make = [room](int count) {
        for (int i = 0; i < count; ++i) {
            CGameInstance* instance = room->AddInstance(static_cast<float>(i % 640), 0, 0);
            PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
        }
    };
    make(kCount - 1);
    const size_t before = inUse();
    make(kCount);
    const size_t after = inUse();
    const int vars = first->i_variables != nullptr ? first->i_variables->Count() : -1;
    Game().room = nullptr;
    delete room;
    if (vars != 3) {
        std::fprintf(stderr, "bench_instance_size: the create event did not set the three variables\n");
        return 1;
    }
    std::printf("sizeof the instance record: %zu\n", sizeof(CGameInstance));
    std::printf("bytes per instance (record, three variables, id table, lists): %.0f\n",
                (static_cast<double>(after) - static_cast<double>(before)) / kCount);
    return 0;
}
