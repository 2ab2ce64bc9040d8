// A room's instances: adding one, and freeing the marked ones.
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

#include "script/Code_Main.h"
#include "script/World_Access.h"
#include "world/instances/Instance_Table.h"
#include "world/instances/World_Instances.h"
#include "world/objects/Object_Main.h"
#include "world/objects/World_Object.h"
#include "world/run/Run_State.h"

namespace {

// Frees instances of the list: each leaves the id table, the pending lists,
// its objects' lists and the room's list. Every list is walked once for all
// of them, so freeing many instances costs about what walking them does. The
// instances are sorted by address, in place, so that a search answers whether
// one leaves: freeing every instance of a large room needs no other memory.
void FreeAll(SInstanceList& list, std::vector<CGameInstance*> instances) {
    if (instances.empty()) return;
    std::sort(instances.begin(), instances.end(), std::less<const CGameInstance*>());
    auto leaving = [&](const CGameInstance* instance) {
        return std::binary_search(instances.begin(), instances.end(), instance, std::less<const CGameInstance*>());
    };
    for (SInstanceArray* pending : Game().PendingChanges()) pending->RemoveAll(leaving);
    Object_ForgetInstances(instances, leaving);
    for (CGameInstance* instance : instances) {
        Instance_Unregister(instance);
        list.Unlink(instance);
        delete instance;
    }
}

std::vector<CGameInstance*> Marked(const SInstanceList& list) {
    std::vector<CGameInstance*> marked;
    for (CGameInstance* i = list.first; i != nullptr; i = i->i_next)
        if (i->i_marked) marked.push_back(i);
    return marked;
}

std::vector<CGameInstance*> All(const SInstanceList& list) {
    std::vector<CGameInstance*> all;
    for (CGameInstance* i = list.first; i != nullptr; i = i->i_next) all.push_back(i);
    return all;
}

}  // namespace

CGameInstance* CGameRoom::AddInstance(float x, float y, int32_t object) {
    CGameInstance* instance = new CGameInstance(x, y, Instance_NewId(), object, true);
    instance->CreatePhysicsBody(this);
    m_Active.InsertByDepth(instance);
    Instance_Register(instance);
    return instance;
}

void CGameRoom::RemoveMarked() { FreeAll(m_Active, Marked(m_Active)); }

void CGameRoom::RemoveInstance(CGameInstance* instance) {
    // The list that holds it: the one whose head its links lead back to.
    CGameInstance* head = instance;
    while (head->i_prev != nullptr) head = head->i_prev;
    FreeAll(head == m_Deactivated.first ? m_Deactivated : m_Active, {instance});
}

void CGameRoom::FreeInstances() {
    for (SInstanceList* list : {&m_Active, &m_Deactivated}) FreeAll(*list, All(*list));
}

void CGameRoom::UpdateActivation() {
    // A marked instance may come back to the active list.
    Game().run.removalsPending = true;
    // Every list is walked once for all the instances that move.
    std::vector<CGameInstance*> moving;
    uint64_t& looked = Game().run.placeVisits;
    for (CGameInstance* i = m_Deactivated.first; i != nullptr; ++looked) {
        CGameInstance* next = i->i_next;
        if (!i->i_deactivated) {
            m_Deactivated.Unlink(i);
            moving.push_back(i);
        }
        i = next;
    }
    std::vector<CGameInstance*> byDepth = moving;
    m_Active.InsertAllByDepth(byDepth);
    // The objects' lists take them in their order in the deactivated list.
    for (CGameInstance* i : moving)
        if (CObjectType* object = i->Object()) object->AddInstance(i);
    moving.clear();
    for (CGameInstance* i = m_Active.first; i != nullptr; ++looked) {
        CGameInstance* next = i->i_next;
        if (i->i_deactivated) {
            m_Active.Unlink(i);
            m_Deactivated.Append(i);
            moving.push_back(i);
        }
        i = next;
    }
    Object_RemoveInstances(moving);
}

void CGameRoom::CreateRecordedInstances() {
    for (const SRoomInstanceRecord& r : *m_instanceRecords) {
        if (r.object < 0) continue;
        auto* instance = new CGameInstance(float(r.x), float(r.y), r.id, r.object, true);
        instance->SetCreationCode(r.creationCode >= 0 ? Code_List_Get(r.creationCode) : nullptr);
        instance->SetImageXScale(r.xscale);
        instance->SetImageYScale(r.yscale);
        instance->i_imageblend = Room_RecordBlend(r.colour);
        instance->i_imagealpha = Room_RecordAlpha(r.colour);
        instance->SetImageAngle(r.rotation);
        instance->CreatePhysicsBody(this);
        m_Active.InsertByDepth(instance);
        Instance_Register(instance);
        m_pendingCreation.push_back(r.id);
    }
}

void CGameRoom::CopyInstances(const CGameRoom& source) {
    for (CGameInstance* o = source.m_Active.first; o != nullptr; o = o->i_next) {
        auto* instance = new CGameInstance(o->i_x, o->i_y, o->i_id, o->i_objindex, false);
        instance->Assign(o, true);
        m_Active.InsertByDepth(instance);
        Instance_Register(instance);
    }
    for (CGameInstance* o = source.m_Deactivated.first; o != nullptr; o = o->i_next) {
        auto* instance = new CGameInstance(o->i_x, o->i_y, o->i_id, o->i_objindex, false);
        instance->Assign(o, false);
        m_Deactivated.Append(instance);
        Instance_Register(instance);
    }
}
