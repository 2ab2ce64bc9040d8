// The names of events, for compiled code names ("Object.<name>.<event>.0")
// and error messages.
#pragma once

#include <string>

// Short names: "Create", "Alarm 3", "BeginStep", "<Left>", "press <Enter>", ...
std::string Event_GetName(int type, int subtype);
// Long names for messages: "Create Event", "Alarm Event for alarm 3", ...
std::string Event_GetFullName(int type, int subtype);
std::string Event_KeyName(int key);
// "Begin" for 1, "End" for 2, "" otherwise.
const char* Event_StepKindName(int subtype);
const char* Event_MouseSubtypeName(int subtype);
const char* Event_OtherSubtypeName(int subtype);
const char* Event_AsyncSubtypeName(int subtype);
