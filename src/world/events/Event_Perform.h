// The event performer: finding the code an instance runs for an event along
// the parent chains, the current-event globals, the depth limit, the
// room-change filter, all-instance events, timeline moments and the library
// initialisation code.
#pragma once

#include <cstdint>

#include "script/VM_Exec.h"
#include "script/World_Access.h"
#include "world/run/Game.h"

class CEvent;
class CGameInstance;

// The place of a key in the table of handlers found (SObjectTable::handlers).
inline uint32_t Event_HandlerPlace(int objectIndex, int type, int subtype) {
    static_assert(std::tuple_size_v<decltype(SObjectTable::handlers)> == 64);
    const uint32_t key = uint32_t(objectIndex) * 0x9E3779B1u ^ (uint32_t(subtype) << 4 | uint32_t(type)) * 0x85EBCA77u;
    return key >> 26;
}

// The current event and the performer calls running now are the game's
// (CGame::event and eventDepth, world/run/Game.h); more nested performs than
// kEventDepthLimit (script/World_Access.h) are refused.

// The handler of (type, subtype) for an object: its own chain first, then,
// for collisions, the chain again for each ancestor of the other object.
// *foundIn gets the object where it was found. The fatal "Invalid event
// argument" for a negative subtype or a type outside 0..11. The objects'
// table keeps what the last search of a key found (SObjectTable::handlers)
// until the objects or their events change: a key found there takes no call.
CEvent* Event_SearchHandler(int objectIndex, int type, int subtype, int* foundIn);
inline CEvent* Event_FindHandler(int objectIndex, int type, int subtype, int* foundIn) {
    SObjectTable& table = Game().objectTable;
    const SHandlerEntry& entry = table.handlers[Event_HandlerPlace(objectIndex, type, subtype)];
    // Only a valid key is ever kept, so a hit needs no check of the arguments.
    if (entry.generation == table.handlerGeneration && entry.object == objectIndex && entry.type == type &&
        entry.subtype == subtype) [[likely]] {
        if (entry.event != nullptr) *foundIn = entry.foundIn;
        return entry.event;
    }
    return Event_SearchHandler(objectIndex, type, subtype, foundIn);
}
// Runs the handler for self and other; 0 when there is none.
int PerformEvent(CGameInstance* self, CGameInstance* other, int objectIndex, int type, int subtype);
// With the room-change filter: while a room change is pending only create
// and destroy events of persistent instances, or in a persistent room, run.
int PerformObjectEvent(CGameInstance* self, CGameInstance* other, int objectIndex, int type, int subtype);
int PerformInstanceEvent(CGameInstance* self, CGameInstance* other, int type, int subtype);
// event_inherited: the running event's handler in the parent of the object
// it was found in, performed for self and other; 0 when none ran.
int Event_PerformInherited(CGameInstance* self, CGameInstance* other);
// The handler's code found for the machine to perform it itself
// (IWorldAccess::FindInherited).
CCode* Event_FindInherited(CGameInstance* self, int32_t* foundIn);
// The handler's code of (type, number) for self's object found for the
// machine to perform it itself (IWorldAccess::FindHandler).
CCode* Event_FindPerformed(CGameInstance* self, int type, int number, int32_t* foundIn);
// One object's handler of (type, subtype) run for the instances of an event
// pass in turn: Perform(instance) does what PerformObjectEvent(instance,
// instance, object, ...) does, with the handler found once (a pass over many
// instances of one object looks it up once) and what the runs share set up
// once: the current-event globals
// and, for code the machine runs, its entry (CVMEventPass). Each instance
// still gets its own depth count, a cleared relative flag, the room-change
// filter, a fresh run and its own error report. The globals are put back
// when the pass ends; between two instances, other events may run (each
// perform keeps the globals as it found them).
class CEventHandlerPass {
public:
    CEventHandlerPass(int objectIndex, int type, int subtype)
        : m_objectIndex(objectIndex), m_type(type), m_subtype(subtype) {}
    ~CEventHandlerPass();
    CEventHandlerPass(const CEventHandlerPass&) = delete;
    CEventHandlerPass& operator=(const CEventHandlerPass&) = delete;

    // With a walk, the run goes on with the instances the walk gives from
    // there (see IVMPassWalk and RunsOn).
    void Perform(CGameInstance* instance, IVMPassWalk* walk = nullptr) {
        // The common case in line: the handler found, the set-up in place,
        // no room change pending.
        if (m_open && Game().newRoom == -1) [[likely]] {
            RunOpen(instance, walk);
            return;
        }
        PerformOther(instance, walk);
    }
    // For the walk, at the end of an instance's run: whether the pass's
    // next instance (its handler the pass's) may run straight on, as Perform
    // would run it in line: if so its perform has begun (a cleared relative
    // flag; the depth count the last one had is its own).
    bool RunsOn() {
        CGame& game = Game();
        if (!m_open || game.newRoom != -1) return false;
        game.actionRelative = false;
        return true;
    }

private:
    // One instance's run through the open pass: its own depth count and a
    // cleared relative flag (code may set it).
    void RunOpen(CGameInstance* instance, IVMPassWalk* walk) {
        CGame& game = Game();
        ++game.eventDepth;
        game.actionRelative = false;
        m_machine.Run(instance, instance, walk);
        --game.eventDepth;
    }
    void Open();
    void PerformOther(CGameInstance* instance, IVMPassWalk* walk);

    CVMEventPass m_machine;
    SEventGlobals m_saved;  // the globals before the pass
    CEvent* m_handler = nullptr;
    int m_objectIndex, m_type, m_subtype;
    int m_foundIn = -1;
    bool m_found = false;  // the handler was looked up
    bool m_tried = false;  // the shared set-up was tried
    bool m_open = false;   // ... and is in place: instances run through m_machine
    bool m_savedRelative = false;
};

// The event on every active instance of the current room, in list order.
void PerformEventAllInstances(int type, int subtype);

// Runs moment `moment` of timeline `timeline` (its event, or its script
// with no arguments) under the timeline's name; nothing while a room change
// is pending, or for a missing timeline or a moment without code.
void TimeLine_PerformMoment(CGameInstance* self, CGameInstance* other, int timeline, int moment);

// The library initialisation code: texts run once when the game starts.
void Event_SetLibraryInitCode(const char* const* texts, int count);
bool Event_RunLibraryInitCode();
void Event_FreeLibraryInitCode();
