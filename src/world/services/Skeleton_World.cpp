// The world's side of skeleton posing.
#include "world/services/Skeleton_World.h"

#include "gamedata/Skeleton_Sprite.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Perform.h"
#include "world/run/Run_State.h"
#include "world/instances/World_Instances.h"

namespace {

constexpr int kAnimationUpdateEvent = 58;  // an "other" event

class CSkeletonWorld : public ISkeletonWorld {
public:
    int RoomSpeed() override { return Run_RoomSpeed(); }
    void AnimationUpdate(CGameInstance* instance) override {
        PerformInstanceEvent(instance, instance, EVENT_OTHER, kAnimationUpdateEvent);
    }
};

CSkeletonWorld s_world;

}  // namespace

void Skeleton_InstallWorld() { g_SkeletonWorld.Install(&s_world); }
