// The buffer builtins' shared checks and the asynchronous save and load
// groups (Function_Buffer_Async.cpp) and vertex-buffer copies
// (Function_Buffer_Vertex.cpp).
#pragma once

#include <cstdint>

#include "script/Builtin_Functions.h"

class IBuffer;

// An integer argument: a real truncated, or a 32/64-bit integer as it is.
int64_t BufferArg_Int(const SValue* args, int i);

// Checks the argument count and kinds against a pattern, one letter per
// argument: 'n' a number, 's' a string, '*' anything. Reports "<prefix>Illegal
// argument count" or "<prefix>Illegal argument type" and answers false.
bool BufferArg_Check(int argc, const SValue* args, const char* pattern, const char* prefix = "");
// The buffer named by argument i (truncated), or null.
IBuffer* BufferArg_Find(const SValue* args, int i);
// The same, reporting "<prefix>Illegal Buffer Index" when there is none.
IBuffer* BufferArg_Get(const SValue* args, int i, const char* prefix = "");

WF_BUILTIN(F_BUFFER_Save_Async);
WF_BUILTIN(F_BUFFER_Load_Async);
WF_BUILTIN(F_BUFFER_Async_Group_Begin);
WF_BUILTIN(F_BUFFER_Async_Group_End);
WF_BUILTIN(F_BUFFER_Async_Group_Option);
// Function_Buffer_Vertex.cpp
WF_BUILTIN(F_BUFFER_Create_From_Vertex_Buffer);
WF_BUILTIN(F_BUFFER_Create_From_Vertex_Buffer_Ext);
WF_BUILTIN(F_BUFFER_Copy_From_Vertex_Buffer);

// Forgets the open group, the pending entries and the options (tests).
void Buffer_AsyncReset();
