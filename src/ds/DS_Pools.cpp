// The ds_* id pools and the by-id interface of maps, lists and queues.
#include "ds/DS_Pools.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <vector>

#include "ds/DS_Grid.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Priority.h"
#include "ds/DS_Queue.h"
#include "ds/DS_Stack.h"
#include "ds/DS_State.h"
#include "ds/DS_Value.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "script/Code_Error.h"

namespace {

// Keeps one pool per container kind in the shared g_DSState and builds the by-id operations on
// top. An operation usually looks its id up, reports and stops when nothing is there, then wraps
// the argument in a temporary SValue and passes it to the container. The checked map adds meet in
// AddToMap, while the variadic functions collect their arguments into a vector and call the array
// form. A registered container belongs to its pool until it is destroyed or detached.
SValue StringKey(const char* key) {
    SValue k{};
    k.kind = VALUE_STRING;
    k.str = const_cast<char*>(key);  // only read: the map copies it
    return k;
}

// Adds key -> value to a validated map id, as the map's add builtin does.
void AddToMap(int32_t id, const char* key, const SValue& value) {
    CDS_Map* map = g_DSState.maps.Get(id);
    if (map == nullptr) {
        DS_ReportError(kDSNoSuchIndex);
        return;
    }
    const SValue k = StringKey(key);
    // The map takes its own hold on the value, so the caller must still release whatever it
    // allocated for it.
    map->Add(&k, &value);
}

}  // namespace

SDSState g_DSState;

void DS_SetErrorReporter(DSErrorReporter reporter) { g_DSState.reporter = reporter; }
// The report is non-fatal and control comes back, so a caller has to return by itself after
// reporting.
void DS_ReportError(const char* text) {
    if (g_DSState.reporter != nullptr)
        g_DSState.reporter(text);
    else
        Code_ReportRuntimeError(text, false);
}

// Only the pools are emptied; an installed reporter stays. Container pointers fetched earlier are
// dead after this.
void DS_Pools_Reset() {
    g_DSState.stacks.Reset();
    g_DSState.queues.Reset();
    g_DSState.lists.Reset();
    g_DSState.maps.Reset();
    g_DSState.priorities.Reset();
    g_DSState.grids.Reset();
}

// The pointer is borrowed from the pool and ends with the container. Since freed ids are handed
// out again, an old id may later name a different container.
CDS_Stack* DS_GetStack(int32_t id) { return g_DSState.stacks.Get(id); }
CDS_Queue* DS_GetQueue(int32_t id) { return g_DSState.queues.Get(id); }
CDS_List* DS_GetList(int32_t id) { return g_DSState.lists.Get(id); }
CDS_Map* DS_GetMap(int32_t id) { return g_DSState.maps.Get(id); }
CDS_Priority* DS_GetPriority(int32_t id) { return g_DSState.priorities.Get(id); }
CDS_Grid* DS_GetGrid(int32_t id) { return g_DSState.grids.Get(id); }

// The slots include free ids, so a walk must skip nulls. Registering a container can grow the
// array, so fetch the pointer again afterwards.
CDS_Stack* const* DS_GetStackPool(int32_t* count) { return g_DSState.stacks.Slots(count); }
CDS_Queue* const* DS_GetQueuePool(int32_t* count) { return g_DSState.queues.Slots(count); }
CDS_List* const* DS_GetListPool(int32_t* count) { return g_DSState.lists.Slots(count); }
CDS_Map* const* DS_GetMapPool(int32_t* count) { return g_DSState.maps.Slots(count); }
CDS_Priority* const* DS_GetPriorityPool(int32_t* count) { return g_DSState.priorities.Slots(count); }
CDS_Grid* const* DS_GetGridPool(int32_t* count) { return g_DSState.grids.Slots(count); }

// Ownership passes to the pool here: the caller must not delete the container unless it detaches
// it first.
int32_t DS_Stack_Register(CDS_Stack* stack) { return g_DSState.stacks.Register(stack); }
int32_t DS_Queue_Register(CDS_Queue* queue) { return g_DSState.queues.Register(queue); }
int32_t DS_List_Register(CDS_List* list) { return g_DSState.lists.Register(list); }
int32_t DS_Map_Register(CDS_Map* map) { return g_DSState.maps.Register(map); }
int32_t DS_Priority_Register(CDS_Priority* priority) { return g_DSState.priorities.Register(priority); }
int32_t DS_Grid_Register(CDS_Grid* grid) { return g_DSState.grids.Register(grid); }

// Reserves nothing: two calls in a row give the same id, and a map registered in between takes it.
int32_t DS_Map_AllocIndex() { return g_DSState.maps.NextIndex(); }

// The caller now owns the container and must delete or register it again; the old id can go to the
// next newcomer.
CDS_List* DS_List_Detach(int32_t id) { return g_DSState.lists.Detach(id); }
CDS_Map* DS_Map_Detach(int32_t id) { return g_DSState.maps.Detach(id); }

