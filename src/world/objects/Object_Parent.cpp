// Changing an object type's parent while the game runs: the instances of the
// type and of its descendants leave the with-children lists of the old
// ancestors and join those of the new ones.
#include "world/instances/World_Instance.h"
#include "world/objects/Object_Main.h"
#include "world/objects/World_Object.h"

#include <vector>

namespace {

// The linked ancestors of an object, nearest first, each once.
std::vector<CObjectType*> Ancestors(CObjectType* object) {
    std::vector<CObjectType*> chain;
    for (CObjectType* o = object != nullptr ? object->m_pParent : nullptr; o != nullptr; o = o->m_pParent) {
        for (CObjectType* seen : chain)
            if (seen == o) return chain;
        chain.push_back(o);
    }
    return chain;
}

// The object and every type that descends from it.
std::vector<CObjectType*> Family(CObjectType* object) {
    std::vector<CObjectType*> family;
    Object_ForEachInTableOrder([&](CObjectType* o) {
        if (o == object) {
            family.push_back(o);
            return;
        }
        for (CObjectType* a : Ancestors(o))
            if (a == object) {
                family.push_back(o);
                return;
            }
    });
    return family;
}

// Moves the family's instances from the with-children lists of the object's
// ancestors to those of the ancestors it has through `parent`.
void Relink(CObjectType* object, int32_t parentIndex, CObjectType* parent) {
    const std::vector<CObjectType*> family = Family(object);
    for (CObjectType* ancestor : Ancestors(object))
        for (CObjectType* member : family)
            for (int k = 0; k < member->OwnInstances().count; ++k)
                ancestor->m_Instances.Remove(member->OwnInstances().items[k]);
    object->m_parentIndex = parentIndex;
    Object_EventsChanged();
    if (parent != nullptr) parent->KeepOwnListApart();
    object->m_pParent = parent;
    for (CObjectType* ancestor : Ancestors(object))
        for (CObjectType* member : family)
            for (int k = 0; k < member->OwnInstances().count; ++k)
                ancestor->m_Instances.Add(member->OwnInstances().items[k]);
}

}  // namespace

void Object_SetParent(CObjectType* object, int32_t parent) {
    Relink(object, parent < 0 ? -1 : parent, parent < 0 ? nullptr : Object_Get(parent));
}

void Object_LoseParent(CObjectType* object) { Relink(object, object->m_parentIndex, nullptr); }
