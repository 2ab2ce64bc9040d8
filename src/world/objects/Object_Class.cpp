// The object type's own operations: its name, its event table and the
// queries along the parent chain, and its instance lists.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "foundation/MemoryManager.h"
#include "script/Code_Error.h"
#include "script/VM_Exec.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Perform.h"
#include "world/objects/Object_Main.h"
#include "world/objects/World_Object.h"

// Keeps an object's name, its events and its instance lists. Events sit in one growing array per
// type, indexed by subtype; OwnEvent looks at this object alone, while HasEvent and FindEvent take
// the parents into account. An instance is entered in m_Instances of its object and of each linked
// ancestor, so taking it out has to walk the same links; m_OwnInstances is kept only after
// KeepOwnListApart. The functions at the end take many instances out with one pass over each list.
// The destructor frees the points with std::free because the loader gets them from std::malloc.
CObjectType::~CObjectType() {
    MEM_FREE(m_pName);
    std::free(m_pPoints);
    for (SObjectEvents& list : m_events) {
        for (int32_t i = 0; i < list.count; ++i) delete list.events[i];
        MEM_FREE(list.events);
        list = SObjectEvents{};
    }
    ClearInstanceLists();
}

void CObjectType::SetName(const char* name) {
    char* copy = nullptr;
    if (name != nullptr) {
        const size_t n = std::strlen(name) + 1;
        copy = static_cast<char*>(MEM_ALLOC(n));
        std::memcpy(copy, name, n);
    }
    // The copy is complete before TakeName frees the old name, so the argument may point into that
    // old name.
    TakeName(copy);
}

// Takes over the buffer, which must come from MEM_ALLOC because the next renaming or the
// destructor releases it with MEM_FREE.
void CObjectType::TakeName(char* name) {
    MEM_FREE(m_pName);
    m_pName = name;
    Object_NamesChanged();
}

CEvent* CObjectType::OwnEvent(int type, int subtype) const {
    if (type < 0 || type >= kEventTypeCount || subtype < 0) return nullptr;
    const SObjectEvents& list = m_events[type];
    if (subtype >= list.count) return nullptr;
    CEvent* event = list.events[subtype];
    // A slot can hold an event that is not present; it counts as no event.
    return event != nullptr && event->IsPresent() ? event : nullptr;
}

// Grows the list as needed: asking for subtype 5 in a list of 2 makes it 6 long with slots 2 to 5
// null. The arguments are not checked, so type must be in range and subtype not negative. The
// reference points into the array and goes stale when a later call grows the same list.
CEvent*& CObjectType::EventSlot(int type, int subtype) {
    Object_EventsChanged();  // the slot may be written
    SObjectEvents& list = m_events[type];
    if (subtype >= list.count) {
        const size_t bytes = sizeof(CEvent*) * (size_t(subtype) + 1);
        list.events = static_cast<CEvent**>(MEM_REALLOC(list.events, bytes));
        for (int32_t i = list.count; i <= subtype; ++i) list.events[i] = nullptr;
        list.count = subtype + 1;
    }
    return list.events[subtype];
}

CEvent* CObjectType::GetEvent(int type, int subtype) const {
    if (subtype < 0 || type < 0 || type >= kEventTypeCount) {
        Code_ReportRuntimeError("Invalid event argument", true);
        return nullptr;
    }
    return OwnEvent(type, subtype);
}

bool CObjectType::HasEvent(int type, int subtype) const {
    return Object_WalkChain(this, [&](const CObjectType* o) { return o->OwnEvent(type, subtype) != nullptr; });
}

CEvent* CObjectType::FindEvent(int type, int subtype) const {
    int foundIn = -1;
    return Event_FindHandler(m_index, type, subtype, &foundIn);
}

bool CObjectType::HasAncestor(int index) const {
    const CObjectType* parent = m_parentIndex >= 0 ? Object_Get(m_parentIndex) : nullptr;
    // Compares indices, so a direct parent counts even when no object has that index. The test
    // index >= 0 keeps -1 from matching an object without a parent.
    if (m_parentIndex == index && index >= 0) return true;
    return parent != nullptr &&
           Object_WalkChain(parent, [&](const CObjectType* o) { return o->m_parentIndex == index && index >= 0; });
}

