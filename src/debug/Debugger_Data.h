// The debugger's data requests that read live game memory: arrays by the
// references handed out in replies, buffer pages, surface and texture pixels,
// and watch expressions the editor compiled to bytecode.
//
// An array reference is an opaque 64-bit number, never an address: the link
// keeps a reference count on every array it has named, so a reference stays
// valid until the table is emptied (the game runs on, the link closes, or
// the table is full), and a reference from an older table names nothing.
#pragma once

#include <cstdint>

#include "debug/Debugger_Wire.h"

struct SValueArray;

uint64_t Debug_ArrayReference(SValueArray* array);
// The array of a reference, null when it names none.
SValueArray* Debug_FindArray(uint64_t reference);
// Gives back every array the link holds; older references name nothing.
void Debug_ReleaseArrays();
// Frees what the link keeps for watches and arrays (the link's shut-down).
void Debug_ReleaseDataState();

// The payloads and replies of the data requests (false: the request is
// damaged and nothing is answered).
bool Debug_SendWatches(CDebugReader& in, CDebugWriter* out);        // 9
bool Debug_SendArrays(CDebugReader& in, CDebugWriter* out);         // 11
bool Debug_SendBufferPages(CDebugReader& in, CDebugWriter* out);    // 15
bool Debug_SendSurfacePixels(CDebugReader& in, CDebugWriter* out);  // 17
