// The instance-id table: a hash map, so that finding an instance stays fast
// however many ids a run has made.
#include "world/instances/Instance_Table.h"

#include <climits>
#include <unordered_map>
#include <vector>

#include "foundation/Console.h"
#include "script/World_Instance.h"

int32_t g_InstanceLastId = 100000;
uint64_t g_EventPassCounter = 0;

namespace {
std::unordered_map<int32_t, CGameInstance*>& Table() {
    static std::unordered_map<int32_t, CGameInstance*> table;
    return table;
}
}  // namespace

int32_t Instance_NewId() {
    if (g_InstanceLastId == INT32_MAX) {
        // Two thousand million instances later: start again above the
        // object indices rather than overflow.
        DebugConsole->Output("Instance ids exhausted: counting again from 100000\n");
        g_InstanceLastId = 100000;
    }
    return ++g_InstanceLastId;
}

CGameInstance* Instance_Find(int32_t id) {
    if (id < 0) return nullptr;
    const auto it = Table().find(id);
    return it != Table().end() ? it->second : nullptr;
}

void Instance_Register(CGameInstance* instance) {
    if (instance != nullptr) Table()[instance->i_id] = instance;
}

void Instance_Unregister(CGameInstance* instance) {
    if (instance == nullptr) return;
    const auto it = Table().find(instance->i_id);
    if (it != Table().end() && it->second == instance) Table().erase(it);
}

void Instance_RemoveId(int32_t id, bool free) {
    const auto it = Table().find(id);
    if (it == Table().end()) return;
    CGameInstance* instance = it->second;
    Table().erase(it);
    if (free) delete instance;
}

void Instance_ClearTable(bool free) {
    std::vector<CGameInstance*> instances;
    if (free) {
        instances.reserve(Table().size());
        for (const auto& [id, instance] : Table()) instances.push_back(instance);
    }
    Table().clear();
    for (CGameInstance* instance : instances) delete instance;
}

int Instance_TableCount() { return int(Table().size()); }
