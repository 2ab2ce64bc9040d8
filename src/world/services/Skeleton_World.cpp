// The world's side of skeleton posing.
#include "world/services/Skeleton_World.h"

#include "gamedata/Skeleton_Sprite.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Perform.h"
#include "world/instances/World_Instances.h"
#include "world/run/Game.h"

namespace {

constexpr int kAnimationUpdateEvent = 58;  // an "other" event

class CSkeletonWorld : public ISkeletonWorld {
public:
    // Posing turns frames into time at 30 steps a second when no room runs
    // (the run loop's own rule is 60).
    int RoomSpeed() override { return Game().room != nullptr ? Game().RoomSpeed() : 30; }
    void AnimationUpdate(CInstance* instance) override {
        // The record is passed as both self and other, so the event runs as if the instance had
        // raised it on itself.
        CGameInstance* record = AsGameInstance(instance);
        PerformInstanceEvent(record, record, EVENT_OTHER, kAnimationUpdateEvent);
    }
    // Builds the state on first use, so a caller gets null just when there is no instance or its
    // current sprite has no skeleton. The instance keeps the returned object, which the next call
    // may replace if the sprite has changed in between.
    CSkeletonInstance* InstanceSkeleton(CInstance* instance) override {
        CGameInstance* record = AsGameInstance(instance);
        if (record == nullptr) return nullptr;
        CSkeletonSprite* sprite = Skeleton_OfSprite(record->i_spriteindex);
        if (sprite == nullptr) return nullptr;
        if (record->Skeleton() != nullptr && !sprite->Owns(*record->Skeleton())) {
            // A state the current sprite does not own was made for other data. Clearing the
            // pointer after the delete lets the next block build a new state and leaves no freed
            // one behind.
            delete record->Skeleton();
            record->SetSkeleton(nullptr);
        }
        if (record->Skeleton() == nullptr) {
            CSkeletonInstance* state = new CSkeletonInstance(sprite->Data());
            state->sourceSerial = sprite->Serial();
            record->SetSkeleton(state);
        }
        return record->Skeleton();
    }
};

CSkeletonWorld s_world;

}  // namespace

void Skeleton_InstallWorld() { g_SkeletonWorld.Install(&s_world); }
