// Array blocks: creation, cloning, element reads and writes with
// copy-on-write and growth, and the index-error record.
#include "value/SValueArray.h"

#include <cstring>
#include <vector>

#include "foundation/MemoryManager.h"
#include "value/SValue_Reporter.h"

namespace {

// Capacity (in entries) of a memory-manager block.
template <typename T>
size_t CapacityOf(const T* block) {
    return block != nullptr ? MemoryManager::GetSize(block) / sizeof(T) : 0;
}

// Geometric growth: at least what is needed, else twice the old capacity,
// never more than one packed row can address.
size_t GrownCapacity(size_t capacity, size_t needed, size_t limit) {
    size_t grown = capacity * 2;
    if (grown > limit) grown = limit;
    return grown > needed ? grown : needed;
}

// Elements moved to a new block: a nested array whose owner was the element
// at its old address follows it to the new one (owners are compared by
// address, so a stale one would let an unrelated value write in place).
void FixMovedOwners(SValue* elements, int32_t count, uintptr_t oldBase) {
    for (int32_t i = 0; i < count; ++i) {
        SValue& e = elements[i];
        if (e.Kind() != VALUE_ARRAY || e.arr == nullptr) continue;
        const uintptr_t owner = reinterpret_cast<uintptr_t>(e.arr->owner);
        if (owner == oldBase + static_cast<uintptr_t>(i) * sizeof(SValue)) e.arr->owner = &e;
    }
}

void RecordIndexError(const SValueArray* block, int32_t row, int32_t column) {
    g_ValueState.indexError.failed = true;
    g_ValueState.indexError.row = row;
    g_ValueState.indexError.column = column;
    g_ValueState.indexError.rowCount = block != nullptr ? block->rowCount : 0;
    g_ValueState.indexError.rowLength =
        (block != nullptr && row >= 0 && row < block->rowCount) ? block->rows[row].length : -1;
}

// Replaces dest with a copy of src, safe when src lives inside what dest
// holds (the copy is taken before dest is released).
void ReplaceWithCopy(SValue* dest, const SValue* src) {
    if (dest == src) return;
    SValue copy;
    SValue_Copy(&copy, src);
    SValue_Release(dest);
    *dest = copy;
    if (dest->Kind() == VALUE_ARRAY && dest->arr != nullptr && dest->arr->owner == &copy) dest->arr->owner = dest;
}

// A temporary copy that leaves an ownerless block ownerless, so that the
// place the copy finally goes to becomes its owner.
void CopyToTemporary(SValue* temporary, const SValue* src) {
    SValue_Copy(temporary, src);
    if (temporary->Kind() == VALUE_ARRAY && temporary->arr != nullptr && temporary->arr->owner == temporary)
        temporary->arr->owner = nullptr;
}

constexpr size_t kMaxRows = static_cast<size_t>(INT32_MAX / kArrayRowStride) + 1;

}  // namespace

SValueArray* SValueArray_New(SValue* owner) {
    auto* block = static_cast<SValueArray*>(MEM_ALLOC(sizeof(SValueArray)));
    block->refCount = 1;
    block->rows = nullptr;
    block->owner = owner;
    block->rowCount = 0;
    return block;
}

SValueArray* SValueArray_Clone(const SValueArray* block, SValue* owner) {
    if (block == nullptr) return nullptr;
    SValueArray* clone = SValueArray_New(owner);
    if (block->rowCount > 0) {
        clone->rows = static_cast<SValueArrayRow*>(MEM_ALLOC(sizeof(SValueArrayRow) * block->rowCount));
        clone->rowCount = block->rowCount;
        for (int32_t r = 0; r < block->rowCount; ++r) {
            const SValueArrayRow& from = block->rows[r];
            SValueArrayRow& to = clone->rows[r];
            if (from.length <= 0 || from.elements == nullptr) continue;
            to.elements = static_cast<SValue*>(MEM_ALLOC(sizeof(SValue) * from.length));
            to.length = from.length;
            for (int32_t c = 0; c < from.length; ++c) {
                SValue_Copy(&to.elements[c], &from.elements[c]);
            }
        }
    }
    return clone;
}

namespace {

void DestroyOne(SValueArray* block) {
    for (int32_t r = 0; r < block->rowCount; ++r) {
        SValueArrayRow& row = block->rows[r];
        for (int32_t c = 0; c < row.length; ++c) SValue_Free(&row.elements[c]);
        MEM_FREE(row.elements);
    }
    MEM_FREE(block->rows);
    MEM_FREE(block);
}

// Blocks whose last reference went while another block was being freed: they
// are freed by the outermost call in turn, so a long chain of nested arrays
// (a list built of arrays) never recurses deeply. The list belongs to that
// call, so no memory stays with the thread afterwards.
thread_local std::vector<SValueArray*>* t_pendingDestroy = nullptr;

}  // namespace

void SValueArray_Destroy(SValueArray* block) {
    if (block == nullptr) return;
    if (t_pendingDestroy != nullptr) {
        t_pendingDestroy->push_back(block);
        return;
    }
    std::vector<SValueArray*> pending;
    t_pendingDestroy = &pending;
    DestroyOne(block);
    while (!pending.empty()) {
        SValueArray* next = pending.back();
        pending.pop_back();
        DestroyOne(next);
    }
    t_pendingDestroy = nullptr;
}