bool DS_Stack_DestroyId(int32_t id) { return g_DSState.stacks.Destroy(id); }
bool DS_Queue_DestroyId(int32_t id) { return g_DSState.queues.Destroy(id); }
bool DS_List_DestroyId(int32_t id) { return g_DSState.lists.Destroy(id); }
bool DS_Map_DestroyId(int32_t id) { return g_DSState.maps.Destroy(id); }
bool DS_Priority_DestroyId(int32_t id) { return g_DSState.priorities.Destroy(id); }
bool DS_Grid_DestroyId(int32_t id) { return g_DSState.grids.Destroy(id); }

// Ids are numbered per kind, so id 0 can be a live map and a live list at once; the type picks the
// pool to ask. An unknown type gives 0.
int32_t DS_Exists(int32_t id, int32_t type) {
    switch (type) {
        case DS_TYPE_MAP: return g_DSState.maps.Get(id) != nullptr;
        case DS_TYPE_LIST: return g_DSState.lists.Get(id) != nullptr;
        case DS_TYPE_STACK: return g_DSState.stacks.Get(id) != nullptr;
        case DS_TYPE_QUEUE: return g_DSState.queues.Get(id) != nullptr;
        case DS_TYPE_GRID: return g_DSState.grids.Get(id) != nullptr;
        case DS_TYPE_PRIORITY: return g_DSState.priorities.Get(id) != nullptr;
        default: return 0;
    }
}

// --- Maps --------------------------------------------------------------------

int32_t DS_Map_Create() { return g_DSState.maps.Register(new CDS_Map()); }

void DS_Map_Clear(int32_t id) {
    CDS_Map* map = g_DSState.maps.Get(id);
    if (map == nullptr) {
        DS_ReportError(kDSNoSuchIndex);
        return;
    }
    // The map itself stays registered under its id, but ids of nested containers marked in it stop
    // being valid.
    map->DestroyMarkedValues();
}

// The number is stored as a real, which holds every int32_t exactly; readers see VALUE_REAL, not
// an integer kind.
void DS_Map_AddInt(int32_t id, const char* key, int32_t value) { DS_Map_AddReal(id, key, value); }

void DS_Map_AddReal(int32_t id, const char* key, double value) {
    SValue v{};
    v.kind = VALUE_REAL;
    v.real = value;
    AddToMap(id, key, v);
}

void DS_Map_AddInt64(int32_t id, const char* key, int64_t value) {
    SValue v{};
    // Kept as an integer because a double is exact only up to 2^53: 9007199254740993 would become
    // 9007199254740992.
    v.kind = VALUE_INT64;
    v.i64 = value;
    AddToMap(id, key, v);
}

void DS_Map_AddString(int32_t id, const char* key, const char* value) {
    SValue v{};
    v.kind = VALUE_STRING;
    v.str = VM_StrDup(value);  // the map shares a value's text: a copy of the caller's
    AddToMap(id, key, v);
    // Drops the local hold on the copy. If the id was bad or the key was already present, the map
    // took nothing and this frees the text.
    DS_SlotRelease(&v);
}

void DS_Map_AddMap(int32_t id, const char* key, int32_t nestedMapId) {
    if (g_DSState.maps.Get(id) == nullptr) {
        DS_ReportError(kDSNoSuchIndex);
        return;
    }
    if (g_DSState.maps.Get(nestedMapId) == nullptr) {
        DS_ReportError("Invalid map index for value");
        return;
    }
    SValue v{};
    // The flag marks the number as a map id, which lets clearing the outer map destroy the nested
    // one. The nested map keeps its own id in the pool meanwhile.
    v.kind = static_cast<uint32_t>(VALUE_FLAG_DS_MAP);
    v.real = nestedMapId;
    AddToMap(id, key, v);
}

void DS_Map_AddList(int32_t id, const char* key, int32_t nestedListId) {
    if (g_DSState.maps.Get(id) == nullptr) {
        DS_ReportError(kDSNoSuchIndex);
        return;
    }
    // Checked against the list pool, since the number alone does not tell the kind: 3 may name
    // both a map and a list.
    if (g_DSState.lists.Get(nestedListId) == nullptr) {
        DS_ReportError("Invalid list index for value");
        return;
    }
    SValue v{};
    v.kind = static_cast<uint32_t>(VALUE_FLAG_DS_LIST);
    v.real = nestedListId;
    AddToMap(id, key, v);
}

void DS_Map_PutReal(int32_t id, const char* key, double value) {
    if (CDS_Map* map = g_DSState.maps.Get(id)) map->AddKeyValue(key, value, nullptr);
}

void DS_Map_PutString(int32_t id, const char* key, const char* value) {
    CDS_Map* map = g_DSState.maps.Get(id);
    if (map == nullptr) return;
    // AddKeyValue reads a null text as "use the number", so passing a null value on would store
    // real 0 instead of a string.
    if (value != nullptr) {
        map->AddKeyValue(key, 0, value);
    } else {
        // A missing text is still a string value (without text).
        const SValue k = StringKey(key);
        SValue v{};
        v.kind = VALUE_STRING;
        map->Add(&k, &v);
    }
}

void DS_DestroyMap(int32_t id) {
    // Only the range is tested: with three ids handed out and id 1 free, destroying 1 passes
    // quietly while 3 is reported.
    if (!g_DSState.maps.InRange(id)) {
        DS_ReportError(kDSNoSuchIndex);
        return;
    }
    g_DSState.maps.Destroy(id);
}

