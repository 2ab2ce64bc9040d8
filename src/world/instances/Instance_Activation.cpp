// Deactivating and activating instances by selection and by region.
#include "world/instances/Instance_Activation.h"

#include "gamedata/Sprite_Main.h"
#include "world/instances/World_Instances.h"
#include "world/objects/Object_Main.h"
#include "world/objects/World_Object.h"
#include "world/rooms/World_Room.h"

namespace {

// The room's instances in both lists that are unmarked and whose
// deactivated flag equals `deactivated`. Both lists are walked because an
// instance switched earlier in the same stage still sits in its old list.
// Switching only changes flags, so the lists stay as they are during a walk.
template <typename Visit>
void ForEachUnmarked(bool deactivated, Visit visit) {
    if (Game().room == nullptr) return;
    uint64_t& looked = Game().run.placeVisits;
    for (SInstanceList* list : {&Game().room->m_Active, &Game().room->m_Deactivated})
        for (CGameInstance* i = list->first; i != nullptr; i = i->i_next, ++looked)
            if (!i->i_marked && i->i_deactivated == deactivated) visit(i);
}

void SetDeactivated(CGameInstance* instance, bool deactivated) {
    Game().activationChanges.AddUnique(instance);
    const bool wasActive = instance->IsActive();
    instance->i_deactivated = deactivated;
    Object_InstanceActivityChanged(instance, wasActive);
    Instance_DrawnChanged();
}

// An instance the room knows under its id (not a stand-in that runs room
// creation code).
bool Live(const CGameInstance* instance) { return instance != nullptr && Instance_Find(instance->i_id) == instance; }

// The instance's object is `object` or descends from it.
bool OfObject(const CGameInstance* instance, int32_t object) {
    if (instance->i_objindex == object) return true;
    const CObjectType* type = Object_Get(instance->i_objindex);
    return type != nullptr && type->HasAncestor(object);
}

// Wholly outside the region: its bounding box when it has a sprite or a
// mask, else its position. Touching counts as inside.
bool Outside(CGameInstance* instance, const SActivationRegion& r) {
    const float right = r.left + r.width, bottom = r.top + r.height;
    if (Sprite_Exists(instance->i_spriteindex) || Sprite_Exists(instance->i_maskindex)) {
        const SInstanceBox& box = instance->GetBoundingBox();
        return r.left > float(box.right) || float(box.left) > right || r.top > float(box.bottom) ||
               float(box.top) > bottom;
    }
    return r.left > instance->i_x || instance->i_x > right || r.top > instance->i_y || instance->i_y > bottom;
}

void KeepSelfActive(CGameInstance* self) {
    if (Live(self) && !self->i_marked && self->i_deactivated) SetDeactivated(self, false);
}

// Switches the instances of a selection; `deactivated` is the state they
// have now.
void SwitchSelection(CGameInstance* self, CGameInstance* other, int32_t selection, bool deactivated) {
    if (selection == -1 || selection == -2) {
        CGameInstance* target = selection == -1 ? self : other;
        // Deactivating takes self or other as they are; activating only an
        // unmarked one.
        if (Live(target) && (!deactivated || !target->i_marked)) SetDeactivated(target, !deactivated);
        return;
    }
    if (selection == -3) {
        ForEachUnmarked(deactivated, [&](CGameInstance* i) { SetDeactivated(i, !deactivated); });
        return;
    }
    if (selection > 99999) {
        CGameInstance* i = Instance_Find(selection);
        if (i != nullptr && !i->i_marked && i->i_deactivated == deactivated) SetDeactivated(i, !deactivated);
        return;
    }
    // Deactivating asks for an existing object; activating takes any value
    // (one that names no object matches nothing).
    if (!deactivated && !Object_Exists(selection)) return;
    ForEachUnmarked(deactivated, [&](CGameInstance* i) {
        if (OfObject(i, selection)) SetDeactivated(i, !deactivated);
    });
}

void SwitchRegion(const SActivationRegion& region, bool deactivated) {
    ForEachUnmarked(deactivated, [&](CGameInstance* i) {
        if (Outside(i, region) != region.inside) SetDeactivated(i, !deactivated);
    });
}

}  // namespace

void Instance_DeactivateAll(CGameInstance* self, bool notMe) {
    SwitchSelection(self, nullptr, -3, false);
    if (notMe) KeepSelfActive(self);
}

void Instance_DeactivateSelection(CGameInstance* self, CGameInstance* other, int32_t selection) {
    SwitchSelection(self, other, selection, false);
}

void Instance_DeactivateRegion(CGameInstance* self, const SActivationRegion& region, bool notMe) {
    SwitchRegion(region, false);
    if (notMe) KeepSelfActive(self);
}

void Instance_ActivateAll() { SwitchSelection(nullptr, nullptr, -3, true); }

void Instance_ActivateSelection(CGameInstance* self, CGameInstance* other, int32_t selection) {
    SwitchSelection(self, other, selection, true);
}

void Instance_ActivateRegion(const SActivationRegion& region) { SwitchRegion(region, true); }
