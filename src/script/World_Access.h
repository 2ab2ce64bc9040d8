// The world as the script engine sees it: instances by id, the current
// room's instances and the instances of an object type, with the pending
// lists (variable access through an object index, `all` or an instance id,
// and with-loops). This is the only part of the world the engine knows. The
// world installs its implementation of IWorldAccess at start-up; the null
// implementation has no room, objects or instances.
#pragma once

#include <cstdint>

#include "foundation/Service.h"
#include "script/Instance_IdTable.h"
#include "script/Script_Instance.h"

// The instance sets the engine walks by position.
enum EInstanceSet : uint8_t {
    INSTANCES_OF_OBJECT,    // the object's instances and those of its children, oldest first
    INSTANCES_CHANGED,      // whose object changed this step (instance_change)
    INSTANCES_TO_ACTIVATE,  // waiting to be activated
};

class CCode;

// The current event, read by event_type, event_number and event_object and
// by error reports; saved and restored around every event (the game's,
// CGame::event).
struct SEventGlobals {
    int32_t object = -1;  // where the running handler was found (the timeline index for a moment)
    int32_t type = -1;    // 100000 during a timeline moment
    int32_t number = -1;  // the subtype, or the moment's time
};

// More nested performs than this are refused.
constexpr int32_t kEventDepthLimit = 32;

// What a perform begun for event_inherited changed (IWorldAccess::FindInherited),
// kept by the machine in the frame it runs the handler's code in.
struct SInheritedEvent {
    int32_t object, type, number;  // the event globals before the perform
    bool relative;                 // the relative flag before it
};

// Where the game being run keeps the state a perform changes: the current
// event, the count of performs in progress, the relative flag and the
// pending room change (-1: none). The machine begins and ends the performs
// of event_inherited in line through it (IWorldAccess::FindInherited).
struct SEventRunView {
    SEventGlobals* event;
    int32_t* depth;
    bool* relative;
    const int32_t* newRoom;
};

class IWorldAccess {
public:
    virtual ~IWorldAccess() = default;
    // The instance-id table of the game being run, read in line
    // (Instance_FindById); the null implementation's is empty.
    const CInstanceIdTable& Ids() const { return *m_ids; }
    // The current room's active list: its first instance after null, else
    // the one after the given instance; null at the end or without a room.
    virtual CInstance* ActiveAfter(CInstance* instance) { return nullptr; }
    // The size of a set and its entry at a position (null outside it). The
    // object index chooses the object for INSTANCES_OF_OBJECT (an unknown
    // object has none) and is ignored by the pending sets, which hold
    // instances of any object.
    virtual int InstanceCount(EInstanceSet set, int objectIndex) { return 0; }
    virtual CInstance* InstanceAt(EInstanceSet set, int objectIndex, int position) { return nullptr; }
    // The instance a read through an object index reads: the object's (or a
    // child's) first active instance, oldest first, else the first active
    // one of the pending change set, then of the activation set, whose
    // object is that one; null when there is none.
    virtual CInstance* FirstOfObject(int objectIndex) { return nullptr; }
    // The instances a with-loop over a scope visits, each once, written to
    // items (at most `capacity` of them): for `all` (-3) every active
    // instance of the current room in list order; for an object index the
    // active instances of the object and its children, oldest first, then
    // those of the pending sets whose object is that one and that are not
    // marked. Answers how many there are: when that is above the capacity,
    // only the first `capacity` were written and a call with room for the
    // answer writes them all (its answer then exact, never larger). When the
    // lists' counts alone may pass the capacity, nothing is looked at or
    // written, and the answer is minus their sum: a call with room for that
    // many gathers them all.
    virtual int WithInstances(int scope, CInstance** items, int capacity) { return 0; }
    // event_inherited() as the machine enters it, as a frame of the running
    // code: the code of the running event's handler in the parent of the
    // object it was found in, when that handler runs plainly for self (a
    // code of bytecode, already checked; no room change holding it back;
    // the performs' depth not at its limit), and in *foundIn the object it
    // was found in. The machine then begins the perform itself through
    // EventRun() (the event globals, the relative flag and the depth as a
    // perform sets them) and ends it so. Null, with nothing changed, for
    // anything else (no event, no parent, no handler, a handler of actions
    // or of a code not yet checked): the builtin then runs as ever. What it
    // finds depends only on the current event, the objects and their events
    // (whose every change moves the run forms' value on) and the code, with
    // the depth below its limit and no room change pending: the machine
    // keeps it in the call entry for the next call that meets all that.
    virtual CCode* FindInherited(CInstance* self, int32_t* foundIn) { return nullptr; }
    // event_perform and event_user as the machine enters them, likewise: the
    // code of the handler of self's object for (type, number), when it runs
    // plainly for self, and in *foundIn the object it was found in; null,
    // with nothing changed and nothing reported, for anything else (no self,
    // an invalid event, no handler, ...). What it finds depends only on
    // self's object, the event, the objects and their events and the code,
    // with the depth below its limit and no room change pending.
    virtual CCode* FindHandler(CInstance* self, int32_t type, int32_t number, int32_t* foundIn) { return nullptr; }
    // The game's perform state, written in line (read newRoom first). The
    // null implementation's has a room change pending for ever and nothing
    // else: nothing is begun through it.
    const SEventRunView& EventRun() const { return m_eventRun; }

protected:
    // The implementation points them at the game being run.
    const CInstanceIdTable* m_ids = &NoIds();
    SEventRunView m_eventRun = NoEventRun();

private:
    static const CInstanceIdTable& NoIds() {
        static const CInstanceIdTable none;
        return none;
    }
    static SEventRunView NoEventRun() {
        static const int32_t pending = 0;
        return {nullptr, nullptr, nullptr, &pending};
    }
};
extern TService<IWorldAccess> g_WorldAccess;

// The instance of an id, null for a negative or unknown id (marked and
// deactivated instances are found: the caller tests what it needs). No call:
// the table is probed in line.
inline CInstance* Instance_FindById(int id) { return id < 0 ? nullptr : g_WorldAccess->Ids().Find(id); }
// The instance of an id whose variables an access by id reaches: found and
// not marked for removal (a deactivated one is reached); null otherwise.
inline CInstance* Instance_FindUnmarked(int id) {
    CInstance* instance = Instance_FindById(id);
    return instance != nullptr && !instance->i_marked ? instance : nullptr;
}
// The head of the current room's active-instance list; null without a room.
inline CInstance* Room_ActiveList() { return g_WorldAccess->ActiveAfter(nullptr); }