// The map is filled before it gets an id. A count of zero or less reads no items and registers an
// empty map.
int32_t DS_CreateMapFromPairArray(int32_t count, const SDSPair* items) {
    auto* map = new CDS_Map();
    for (int32_t i = 0; i < count; ++i) map->AddKeyValue(items[i].key, items[i].real, items[i].text);
    return g_DSState.maps.Register(map);
}

int32_t DS_CreateMapFromPairs(int32_t count, ...) {
    std::vector<SDSPair> items;
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i) {
        SDSPair p;
        p.key = va_arg(args, const char*);
        p.real = va_arg(args, double);
        p.text = va_arg(args, const char*);
        items.push_back(p);
    }
    va_end(args);
    return DS_CreateMapFromPairArray(static_cast<int32_t>(items.size()), items.data());
}

// --- Lists -------------------------------------------------------------------

int32_t DS_List_Create() { return g_DSState.lists.Register(new CDS_List()); }

void DS_List_Clear(int32_t id) {
    CDS_List* list = g_DSState.lists.Get(id);
    if (list == nullptr) {
        DS_ReportError(kDSNoSuchIndex);
        return;
    }
    list->Clear();
}

void DS_List_AddInt64(int32_t id, int64_t value) {
    CDS_List* list = g_DSState.lists.Get(id);
    if (list == nullptr) {
        DS_ReportError(kDSNoSuchIndex);
        return;
    }
    SValue v{};
    v.kind = VALUE_INT64;
    v.i64 = value;
    list->Add(&v);
}

void DS_List_AddMap(int32_t id, int32_t nestedMapId) {
    CDS_List* list = g_DSState.lists.Get(id);
    if (list == nullptr) {
        DS_ReportError(kDSNoSuchIndex);
        return;
    }
    SValue v{};
    v.kind = VALUE_REAL;
    v.real = nestedMapId;
    // Marks the item just appended. Without the test, a failed Add would leave an older item last
    // and mark that one as a map.
    if (list->Add(&v)) list->GetItem(list->Size() - 1)->kind |= VALUE_FLAG_DS_MAP;
}

// --- Queues ------------------------------------------------------------------

int32_t DS_CreateQueue() { return g_DSState.queues.Register(new CDS_Queue()); }

void DS_QueueEnqueueItems(int32_t id, int32_t count, const SDSItem* items) {
    // A negative id or an empty batch is ignored without a report; only a non-negative id that
    // names no queue is reported.
    if (id < 0 || count < 1) return;
    CDS_Queue* queue = g_DSState.queues.Get(id);
    if (queue == nullptr) {
        DS_ReportError(kDSNoSuchIndex);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        SValue v{};
        if (items[i].text != nullptr) {
            v.kind = VALUE_STRING;
            v.str = VM_StrDup(items[i].text);  // the queue shares a value's text
        } else {
            v.kind = VALUE_REAL;
            v.real = items[i].real;
        }
        queue->Enqueue(&v);
        // The queue has its own hold by now; this ends the local one, also when Enqueue refused
        // the value at its size limit.
        DS_SlotRelease(&v);
    }
}

// The arguments come in pairs of a double and a text pointer. The vector only borrows the texts;
// DS_QueueEnqueueItems duplicates them before this returns.
void DS_QueueEnqueue(int32_t id, int32_t count, ...) {
    if (id < 0 || count < 1) return;
    std::vector<SDSItem> items;
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i) {
        SDSItem item;
        item.real = va_arg(args, double);
        item.text = va_arg(args, const char*);
        items.push_back(item);
    }
    va_end(args);
    DS_QueueEnqueueItems(id, count, items.data());
}

// The result must be an initialised value, because its old content is released. With a negative or
// unknown id it is left as it was.
void DS_QueueDequeue(int32_t id, SValue* result) {
    if (id < 0) return;
    CDS_Queue* queue = g_DSState.queues.Get(id);
    if (queue == nullptr) {
        DS_ReportError(kDSNoSuchIndex);
        return;
    }
    const SValue* head = queue->Dequeue();
    if (head != nullptr) {
        // Copied at once, because the slot still belongs to the queue and later calls may
        // overwrite it.
        DS_SlotCopy(result, head);
    } else {
        DS_SlotRelease(result);
        result->kind = VALUE_REAL;
        result->real = 0;
    }
}

// A return of 0 can mean an empty queue, a negative id or an unknown one; only the last is
// reported.
int32_t DS_QueueSize(int32_t id) {
    if (id < 0) return 0;
    const CDS_Queue* queue = g_DSState.queues.Get(id);
    if (queue == nullptr) {
        DS_ReportError(kDSNoSuchIndex);
        return 0;
    }
    return queue->Size();
}

void DS_QueueClear(int32_t id) {
    if (id < 0) return;
    CDS_Queue* queue = g_DSState.queues.Get(id);
    if (queue == nullptr) {
        DS_ReportError(kDSNoSuchIndex);
        return;
    }
    queue->Clear();
}
