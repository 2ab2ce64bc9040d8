// Variable ids and the name registry, variable lists, instance and
// scoped access, and the global scope.
#include "script/Variable_Main.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/Block_Pool.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Error.h"
#include "script/VM_Bytecode.h"
#include "script/World_Access.h"
#include "value/SValueArray.h"

// Never destroyed: lists may be freed, and names looked up, by other static
// destructors.
SVariableState& g_Variables = *new SVariableState;

void Variable_BindingsChanged() {
    ++g_Variables.bindingGeneration;
    VM_FormsChanged();
}

// ---------------------------------------------------------------------------
// The variable-name registry

namespace {

SVariableNames& Registry() { return g_Variables.names; }

}  // namespace

// Looks only, unlike Code_Variable_AddUser: a null or unknown name gives -1 and nothing is
// registered. Otherwise the id is the name's position in the registry plus VARIABLE_USER_BASE.
int Code_Variable_FindUser(const char* name) {
    if (name == nullptr) return -1;
    const SVariableNames& registry = Registry();
    const auto it = registry.index.find(std::string_view(name));
    return it != registry.index.end() ? VARIABLE_USER_BASE + it->second : -1;
}

// Gives the existing id or registers the name at the end, so ids already given out stay valid; the
// fourth name gets VARIABLE_USER_BASE + 3. Null counts as the empty name.
int Code_Variable_AddUser(const char* name) {
    if (name == nullptr) name = "";
    const int found = Code_Variable_FindUser(name);
    if (found >= 0) return found;
    SVariableNames& registry = Registry();
    char* copy = VM_StrDup(name);
    const int position = static_cast<int>(registry.names.size());
    registry.names.push_back(copy);
    // The key is a view into the copy, not the caller's text, so the copy must live as long as the
    // index.
    registry.index.emplace(std::string_view(copy), position);
    return VARIABLE_USER_BASE + position;
}

// Built-in names win over user names. A name found in neither is registered, so a lookup can add
// to the registry.
int Code_Variable_Find(const char* name) {
    const int builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    return Code_Variable_AddUser(name);
}

const char* Code_Variable_GetName(int id) {
    if (id < VARIABLE_USER_BASE) return Variable_BuiltIn_GetName(id);
    const char* name = Code_Variable_GetUserName(id - VARIABLE_USER_BASE);
    return name != nullptr ? name : "<unknown variable>";
}

int Code_Variable_GetUserCount() { return static_cast<int>(Registry().names.size()); }

const char* Code_Variable_GetUserName(int n) {
    const SVariableNames& registry = Registry();
    if (n < 0 || static_cast<size_t>(n) >= registry.names.size()) return nullptr;
    return registry.names[static_cast<size_t>(n)];
}

// ---------------------------------------------------------------------------
// CVariableList

namespace {

// The table of every empty list: one free slot, never written.
constexpr SVariableSlot kNoSlots[1] = {{{}, kVariableSlotFree, 0}};
// The cast only gives the shared table the type of m_slots; since the object is const, Grow must
// replace it before a slot is written.
SVariableSlot* NoSlots() { return const_cast<SVariableSlot*>(kNoSlots); }

constexpr uint32_t kFirstCapacity = 2;
// Tables up to this many slots may fill up (and grow one slot at a time): a
// miss reads them all, which is still one or two cache lines.
constexpr uint32_t kFullCapacity = 4;

// The mask of a table's home slots: the largest power of two in it, less one.
uint32_t HomeMask(uint32_t capacity) { return (1u << (31 - __builtin_clz(capacity))) - 1; }

void SetReal(SValue* value, double d) { SValue_SetReal(value, d); }

// The small tables (most instances have a few variables) come from pools,
// without a heap block's header; larger ones from the heap.
CBlockPool* SmallTables(uint32_t capacity) {
    // Capacity picks the pool both for taking and for giving back, so FreeTable needs the very
    // capacity the table was made with.
    switch (capacity) {
        case 2: return &g_Variables.twoSlotTables;
        case 3: return &g_Variables.threeSlotTables;
        case 4: return &g_Variables.fourSlotTables;
        default: return nullptr;
    }
}

SVariableSlot* NewTable(uint32_t capacity) {
    CBlockPool* pool = SmallTables(capacity);
    auto* slots =
        static_cast<SVariableSlot*>(pool != nullptr ? pool->Take() : std::malloc(sizeof(SVariableSlot) * capacity));
    if (slots == nullptr) MemoryManager::OutOfMemory();
    // Only the ids are set; the values stay raw until Declare fills them or Grow copies a slot in.
    for (uint32_t i = 0; i < capacity; ++i) slots[i].id = kVariableSlotFree;
    return slots;
}

void FreeTable(SVariableSlot* slots, uint32_t capacity) {
    if (CBlockPool* pool = SmallTables(capacity))
        pool->Give(slots);
    else
        std::free(slots);
}

}  // namespace

