// The walk every event stage makes: a pass takes the event-pass counter as
// its stamp and moves it on, so that instances created during the pass
// (stamped with the new value) are skipped, and visits the own instances of
// every object listed for the event that are neither marked nor deactivated
// nor newer than the pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "world/events/Event_Perform.h"
#include "world/instances/Instance_Table.h"
#include "world/instances/World_Instance.h"
#include "world/objects/Object_EventLists.h"
#include "world/objects/Object_Main.h"
#include "world/objects/World_Object.h"

inline uint64_t Event_NewPassStamp() { return Game().eventPassCounter++; }

inline bool Event_Visitable(const CGameInstance* instance, uint64_t stamp) {
    return !instance->i_marked && !instance->i_deactivated && instance->i_stamp <= stamp;
}

// The lists are read afresh at each object and instance: an event may
// rebuild them, create instances or change an instance's object.
template <typename Visit>
void Event_VisitListed(int type, int subtype, uint64_t stamp, Visit visit) {
    for (size_t k = 0;; ++k) {
        const std::vector<int32_t>& objects = Object_EventList(type, subtype);
        if (k >= objects.size()) break;
        CObjectType* object = Object_Get(objects[k]);
        if (object == nullptr) continue;
        for (int i = 0; i < object->OwnInstances().count; ++i) {
            CGameInstance* instance = object->OwnInstances().items[i];
            if (Event_Visitable(instance, stamp)) visit(instance);
        }
    }
}

// Asks the memory for what running an event on the instances ahead of the
// one being visited will read: the record's first lines three ahead, the
// variable list two ahead (its record came in the visit before) and the
// variable slots one ahead. A walk over thousands of records is bound by
// their fetches, not by the events.
// Always in line: GCC takes a function that only prefetches for one without
// effects and drops the calls to it before it would inline them.
// Away from the list's end (the usual case) one test covers all three.
[[gnu::always_inline]] inline void Event_PrefetchAhead(const SInstanceArray& instances, int i) {
    CGameInstance* const* const ahead = instances.items + i;
    const int left = instances.count - i;
    if (left > 3) [[likely]] {
        const char* record = reinterpret_cast<const char*>(ahead[3]);
        __builtin_prefetch(record);
        __builtin_prefetch(record + 64);
        __builtin_prefetch(ahead[2]->i_variables.Any());
        __builtin_prefetch(ahead[1]->i_variables.Any()->m_slots);
        return;
    }
    if (left > 2) __builtin_prefetch(ahead[2]->i_variables.Any());
    if (left > 1) __builtin_prefetch(ahead[1]->i_variables.Any()->m_slots);
}

// The test of a pass that runs its event on every visitable instance (the
// step events): the machine may then walk the list itself.
struct SEveryInstance {
    bool operator()(CGameInstance*) const { return true; }
};

// The walk over one listed object's own instances in a pass: each instance
// that is visitable and passes the test, in list order, each looked at once
// (a test may change the instance). The list is read afresh at each step.
// The machine asks it for the next instance at the end of a run: one whose
// object is still the listed one and that the pass runs in line runs
// straight on; any other is kept, and Advance gives it to the pass loop next.
// A pass over every instance gives the machine the list itself
// (SVMPassList), which it walks as Next would, leaving an instance it does
// not run at its place for Advance.
template <typename Test>
class CEventPassWalk final : public IVMPassWalk {
public:
    CEventPassWalk(const CObjectType* object, int32_t index, uint64_t stamp, Test& test, CEventHandlerPass& pass)
        : m_object(object), m_test(test), m_pass(pass) {
        const SInstanceArray& own = object->OwnInstances();
        m_places = {&own.items, 0, index, stamp, &Game().actionRelative};
        GiveListWhilePlain();
    }

    CGameInstance* Advance() {
        if (m_kept != nullptr) {
            CGameInstance* kept = m_kept;
            m_kept = nullptr;
            return kept;
        }
        for (;;) {
            const SInstanceArray& instances = m_object->OwnInstances();
            if (m_places.at >= instances.count) return nullptr;
            const int i = m_places.at++;
            CGameInstance* instance = instances.items[i];
            Event_PrefetchAhead(instances, i);
            if (Event_Visitable(instance, m_places.stamp) && m_test(instance)) return instance;
        }
    }

    // The machine asks this after anything but a plain run of the pass,
    // which may have moved the own list to a block of its own
    // (KeepOwnListApart): it walks the list it is given from then on.
    CInstance* Next() override {
        const SInstanceArray& own = m_object->OwnInstances();
        m_places.items = &own.items;
        GiveListWhilePlain();
        CGameInstance* instance = Advance();
        if (instance == nullptr) return nullptr;
        if (instance->i_objindex != m_places.objectIndex || !m_pass.RunsOn()) {
            m_kept = instance;
            return nullptr;
        }
        return instance;
    }

private:
    // The machine walks the list itself only while it need not look at an
    // instance's object or the room: no change of object is pending (every
    // instance of the list is then one of the object) and no room change.
    // Whatever makes one pending moves the machine's run count on
    // (CGameInstance::ChangeObject, Game_SetRoomChange), and the machine
    // then asks Next, which looks again.
    void GiveListWhilePlain() {
        if constexpr (std::is_same_v<Test, SEveryInstance>) {
            const CGame& game = Game();
            list = game.objectChanges.count == 0 && game.newRoom == ROOM_CHANGE_NONE ? &m_places : nullptr;
        }
    }

    const CObjectType* m_object;
    Test& m_test;
    CEventHandlerPass& m_pass;
    CGameInstance* m_kept = nullptr;
    SVMPassList m_places;  // `at`: the next place of the list to look at
    static_assert(offsetof(SInstanceArray, count) - offsetof(SInstanceArray, items) == kVMPassListCountAt);
};

// One pass running the event on every listed instance the test accepts. The
// handler is looked up and its run set up once for each listed object
// (CEventHandlerPass); an instance whose object changed since it was listed
// looks up its own.
// The instances the walk gives the machine at the end of a run run in the
// same run loop.
template <typename Test>
void Event_RunListedWhere(int type, int subtype, Test test) {
    const uint64_t stamp = Event_NewPassStamp();
    for (size_t k = 0;; ++k) {
        const std::vector<int32_t>& objects = Object_EventList(type, subtype);
        if (k >= objects.size()) break;
        CObjectType* object = Object_Get(objects[k]);
        if (object == nullptr) continue;
        const int32_t index = objects[k];
        CEventHandlerPass pass(index, type, subtype);
        CEventPassWalk<Test> walk(object, index, stamp, test, pass);
        while (CGameInstance* instance = walk.Advance()) {
            if (instance->i_objindex != index) {
                PerformInstanceEvent(instance, instance, type, subtype);
                continue;
            }
            pass.Perform(instance, &walk);
        }
    }
}
