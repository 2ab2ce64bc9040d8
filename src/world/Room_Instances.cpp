// A room's instances: adding one, and freeing the marked ones.
#include <initializer_list>

#include "script/World_Access.h"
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
        CGameInstance* next = i->i_next;
        if (i->i_marked) Free(m_Active, i);
        i = next;
    }
}

void CGameRoom::RemoveInstance(CGameInstance* instance) {
    // The list that holds it: the one whose head its links lead back to.
    CGameInstance* head = instance;
    while (head->i_prev != nullptr) head = head->i_prev;
    Free(head == m_Deactivated.first ? m_Deactivated : m_Active, instance);
}

void CGameRoom::FreeInstances() {
    for (SInstanceList* list : {&m_Active, &m_Deactivated})
        while (list->first != nullptr) Free(*list, list->first);
}
