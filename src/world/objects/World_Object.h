// The object type record (`CObjectType`): the class of a game's instances.
// The script engine reads its instance lists (with-loops, variable access
// through an object index); its operations belong to the world, which
// defines them in src/world/Object_*.cpp.
#pragma once

#include <cstdint>

#include "world/instances/World_Instance.h"

class CEvent;

// Event types 0 to 11 index an object's event table.
constexpr int kEventTypeCount = 12;

// The events of one type: the array is indexed by subtype, null where the
// object has no event.
struct SObjectEvents {
    int32_t count = 0;
    CEvent** events = nullptr;
};

class CObjectType {
public:
    explicit CObjectType(int32_t index = -1) : m_index(index) {}
    // Frees the name, the points, every event and the event arrays.
    ~CObjectType();
    CObjectType(const CObjectType&) = delete;
    CObjectType& operator=(const CObjectType&) = delete;

    void SetName(const char* name);  // copied
    void TakeName(char* name);       // a MemoryManager block, owned from now on
    const char* GetName() const { return m_pName; }

    bool IsSolid() const { return (m_flags & 1) != 0; }
    bool IsVisible() const { return (m_flags & 2) != 0; }
    bool IsPersistent() const { return (m_flags & 4) != 0; }

    // The object's own present event; the fatal "Invalid event argument" for
    // a negative subtype or a type outside 0..11.
    CEvent* GetEvent(int type, int subtype) const;
    // Whether the object or an ancestor has the event.
    bool HasEvent(int type, int subtype) const;
    // The handler along the parent chain (with the collision rule for the
    // other object's ancestors).
    CEvent* FindEvent(int type, int subtype) const;
    bool HasAncestor(int index) const;

    // The own present event, or null, without checking the arguments.
    CEvent* OwnEvent(int type, int subtype) const;
    // The event slot for (type, subtype), grown as needed; type within 0..11.
    CEvent*& EventSlot(int type, int subtype);

    // The instance lists: own list, and the with-children lists of the
    // object and of each ancestor.
    void AddInstance(CGameInstance* instance);
    void RemoveInstance(CGameInstance* instance);

    // The instances whose object is this one, oldest first. Until some
    // object links to this one as its parent the with-children list holds
    // exactly these, and serves as the own list too.
    const SInstanceArray& OwnInstances() const { return m_ownApart ? m_OwnInstances : m_Instances; }
    // Before an object links to this one as its parent: the own list becomes
    // a list of its own, a copy of the with-children list (for good: the
    // object keeps two lists from then on).
    void KeepOwnListApart();
    bool OwnListApart() const { return m_ownApart; }
    // Empties both lists (and frees their blocks).
    void ClearInstanceLists();
    // Takes out of both lists every instance for which leaving(instance) holds.
    template <typename Leaving>
    void ForgetInstances(const Leaving& leaving) {
        m_OwnInstances.RemoveAll(leaving);
        m_Instances.RemoveAll(leaving);
    }

    uint32_t m_flags = 2;  // bit 0 solid, bit 1 visible, bit 2 persistent
    int32_t m_spriteIndex = -1;
    int32_t m_depth = 0;
    int32_t m_parentIndex = -1;
    int32_t m_maskIndex = -1;  // -1: the sprite itself
    char* m_pName = nullptr;   // owned
    int32_t m_index = -1;
    // Physics properties.
    bool m_usesPhysics = false;
    bool m_sensor = false;
    int32_t m_shape = 0;
    int32_t m_group = 0;
    float m_density = 0;
    float m_restitution = 0;
    float m_linearDamping = 0;
    float m_angularDamping = 0;
    float m_friction = 0;
    bool m_awake = false;
    bool m_kinematic = false;
    int32_t m_pointCount = 0;
    float* m_pPoints = nullptr;  // m_pointCount (x, y) pairs, owned
    CObjectType* m_pParent = nullptr;
    SObjectEvents m_events[kEventTypeCount];
    // The instances of this object and of all its child objects, oldest first.
    SInstanceArray m_Instances;

private:
    // Some object has linked to this one as its parent: m_OwnInstances holds
    // the own list (else it is empty and m_Instances is the own list).
    bool m_ownApart = false;
    SInstanceArray m_OwnInstances;
};
