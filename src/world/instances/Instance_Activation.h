// Switching instances of the current room between the active and the
// deactivated state. A switch changes the instance's deactivated flag at
// once (every selection sees it) and queues the instance in the pending
// activation list; it moves between the room's lists when that list is
// applied after the stage.
#pragma once

#include <cstdint>

class CGameInstance;

// A region given as left, top, width and height; `inside` picks the
// instances that touch it, else those wholly outside it.
struct SActivationRegion {
    float left = 0, top = 0, width = 0, height = 0;
    bool inside = true;
};

// Every active instance; with notMe, self (a live, unmarked instance of the
// room) stays active.
void Instance_DeactivateAll(CGameInstance* self, bool notMe);
// -1 self, -2 other, -3 all, an id, or an object with its children.
void Instance_DeactivateSelection(CGameInstance* self, CGameInstance* other, int32_t selection);
void Instance_DeactivateRegion(CGameInstance* self, const SActivationRegion& region, bool notMe);

void Instance_ActivateAll();
void Instance_ActivateSelection(CGameInstance* self, CGameInstance* other, int32_t selection);
void Instance_ActivateRegion(const SActivationRegion& region);