CVariableList::CVariableList() : m_slots(NoSlots()), m_mask(0), m_capacity(1), m_count(0), m_added(0) {}

CVariableList::~CVariableList() {
    Clear();
    ReleaseTable();
}

// Frees the slots but not what their values hold, so the list must be cleared first, as the
// destructor does.
void CVariableList::ReleaseTable() {
    if (m_slots != NoSlots()) FreeTable(m_slots, m_capacity);
    m_slots = NoSlots();
    m_mask = 0;
    m_capacity = 1;
}

// Grows the table (or makes the first one): one slot more up to the small
// tables' limit, then double. Moves every slot over; an array a moved slot
// owns learns its owner's new place.
void CVariableList::Grow() {
    SVariableSlot* const old = m_slots;
    // The shared table reports capacity 1 but is treated as 0, so nothing is copied out of it and
    // the sizes run 2, 3, 4, 8, 16 and so on.
    const uint32_t oldCapacity = old == NoSlots() ? 0 : m_capacity;
    const uint32_t capacity = oldCapacity == 0              ? kFirstCapacity
                              : oldCapacity < kFullCapacity ? oldCapacity + 1
                                                            : oldCapacity * 2;
    SVariableSlot* const slots = NewTable(capacity);
    // The mask comes from the largest power of two that fits: capacities 2 and 3 both give 1, and
    // 4 gives 3. In a table of three, the last slot is thus reached only by stepping on from a
    // taken one.
    const uint32_t mask = HomeMask(capacity);
    for (uint32_t k = 0; k < oldCapacity; ++k) {
        SVariableSlot& from = old[k];
        if (from.id == kVariableSlotFree) continue;
        uint32_t i = static_cast<uint32_t>(from.id) & mask;
        while (slots[i].id != kVariableSlotFree)
            if (++i == capacity) i = 0;
        // A plain copy moves the string or array along with the slot; the old table is then freed
        // without releasing its values.
        slots[i] = from;
        if (from.value.Kind() == VALUE_ARRAY && from.value.arr != nullptr && from.value.arr->owner == &from.value)
            from.value.arr->owner = &slots[i].value;
    }
    if (old != NoSlots()) FreeTable(old, oldCapacity);
    m_slots = slots;
    m_mask = mask;
    m_capacity = capacity;
}

SVariableSlot* CVariableList::Declare(int id) {
    if (SVariableSlot* slot = Find(id)) return slot;
    // This id marks a slot as empty, so a variable stored under it would be lost.
    if (id == kVariableSlotFree) return nullptr;
    // Small tables fill up; larger ones at most three quarters (the shared
    // empty table counts as full).
    const uint32_t count = static_cast<uint32_t>(m_count) + 1;
    // A table of 4 grows to 8 for the fifth variable; a table of 8 grows to 16 for the seventh, as
    // 7 * 4 = 28 exceeds 8 * 3 = 24. Growing moves the slots, so slot pointers taken earlier no
    // longer hold.
    if (m_slots == NoSlots() || (m_capacity <= kFullCapacity ? count > m_capacity : count * 4 > m_capacity * 3)) Grow();
    uint32_t i = static_cast<uint32_t>(id) & m_mask;
    while (m_slots[i].id != kVariableSlotFree)
        if (++i == m_capacity) i = 0;
    SVariableSlot* slot = m_slots + i;
    // All bits zero is the real 0.0. Nothing is released here, since a free slot owns nothing.
    slot->value.i64 = 0;
    slot->value.kind = VALUE_REAL;
    slot->id = id;
    // Slots lie by id, so this running number is what preserves the order of declaration for
    // CollectInOrder.
    slot->order = m_added++;
    ++m_count;
    return slot;
}

