// The instance arrays the engine and the world share, and the slot of the
// world's implementation.
#include "script/World_Access.h"

#include "foundation/MemoryManager.h"

TService<IWorldAccess> g_WorldAccess;

void SInstanceArray::Add(CGameInstance* instance) {
    if (count == capacity) {
        capacity = capacity == 0 ? 16 : capacity * 2;
        items = static_cast<CGameInstance**>(MEM_REALLOC(items, sizeof(CGameInstance*) * static_cast<size_t>(capacity)));
    }
    items[count++] = instance;
}

void SInstanceArray::AddUnique(CGameInstance* instance) {
    for (int i = 0; i < count; ++i)
        if (items[i] == instance) return;
    Add(instance);
}

void SInstanceArray::Remove(CGameInstance* instance) {
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (items[i] != instance) items[kept++] = items[i];
    count = kept;
}

bool SInstanceArray::Contains(const CGameInstance* instance) const {
    for (int i = 0; i < count; ++i)
        if (items[i] == instance) return true;
    return false;
}

void SInstanceArray::Clear() {
    MEM_FREE(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}

