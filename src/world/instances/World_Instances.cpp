// The world's implementation of the script engine's access.
#include "world/instances/World_Instances.h"

#include "world/instances/Instance_Table.h"
#include "world/objects/Object_Main.h"

CGameRoom* Run_Room = nullptr;
int32_t New_Room = 0;
SInstanceArray g_InstanceChangeArray;
SInstanceArray g_InstanceDepthChangeArray;
SInstanceArray g_InstanceActivateArray;

namespace {

class CWorldAccess : public IWorldAccess {
public:
    CGameRoom* Room() override { return Run_Room; }
    CObjectType* FindObject(int objectIndex) override { return Object_Get(objectIndex); }
    CGameInstance* FindInstance(int id) override { return Instance_Find(id); }
    const SInstanceArray& ChangedInstances() override { return g_InstanceChangeArray; }
    const SInstanceArray& PendingActivations() override { return g_InstanceActivateArray; }
};
CWorldAccess g_access;

}  // namespace

IWorldAccess* World_Access() { return &g_access; }

void World_InstallAccess() { g_WorldAccess.Install(&g_access); }
