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

// What a perform begun for event_inherited changed (IWorldAccess::BeginInherited),
// kept by the machine in the frame it runs the handler's code in.
struct SInheritedEvent {
    int32_t object, type, number;  // the event globals before the perform
    bool relative;                 // the relative flag before it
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
    // the performs' depth not at its limit). Its perform has then begun (the
    // event globals, the relative flag and the depth as a perform sets them;
    // what they were in *saved) and EndInherited(*saved) ends it. Null, with
    // nothing changed, for anything else (no event, no parent, no handler,
    // a handler of actions or of a code not yet checked): the builtin then
    // runs as ever.
    virtual CCode* BeginInherited(CInstance* self, SInheritedEvent* saved) { return nullptr; }
    virtual void EndInherited(const SInheritedEvent& saved) {}

protected:
    // The implementation points it at the table of the game being run.
    const CInstanceIdTable* m_ids = &NoIds();

private:
    static const CInstanceIdTable& NoIds() {
        static const CInstanceIdTable none;
        return none;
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
