// The event performer.
#include "world/events/Event_Perform.h"

#include <cstdio>
#include <string>
#include <vector>

#include "gamedata/Script_Main.h"
#include "gamedata/TimeLine_Class.h"
#include "gamedata/TimeLine_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "script/World_Access.h"
#include "value/SValue.h"
#include "world/events/Event_Class.h"
#include "world/instances/World_Instances.h"
#include "world/objects/Object_Main.h"

namespace {

// The first present event of (type, subtype) along the object's chain.
CEvent* SearchChain(int objectIndex, int type, int subtype, int* foundIn) {
    CEvent* found = nullptr;
    Object_WalkChain(Object_Get(objectIndex), [&](const CObjectType* o) {
        found = o->OwnEvent(type, subtype);
        if (found != nullptr) *foundIn = o->m_index;
        return found != nullptr;
    });
    return found;
}

// While a room change is pending, only create and destroy events of
// persistent instances, or of any instance in a persistent room, run.
bool PassesRoomChange(const CGameInstance* self, int type) {
    if (Game().newRoom == -1) return true;
    if (type != EVENT_CREATE && type != EVENT_DESTROY) return false;
    return (self != nullptr && self->i_persistent) || (Game().room != nullptr && Game().room->m_persistent);
}

int RunHandler(CGameInstance* self, CGameInstance* other, CEvent* event, int foundIn, int type, int subtype);

// The handler of (type, subtype) for an object, searched along the chains.
CEvent* SearchHandler(int objectIndex, int type, int subtype, int* foundIn) {
    if (CEvent* event = SearchChain(objectIndex, type, subtype, foundIn)) return event;
    if (type != EVENT_COLLISION) return nullptr;
    // A collision with a child of the object that has the event.
    const CObjectType* other = Object_Get(subtype);
    if (other == nullptr || other->m_parentIndex < 0) return nullptr;
    CEvent* event = nullptr;
    Object_WalkChain(Object_Get(other->m_parentIndex), [&](const CObjectType* ancestor) {
        event = SearchChain(objectIndex, type, ancestor->m_index, foundIn);
        return event != nullptr;
    });
    return event;
}

}  // namespace

CEvent* Event_SearchHandler(int objectIndex, int type, int subtype, int* foundIn) {
    if (subtype < 0 || type < 0 || type >= kEventTypeCount) {
        Code_ReportRuntimeError("Invalid event argument", true);
        return nullptr;
    }
    SObjectTable& table = Game().objectTable;
    int found = -1;
    CEvent* event = SearchHandler(objectIndex, type, subtype, &found);
    table.handlers[Event_HandlerPlace(objectIndex, type, subtype)] = {objectIndex, type,  subtype,
                                                                      found,       event, table.handlerGeneration};
    if (event != nullptr) *foundIn = found;
    return event;
}

int PerformEvent(CGameInstance* self, CGameInstance* other, int objectIndex, int type, int subtype) {
    int foundIn = -1;
    CEvent* event = Event_FindHandler(objectIndex, type, subtype, &foundIn);
    return RunHandler(self, other, event, foundIn, type, subtype);
}

namespace {

int RunHandler(CGameInstance* self, CGameInstance* other, CEvent* event, int foundIn, int type, int subtype) {
    if (event == nullptr) return 0;
    if (++Game().eventDepth > kEventDepthLimit) {
        Code_ReportRuntimeError(
            "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting", true);
        --Game().eventDepth;
        return 0;
    }
    const SEventGlobals saved = Game().event;
    Game().event = {foundIn, type, subtype};
    event->Execute(self, other);
    --Game().eventDepth;
    Game().event = saved;
    return 1;
}

}  // namespace

void CEventHandlerPass::Open() {
    m_tried = true;
    CGame& game = Game();
    // A handler that runs no bytecode, and one past the depth limit, take
    // the single perform (which reports the latter for every instance).
    if (m_handler == nullptr || game.eventDepth + 1 > kEventDepthLimit) return;
    if (!Code_BeginEventPass(m_machine, m_handler->m_pCode)) return;
    // Every perform puts the globals back as it found them: set once, they
    // hold for each instance of the pass.
    m_saved = game.event;
    game.event = {m_foundIn, m_type, m_subtype};
    m_savedRelative = game.actionRelative;
    m_open = true;
}

void CEventHandlerPass::PerformOther(CGameInstance* instance, IVMPassWalk* walk) {
    if (!m_found) {
        m_handler = Event_FindHandler(m_objectIndex, m_type, m_subtype, &m_foundIn);
        m_found = true;
    }
    if (!PassesRoomChange(instance, m_type)) return;
    if (!m_tried) Open();
    if (!m_open) {
        RunHandler(instance, instance, m_handler, m_foundIn, m_type, m_subtype);
        return;
    }
    RunOpen(instance, walk);
}

CEventHandlerPass::~CEventHandlerPass() {
    if (!m_open) return;
    m_machine.End();
    Game().event = m_saved;
    Game().actionRelative = m_savedRelative;
}

