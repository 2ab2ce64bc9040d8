// The routines of the "DS.." group and what they share: id arguments looked
// up in the pools (an id that names nothing is reported and answers null) and
// values handed back to game code.
#pragma once

#include <cstdint>

#include "script/Builtin_Functions.h"

class CDS_Stack;
class CDS_Queue;
class CDS_List;
class CDS_Map;
class CDS_Priority;
class CDS_Grid;

// The container named by argument i (rounded, or truncated when asked);
// null after reporting "Data structure with index does not exist.".
CDS_Stack* DSArg_Stack(int argc, const SValue* args, int i, bool truncate = false);
CDS_Queue* DSArg_Queue(int argc, const SValue* args, int i);
CDS_List* DSArg_List(int argc, const SValue* args, int i, bool truncate = false);
CDS_Map* DSArg_Map(int argc, const SValue* args, int i);
CDS_Priority* DSArg_Priority(int argc, const SValue* args, int i);
CDS_Grid* DSArg_Grid(int argc, const SValue* args, int i, bool truncate = false);

// Results: a copy with the kind word whole, a copy with the marks dropped, a
// real, undefined.
void DS_Return(SValue* result, const SValue* value);
void DS_ReturnUnmarked(SValue* result, const SValue* value);
void DS_ReturnReal(SValue* result, double value);
void DS_ReturnUndefined(SValue* result);

// The arguments of the read builtins: (id, text [, legacy]) through the typed
// readers, whose wrong kinds end the game. False when the text is missing or
// the argument count is not 2 or 3 (reported).
bool DSArg_ReadText(int argc, SValue* args, int32_t* id, const char** text, bool* legacy);

// Stacks, queues, lists (Function_DS_Lists.cpp).
WF_BUILTIN(F_DsStackCreate);
WF_BUILTIN(F_DsStackDestroy);
WF_BUILTIN(F_DsStackClear);
WF_BUILTIN(F_DsStackCopy);
WF_BUILTIN(F_DsStackSize);
WF_BUILTIN(F_DsStackEmpty);
WF_BUILTIN(F_DsStackPush);
WF_BUILTIN(F_DsStackPop);
WF_BUILTIN(F_DsStackTop);
WF_BUILTIN(F_DsStackWrite);
WF_BUILTIN(F_DsStackRead);
WF_BUILTIN(F_DsQueueCreate);
WF_BUILTIN(F_DsQueueDestroy);
WF_BUILTIN(F_DsQueueClear);
WF_BUILTIN(F_DsQueueCopy);
WF_BUILTIN(F_DsQueueSize);
WF_BUILTIN(F_DsQueueEmpty);
WF_BUILTIN(F_DsQueueEnqueue);
WF_BUILTIN(F_DsQueueDequeue);
WF_BUILTIN(F_DsQueueHead);
WF_BUILTIN(F_DsQueueTail);
WF_BUILTIN(F_DsQueueWrite);
WF_BUILTIN(F_DsQueueRead);
WF_BUILTIN(F_DsListCreate);
WF_BUILTIN(F_DsListDestroy);
WF_BUILTIN(F_DsListClear);
WF_BUILTIN(F_DsListCopy);
WF_BUILTIN(F_DsListSize);
WF_BUILTIN(F_DsListEmpty);
WF_BUILTIN(F_DsListAdd);
WF_BUILTIN(F_DsListInsert);
WF_BUILTIN(F_DsListReplace);
WF_BUILTIN(F_DsListSet);
WF_BUILTIN(F_DsListSetPost);
WF_BUILTIN(F_DsListSetPre);
WF_BUILTIN(F_DsListDelete);
WF_BUILTIN(F_DsListFindIndex);
WF_BUILTIN(F_DsListFindValue);
WF_BUILTIN(F_DsListMarkAsList);
WF_BUILTIN(F_DsListMarkAsMap);
WF_BUILTIN(F_DsListSort);
WF_BUILTIN(F_DsListShuffle);
WF_BUILTIN(F_DsListWrite);
WF_BUILTIN(F_DsListRead);

