// The room's doubly linked instance lists and the growable instance arrays.
#include "world/instances/World_Instance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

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

// A new member joins the list's count (at the end it leaves the run of
// inactive members as it is).
void SInstanceList::Append(CGameInstance* instance) {
    ListChanged();
    atMember = nullptr;
    instance->i_next = nullptr;
    instance->i_prev = last;
    (last != nullptr ? last->i_next : first) = instance;
    last = instance;
    instance->i_list = this;
    ++count;
    if (instance->IsActive()) ++active;
}

void SInstanceList::InsertByDepth(CGameInstance* instance) {
    instance->i_depthsorted = instance->i_depth;
    // A new instance goes after every instance of equal depth: when the last
    // one is not deeper, that is the end (the usual case, found at once).
    if (last == nullptr || !(last->i_depthsorted > instance->i_depth)) {
        Append(instance);
        return;
    }
    CGameInstance* at = first;
    uint64_t& looked = Game().run.placeVisits;
    for (; !(at->i_depthsorted > instance->i_depth); at = at->i_next) ++looked;
    InsertBefore(at, instance);
}

void SInstanceList::InsertAllByDepth(std::vector<CGameInstance*>& instances) {
    // Inserted one by one, each lands before the first member deeper than
    // it. In a list sorted by depth that is one merge with the instances
    // sorted by depth, those of equal depth in their order; a list out of
    // order (or a depth that is not a number) takes them one by one.
    uint64_t& looked = Game().run.placeVisits;
    bool merge = instances.size() > 1;
    for (const CGameInstance* i = first; merge && i != nullptr && i->i_next != nullptr; i = i->i_next, ++looked)
        merge = i->i_next->i_depthsorted >= i->i_depthsorted;
    for (const CGameInstance* i : instances) merge = merge && !std::isnan(i->i_depth);
    if (!merge) {
        for (CGameInstance* i : instances) InsertByDepth(i);
        return;
    }
    std::stable_sort(instances.begin(), instances.end(),
                     [](const CGameInstance* a, const CGameInstance* b) { return a->i_depth < b->i_depth; });
    CGameInstance* at = first;
    for (CGameInstance* instance : instances) {
        instance->i_depthsorted = instance->i_depth;
        for (; at != nullptr && !(at->i_depthsorted > instance->i_depth); at = at->i_next) ++looked;
        if (at == nullptr)
            Append(instance);
        else
            InsertBefore(at, instance);
    }
}

void SInstanceList::InsertBefore(CGameInstance* at, CGameInstance* instance) {
    ListChanged();
    atMember = nullptr;
    instance->i_next = at;
    instance->i_prev = at->i_prev;
    (at->i_prev != nullptr ? at->i_prev->i_next : first) = instance;
    at->i_prev = instance;
    instance->i_list = this;
    ++count;
    // An active member may now stand inside the run of inactive ones.
    if (instance->IsActive()) {
        ++active;
        inactiveThrough = nullptr;
    }
}

void SInstanceList::Unlink(CGameInstance* instance) {
    ListChanged();
    atMember = nullptr;
    if (instance == inactiveThrough) inactiveThrough = instance->i_prev;
    (instance->i_prev != nullptr ? instance->i_prev->i_next : first) = instance->i_next;
    (instance->i_next != nullptr ? instance->i_next->i_prev : last) = instance->i_prev;
    instance->i_next = instance->i_prev = nullptr;
    instance->i_list = nullptr;
    --count;
    if (instance->IsActive()) --active;
}

CGameInstance* SInstanceList::FirstActive(uint64_t& looked) {
    CGameInstance* i = inactiveThrough != nullptr ? inactiveThrough->i_next : first;
    for (; i != nullptr && !i->IsActive(); i = i->i_next) {
        inactiveThrough = i;
        ++looked;
    }
    return i;
}

CGameInstance* SInstanceList::At(int position, uint64_t& looked) {
    if (position < 0 || position >= count) return nullptr;
    // The nearest place to start from, and the way to go.
    CGameInstance* i = first;
    int at = 0;
    if (count - 1 - position < position) {
        i = last;
        at = count - 1;
    }
    if (atMember != nullptr && std::abs(atPosition - position) < std::abs(at - position)) {
        i = atMember;
        at = atPosition;
    }
    for (; at < position; ++at, ++looked) i = i->i_next;
    for (; at > position; --at, ++looked) i = i->i_prev;
    atMember = i;
    atPosition = position;
    return i;
}

void SInstanceList::ActivityChanged(bool nowActive) {
    if (nowActive) {
        ++active;
        // It may stand inside the run of inactive members.
        inactiveThrough = nullptr;
    } else {
        --active;
    }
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
    if (tally != nullptr && tally->count != count - 1) tally.reset();
    if (tally != nullptr) {
        ++tally->entries[instance];
        if (instance->IsActive()) ++tally->active;
        tally->count = count;
    }
}

void SInstanceArray::AddUnique(CGameInstance* instance) {
    // A long array answers from its tally, which appending keeps.
    constexpr int kScanned = 16;
    if (count > kScanned) Tally();
    // The entries compared with it: one look-up in the tally, or the scan.
    Game().run.placeVisits += tally != nullptr && tally->count == count ? 1 : uint64_t(count);
    if (!Contains(instance)) Add(instance);
}

void SInstanceArray::Remove(CGameInstance* instance) {
    int kept = 0, firstGone = count;
    for (int i = 0; i < count; ++i) {
        if (items[i] != instance)
            items[kept++] = items[i];
        else if (firstGone == count)
            firstGone = i;
    }
    if (tally != nullptr && tally->count != count) tally.reset();
    if (tally != nullptr) {
        // The entries before the first one taken out keep their places.
        if (auto it = tally->entries.find(instance); it != tally->entries.end()) {
            if (instance->IsActive()) tally->active -= it->second;
            tally->entries.erase(it);
        }
        if (tally->first > firstGone) tally->first = firstGone;
        tally->found = -1;
        tally->count = kept;
    }
    count = kept;
}

bool SInstanceArray::Contains(const CGameInstance* instance) const {
    if (tally != nullptr && tally->count == count) return tally->entries.count(instance) > 0;
    for (int i = 0; i < count; ++i)
        if (items[i] == instance) return true;
    return false;
}

SInstanceTally& SInstanceArray::Tally(bool* made) {
    const bool remake = tally == nullptr || tally->count != count;
    if (made != nullptr) *made = remake;
    if (remake) {
        Game().run.placeVisits += uint64_t(count);
        tally.Make();
        tally->entries.reserve(size_t(count));
        tally->first = count;
        for (int i = 0; i < count; ++i) {
            ++tally->entries[items[i]];
            if (items[i]->IsActive()) {
                ++tally->active;
                if (tally->first == count) tally->first = i;
            }
        }
        tally->count = count;
    }
    return *tally;
}

void SInstanceArray::ActivityChanged(const CGameInstance* instance, bool active) {
    if (tally == nullptr || tally->count != count) return;
    auto it = tally->entries.find(instance);
    if (it == tally->entries.end()) return;
    tally->active += active ? it->second : -it->second;
    tally->found = -1;
    // Active again: it may stand before the index.
    if (active) tally->first = 0;
}

void SInstanceArray::Clear() {
    tally.reset();
    LargeBlock_Free(items, sizeof(CGameInstance*) * size_t(capacity));
    items = nullptr;
    count = 0;
    capacity = 0;
}
