// The world's implementation of the script engine's access.
#include "world/instances/World_Instances.h"

#include "world/instances/Instance_Table.h"
#include "world/objects/Object_Main.h"


namespace {

class CWorldAccess : public IWorldAccess {
public:
    CGameRoom* Room() override { return Game().room; }
    CObjectType* FindObject(int objectIndex) override { return Object_Get(objectIndex); }
    CGameInstance* FindInstance(int id) override { return Instance_Find(id); }
    const SInstanceArray& ChangedInstances() override { return Game().objectChanges; }
    const SInstanceArray& PendingActivations() override { return Game().activationChanges; }
};
CWorldAccess g_access;

}  // namespace

IWorldAccess* World_Access() { return &g_access; }

void World_InstallAccess() { g_WorldAccess.Install(World_Access()); }