bool CVariableList::Get(int id, int index, SValue* result) {
    // Both flags are shared state, so they are reset here to keep an older failure from being
    // taken for this read's.
    g_ValueState.indexError.failed = false;
    g_Variables.instanceNotFound = false;
    if (SVariableSlot* slot = Find(id)) return SValue_GetElement(result, &slot->value, index);
    return GetMissing(result);
}

// A missing variable either fails with kVariableUnsetValue or reads as 0 with success, as
// unsetReadFails decides; in neither case is it declared.
bool CVariableList::GetMissing(SValue* result) {
    if (g_Variables.unsetReadFails) {
        SetReal(result, kVariableUnsetValue);
        return false;
    }
    SetReal(result, 0.0);
    return true;
}

void CVariableList::Set(int id, int index, const SValue* value) {
    g_ValueState.indexError.failed = false;
    SVariableSlot* slot = Find(id);
    if (slot == nullptr) {
        // Adding may move the slots, and the value may be one of them.
        const auto at = reinterpret_cast<uintptr_t>(value);
        const bool inside = m_slots != NoSlots() && at >= reinterpret_cast<uintptr_t>(m_slots) &&
                            at < reinterpret_cast<uintptr_t>(m_slots + m_capacity);
        // A value that lies in this table is remembered by its id, because Declare may free the
        // table under it; its new address is looked up again below. The cast works because the
        // value is the slot's first member.
        const int32_t sourceId = inside ? reinterpret_cast<const SVariableSlot*>(value)->id : 0;
        slot = Declare(id);
        if (slot == nullptr) return;
        if (inside) value = &Find(sourceId)->value;
    }
    SValue_SetElement(&slot->value, value, index);
}

// Releases the values but keeps the table, so a reused list can fill up again without allocating.
void CVariableList::Clear() {
    // Stops at the last variable; a value that holds nothing to release
    // (a real, most often) is left as it is.
    for (uint32_t i = 0, left = static_cast<uint32_t>(m_count); left != 0 && i < m_capacity; ++i) {
        SVariableSlot& slot = m_slots[i];
        if (slot.id == kVariableSlotFree) continue;
        const uint32_t kind = slot.value.Kind();
        if (kind == VALUE_STRING || kind == VALUE_ARRAY) SValue_Free(&slot.value);
        slot.id = kVariableSlotFree;
        --left;
    }
    m_count = 0;
    m_added = 0;
}

// The array items needs room for m_count pointers. They point into the table, so they hold only
// until the list grows or is cleared.
int CVariableList::CollectInOrder(const SVariableSlot** items) const {
    int n = 0;
    for (uint32_t i = 0; i < m_capacity && n < m_count; ++i)
        if (m_slots[i].id != kVariableSlotFree) items[n++] = &m_slots[i];
    std::sort(items, items + n, [](const SVariableSlot* a, const SVariableSlot* b) { return a->order < b->order; });
    return n;
}

void CVariableList::Assign(const CVariableList* other) {
    // Without this, Clear would wipe the source before it is copied.
    if (other == this) return;
    Clear();
    if (other == nullptr) return;
    other->ForEachInOrder([this](const SVariableSlot& from) {
        SVariableSlot* to = Declare(from.id);
        SValue_Assign(&to->value, &from.value);
    });
}

void CVariableList::Dump(tagIConsole* console) const {
    if (console == nullptr) return;
    ForEachInOrder([console](const SVariableSlot& slot) {
        console->Output("%s(%d) = ", Code_Variable_GetName(slot.id), slot.id);
        SValue_Print(console, &slot.value);
        console->Output("\n");
    });
}

// ---------------------------------------------------------------------------
// Instance variables

