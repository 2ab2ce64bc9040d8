// Instance records come from a pool: a record costs its size and no block
// header, and records made one after another lie next to one another in
// memory, so the passes over the active list read memory in order.
#include <new>

#include "foundation/Block_Pool.h"
#include "world/instances/World_Instance.h"

namespace {

CBlockPool& Pool() {
    // Never destroyed: records may be freed by other static destructors.
    static CBlockPool* pool = new CBlockPool(sizeof(CGameInstance), 256);
    return *pool;
}

}  // namespace

void* CGameInstance::operator new(size_t size) {
    if (size != sizeof(CGameInstance)) return ::operator new(size);
    return Pool().Take();
}

void CGameInstance::operator delete(void* record, size_t size) {
    if (record == nullptr) return;
    if (size != sizeof(CGameInstance)) return ::operator delete(record);
    Pool().Give(record);
}