// The object and its linked parents (m_pParent), nearest first, each once:
// a loop of parents ends where it meets an object again.
template <typename Visit>
void ForEachLinkedAncestor(CObjectType* object, Visit visit) {
    std::vector<CObjectType*> seen;
    for (CObjectType* o = object; o != nullptr; o = o->m_pParent) {
        if (std::find(seen.begin(), seen.end(), o) != seen.end()) return;
        seen.push_back(o);
        visit(o);
    }
}

void CObjectType::AddInstance(CGameInstance* instance) {
    if (m_ownApart) m_OwnInstances.Add(instance);
    ForEachLinkedAncestor(this, [&](CObjectType* o) { o->m_Instances.Add(instance); });
}

void CObjectType::RemoveInstance(CGameInstance* instance) {
    if (m_ownApart) m_OwnInstances.Remove(instance);
    ForEachLinkedAncestor(this, [&](CObjectType* o) { o->m_Instances.Remove(instance); });
}

// Copies the whole of m_Instances, so the result is the object's own instances only while no
// child's instance has joined that list. From then on AddInstance and RemoveInstance keep both
// lists; the early return stops a second call from entering everything twice.
void CObjectType::KeepOwnListApart() {
    if (m_ownApart) return;
    m_ownApart = true;
    // A step pass over the object's instances walks the other list now.
    VM_PassListsMoved();
    for (int k = 0; k < m_Instances.count; ++k) m_OwnInstances.Add(m_Instances.items[k]);
}

void CObjectType::ClearInstanceLists() {
    m_OwnInstances.Clear();
    m_Instances.Clear();
}

// Does for a batch what RemoveInstance does for one instance. The vector is taken by value because
// it is sorted below.
void Object_RemoveInstances(std::vector<CGameInstance*> instances) {
    if (instances.empty()) return;
    if (instances.size() == 1) {
        if (CObjectType* object = instances[0]->Object()) object->RemoveInstance(instances[0]);
        return;
    }
    // Each object of theirs with its linked ancestors: the lists RemoveInstance
    // takes one of its instances out of.
    std::unordered_map<const CObjectType*, std::vector<CObjectType*>> chains;
    std::vector<CObjectType*> objects;
    for (const CGameInstance* instance : instances) {
        CObjectType* object = instance->Object();
        if (object == nullptr || chains.count(object) > 0) continue;
        std::vector<CObjectType*>& chain = chains[object];
        ForEachLinkedAncestor(object, [&](CObjectType* o) {
            chain.push_back(o);
            if (std::find(objects.begin(), objects.end(), o) == objects.end()) objects.push_back(o);
        });
    }
    // std::less gives a total order even for pointers to unrelated objects, which the plain
    // operator does not promise; the binary search must use the same order.
    std::sort(instances.begin(), instances.end(), std::less<const CGameInstance*>());
    for (CObjectType* o : objects) {
        o->ForgetInstances([&](const CGameInstance* i) {
            if (!std::binary_search(instances.begin(), instances.end(), i, std::less<const CGameInstance*>()))
                return false;
            // Being in the batch is not enough: the instance leaves this list only if the list's
            // object is in the chain of the instance's own object, as with RemoveInstance.
            const auto chain = chains.find(i->Object());
            return chain != chains.end() &&
                   std::find(chain->second.begin(), chain->second.end(), o) != chain->second.end();
        });
    }
}

void Object_ForgetInstances(const std::vector<CGameInstance*>& instances,
                            const std::function<bool(const CGameInstance*)>& leaving) {
    std::vector<CObjectType*> objects;  // every object whose lists may hold one of them
    for (const CGameInstance* instance : instances)
        for (CObjectType* object : {instance->Object(), instance->PreviousObject()})
            if (object != nullptr && std::find(objects.begin(), objects.end(), object) == objects.end())
                ForEachLinkedAncestor(object, [&](CObjectType* o) {
                    // An object already listed had its ancestors listed with it, so the outer test
                    // can skip its whole walk.
                    if (std::find(objects.begin(), objects.end(), o) == objects.end()) objects.push_back(o);
                });
    // The lists are purged before the marks below change, so the predicate still sees each
    // instance with its previous object.
    for (CObjectType* o : objects) o->ForgetInstances(leaving);
    for (CGameInstance* instance : instances) {
        instance->i_objectless = true;
        instance->SetPreviousObject(nullptr);
    }
}