CVariableList* Instance_NoVariables() {
    static CVariableList none;
    return &none;
}

// Ids from VARIABLE_INSTANCE_BUILTIN_LIMIT up live in the instance's list; lower ones go to a
// built-in getter. Without an instance or a list the result is 0 and the answer false, while a
// missing getter leaves result untouched.
bool Variable_GetValue(CInstance* instance, int id, int index, SValue* result) {
    if (id >= VARIABLE_INSTANCE_BUILTIN_LIMIT) {
        if (instance == nullptr || instance->i_variables == nullptr) {
            SetReal(result, 0.0);
            return false;
        }
        return instance->i_variables->Get(id, index, result);
    }
    const SBuiltinVariable* entry = Variable_BuiltIn_Get(id);
    if (entry == nullptr || entry->getter == nullptr) return false;
    return entry->getter(instance, index, result);
}

// Splits ids as Variable_GetValue does. True for a list variable means the list was there; a
// built-in answers with what its setter returns.
bool Variable_SetValue(CInstance* instance, int id, int index, const SValue* value) {
    if (id >= VARIABLE_INSTANCE_BUILTIN_LIMIT) {
        if (instance == nullptr || instance->i_variables == nullptr) return false;
        instance->i_variables->Set(id, index, value);
        return true;
    }
    const SBuiltinVariable* entry = Variable_BuiltIn_Get(id);
    if (entry == nullptr || entry->setter == nullptr) return false;
    return entry->setter(instance, index, value);
}

bool Variable_GetFromInstanceId(int instanceId, int id, int index, SValue* result) {
    CInstance* instance = Instance_FindUnmarked(instanceId);
    if (instance == nullptr) {
        g_Variables.instanceNotFound = true;
        return false;
    }
    return Variable_GetValue(instance, id, index, result);
}

namespace {

CInstance* FirstActiveInRoom() {
    for (CInstance* i = Room_ActiveList(); i != nullptr; i = g_WorldAccess->ActiveAfter(i))
        if (i->IsActive()) return i;
    return nullptr;
}

}  // namespace

bool Variable_GetFromObject(int objectIndex, int id, int index, SValue* result) {
    CInstance* found = g_WorldAccess->FirstOfObject(objectIndex);
    if (found == nullptr) {
        g_Variables.instanceNotFound = true;
        return false;
    }
    return Variable_GetValue(found, id, index, result);
}

bool Variable_GetScoped(int scope, int id, int index, SValue* result) {
    // Cleared first, so that afterwards the flag tells a missing instance from a read that failed
    // for another reason.
    g_Variables.instanceNotFound = false;
    // From 0 up to SCOPE_INSTANCE_ID_BASE a scope is an object index, from there on an instance
    // id. Other values below 0, and SCOPE_ALL with no active instance, end as not found.
    if (scope == SCOPE_ALL) {
        if (CInstance* instance = FirstActiveInRoom()) return Variable_GetValue(instance, id, index, result);
    } else if (scope >= 0 && scope < SCOPE_INSTANCE_ID_BASE) {
        return Variable_GetFromObject(scope, id, index, result);
    } else if (scope >= SCOPE_INSTANCE_ID_BASE) {
        return Variable_GetFromInstanceId(scope, id, index, result);
    }
    g_Variables.instanceNotFound = true;
    return false;
}

