// The object-type routines of the "Resource.." group: queries and changes
// of an object type's settings and parent, and types added or removed while
// the game runs. Getters answer -1 for a missing type, setters then do
// nothing.
#include "builtins/resources/Function_AssetResource.h"

#include "foundation/Console.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "world/events/Event_Class.h"
#include "world/objects/Object_EventLists.h"
#include "world/objects/Object_Main.h"
#include "world/objects/World_Object.h"

namespace {

constexpr uint32_t kSolidBit = 1, kVisibleBit = 2, kPersistentBit = 4;

CObjectType* ObjectArg(int argc, const SValue* args) { return Object_Get(Arg_Round(argc, args, 0)); }

template <typename Query>
void AnswerObject(SValue* result, int argc, const SValue* args, Query query) {
    const CObjectType* object = ObjectArg(argc, args);
    *result = SValue_Real(object != nullptr ? double(query(*object)) : -1.0);
}

void SetFlag(int argc, const SValue* args, uint32_t bit) {
    CObjectType* object = ObjectArg(argc, args);
    if (object == nullptr) return;
    if (Arg_FlagAtLeast(argc, args, 1)) {
        object->m_flags |= bit;
    } else {
        object->m_flags &= ~bit;
    }
}

}  // namespace

WF_BUILTIN(F_ObjectExists) { *result = SValue_Real(ObjectArg(argc, args) != nullptr ? 1 : 0); }
WF_BUILTIN(F_ObjectGetName) { SValue_SetString(result, Object_GetName(Arg_Round(argc, args, 0))); }

WF_BUILTIN(F_ObjectGetSprite) {
    AnswerObject(result, argc, args, [](const CObjectType& o) { return o.m_spriteIndex; });
}
WF_BUILTIN(F_ObjectGetDepth) {
    AnswerObject(result, argc, args, [](const CObjectType& o) { return o.m_depth; });
}
WF_BUILTIN(F_ObjectGetMask) {
    AnswerObject(result, argc, args, [](const CObjectType& o) { return o.m_maskIndex; });
}
WF_BUILTIN(F_ObjectGetParent) {
    AnswerObject(result, argc, args, [](const CObjectType& o) { return o.m_parentIndex; });
}
WF_BUILTIN(F_ObjectGetSolid) {
    AnswerObject(result, argc, args, [](const CObjectType& o) { return o.IsSolid() ? 1 : 0; });
}
WF_BUILTIN(F_ObjectGetVisible) {
    AnswerObject(result, argc, args, [](const CObjectType& o) { return o.IsVisible() ? 1 : 0; });
}
WF_BUILTIN(F_ObjectGetPersistent) {
    AnswerObject(result, argc, args, [](const CObjectType& o) { return o.IsPersistent() ? 1 : 0; });
}
WF_BUILTIN(F_ObjectGetPhysics) {
    AnswerObject(result, argc, args, [](const CObjectType& o) { return o.m_usesPhysics ? 1 : 0; });
}

// Whether par is a parent, grandparent... of obj; the chain of parents ends
// in -1, so every type descends from -1. A type is not its own ancestor.
WF_BUILTIN(F_ObjectIsAncestor) {
    const int32_t parent = Arg_Round(argc, args, 1);
    AnswerObject(result, argc, args, [parent](const CObjectType& o) {
        return Object_WalkChain(&o, [parent](const CObjectType* t) { return t->m_parentIndex == parent; }) ? 1 : 0;
    });
}

WF_BUILTIN(F_ObjectSetSprite) {
    if (CObjectType* object = ObjectArg(argc, args)) object->m_spriteIndex = Arg_Round(argc, args, 1);
}
WF_BUILTIN(F_ObjectSetMask) {
    if (CObjectType* object = ObjectArg(argc, args)) object->m_maskIndex = Arg_Round(argc, args, 1);
}
WF_BUILTIN(F_ObjectSetSolid) { SetFlag(argc, args, kSolidBit); }
WF_BUILTIN(F_ObjectSetVisible) { SetFlag(argc, args, kVisibleBit); }
WF_BUILTIN(F_ObjectSetPersistent) { SetFlag(argc, args, kPersistentBit); }
WF_BUILTIN(F_ObjectSetDepth) {
    if (CObjectType* object = Object_Get(Arg_Trunc(argc, args, 0))) object->m_depth = Arg_Trunc(argc, args, 1);
}

// A new parent (or none, for a negative index); refused when it does not
// exist or would close a loop of parents.
WF_BUILTIN(F_ObjectSetParent) {
    const int32_t index = Arg_Trunc(argc, args, 0), parent = Arg_Trunc(argc, args, 1);
    CObjectType* object = Object_Get(index);
    if (object == nullptr || index == parent) return;
    if (parent >= 0) {
        const CObjectType* newParent = Object_Get(parent);
        if (newParent == nullptr) {
            Code_ReportRuntimeError("Setting a non-existing parent.", false);
            return;
        }
        if (newParent->HasAncestor(index)) {
            Code_ReportRuntimeError("Creating a cycle in the parent relation.", false);
            return;
        }
    }
    Object_SetParent(object, parent);
    Object_BuildEventLists();
}

WF_BUILTIN(F_ObjectAdd) { *result = SValue_Real(Object_Add()); }

WF_BUILTIN(F_ObjectDelete) {
    const int index = Arg_Round(argc, args, 0);
    if (!Object_Exists(index)) {
        Code_ReportRuntimeError("Trying to delete non-existing object.", false);
        return;
    }
    Object_Delete(index);
    *result = SValue_Real(1);
}

WF_BUILTIN(F_ObjectEventAdd) { DebugConsole->Output("object_event_add :: deprecated function\n"); }

// The event's arguments are checked (a bad type or number is fatal); the
// object's own event is removed and the event lists are made again, so that
// the object runs what it inherits, if anything.
WF_BUILTIN(F_ObjectEventClear) {
    const CObjectType* object = ObjectArg(argc, args);
    if (object == nullptr) return;
    CEvent* event = object->GetEvent(Arg_Round(argc, args, 1), Arg_Round(argc, args, 2));
    if (event == nullptr) return;
    event->Clear();
    Object_BuildEventLists();
}