namespace {

// The parent of the object the running event's handler was found in, whose
// handler event_inherited runs; -1 when there is none (no event, as during
// a timeline moment, no such object, no parent). A parent index that names
// no object finds no handler later.
int InheritedParent() {
    const SEventGlobals& current = Game().event;
    if (current.type < 0 || current.type >= kEventTypeCount) return -1;
    const CObjectType* object = Object_Get(current.object);
    return object != nullptr ? object->m_parentIndex : -1;
}

}  // namespace

int Event_PerformInherited(CGameInstance* self, CGameInstance* other) {
    const int parent = InheritedParent();
    if (parent < 0) return 0;
    return PerformObjectEvent(self, other, parent, Game().event.type, Game().event.number);
}

namespace {

// The code of the handler of (type, number) for the object, when the
// machine may run it itself for self (Event_FindInherited,
// Event_FindPerformed); null for anything else. What the perform would
// report (an invalid event, the depth limit) is left to it.
CCode* RunnableHandler(CGameInstance* self, int objectIndex, int type, int number, int32_t* foundIn) {
    if (objectIndex < 0 || type < 0 || type >= kEventTypeCount || number < 0 || Game().eventDepth >= kEventDepthLimit ||
        !PassesRoomChange(self, type))
        return nullptr;
    int found = -1;
    const CEvent* event = Event_FindHandler(objectIndex, type, number, &found);
    CCode* const code = event != nullptr ? event->m_pCode : nullptr;
    if (!g_VMEnabled || code == nullptr || code->m_kind == CODE_CONSTANT || code->m_pBytecode == nullptr ||
        code->m_pBytecode->m_size <= 0 || code->m_pBytecode->m_maxStack < 0)
        return nullptr;
    *foundIn = found;
    return code;
}

}  // namespace

CCode* Event_FindInherited(CGameInstance* self, int32_t* foundIn) {
    const SEventGlobals current = Game().event;
    return RunnableHandler(self, InheritedParent(), current.type, current.number, foundIn);
}

CCode* Event_FindPerformed(CGameInstance* self, int type, int number, int32_t* foundIn) {
    if (self == nullptr) return nullptr;
    return RunnableHandler(self, self->i_objindex, type, number, foundIn);
}

int PerformObjectEvent(CGameInstance* self, CGameInstance* other, int objectIndex, int type, int subtype) {
    if (!PassesRoomChange(self, type)) return 0;
    return PerformEvent(self, other, objectIndex, type, subtype);
}

int PerformInstanceEvent(CGameInstance* self, CGameInstance* other, int type, int subtype) {
    if (self == nullptr) return 0;
    return PerformObjectEvent(self, other, self->i_objindex, type, subtype);
}

void PerformEventAllInstances(int type, int subtype) {
    if (Game().newRoom != -1 || Game().room == nullptr) return;
    for (CGameInstance* i = Game().room->m_Active.first; i != nullptr;) {
        CGameInstance* next = i->i_next;
        if (i->IsActive() && PassesRoomChange(i, type)) PerformEvent(i, i, i->i_objindex, type, subtype);
        i = next;
    }
}

void TimeLine_PerformMoment(CGameInstance* self, CGameInstance* other, int timeline, int moment) {
    if (Game().newRoom != -1) return;
    const CTimeLine* t = TimeLine_Get(timeline);
    if (t == nullptr || moment < 0 || moment >= t->GetCount()) return;
    CEvent* event = Event_OfMoment(t->GetEvent(moment));
    const int32_t script = t->GetScript(moment);
    if (script < 0 && (event == nullptr || !event->IsPresent())) return;
    const SEventGlobals saved = Game().event;
    Game().event = {timeline, kEventTypeTimeline, t->GetTime(moment)};
    if (script >= 0) {
        SValue result = SValue_Undefined();
        Script_Perform(script, self, other, 0, &result, nullptr);
        SValue_Release(&result);
    } else {
        event->Execute(self, other);
    }
    Game().event = saved;
}

void Event_SetLibraryInitCode(const char* const* texts, int count) {
    CGame& game = Game();
    game.libraryInitCode.clear();
    for (int i = 0; i < count; ++i) game.libraryInitCode.emplace_back(texts[i] != nullptr ? texts[i] : "");
    game.hasLibraryInitCode = true;
}

bool Event_RunLibraryInitCode() {
    CGame& game = Game();
    if (!game.hasLibraryInitCode) return false;
    // A copy: the code run may set the texts anew.
    const std::vector<std::string> texts = game.libraryInitCode;
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        if (text.empty()) continue;
        CCode* code = CCode::FromSource(text.c_str(), false);
        char name[32];
        std::snprintf(name, sizeof name, "Library.%d", int(i));
        if (code->Compile(name)) {
            CGameInstance* temporary = new CGameInstance(0, 0, 0, 0, false);
            SValue result = SValue_Undefined();
            Code_ExecuteAndReport(temporary, temporary, code, &result);
            SValue_Release(&result);
            delete temporary;
        } else {
            const char* error = Code_ErrorState().lastErrorText != nullptr ? Code_ErrorState().lastErrorText : "";
            Code_ReportRuntimeError((std::string("COMPILATION ERROR in library initialization code\n") + error).c_str(),
                                    true);
        }
        delete code;
    }
    return true;
}

void Event_FreeLibraryInitCode() {
    Game().libraryInitCode.clear();
    Game().hasLibraryInitCode = false;
}