bool Variable_SetScoped(int scope, int id, int index, const SValue* value) {
    bool answer = false;
    int written = 0;
    auto write = [&](CInstance* instance) {
        // Each write replaces the answer, so the caller learns only how the last one went.
        answer = Variable_SetValue(instance, id, index, value);
        ++written;
    };

    if (scope == SCOPE_ALL) {
        for (CInstance* i = Room_ActiveList(); i != nullptr; i = g_WorldAccess->ActiveAfter(i))
            if (i->IsActive()) write(i);
    } else if (scope >= 0 && scope < SCOPE_INSTANCE_ID_BASE) {
        const int count = g_WorldAccess->InstanceCount(INSTANCES_OF_OBJECT, scope);
        for (int k = 0; k < count; ++k) {
            CInstance* i = g_WorldAccess->InstanceAt(INSTANCES_OF_OBJECT, scope, k);
            if (i != nullptr && i->IsActive()) write(i);
        }
        // This second list may hold instances of other objects, hence the added comparison with
        // i_objindex.
        const int pending = g_WorldAccess->InstanceCount(INSTANCES_CHANGED, scope);
        for (int k = 0; k < pending; ++k) {
            CInstance* i = g_WorldAccess->InstanceAt(INSTANCES_CHANGED, scope, k);
            if (i != nullptr && i->i_objindex == scope && i->IsActive()) write(i);
        }
    } else if (scope >= SCOPE_INSTANCE_ID_BASE) {
        if (CInstance* instance = Instance_FindUnmarked(scope)) write(instance);
    } else {
        // Any other scope fails quietly, without the error reported below.
        return false;
    }

    if (written == 0) {
        VM_Error("Unable to find any instance for object index '%d'", scope);
        return false;
    }
    return answer;
}

// ---------------------------------------------------------------------------
// The global scope

namespace {

constexpr size_t kDeclaredInitial = 10000;
constexpr size_t kDeclaredGrowth = 1000;

// Makes the list on demand, so globals can be read and set before Variable_Global_Init and again
// after Variable_FreeGlobals.
CVariableList* Globals() {
    if (g_Variables.globals == nullptr) g_Variables.globals = new CVariableList;
    return g_Variables.globals;
}

}  // namespace

void Variable_Global_Init() {
    delete g_Variables.globals;
    g_Variables.globals = new CVariableList;
    g_Variables.declared.assign(kDeclaredInitial, 0);
    Variable_BindingsChanged();
}

SVariableSlot* Variable_Global_Declare(int id) {
    if (id < VARIABLE_USER_BASE) return nullptr;
    const size_t n = static_cast<size_t>(id - VARIABLE_USER_BASE);
    if (g_Variables.declared.size() < kDeclaredInitial) g_Variables.declared.resize(kDeclaredInitial, 0);
    // Flags are indexed by position, not by id, and grow in steps of 1000: position 10500 takes
    // the size from 10000 to 11000.
    size_t size = g_Variables.declared.size();
    while (n >= size) size += kDeclaredGrowth;
    g_Variables.declared.resize(size, 0);
    if (g_Variables.declared[n] == 0) Variable_BindingsChanged();
    g_Variables.declared[n] = 1;
    return Globals()->Declare(id);
}

bool Variable_Global_Get(int id, int index, SValue* result) { return Globals()->Get(id, index, result); }

void Variable_Global_Set(int id, int index, const SValue* value) { Globals()->Set(id, index, value); }

// Doesn't make the list, so this is null before the first use and after Variable_FreeGlobals.
CVariableList* Variable_Global_List() { return g_Variables.globals; }

int Variable_Global_FlagCount() { return static_cast<int>(g_Variables.declared.size()); }

// Sets every flag to 0, kept positions included; the variables themselves stay in the list. A
// negative count gives no flags.
void Variable_Global_SetFlagCount(int count) {
    g_Variables.declared.assign(count > 0 ? static_cast<size_t>(count) : 0, 0);
    Variable_BindingsChanged();
}

// Changes the flag alone: no variable is added or removed, and an id past the flags is ignored
// rather than making them grow.
void Variable_Global_SetDeclared(int id, bool declared) {
    if (id < VARIABLE_USER_BASE) return;
    const size_t n = static_cast<size_t>(id - VARIABLE_USER_BASE);
    if (n < g_Variables.declared.size() && g_Variables.declared[n] != (declared ? 1 : 0)) {
        g_Variables.declared[n] = declared ? 1 : 0;
        Variable_BindingsChanged();
    }
}

void Variable_FreeGlobals() {
    delete g_Variables.globals;
    // Lets Globals make a new list if one is needed later. The name registry stays, so variable
    // ids remain valid.
    g_Variables.globals = nullptr;
    g_Variables.declared.clear();
    g_Variables.declared.shrink_to_fit();
    Variable_BindingsChanged();
}
