// The sprite list.
#include "gamedata/Sprite_Main.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "gamedata/Resource_Files.h"
#include "gamedata/Resource_List.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Vector.h"

namespace {

constexpr const char* kNewName = "__newsprite";

CResourceList<CSprite>& List() {
    static CResourceList<CSprite> list;
    return list;
}

// A sprite carries its slot's index and name; a reset clears both.
void Label(int index) {
    if (CSprite* s = List().Get(index)) {
        s->index = index;
        s->name = List().Name(index);
    }
}

}  // namespace

void Sprite_DeleteAll() { List().Clear(); }

void Sprite_Init() { Sprite_DeleteAll(); }

bool Sprite_Load(CDataView& view, const SChunk& chunk) {
    CChunkReader r(view, chunk);
    uint32_t count;
    if (!r.List(count)) return false;
    List().Reset(count);
    // Entries lie apart in a sound file: together they read at most the
    // chunk's bytes, so entries that share one record cannot multiply it.
    uint64_t read = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset, nameOffset;
        const char* name = nullptr;
        r.Entry(i, offset);
        if (offset == 0) continue;
        CSprite* sprite = new CSprite();
        List().Set(i, sprite, nullptr);
        if (!sprite->LoadFromGameData(view, chunk, offset)) return false;
        // (A vector sprite counts the bytes of its data: its masks are
        // run-length coded, far smaller than bit masks.)
        const uint64_t rowBytes = (uint64_t(std::max(sprite->width, 0)) + 7) / 8;
        const uint64_t dataBytes = sprite->VectorData() != nullptr
                                       ? sprite->VectorData()->storedBytes
                                       : sprite->masks.size() * rowBytes * uint64_t(std::max(sprite->height, 0));
        read += 64 + 4 * uint64_t(sprite->entries.size()) + dataBytes;
        if (read > chunk.size) return view.Fail(offset, "sprite entries overlap");
        if (!view.U32(offset, nameOffset) || !view.String(nameOffset, name, false)) return false;
        List().Set(i, sprite, name);
        Label(int(i));
    }
    return true;
}

void Sprite_InitTextures() {
    for (CSprite* s : List().Items()) {
        if (s == nullptr) continue;
        s->InitTextures();
    }
}

int Sprite_Count() { return List().Count(); }
bool Sprite_Exists(int index) { return List().Get(index) != nullptr; }
CSprite* Sprite_Get(int index) { return List().Get(index); }
const char* Sprite_GetName(int index) { return List().Name(index); }
int Sprite_Find(const char* name) { return List().Find(name); }

int Sprite_AddNew() {
    const int index = List().Append(new CSprite(), kNewName);
    Label(index);
    return index;
}

// Files loaded here are always preloaded: the preload flag is not used.
int Sprite_Add(const char* name, int frames, bool precise, bool removeBack, bool smooth, bool, int xOrigin,
               int yOrigin) {
    if (!Resource_FileExists(name)) return -1;
    const int index = Sprite_AddNew();
    CSprite* sprite = List().Get(index);
    // A ".zrs" file (any case) is a vector sprite; anything else an image.
    const char* dot = std::strrchr(name, '.');
    const bool loaded =
        dot != nullptr && strcasecmp(dot, ".zrs") == 0
            ? sprite->LoadVectorFile(name, xOrigin, yOrigin)
            : sprite->LoadFromFile(name, frames, precise, removeBack, smooth, xOrigin, yOrigin, !removeBack);
    if (!loaded) {
        List().Erase(index);
        return -1;
    }
    return index;
}

bool Sprite_Replace(int index, const char* name, int frames, bool precise, bool removeBack, bool smooth, bool,
                    int xOrigin, int yOrigin) {
    CResourceList<CSprite>& l = List();
    if (!l.InRange(index) || !Resource_FileExists(name)) return false;
    const bool wasEmpty = l.Slot(index) == nullptr;
    if (wasEmpty) {
        l.Slot(index) = new CSprite();
        l.NameIfEmpty(index, kNewName);
        Label(index);
    }
    if (!l.Slot(index)->LoadFromFile(name, frames, precise, removeBack, smooth, xOrigin, yOrigin, !removeBack)) {
        if (wasEmpty) l.Delete(index);
        return false;
    }
    return true;
}

bool Sprite_Delete(int index) { return List().Delete(index); }

int Sprite_Duplicate(int index) {
    const CSprite* source = Sprite_Get(index);
    if (source == nullptr) return -1;
    const int copyIndex = Sprite_AddNew();
    CSprite* copy = Sprite_Get(copyIndex);
    copy->CopyFrom(*source);
    // A copy that shares the data file's pages gets frames of its own.
    if (copy->bitmaps.empty() && !copy->entries.empty() && copy->ReadFramesFromTextures()) {
        copy->entries.clear();
        copy->InitTextures();
    }
    Label(copyIndex);
    return copyIndex;
}

bool Sprite_Assign(int destination, int source) {
    CResourceList<CSprite>& l = List();
    if (!l.InRange(destination) || !Sprite_Exists(source)) return false;
    if (destination == source) return true;
    if (l.Slot(destination) == nullptr) {
        l.Slot(destination) = new CSprite();
        l.NameIfEmpty(destination, kNewName);
    }
    l.Slot(destination)->CopyFrom(*l.Get(source));
    Label(destination);
    return true;
}

void Sprite_FreeAll() {
    for (CSprite* s : List().Items())
        if (s) s->FreeTextures();
    Sprite_DeleteAll();
}