void SValueArray_EnsureRow(SValueArray* block, int32_t row, int32_t length) {
    if (block == nullptr || row < 0) return;
    if (row >= block->rowCount) {
        const size_t needed = static_cast<size_t>(row) + 1;
        const size_t capacity = CapacityOf(block->rows);
        if (needed > capacity) {
            const size_t grown = GrownCapacity(capacity, needed, kMaxRows);
            // New rows come zero-filled: empty.
            block->rows = static_cast<SValueArrayRow*>(MEM_REALLOC(block->rows, grown * sizeof(SValueArrayRow)));
        }
        block->rowCount = row + 1;
    }
    SValueArrayRow& r = block->rows[row];
    if (length > r.length) {
        const size_t needed = static_cast<size_t>(length);
        const size_t capacity = CapacityOf(r.elements);
        if (needed > capacity) {
            const uintptr_t oldBase = reinterpret_cast<uintptr_t>(r.elements);
            const size_t grown = GrownCapacity(capacity, needed, kArrayRowStride);
            // New elements come zero-filled: real 0.
            r.elements = static_cast<SValue*>(MEM_REALLOC(r.elements, grown * sizeof(SValue)));
            if (oldBase != 0 && oldBase != reinterpret_cast<uintptr_t>(r.elements))
                FixMovedOwners(r.elements, r.length, oldBase);
        }
        r.length = length;
    }
}

bool SValue_GetElement(SValue* result, SValue* variable, int32_t index) {
    const bool isArray = variable->Kind() == VALUE_ARRAY;
    if (isArray && variable->arr != nullptr && variable->arr->owner == nullptr) variable->arr->owner = variable;

    if (index != kArrayNoIndex) {
        if (isArray) {
            const SValueArray* block = variable->arr;
            const int32_t row = ArrayIndex_Row(index);
            const int32_t column = ArrayIndex_Column(index);
            if (block != nullptr && row >= 0 && row < block->rowCount && column >= 0 &&
                column < block->rows[row].length) {
                ReplaceWithCopy(result, &block->rows[row].elements[column]);
                return true;
            }
            RecordIndexError(block, row, column);
            SValue_Release(result);
            result->kind = VALUE_REAL;
            result->real = 0.0;
            return false;
        }
        Value_Error("trying to index a variable which is not an array");
        // When the error returns (errors ignored), the whole value is read.
    }
    ReplaceWithCopy(result, variable);
    return true;
}

namespace {
// Drops what the variable held and makes it an array holding the value at the
// index. The value is copied first: it may live inside what the variable held.
void BecomeArrayAndSet(SValue* variable, const SValue* value, int32_t index) {
    SValue keep;
    CopyToTemporary(&keep, value);
    SValue_Release(variable);
    variable->kind = VALUE_ARRAY;
    variable->arr = SValueArray_New(variable);
    SValueArray_SetElement(variable, &keep, index);
    SValue_Release(&keep);
}
}  // namespace

void SValue_SetElement(SValue* variable, const SValue* value, int32_t index) {
    if (index == kArrayNoIndex) {
        if (variable->Kind() == VALUE_ARRAY && value->Kind() == VALUE_ARRAY && value->arr != nullptr &&
            value->arr->owner == nullptr) {
            // The value keeps the ownerless block; the variable only shares it.
            value->arr->owner = const_cast<SValue*>(value);
        }
        ReplaceWithCopy(variable, value);
        return;
    }

    if (variable->Kind() != VALUE_ARRAY) {
        BecomeArrayAndSet(variable, value, index);
        return;
    }

    SValueArray* block = variable->arr;
    if (block == nullptr) {
        variable->arr = SValueArray_New(variable);
    } else if (block->owner != variable && block->refCount != 1) {
        // Copy-on-write: a non-owner writing to a shared block takes its own.
        SValueArray* clone = SValueArray_Clone(block, variable);
        --block->refCount;
        variable->arr = clone;
    } else if (block->owner == nullptr) {
        block->owner = variable;
    }
    SValueArray_SetElement(variable, value, index);
}

void SValueArray_SetElement(SValue* variable, const SValue* value, int32_t index) {
    if (variable->Kind() != VALUE_ARRAY || variable->arr == nullptr) {
        BecomeArrayAndSet(variable, value, index);
        return;
    }
    SValueArray* block = variable->arr;
    const int32_t row = ArrayIndex_Row(index);
    const int32_t column = ArrayIndex_Column(index);

    // The copy is taken first: growing may move the value when it is an
    // element of this very block.
    SValue copy;
    SValue_Copy(&copy, value);

    if (row >= block->rowCount) SValueArray_EnsureRow(block, row, 0);
    if (row < 0 || column < 0) {
        SValue_Release(&copy);
        RecordIndexError(block, row, column);
        return;
    }
    SValueArray_EnsureRow(block, row, column + 1);
    SValue* element = &block->rows[row].elements[column];
    SValue_Release(element);
    *element = copy;
    if (element->Kind() == VALUE_ARRAY && element->arr != nullptr && element->arr->owner == &copy)
        element->arr->owner = element;
}
