// The chunk shape most resource kinds share: a list of entry offsets, each
// entry starting with the offset of its name.
#pragma once

#include <cstdint>

#include "gamedata/GameData_View.h"
#include "gamedata/Resource_List.h"

// Fills `list` from the chunk: an empty slot for a zero offset, else a new
// item read by `load(item, offset)` and named from its entry. False (with the
// failure recorded in the view) when any entry cannot be read.
template <typename T, typename Load>
bool Resource_LoadNamedEntries(CResourceList<T>& list, CDataView& view, const SChunk& chunk, Load load) {
    CChunkReader r(view, chunk);
    uint32_t count;
    if (!r.List(count)) return false;
    list.Reset(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset, nameOffset;
        const char* name = nullptr;
        r.Entry(i, offset);
        if (offset == 0) continue;
        T* item = new T();
        list.Set(i, item, nullptr);
        if (!load(*item, offset)) return false;
        if (!view.U32(offset, nameOffset) || !view.String(nameOffset, name, false)) return false;
        list.Set(i, item, name);
    }
    return true;
}
