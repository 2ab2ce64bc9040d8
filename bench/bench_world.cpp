// One step event over 10,000 instances that each run `x += 1`, against Lua
// 5.4 calling a method on 10,000 tables in the same run; and the steps per
// second of a room of 2,000 moving instances with collision events. Prints
// RATIO world.step_vs_lua <ours / Lua> and the steps per second; both sides
// sum their counters after the same number of passes, and the run fails when
// the sums differ.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "bench_game.h"
#include "bench_timing.h"
#include "extensions/Builtin_Install.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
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
#include "world/run/Run_StepStages.h"

namespace {

// The Lua side: the seconds of its best pass and the sum of its counters;
// negative seconds when Lua failed.
double LuaPass(const std::string& script, long* checksum) {
    FILE* p = popen(("lua5.4 '" + script + "'").c_str(), "r");
    if (p == nullptr) return -1;
    double seconds = -1;
    if (std::fscanf(p, "%lf %ld", &seconds, checksum) != 2) seconds = -1;
    if (pclose(p) != 0) seconds = -1;
    return seconds;
}

// The sum of x over the room's instances, as the Lua side sums its counters.
long SumOfX(CGameRoom* room) {
    double sum = 0;
    for (CGameInstance* i = room->m_Active.first; i != nullptr; i = i->i_next) sum += i->i_x;
    return static_cast<long>(sum);
}

}  // namespace

int main() {
    if (!BenchGame_Load("bench_world", BenchGame_Script("world_project.py"))) return 1;
    const std::string source = WF_SOURCE_DIR;

    // One step over 10,000 counters.
    CGameRoom* room = new CGameRoom();
    room->Assign(*Room_Get(0), true);
    Game().room = room;
    for (int i = 0; i < 10000; ++i) room->AddInstance(0, 0, 0);
    const int rounds = 200;
    const double ours = Bench_Fastest(rounds, [] { HandleStep(0); });
    const long ourSum = SumOfX(room);
    long luaSum = -1;
    const double lua = LuaPass(source + "/bench/world_step.lua", &luaSum);
    room->FreeInstances();
    // Both sides made the same number of passes over 10,000 counters.
    if (ourSum != 10000L * rounds) {
        std::fprintf(stderr, "bench_world: the counters sum to %ld, not %ld\n", ourSum, 10000L * rounds);
        return 1;
    }

    // 2,000 movers in a 1600 x 1600 room, moving and meeting.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(0, 1600), speed(-2, 2);
    for (int i = 0; i < 2000; ++i) {
        CGameInstance* m = room->AddInstance(place(random), place(random), 1);
        m->SetHSpeed(speed(random));
        m->SetVSpeed(speed(random));
    }
    const int steps = 50;
    const double movers = Bench_Fastest(3, [&] {
        for (int s = 0; s < steps; ++s) {
            bool anyTimeline = false, anyPath = false;
            Run_Animate(&anyTimeline, &anyPath);
            HandleInstanceMovement(anyPath);
            HandleOther();
            HandleCollision();
        }
    });
    Game().room = nullptr;
    delete room;

    std::printf("step of 10,000 instances: %.3f ms\n", ours * 1e3);
    if (lua > 0 && luaSum != ourSum) {
        std::fprintf(stderr, "bench_world: the counters differ: runner %ld, Lua %ld\n", ourSum, luaSum);
        return 1;
    }
    if (lua > 0) {
        std::printf("Lua, 10,000 method calls: %.3f ms\n", lua * 1e3);
        std::printf("counters agree: %ld on both sides\n", ourSum);
        std::printf("RATIO world.step_vs_lua %.3f\n", ours / lua);
    } else {
        std::printf("lua5.4 did not run: no comparison\n");
    }
    std::printf("2,000 moving instances with collision events: %.0f steps per second\n", steps / movers);
    return 0;
}
