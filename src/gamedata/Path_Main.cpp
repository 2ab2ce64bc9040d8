// The path list and the PATH chunk.
#include "gamedata/Path_Main.h"

#include <cstdio>

#include "gamedata/Path_Class.h"
#include "gamedata/Resource_Load.h"
#include "script/Code_Error.h"

namespace {

// Keeps the game's paths in one list that owns them, with a path's id being its slot index.
// Loading empties that list and refills it through CPath::LoadFromChunk; the other functions look
// up, append, copy or empty slots in it.
constexpr const char* kNewPathPrefix = "__newpath";

// Built on the first call, so it is ready whatever order static objects start in.
CResourceList<CPath>& List() {
    static CResourceList<CPath> list;
    return list;
}

}  // namespace

void Path_Init() { Path_Free(); }
void Path_Free() { List().Clear(); }

bool Path_Load(CDataView& view, const SChunk& chunk) {
    return Resource_LoadNamedEntries(List(), view, chunk,
                                     [&](CPath& path, uint32_t offset) { return path.LoadFromChunk(view, offset); });
}

int Path_Count() { return List().Count(); }
bool Path_Exists(int id) { return List().Get(id) != nullptr; }
CPath* Path_Get(int id) { return List().Get(id); }
const char* Path_GetName(int id) { return List().Name(id); }
int Path_Find(const char* name) { return List().Find(name); }
int Path_Add() { return List().Append(new CPath(), kNewPathPrefix); }
bool Path_Delete(int id) { return List().Delete(id); }

// The copy takes its name from its new index, not from the source: with 5 slots it becomes id 5,
// "__newpath5".
int Path_Duplicate(int id) {
    const CPath* source = Path_Get(id);
    if (source == nullptr) return -1;
    CPath* copy = new CPath();
    copy->Assign(*source);
    return List().Append(copy, kNewPathPrefix);
}

bool Path_Assign(int target, int source) {
    CResourceList<CPath>& l = List();
    if (target == source) {
        Code_ReportRuntimeError("ERROR: Can not assign a path to itself!", false);
        return false;
    }
    // The range check must come first, because Slot indexes the list unchecked.
    if (!Path_Exists(source) || !l.InRange(target)) return false;
    if (l.Slot(target) == nullptr) {
        l.Slot(target) = new CPath();
        l.NameIfEmpty(target, kNewPathPrefix);
    }
    l.Slot(target)->Assign(*l.Get(source));
    return true;
}