// Maps (Function_DS_Map.cpp).
WF_BUILTIN(F_DsMapCreate);
WF_BUILTIN(F_DsMapDestroy);
WF_BUILTIN(F_DsMapClear);
WF_BUILTIN(F_DsMapCopy);
WF_BUILTIN(F_DsMapSize);
WF_BUILTIN(F_DsMapEmpty);
WF_BUILTIN(F_DsMapAdd);
WF_BUILTIN(F_DsMapSet);
WF_BUILTIN(F_DsMapSetPost);
WF_BUILTIN(F_DsMapSetPre);
WF_BUILTIN(F_DsMapAddList);
WF_BUILTIN(F_DsMapAddMap);
WF_BUILTIN(F_DsMapReplace);
WF_BUILTIN(F_DsMapReplaceList);
WF_BUILTIN(F_DsMapReplaceMap);
WF_BUILTIN(F_DsMapDelete);
WF_BUILTIN(F_DsMapExists);
WF_BUILTIN(F_DsMapFindValue);
WF_BUILTIN(F_DsMapFindPrevious);
WF_BUILTIN(F_DsMapFindNext);
WF_BUILTIN(F_DsMapFindFirst);
WF_BUILTIN(F_DsMapFindLast);
WF_BUILTIN(F_DsMapWrite);
WF_BUILTIN(F_DsMapRead);

// Priorities and grids (Function_DS_Grid.cpp).
WF_BUILTIN(F_DsPriorityCreate);
WF_BUILTIN(F_DsPriorityDestroy);
WF_BUILTIN(F_DsPriorityClear);
WF_BUILTIN(F_DsPriorityCopy);
WF_BUILTIN(F_DsPrioritySize);
WF_BUILTIN(F_DsPriorityEmpty);
WF_BUILTIN(F_DsPriorityAdd);
WF_BUILTIN(F_DsPriorityChangePriority);
WF_BUILTIN(F_DsPriorityFindPriority);
WF_BUILTIN(F_DsPriorityDeleteValue);
WF_BUILTIN(F_DsPriorityDeleteMin);
WF_BUILTIN(F_DsPriorityFindMin);
WF_BUILTIN(F_DsPriorityDeleteMax);
WF_BUILTIN(F_DsPriorityFindMax);
WF_BUILTIN(F_DsPriorityWrite);
WF_BUILTIN(F_DsPriorityRead);
WF_BUILTIN(F_DsGridCreate);
WF_BUILTIN(F_DsGridDestroy);
WF_BUILTIN(F_DsGridCopy);
WF_BUILTIN(F_DsGridResize);
WF_BUILTIN(F_DsGridWidth);
WF_BUILTIN(F_DsGridHeight);
WF_BUILTIN(F_DsGridClear);
WF_BUILTIN(F_DsGridSet);
WF_BUILTIN(F_DsGridSetUnchecked);
WF_BUILTIN(F_DsGridSetPre);
WF_BUILTIN(F_DsGridSetPost);
WF_BUILTIN(F_DsGridAdd);
WF_BUILTIN(F_DsGridMultiply);
WF_BUILTIN(F_DsGridSetRegion);
WF_BUILTIN(F_DsGridAddRegion);
WF_BUILTIN(F_DsGridMultiplyRegion);
WF_BUILTIN(F_DsGridSetDisk);
WF_BUILTIN(F_DsGridAddDisk);
WF_BUILTIN(F_DsGridMultiplyDisk);
WF_BUILTIN(F_DsGridSetGridRegion);
WF_BUILTIN(F_DsGridAddGridRegion);
WF_BUILTIN(F_DsGridMultiplyGridRegion);
WF_BUILTIN(F_DsGridGet);
WF_BUILTIN(F_DsGridGetUnchecked);
WF_BUILTIN(F_DsGridGetSum);
WF_BUILTIN(F_DsGridGetMax);
WF_BUILTIN(F_DsGridGetMin);
WF_BUILTIN(F_DsGridGetMean);
WF_BUILTIN(F_DsGridGetDiskSum);
WF_BUILTIN(F_DsGridGetDiskMin);
WF_BUILTIN(F_DsGridGetDiskMax);
WF_BUILTIN(F_DsGridGetDiskMean);
WF_BUILTIN(F_DsGridValueExists);
WF_BUILTIN(F_DsGridValueX);
WF_BUILTIN(F_DsGridValueY);
WF_BUILTIN(F_DsGridValueDiskExists);
WF_BUILTIN(F_DsGridValueDiskX);
WF_BUILTIN(F_DsGridValueDiskY);
WF_BUILTIN(F_DsGridShuffle);
WF_BUILTIN(F_DsGridWrite);
WF_BUILTIN(F_DsGridRead);
WF_BUILTIN(F_DsGridSort);

// ds_set_precision, ds_exists (Function_DS.cpp).
WF_BUILTIN(F_DsSetPrecision);
WF_BUILTIN(F_DsExists);
