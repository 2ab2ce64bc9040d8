// The six id pools of the ds_* containers (stacks, queues, lists, maps,
// priorities, grids) and the small by-id interface through which other
// subsystems create, fill, read and destroy maps, lists and queues. Game code
// holds only ids; a pool turns an id into its container.
#pragma once

#include <cstdint>

#include "value/SValue.h"

class CDS_Stack;
class CDS_Queue;
class CDS_List;
class CDS_Map;
class CDS_Priority;
class CDS_Grid;

// The kinds as game code numbers them (ds_type_map ... ds_type_priority).
enum EDSType : int32_t {
    DS_TYPE_MAP = 1,
    DS_TYPE_LIST = 2,
    DS_TYPE_STACK = 3,
    DS_TYPE_QUEUE = 4,
    DS_TYPE_GRID = 5,
    DS_TYPE_PRIORITY = 6,
};

// The report for an id that names no container.
constexpr const char* kDSNoSuchIndex = "Data structure with index does not exist.";

// Where the by-id functions send their non-fatal reports: the runtime error
// reporter unless another receiver is installed (tests capture them; null
// restores the reporter).
using DSErrorReporter = void (*)(const char* text);
void DS_SetErrorReporter(DSErrorReporter reporter);
void DS_ReportError(const char* text);

// --- Pools -----------------------------------------------------------------
// Each pool is an array of container pointers (null for a free id) with a
// count of ids handed out so far. A new container takes the lowest free id,
// else a new id at the end (the array grows by 16 ids). Lookups return null
// for a negative id, an id beyond the count and a free id.

CDS_Stack* DS_GetStack(int32_t id);
CDS_Queue* DS_GetQueue(int32_t id);
CDS_List* DS_GetList(int32_t id);
CDS_Map* DS_GetMap(int32_t id);
CDS_Priority* DS_GetPriority(int32_t id);
CDS_Grid* DS_GetGrid(int32_t id);

// Read-only walks (debugger state dump, grid export of the motion planner).
CDS_Stack* const* DS_GetStackPool(int32_t* count);
CDS_Queue* const* DS_GetQueuePool(int32_t* count);
CDS_List* const* DS_GetListPool(int32_t* count);
CDS_Map* const* DS_GetMapPool(int32_t* count);
CDS_Priority* const* DS_GetPriorityPool(int32_t* count);
CDS_Grid* const* DS_GetGridPool(int32_t* count);

// Destroys every container of every kind and forgets every id, so that the
// next container of each kind takes id 0 again.
void DS_Pools_Reset();

// Registration: stores the container in the lowest free id and returns it.
int32_t DS_Stack_Register(CDS_Stack* stack);
int32_t DS_Queue_Register(CDS_Queue* queue);
int32_t DS_List_Register(CDS_List* list);
int32_t DS_Map_Register(CDS_Map* map);
int32_t DS_Priority_Register(CDS_Priority* priority);
int32_t DS_Grid_Register(CDS_Grid* grid);

// The id the next map will take (the caller stores it with DS_Map_Register).
int32_t DS_Map_AllocIndex();

// Takes a container out of its pool without destroying it (its id becomes
// free); null when the id names nothing.
CDS_List* DS_List_Detach(int32_t id);
CDS_Map* DS_Map_Detach(int32_t id);

// Destroys the container with that id and frees the id; false (nothing
// reported) when the id names nothing.
bool DS_Stack_DestroyId(int32_t id);
bool DS_Queue_DestroyId(int32_t id);
bool DS_List_DestroyId(int32_t id);
bool DS_Map_DestroyId(int32_t id);
bool DS_Priority_DestroyId(int32_t id);
bool DS_Grid_DestroyId(int32_t id);

// 1 when the id names a container of that kind (EDSType), else 0.
int32_t DS_Exists(int32_t id, int32_t type);

// --- Maps by id --------------------------------------------------------------

int32_t DS_Map_Create();
// Empties the map, destroying the nested containers marked in it.
void DS_Map_Clear(int32_t id);
// Adds key -> value unless the key is present (then the map is unchanged).
void DS_Map_AddInt(int32_t id, const char* key, int32_t value);
void DS_Map_AddReal(int32_t id, const char* key, double value);
void DS_Map_AddInt64(int32_t id, const char* key, int64_t value);
void DS_Map_AddString(int32_t id, const char* key, const char* value);
// The nested id must name a map ("Invalid map index for value" otherwise);
// stored as a real marked as a map.
void DS_Map_AddMap(int32_t id, const char* key, int32_t nestedMapId);
// The same for a nested list (stored as a real marked as a list).
void DS_Map_AddList(int32_t id, const char* key, int32_t nestedListId);
// Adds without reporting: the caller passes the id of a map it just made.
void DS_Map_PutReal(int32_t id, const char* key, double value);
void DS_Map_PutString(int32_t id, const char* key, const char* value);
// Destroys the map; an id beyond the pool is reported, a free id inside it
// is left alone.
void DS_DestroyMap(int32_t id);
// A new map (4096 buckets) from count items, each a key text, a double and a
// value text (a null value text takes the double); the first item of a key
// wins. Returns its id.
int32_t DS_CreateMapFromPairs(int32_t count, ...);
struct SDSPair {
    const char* key;
    double real;
    const char* text;
};
int32_t DS_CreateMapFromPairArray(int32_t count, const SDSPair* items);

// --- Lists by id -------------------------------------------------------------

int32_t DS_List_Create();
void DS_List_Clear(int32_t id);
void DS_List_AddInt64(int32_t id, int64_t value);
// Appends the nested map id as a real marked as a map.
void DS_List_AddMap(int32_t id, int32_t nestedMapId);

// --- Queues by id (event queues of other subsystems) -------------------------

int32_t DS_CreateQueue();
// count items, each a double and a text pointer (a non-null text makes a
// string value, else the double is appended as a real).
void DS_QueueEnqueue(int32_t id, int32_t count, ...);
struct SDSItem {
    double real;
    const char* text;
};
void DS_QueueEnqueueItems(int32_t id, int32_t count, const SDSItem* items);
// The head's value (real 0 when the queue is empty).
void DS_QueueDequeue(int32_t id, SValue* result);
int32_t DS_QueueSize(int32_t id);
void DS_QueueClear(int32_t id);
