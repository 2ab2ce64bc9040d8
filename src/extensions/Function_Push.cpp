// The push-notification group.
#include "extensions/Function_Push.h"

#include "builtins/Builtin_Groups.h"

namespace {

// Every builtin of the group in registration order, which fixes their ids;
// a null routine marks one that is not built yet (it fails when called).
constexpr SBuiltinRow kPushRows[] = {
    {"push_local_notification", 4, nullptr},
    {"push_get_first_local_notification", 1, nullptr},
    {"push_get_next_local_notification", 1, nullptr},
    {"push_cancel_local_notification", 1, nullptr},
};

}  // namespace

void InitPushFunctions() { Code_Function_AddRows(kPushRows); }

void Push_InstallBuiltins() { Builtin_SetGroupRegistrar(BUILTIN_SLOT_PUSH, &InitPushFunctions); }
