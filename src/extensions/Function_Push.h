// The registrar of the push-notification group. This layer lies above the builtins, so
// start-up installs the registrar into the registration pass's slot.
#pragma once

#include <cstdint>

#include "script/Builtin_Functions.h"

void InitPushFunctions();
// Installs InitPushFunctions into its slot of the registration pass, and the
// notification pass into the asynchronous stage.
void Push_InstallBuiltins();

// For a notification service (any thread): puts an event at the head of the
// queue under its lock.
void Push_QueueEvent(int32_t flag, int32_t type, const char* text);
// The per-step notification pass (nothing to deliver on this platform).
void Push_ProcessEvents();
// The number of queued events, and their release (tests, shut-down).
int Push_QueuedCount();
void Push_FreeEvents();
