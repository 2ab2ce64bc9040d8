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
    Event_PerformInherited(AsGameInstance(self), AsGameInstance(other));
}
