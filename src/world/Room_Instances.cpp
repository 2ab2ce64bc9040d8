// A room's instances: adding one, and freeing the marked ones.
#include <initializer_list>

#include "script/Code_Main.h"
#include "script/World_Access.h"
#include "script/World_Object.h"
#include "world/Instance_Table.h"
#include "world/World_Instances.h"

namespace {

// Takes the instance out of every pending list, so that nothing touches it
// once it is freed.
void ForgetPending(CGameInstance* instance) {
    g_InstanceChangeArray.Remove(instance);
    g_InstanceDepthChangeArray.Remove(instance);
    g_InstanceActivateArray.Remove(instance);
}

// The order matters: unregistering reads the id and unlinking reads the links, so both must come
// before the delete. The list passed must be the one that holds the instance.
void Free(SInstanceList& list, CGameInstance* instance) {
    Instance_Unregister(instance);
    ForgetPending(instance);
    list.Unlink(instance);
    delete instance;
}

}  // namespace

CGameInstance* CGameRoom::AddInstance(float x, float y, int32_t object) {
    CGameInstance* instance = new CGameInstance(x, y, Instance_NewId(), object, true);
    instance->CreatePhysicsBody(this);
    m_Active.InsertByDepth(instance);
    Instance_Register(instance);
    return instance;
}

void CGameRoom::RemoveMarked() {
    for (CGameInstance* i = m_Active.first; i != nullptr;) {
        // Read before Free, which deletes the node the loop stands on.
        CGameInstance* next = i->i_next;
        if (i->i_marked) Free(m_Active, i);
        i = next;
    }
}

void CGameRoom::RemoveInstance(CGameInstance* instance) {
    // The list that holds it: the one whose head its links lead back to.
    CGameInstance* head = instance;
    while (head->i_prev != nullptr) head = head->i_prev;
    // A head that is not the deactivated list's first is taken to be the active list's, so the
    // instance must be linked in one of this room's two lists.
    Free(head == m_Deactivated.first ? m_Deactivated : m_Active, instance);
}

void CGameRoom::FreeInstances() {
    for (SInstanceList* list : {&m_Active, &m_Deactivated})
        while (list->first != nullptr) Free(*list, list->first);
}

// Moves instances whose i_deactivated flag disagrees with their list. The second loop also passes
// those the first just activated, but their flag is clear, so they stay. The object's own list is
// kept in step with the active one.
void CGameRoom::UpdateActivation() {
    for (CGameInstance* i = m_Deactivated.first; i != nullptr;) {
        // Taken first because relinking overwrites i_next.
        CGameInstance* next = i->i_next;
        if (!i->i_deactivated) {
            m_Deactivated.Unlink(i);
            m_Active.InsertByDepth(i);
            if (i->i_object != nullptr) i->i_object->AddInstance(i);
        }
        i = next;
    }
    for (CGameInstance* i = m_Active.first; i != nullptr;) {
        CGameInstance* next = i->i_next;
        if (i->i_deactivated) {
            m_Active.Unlink(i);
            m_Deactivated.Append(i);
            if (i->i_object != nullptr) i->i_object->RemoveInstance(i);
        }
        i = next;
    }
}

void CGameRoom::CreateRecordedInstances() {
    for (const SRoomInstanceRecord& r : *m_instanceRecords) {
        if (r.object < 0) continue;
        auto* instance = new CGameInstance(float(r.x), float(r.y), r.id, r.object, true);
        instance->i_creationcode = r.creationCode >= 0 ? Code_List_Get(r.creationCode) : nullptr;
        instance->SetImageXScale(r.xscale);
        instance->SetImageYScale(r.yscale);
        instance->i_imageblend = Room_RecordBlend(r.colour);
        instance->i_imagealpha = Room_RecordAlpha(r.colour);
        instance->SetImageAngle(r.rotation);
        // Made after the scales and the angle are set, so the body's creation can read them.
        instance->CreatePhysicsBody(this);
        m_Active.InsertByDepth(instance);
        Instance_Register(instance);
        // The id is queued here; no creation code runs in this loop.
        m_pendingCreation.push_back(r.id);
    }
}

// Copies are built with the ids of their sources, so registering one replaces the source in the id
// table and lookups then find the copy. Freeing the source later leaves that entry alone, as
// Instance_Unregister compares pointers.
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
