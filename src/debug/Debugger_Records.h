// The records that describe game state inside debugger replies: values,
// variable lists, instances, data structures, the game's structure and the
// stopped and running states. Every read goes through the same checked
// lookups game code uses (instance ids, pool slots); what is gone is
// answered as missing.
#pragma once

#include <cstdint>

#include "debug/Debugger_Wire.h"

struct SValue;
class CVariableList;
class CGameInstance;
struct SVMContext;

// A page of a container or array: a negative first element asks for the
// whole of a small one (at most limit elements, else none) from 0; otherwise
// at most limit elements from first. first becomes the page's start; the
// element count is answered.
int32_t Debug_PageRange(int32_t total, int32_t* first, int32_t limit);
void Debug_WriteValue(CDebugWriter* out, const SValue* value);
void Debug_WriteVariableList(CDebugWriter* out, const CVariableList* list, bool wanted);
void Debug_WriteInstance(CDebugWriter* out, CGameInstance* instance);
void Debug_WriteInstanceList(CDebugWriter* out, bool wanted);
void Debug_WriteDSCounts(CDebugWriter* out);
// Command 12's record of one container (kind 0 list ... 5 grid).
void Debug_WriteContainer(CDebugWriter* out, uint32_t kind, int32_t index, int32_t first);
// Command 16: sets one element; false when it does not exist.
bool Debug_SetContainerElement(uint32_t kind, int32_t index, int32_t position, int32_t row, const SValue* value);
// Command 2's sections.
void Debug_WriteGameStructure(CDebugWriter* out);
// Command 10's bodies.
void Debug_WriteStoppedState(CDebugWriter* out, int32_t flags);
void Debug_WriteGlobalState(CDebugWriter* out, int32_t flags);
