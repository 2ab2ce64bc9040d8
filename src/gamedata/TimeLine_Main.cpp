// The timeline list and the TMLN chunk.
#include "gamedata/TimeLine_Main.h"

#include "gamedata/Resource_Load.h"
#include "gamedata/TimeLine_Class.h"

namespace {

// Holds the timelines in one list, built on first use, through which loading, compiling, lookup
// and editing all go. An id is a position in that list, and TimeLine_Prepare hands it to each
// timeline as the index to compile under, so the chunk has to be loaded first.
CResourceList<CTimeLine>& List() {
    static CResourceList<CTimeLine> list;
    return list;
}

}  // namespace

void TimeLine_Init() { TimeLine_Free(); }
void TimeLine_Free() { List().Clear(); }

bool TimeLine_Load(CDataView& view, const SChunk& chunk) {
    return Resource_LoadNamedEntries(List(), view, chunk, [&](CTimeLine& timeline, uint32_t offset) {
        return timeline.LoadFromChunk(view, offset);
    });
}

bool TimeLine_Prepare() {
    for (int i = 0; i < List().Count(); ++i)
        if (CTimeLine* t = List().Get(i); t != nullptr && !t->Compile(i)) return false;
    return true;
}

int TimeLine_Count() { return List().Count(); }
bool TimeLine_Exists(int id) { return List().Get(id) != nullptr; }
CTimeLine* TimeLine_Get(int id) { return List().Get(id); }
const char* TimeLine_GetName(int id) { return List().Name(id); }
int TimeLine_Find(const char* name) { return List().Find(name); }
int TimeLine_Add() { return List().Append(new CTimeLine(), "__newtimeline"); }
bool TimeLine_Delete(int id) { return List().Erase(id); }
