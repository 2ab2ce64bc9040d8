// Variables and their scopes: variable ids and the variable-name registry,
// variable lists (one per instance, one for the globals, one per
// running piece of code for its locals), reads and writes with and without
// array index, the global scope with its globalvar flags, access through an
// object index, `all` or an instance id, and the saved form of variable lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/Block_Pool.h"
#include "value/SValue.h"

class CInstance;
class IBuffer;
class CWalkBudget;
struct tagIConsole;

// Variable ids: below 100000 an index into the builtin-variable table (in
// instance access every id below 10000 counts as builtin); 100000 + n is user
// variable n of the registry.
enum EVariableId : int32_t {
    VARIABLE_INSTANCE_BUILTIN_LIMIT = 10000,
    VARIABLE_USER_BASE = 100000,
};

// The instance selector of a variable access (and of `with`); 0 to 99999 is an
// object index, 100000 and above an instance id.
enum EVariableScope : int32_t {
    SCOPE_SELF = -1,
    SCOPE_OTHER = -2,
    SCOPE_ALL = -3,
    SCOPE_NOONE = -4,
    SCOPE_GLOBAL = -5,
    SCOPE_NOT_SPECIFIED = -6,
    SCOPE_LOCAL = -7,
    SCOPE_LOCAL_THEN_SELF = -8,
    SCOPE_INSTANCE_ID_BASE = 100000,
};

// ---------------------------------------------------------------------------
// The variable-name registry: one id per name, shared by every scope; it only
// grows while the process runs.
int Code_Variable_Find(const char* name);      // builtin id, else AddUser
int Code_Variable_AddUser(const char* name);   // 100000 + position, registered when new
int Code_Variable_FindUser(const char* name);  // 100000 + position, -1 when unknown
const char* Code_Variable_GetName(int id);     // "<unknown built-in variable>" / "<unknown variable>"
// The registry as the debugger link reads it.
int Code_Variable_GetUserCount();
const char* Code_Variable_GetUserName(int n);  // null outside the registry

// ---------------------------------------------------------------------------
// One variable of a list: its value, its id, and when it was added.
struct SVariableSlot {
    SValue value;
    int32_t id;      // kVariableSlotFree while the slot is unused
    uint32_t order;  // the list's count of additions when it was added
};

// The id of an unused slot (no variable has it).
constexpr int32_t kVariableSlotFree = INT32_MIN;

// A variable list: an open-addressed table of slots indexed by the variable's
// id (its home slot id & mask, then the next slots, wrapping at the table's
// end). The mask is the largest power of two within the table, less one, so
// a home slot is always in the table. Tables of two, three and four slots
// (exactly sized for a few variables) fill up; from there they double and
// fill at most three quarters. A lookup usually reads one slot; an empty list
// shares a one-slot table that holds nothing, so lookups need no test for it.
// Growing moves the slots: a slot pointer is good until the next variable is
// added to the list.
class CVariableList {
public:
    CVariableList();
    ~CVariableList();
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    // Reads a variable (or one element). Clears the index-error and
    // instance-not-found flags. A variable never set reads real 0 (true), or,
    // while unset reads fail, real 12345678.9 (false).
    bool Get(int id, int index, SValue* result);
    // What Get reads of a variable the list does not hold.
    static bool GetMissing(SValue* result);
    // Writes a variable (or one element), creating it. Clears the index-error flag.
    void Set(int id, int index, const SValue* value);
    // The slot of the id, added (real 0) when missing.
    SVariableSlot* Declare(int id);
    bool Exists(int id) const { return Find(id) != nullptr; }
    // The slot where the id's search starts.
    SVariableSlot* HomeOf(int id) const { return m_slots + (static_cast<uint32_t>(id) & m_mask); }
    __attribute__((always_inline)) SVariableSlot* Find(int id) const {
        const uint32_t capacity = m_capacity;
        uint32_t i = static_cast<uint32_t>(id) & m_mask;
        for (uint32_t left = capacity; left != 0; --left) {
            SVariableSlot* slot = m_slots + i;
            if (slot->id == kVariableSlotFree) return nullptr;
            if (slot->id == id) return slot;
            if (++i == capacity) i = 0;
        }
        return nullptr;
    }
    // Frees every value; the list keeps its table.
    void Clear();
    // Clears, then deep-copies every variable of the other list.
    void Assign(const CVariableList* other);
    // The saved form: slot count (s32), then per slot its name and value.
    // The values spend from the budget (their own when null): false, the
    // form cut off, once it is spent.
    bool Serialise(IBuffer* buffer, CWalkBudget* budget = nullptr) const;
    // Clears, then reads the saved form; names the game does not know are
    // skipped with a warning. False for a malformed or cut-off form.
    bool Deserialise(IBuffer* buffer);
    // "%s(%d) = " name and id, the value's debug form, "\n" per slot.
    void Dump(tagIConsole* console) const;

