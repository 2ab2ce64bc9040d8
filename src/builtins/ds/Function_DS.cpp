// The "DS.." group: stacks, queues, lists, maps, priorities and grids by id,
// with the checks every one of them shares.
#include "builtins/ds/Function_DS.h"

#include <cmath>

#include "builtins/Builtin_Registrars.h"
#include "builtins/files/Function_File.h"
#include "ds/DS_Pools.h"
#include "ds/DS_Value.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

namespace {

// The two modes differ for fractional ids: 2.7 names container 3 when rounded and 2 when
// truncated. The DSArg lookups below read their ids through here, so the choice is made in one
// place.
int32_t IdArg(int argc, const SValue* args, int i, bool truncate) {
    return truncate ? Arg_Trunc(argc, args, i) : Arg_Round(argc, args, i);
}

// A template, so that the six container types share one null check and one message.
template <typename T>
T* Found(T* container) {
    // The report does not stop the lookup: null still goes back through the DSArg function, so a
    // builtin has to test the pointer before it uses it.
    if (container == nullptr) DS_ReportError(kDSNoSuchIndex);
    return container;
}

}  // namespace

// The steps run inside out: the argument becomes an id, the pool turns the id into a pointer, and
// Found reports a null one.
CDS_Stack* DSArg_Stack(int argc, const SValue* args, int i, bool truncate) {
    return Found(DS_GetStack(IdArg(argc, args, i, truncate)));
}
// Queues, maps and priorities have no truncating form. The fixed false makes a fractional id
// round, so 1.6 names queue 2.
CDS_Queue* DSArg_Queue(int argc, const SValue* args, int i) { return Found(DS_GetQueue(IdArg(argc, args, i, false))); }
CDS_List* DSArg_List(int argc, const SValue* args, int i, bool truncate) {
    return Found(DS_GetList(IdArg(argc, args, i, truncate)));
}
CDS_Map* DSArg_Map(int argc, const SValue* args, int i) { return Found(DS_GetMap(IdArg(argc, args, i, false))); }
CDS_Priority* DSArg_Priority(int argc, const SValue* args, int i) {
    return Found(DS_GetPriority(IdArg(argc, args, i, false)));
}
// ds_grid_sort asks for truncation while the other grid builtins round, so an id of 2.7 sorts grid
// 2 but reads from grid 3 in ds_grid_get.
CDS_Grid* DSArg_Grid(int argc, const SValue* args, int i, bool truncate) {
    return Found(DS_GetGrid(IdArg(argc, args, i, truncate)));
}

// There is no separate release here, unlike in the three functions below: the slot copy is the
// same call that stores over live grid cells.
void DS_Return(SValue* result, const SValue* value) { DS_SlotCopy(result, value); }

// The old result is released before the value is read, so the value must not be the result itself
// or something that only the result keeps alive.
void DS_ReturnUnmarked(SValue* result, const SValue* value) {
    DS_SlotRelease(result);
    DS_CopyUnmarked(result, value);
}

// For answers that are plain numbers, such as sizes, sums and new ids. Flags go through here as
// well, as 1 or 0.
void DS_ReturnReal(SValue* result, double value) {
    // The assignment that follows only overwrites the slot, so a string or array still held there
    // would leak without this release.
    DS_SlotRelease(result);
    *result = SValue_Real(value);
}

void DS_ReturnUndefined(SValue* result) {
    // The same order as for a real: release first, because the assignment does not free what it
    // covers.
    DS_SlotRelease(result);
    *result = SValue_Undefined();
}

// On a wrong count the three outputs stay unwritten, so a caller must return on false before it
// looks at them. With two arguments legacy is false; with three it is true only when the last one
// is above 0, so 1 turns it on while 0 and -1 do not.
bool DSArg_ReadText(int argc, SValue* args, int32_t* id, const char** text, bool* legacy) {
    // The read builtins are registered with -1, which accepts any number of arguments, so the
    // count has to be checked here before the arguments are read.
    if (argc < 2 || argc > 3) {
        // The false marks an error that is not fatal; the grid size check passes true for one that
        // is. The caller gets false back and gives up the read.
        Code_ReportRuntimeError(kCodeWrongArgumentCount, false);
        return false;
    }
    *id = Arg_GetInt32(args, 0);
    *text = Arg_GetString(args, 1);
    *legacy = argc == 3 && Arg_GetInt32(args, 2) > 0;
    // A null text also answers false, but nothing is reported here for it.
    return *text != nullptr;
}

// The sign is dropped, so -0.001 sets the same precision as 0.001 and a negative tolerance never
// reaches the comparisons.
WF_BUILTIN(F_DsSetPrecision) { DS_SetPrecision(std::fabs(Arg_Real(argc, args, 0))); }

