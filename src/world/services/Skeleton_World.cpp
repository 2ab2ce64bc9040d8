// The world's side of skeleton posing.
#include "world/services/Skeleton_World.h"

#include "gamedata/Skeleton_Sprite.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Perform.h"
#include "world/run/Game.h"
#include "world/instances/World_Instances.h"

namespace {

constexpr int kAnimationUpdateEvent = 58;  // an "other" event

class CSkeletonWorld : public ISkeletonWorld {
public:
    // Posing turns frames into time at 30 steps a second when no room runs
    // (the run loop's own rule is 60).
    int RoomSpeed() override { return Game().room != nullptr ? Game().RoomSpeed() : 30; }
    void AnimationUpdate(CGameInstance* instance) override {
        PerformInstanceEvent(instance, instance, EVENT_OTHER, kAnimationUpdateEvent);
    }
};

CSkeletonWorld s_world;

}  // namespace

void Skeleton_InstallWorld() { g_SkeletonWorld.Install(&s_world); }
