// The saved form of variable lists and of the global scope: each variable by
// name and its value's binary form (value/SValue_Serialise.cpp).
#include <cstdint>

#include "foundation/Buffer.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "script/Variable_Main.h"
#include "value/SValueArray.h"
#include "value/SValue_SaveForm.h"
#include "value/SValue_Walk.h"

using namespace SaveForm;

// ---------------------------------------------------------------------------
// Variable lists

bool CVariableList::Serialise(IBuffer* buffer, CWalkBudget* budget) const {
    if (buffer == nullptr) return true;
    CWalkBudget own;
    // A caller that saves several lists can pass one budget, so that they all draw on the same
    // limit.
    CWalkBudget& spend = budget != nullptr ? *budget : own;
    // The count goes out before any value, so a form cut off by the budget holds fewer entries
    // than it announces; the false result tells the caller.
    WriteS32(buffer, m_count);
    ForEachInOrder([buffer, &spend](const SVariableSlot& slot) {
        // The walk has no early exit: once the budget is spent, the remaining slots are visited
        // but write nothing.
        if (spend.Spent()) return;
        buffer->WriteString(Code_Variable_GetName(slot.id));
        SValue_Serialise(&slot.value, buffer, &spend);
    });
    return !spend.Spent();
}

// The list is emptied before the first check, so a failed load does not bring the old variables
// back; entries read before the failure stay.
bool CVariableList::Deserialise(IBuffer* buffer) {
    Clear();
    if (buffer == nullptr) return false;
    int32_t count;
    // Each entry takes at least a one-byte name and a kind word.
    if (!ReadCount(buffer, INT32_MAX, 5, &count)) {
        DebugConsole->Output("ERROR: Load game found a malformed variable list\n");
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!TextFollows(buffer)) {
            DebugConsole->Output("ERROR: Load game found a malformed variable list\n");
            return false;
        }
        char* name = buffer->ReadString();
        // Ids are looked up by name, and FindUser, unlike AddUser, does not register an unknown
        // one.
        const int id = name != nullptr ? Code_Variable_FindUser(name) : -1;
        bool ok;
        if (id < 0) {
            DebugConsole->Output("WARNING: Load game failed to find variable \"%s\"\n", name != nullptr ? name : "");
            // The value of an unknown name must still be read, or the next name would be read from
            // the middle of it.
            SValue dropped;
            ok = SValue_Deserialise(&dropped, buffer);
            SValue_Free(&dropped);
        } else {
            SVariableSlot* slot = Declare(id);
            SValue_Free(&slot->value);  // a name saved twice: the last one counts
            ok = SValue_Deserialise(&slot->value, buffer);
            // The array's owner is the value that holds it, here the one inside the slot.
            if (ok && slot->value.Kind() == VALUE_ARRAY && slot->value.arr != nullptr)
                slot->value.arr->owner = &slot->value;
        }
        if (!ok) {
            DebugConsole->Output("ERROR: Load game found a malformed value of variable \"%s\"\n",
                                 name != nullptr ? name : "");
            MEM_FREE(name);
            return false;
        }
        MEM_FREE(name);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The global scope

bool Variable_Global_Save(IBuffer* buffer, CWalkBudget* budget) {
    if (buffer == nullptr) return true;
    CVariableList* globals = Variable_Global_List();
    if (globals != nullptr) {
        if (!globals->Serialise(buffer, budget)) return false;
    } else {
        // Without a global scope a count of 0 still goes out, because the load expects a list
        // ahead of the flags.
        const CVariableList empty;
        empty.Serialise(buffer);
    }
    const int count = Variable_Global_FlagCount();
    WriteS32(buffer, count);
    // Flags carry no names: with three flags and only id 100001 declared, the numbers written are
    // 3, 0, 1, 0.
    for (int n = 0; n < count; ++n) WriteS32(buffer, Variable_Global_IsDeclared(VARIABLE_USER_BASE + n) ? 1 : 0);
    return true;
}

bool Variable_Global_Load(IBuffer* buffer) {
    if (buffer == nullptr) return false;
    if (Variable_Global_List() == nullptr) Variable_Global_Init();
    if (!Variable_Global_List()->Deserialise(buffer)) return false;
    int32_t count;
    // The upper limit keeps VARIABLE_USER_BASE + n within int32_t: the largest count, 2147383647,
    // ends at id 2147483646.
    if (!ReadCount(buffer, INT32_MAX - VARIABLE_USER_BASE, 4, &count)) {
        DebugConsole->Output("ERROR: Load game found malformed globalvar declarations\n");
        return false;
    }
    Variable_Global_SetFlagCount(count);
    for (int32_t n = 0; n < count; ++n) {
        int32_t flag;
        if (!ReadS32(buffer, &flag)) return false;  // cannot happen: the count was checked
        Variable_Global_SetDeclared(VARIABLE_USER_BASE + n, flag != 0);
    }
    return true;
}
