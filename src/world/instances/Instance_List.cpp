// The room's doubly linked instance lists and the growable instance arrays.
#include "world/instances/World_Instance.h"

#include "foundation/Large_Block.h"
#include "world/run/Game.h"

void Instance_MotionChanged() { Game().run.walks.still = nullptr; }

void Instance_DrawnChanged() {
    SWalkHints& walks = Game().run.walks;
    walks.drawn = nullptr;
    ++walks.drawnChanges;
}

namespace {

// A list changed: an instance came into it or left it.
void ListChanged() {
    Instance_MotionChanged();
    Instance_DrawnChanged();
}

}  // namespace

void SInstanceList::Append(CGameInstance* instance) {
    ListChanged();
    instance->i_next = nullptr;
    instance->i_prev = last;
    (last != nullptr ? last->i_next : first) = instance;
    last = instance;
    ++count;
}

void SInstanceList::InsertByDepth(CGameInstance* instance) {
    ListChanged();
    instance->i_depthsorted = instance->i_depth;
    // A new instance goes after every instance of equal depth: when the last
    // one is not deeper, that is the end (the usual case, found at once).
    if (last == nullptr || !(last->i_depthsorted > instance->i_depth)) {
        Append(instance);
        return;
    }
    CGameInstance* at = first;
    while (!(at->i_depthsorted > instance->i_depth)) at = at->i_next;
    instance->i_next = at;
    instance->i_prev = at->i_prev;
    (at->i_prev != nullptr ? at->i_prev->i_next : first) = instance;
    at->i_prev = instance;
    ++count;
}

void SInstanceList::Unlink(CGameInstance* instance) {
    ListChanged();
    (instance->i_prev != nullptr ? instance->i_prev->i_next : first) = instance->i_next;
    (instance->i_next != nullptr ? instance->i_next->i_prev : last) = instance->i_prev;
    instance->i_next = instance->i_prev = nullptr;
    --count;
}

void SInstanceArray::Add(CGameInstance* instance) {
    if (count == capacity) {
        // A large array is a mapping of its own (foundation/Large_Block.h):
        // the half it keeps for growing takes no memory until written.
        const int grown = capacity == 0 ? 16 : capacity * 2;
        items = static_cast<CGameInstance**>(LargeBlock_Resize(items, sizeof(CGameInstance*) * size_t(capacity),
                                                               sizeof(CGameInstance*) * size_t(grown)));
        capacity = grown;
    }
    items[count++] = instance;
}

void SInstanceArray::AddUnique(CGameInstance* instance) {
    for (int i = 0; i < count; ++i)
        if (items[i] == instance) return;
    Add(instance);
}

void SInstanceArray::Remove(CGameInstance* instance) {
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (items[i] != instance) items[kept++] = items[i];
    count = kept;
}

bool SInstanceArray::Contains(const CGameInstance* instance) const {
    for (int i = 0; i < count; ++i)
        if (items[i] == instance) return true;
    return false;
}

void SInstanceArray::Clear() {
    LargeBlock_Free(items, sizeof(CGameInstance*) * size_t(capacity));
    items = nullptr;
    count = 0;
    capacity = 0;
}
