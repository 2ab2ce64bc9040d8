// The event builtins: running an event of the calling instance's object, of
// a named object, a user event, or the parent's handler of the running
// event, all through the event performer.
#include "builtins/services/Function_Misc.h"
#include "script/Builtin_Args.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Perform.h"
#include "world/objects/Object_Main.h"
#include "world/objects/World_Object.h"

void F_EventPerform(SValue*, CInstance* self, CInstance* other, int argc, SValue* args) {
    PerformInstanceEvent(AsGameInstance(self), AsGameInstance(other), Arg_Round(argc, args, 0),
                         Arg_Round(argc, args, 1));
}

void F_EventUser(SValue*, CInstance* self, CInstance* other, int argc, SValue* args) {
    PerformInstanceEvent(AsGameInstance(self), AsGameInstance(other), EVENT_OTHER,
                         OTHER_USER_0 + Arg_Round(argc, args, 0));
}

void F_EventPerformObject(SValue*, CInstance* self, CInstance* other, int argc, SValue* args) {
    PerformObjectEvent(AsGameInstance(self), AsGameInstance(other), Arg_Round(argc, args, 0), Arg_Round(argc, args, 1),
                       Arg_Round(argc, args, 2));
}

void F_EventInherited(SValue*, CInstance* self, CInstance* other, int, SValue*) {
    // During a timeline moment the current event names the timeline, not an
    // object: there is no parent handler to run.
    if (Game().event.type < 0 || Game().event.type >= kEventTypeCount) return;
    // A parent index that names no object finds no handler: nothing runs.
    const CObjectType* object = Object_Get(Game().event.object);
    if (object == nullptr || object->m_parentIndex < 0) return;
    PerformObjectEvent(AsGameInstance(self), AsGameInstance(other), object->m_parentIndex, Game().event.type,
                       Game().event.number);
}