// Asks the pools directly instead of using a DSArg lookup, because here a missing id is an
// ordinary answer and must not go through the report in Found. Both arguments are rounded.
WF_BUILTIN(F_DsExists) { DS_ReturnReal(result, DS_Exists(Arg_Round(argc, args, 0), Arg_Round(argc, args, 1))); }

namespace {

// Every builtin of the group in registration order, which fixes their ids;
// a null routine marks one that is not built yet (it fails when called).
// ds_map_create takes an optional bucket count and the read builtins an
// optional legacy flag, so they take any number of arguments.
constexpr SBuiltinRow kDSRows[] = {
    {"ds_set_precision", 1, F_DsSetPrecision},
    {"ds_exists", 2, F_DsExists},
    {"ds_stack_create", 0, F_DsStackCreate},
    {"ds_stack_destroy", 1, F_DsStackDestroy},
    {"ds_stack_clear", 1, F_DsStackClear},
    {"ds_stack_copy", 2, F_DsStackCopy},
    {"ds_stack_size", 1, F_DsStackSize},
    {"ds_stack_empty", 1, F_DsStackEmpty},
    {"ds_stack_push", -1, F_DsStackPush},
    {"ds_stack_pop", 1, F_DsStackPop},
    {"ds_stack_top", 1, F_DsStackTop},
    {"ds_stack_write", 1, F_DsStackWrite},
    {"ds_stack_read", -1, F_DsStackRead},
    {"ds_queue_create", 0, F_DsQueueCreate},
    {"ds_queue_destroy", 1, F_DsQueueDestroy},
    {"ds_queue_clear", 1, F_DsQueueClear},
    {"ds_queue_copy", 2, F_DsQueueCopy},
    {"ds_queue_size", 1, F_DsQueueSize},
    {"ds_queue_empty", 1, F_DsQueueEmpty},
    {"ds_queue_enqueue", -1, F_DsQueueEnqueue},
    {"ds_queue_dequeue", 1, F_DsQueueDequeue},
    {"ds_queue_head", 1, F_DsQueueHead},
    {"ds_queue_tail", 1, F_DsQueueTail},
    {"ds_queue_write", 1, F_DsQueueWrite},
    {"ds_queue_read", -1, F_DsQueueRead},
    {"ds_list_create", 0, F_DsListCreate},
    {"ds_list_destroy", 1, F_DsListDestroy},
    {"ds_list_clear", 1, F_DsListClear},
    {"ds_list_copy", 2, F_DsListCopy},
    {"ds_list_size", 1, F_DsListSize},
    {"ds_list_empty", 1, F_DsListEmpty},
    {"ds_list_add", -1, F_DsListAdd},
    {"ds_list_insert", 3, F_DsListInsert},
    {"ds_list_replace", 3, F_DsListReplace},
    {"ds_list_set", 3, F_DsListSet},
    {"ds_list_set_post", 3, F_DsListSetPost},
    {"ds_list_set_pre", 3, F_DsListSetPre},
    {"ds_list_delete", 2, F_DsListDelete},
    {"ds_list_find_index", 2, F_DsListFindIndex},
    {"ds_list_find_value", 2, F_DsListFindValue},
    {"ds_list_mark_as_list", 2, F_DsListMarkAsList},
    {"ds_list_mark_as_map", 2, F_DsListMarkAsMap},
    {"ds_list_sort", 2, F_DsListSort},
    {"ds_list_shuffle", 1, F_DsListShuffle},
    {"ds_list_write", 1, F_DsListWrite},
    {"ds_list_read", -1, F_DsListRead},
    {"ds_map_create", -1, F_DsMapCreate},
    {"ds_map_destroy", 1, F_DsMapDestroy},
    {"ds_map_clear", 1, F_DsMapClear},
    {"ds_map_copy", 2, F_DsMapCopy},
    {"ds_map_size", 1, F_DsMapSize},
    {"ds_map_empty", 1, F_DsMapEmpty},
    {"ds_map_add", 3, F_DsMapAdd},
    {"ds_map_set", 3, F_DsMapSet},
    {"ds_map_set_post", 3, F_DsMapSetPost},
    {"ds_map_set_pre", 3, F_DsMapSetPre},
    {"ds_map_add_list", 3, F_DsMapAddList},
    {"ds_map_add_map", 3, F_DsMapAddMap},
    {"ds_map_replace", 3, F_DsMapReplace},
    {"ds_map_replace_list", 3, F_DsMapReplaceList},
    {"ds_map_replace_map", 3, F_DsMapReplaceMap},
    {"ds_map_delete", 2, F_DsMapDelete},
    {"ds_map_exists", 2, F_DsMapExists},
    {"ds_map_find_value", 2, F_DsMapFindValue},
    {"ds_map_find_previous", 2, F_DsMapFindPrevious},
    {"ds_map_find_next", 2, F_DsMapFindNext},
    {"ds_map_find_first", 1, F_DsMapFindFirst},
    {"ds_map_find_last", 1, F_DsMapFindLast},
    {"ds_map_write", 1, F_DsMapWrite},
    {"ds_map_read", -1, F_DsMapRead},
    {"ds_map_secure_save", 2, &F_DsMapSecureSave},
    {"ds_map_secure_load", 1, &F_DsMapSecureLoad},
    {"ds_priority_create", 0, F_DsPriorityCreate},
    {"ds_priority_destroy", 1, F_DsPriorityDestroy},
    {"ds_priority_clear", 1, F_DsPriorityClear},
    {"ds_priority_copy", 2, F_DsPriorityCopy},
    {"ds_priority_size", 1, F_DsPrioritySize},
    {"ds_priority_empty", 1, F_DsPriorityEmpty},
    {"ds_priority_add", 3, F_DsPriorityAdd},
    {"ds_priority_change_priority", 3, F_DsPriorityChangePriority},
    {"ds_priority_find_priority", 2, F_DsPriorityFindPriority},
    {"ds_priority_delete_value", 2, F_DsPriorityDeleteValue},
    {"ds_priority_delete_min", 1, F_DsPriorityDeleteMin},
    {"ds_priority_find_min", 1, F_DsPriorityFindMin},
    {"ds_priority_delete_max", 1, F_DsPriorityDeleteMax},
    {"ds_priority_find_max", 1, F_DsPriorityFindMax},
    {"ds_priority_write", 1, F_DsPriorityWrite},
    {"ds_priority_read", -1, F_DsPriorityRead},
    {"ds_grid_create", 2, F_DsGridCreate},
    {"ds_grid_destroy", 1, F_DsGridDestroy},
    {"ds_grid_copy", 2, F_DsGridCopy},
    {"ds_grid_resize", 3, F_DsGridResize},
    {"ds_grid_width", 1, F_DsGridWidth},
    {"ds_grid_height", 1, F_DsGridHeight},
    {"ds_grid_clear", 2, F_DsGridClear},
    {"ds_grid_set", 4, F_DsGridSet, F_DsGridSetUnchecked},
    {"ds_grid_set_pre", 4, F_DsGridSetPre},
    {"ds_grid_set_post", 4, F_DsGridSetPost},
    {"ds_grid_add", 4, F_DsGridAdd},
    {"ds_grid_multiply", 4, F_DsGridMultiply},
    {"ds_grid_set_region", 6, F_DsGridSetRegion},
    {"ds_grid_add_region", 6, F_DsGridAddRegion},
    {"ds_grid_multiply_region", 6, F_DsGridMultiplyRegion},
    {"ds_grid_set_disk", 5, F_DsGridSetDisk},
    {"ds_grid_add_disk", 5, F_DsGridAddDisk},
    {"ds_grid_multiply_disk", 5, F_DsGridMultiplyDisk},
    {"ds_grid_set_grid_region", 8, F_DsGridSetGridRegion},
    {"ds_grid_add_grid_region", 8, F_DsGridAddGridRegion},
    {"ds_grid_multiply_grid_region", 8, F_DsGridMultiplyGridRegion},
    {"ds_grid_get", 3, F_DsGridGet, F_DsGridGetUnchecked},
    {"ds_grid_get_sum", 5, F_DsGridGetSum},
    {"ds_grid_get_max", 5, F_DsGridGetMax},
    {"ds_grid_get_min", 5, F_DsGridGetMin},
    {"ds_grid_get_mean", 5, F_DsGridGetMean},
    {"ds_grid_get_disk_sum", 4, F_DsGridGetDiskSum},
    {"ds_grid_get_disk_min", 4, F_DsGridGetDiskMin},
    {"ds_grid_get_disk_max", 4, F_DsGridGetDiskMax},
    {"ds_grid_get_disk_mean", 4, F_DsGridGetDiskMean},
    {"ds_grid_value_exists", 6, F_DsGridValueExists},
    {"ds_grid_value_x", 6, F_DsGridValueX},
    {"ds_grid_value_y", 6, F_DsGridValueY},
    {"ds_grid_value_disk_exists", 5, F_DsGridValueDiskExists},
    {"ds_grid_value_disk_x", 5, F_DsGridValueDiskX},
    {"ds_grid_value_disk_y", 5, F_DsGridValueDiskY},
    {"ds_grid_shuffle", 1, F_DsGridShuffle},
    {"ds_grid_write", 1, F_DsGridWrite},
    {"ds_grid_read", -1, F_DsGridRead},
    {"ds_grid_sort", 3, F_DsGridSort},
};

}  // namespace

// Since the order of the rows fixes the ids, a row put in the middle of the table shifts the id of
// each row after it. The ds_grid_set and ds_grid_get rows carry a second routine, the unchecked
// form used in release mode; a change to one form usually needs a look at the other. The two
// secure map routines are not declared in this group's own header.
void DS_RegisterFunctions() { Code_Function_AddRows(kDSRows); }
