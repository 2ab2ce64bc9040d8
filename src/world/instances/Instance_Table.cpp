// The instance-id table of the game and the instance ids.
#include "world/instances/Instance_Table.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include "foundation/Console.h"
#include "world/instances/World_Instance.h"

namespace {

// Hands out instance ids and maps them to instances through the table held by the game state.
// Registering and finding leave ownership alone; the removal calls delete instances only when
// asked.
CInstanceIdTable& Table() { return Game().instanceIds; }

}  // namespace

int32_t Instance_NewId() {
    CGame& game = Game();
    if (game.lastInstanceId == INT32_MAX) {
        // Two thousand million instances later: start again above the
        // object indices rather than overflow.
        DebugConsole->Output("Instance ids exhausted: counting again from 100000\n");
        // The increment below makes the next id 100001.
        game.lastInstanceId = 100000;
    }
    return ++game.lastInstanceId;
}

CGameInstance* Instance_Find(int32_t id) {
    if (id < 0) return nullptr;
    return AsGameInstance(Table().Find(id));
}

void Instance_Register(CGameInstance* instance) { Table().Put(instance); }

void Instance_Unregister(CGameInstance* instance) {
    // Passing the instance keeps a different one registered under the same id in place.
    if (instance != nullptr) Table().Take(instance->i_id, instance);
}

void Instance_RemoveId(int32_t id, bool free) {
    CInstance* instance = Table().Take(id, nullptr);
    if (free) delete AsGameInstance(instance);
}

void Instance_ClearTable(bool free) {
    std::vector<CInstance*> instances;
    // The pointers are copied first because clearing loses them; deletion follows the clearing, so
    // destructors run against an already emptied table.
    if (free) instances = Table().All();
    Table().Clear();
    for (CInstance* instance : instances) delete AsGameInstance(instance);
}

int Instance_TableCount() { return Table().Count(); }