    // Calls visit(const SVariableSlot&) for each variable, in the order the
    // variables were added.
    template <typename Visit>
    void ForEachInOrder(const Visit& visit) const {
        const SVariableSlot* sorted[64];
        const SVariableSlot** items = m_count <= 64 ? sorted : new const SVariableSlot*[static_cast<size_t>(m_count)];
        const int n = CollectInOrder(items);
        for (int k = 0; k < n; ++k) visit(*items[k]);
        if (items != sorted) delete[] items;
    }

    int Count() const { return m_count; }

    SVariableSlot* m_slots;  // m_capacity slots
    uint32_t m_mask;         // of the home slot; below m_capacity
    uint32_t m_capacity;
    int32_t m_count;
    uint32_t m_added;  // additions since the list was made (the next slot's order)

private:
    // Fills items (room for Count()) with the used slots in order; their number.
    int CollectInOrder(const SVariableSlot** items) const;
    void Grow();
    void ReleaseTable();
};

// The variable-name registry: owned copies, position n is id 100000 + n, and
// the index by name (views of the owned copies).
struct SVariableNames {
    std::vector<char*> names;
    std::unordered_map<std::string_view, int> index;
};

// The variables' state: the name registry (it only grows while the process
// runs), the pools the small slot tables of lists come from (most instances
// have a few variables: those tables go without a heap block's header), and,
// for the running game, the global scope with its globalvar flags, the option
// that makes reads of unset variables fail and what the last access through
// an object found. The global scope is made by Variable_Global_Init and freed
// by Variable_FreeGlobals.
struct SVariableState {
    SVariableNames names;
    CBlockPool twoSlotTables{sizeof(SVariableSlot) * 2, 1024};
    CBlockPool threeSlotTables{sizeof(SVariableSlot) * 3, 680};
    CBlockPool fourSlotTables{sizeof(SVariableSlot) * 4, 512};

    CVariableList* globals = nullptr;
    // One flag per user variable (id - 100000): declared by globalvar.
    std::vector<uint8_t> declared;
    // Changes whenever a plain name may come to mean another place: a
    // globalvar flag set or cleared (or the flags made, freed or resized),
    // the builtin-variable table changed. What was resolved under one
    // generation is resolved again under the next.
    uint32_t bindingGeneration = 0;
    // Reads of variables that were never set fail (bit 22 of the game's
    // option word); set by the options loader.
    bool unsetReadFails = false;
    // Set when a read through an object index, `all` or an instance id found
    // no instance; read by the virtual machine after an access.
    bool instanceNotFound = false;
};
extern SVariableState& g_Variables;  // one for the process
// A plain name may have come to mean another place: the generation moves
// on, and so does everything the machine remembers of run forms.
void Variable_BindingsChanged();

// The value a failed read of an unset variable leaves in its result.
constexpr double kVariableUnsetValue = 12345678.9;

// ---------------------------------------------------------------------------
// Instance variables.
bool Variable_GetValue(CInstance* instance, int id, int index, SValue* result);
bool Variable_SetValue(CInstance* instance, int id, int index, const SValue* value);
bool Variable_GetFromInstanceId(int instanceId, int id, int index, SValue* result);
bool Variable_GetScoped(int scope, int id, int index, SValue* result);
bool Variable_GetFromObject(int objectIndex, int id, int index, SValue* result);
// Writes every matching instance; none for `all`, an object or an id is the
// fatal error "Unable to find any instance for object index '%d'".
bool Variable_SetScoped(int scope, int id, int index, const SValue* value);

// ---------------------------------------------------------------------------
// The global scope.
void Variable_Global_Init();
inline void Variable_CreateGlobalScope() { Variable_Global_Init(); }
SVariableSlot* Variable_Global_Declare(int id);  // null for an id below 100000
inline bool Variable_Global_IsDeclared(int id) {
    const size_t n = static_cast<size_t>(static_cast<uint32_t>(id)) - VARIABLE_USER_BASE;
    const std::vector<uint8_t>& declared = g_Variables.declared;
    return id >= VARIABLE_USER_BASE && n < declared.size() && declared[n] != 0;
}
bool Variable_Global_Get(int id, int index, SValue* result);
void Variable_Global_Set(int id, int index, const SValue* value);
CVariableList* Variable_Global_List();  // null before Variable_Global_Init
int Variable_Global_FlagCount();
// The globals' saved form; false, cut off, once the budget is spent.
bool Variable_Global_Save(IBuffer* buffer, CWalkBudget* budget = nullptr);
bool Variable_Global_Load(IBuffer* buffer);

// The declared flags as a saved game restores them: resized to the count
// (new entries 0), and one flag set or cleared.
void Variable_Global_SetFlagCount(int count);
void Variable_Global_SetDeclared(int id, bool declared);

// Frees the global variables and their flags.
void Variable_FreeGlobals();
