// The push-notification group: this platform has no notification service,
// so the builtins answer that nothing is supported. The event queue stands
// ready for a service that would fill it; the per-step pass has nothing to
// deliver.
#include "extensions/Function_Push.h"

#include <mutex>
#include <string>

#include "builtins/Builtin_Groups.h"
#include "foundation/Console.h"
#include "world/async/Async_Requests.h"

namespace {

struct SPushEvent {
    int32_t flag;
    int32_t type;
    std::string text;
    bool hasText;
    SPushEvent* next;
};

// The push notifications waiting for the step.
struct SPushQueue {
    std::mutex pushLock;  // "PushQMutex": guards the list
    SPushEvent* pushHead = nullptr;
};
SPushQueue& PushQueue() {
    static SPushQueue state;
    return state;
}

void F_PushLocalNotification(SValue* result, CInstance*, CInstance*, int, SValue*) {
    DebugConsole->Output("Push notification functionality not supported on this platform\n");
    SValue_SetReal(result, 0.0);
}

// The getters and the cancel find nothing and leave their argument alone.
void F_PushNothing(SValue* result, CInstance*, CInstance*, int, SValue*) { SValue_SetReal(result, -1.0); }

// Every builtin of the group in registration order, which fixes their ids.
constexpr SBuiltinRow kPushRows[] = {
    {"push_local_notification", 4, &F_PushLocalNotification},
    {"push_get_first_local_notification", 1, &F_PushNothing},
    {"push_get_next_local_notification", 1, &F_PushNothing},
    {"push_cancel_local_notification", 1, &F_PushNothing},
};

}  // namespace

void Push_QueueEvent(int32_t flag, int32_t type, const char* text) {
    auto* event = new SPushEvent{flag, type, text != nullptr ? text : "", text != nullptr, nullptr};
    DebugConsole->Output("Queue PushEvent: type=%d\n", type);
    std::lock_guard<std::mutex> hold(PushQueue().pushLock);
    event->next = PushQueue().pushHead;
    PushQueue().pushHead = event;
}

int Push_QueuedCount() {
    std::lock_guard<std::mutex> hold(PushQueue().pushLock);
    int n = 0;
    for (SPushEvent* e = PushQueue().pushHead; e != nullptr; e = e->next) ++n;
    return n;
}

void Push_FreeEvents() {
    std::lock_guard<std::mutex> hold(PushQueue().pushLock);
    while (PushQueue().pushHead != nullptr) {
        SPushEvent* next = PushQueue().pushHead->next;
        delete PushQueue().pushHead;
        PushQueue().pushHead = next;
    }
}

// No platform service here: nothing is delivered and the list is kept.
void Push_ProcessEvents() {}

void InitPushFunctions() {
    DebugConsole->Output("InitPushFunctions...\n");
    Code_Function_AddRows(kPushRows);
}

void Push_InstallBuiltins() {
    Builtin_SetGroupRegistrar(BUILTIN_SLOT_PUSH, &InitPushFunctions);
    Async_SetSourceDrain(ASYNC_SOURCE_PUSH, &Push_ProcessEvents);
}
