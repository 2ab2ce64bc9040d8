// The sprite list.
#include "gamedata/Sprite_Main.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/MemoryManager.h"
#include "gamedata/Sprite_Class.h"

namespace {

struct SSpriteList {
    std::vector<CSprite*> sprites;  // null for an empty slot
    std::vector<char*> names;       // owned, null for an empty slot
};

SSpriteList& List() {
    static SSpriteList list;
    return list;
}

char* CopyName(const char* text) {
    const size_t n = std::strlen(text);
    char* block = static_cast<char*>(MEM_ALLOC_RAW(n + 1));
    std::memcpy(block, text, n + 1);
    return block;
}

void Label(int index) {
    SSpriteList& l = List();
    CSprite* s = l.sprites[size_t(index)];
    if (s == nullptr) return;
    s->index = index;
    s->name = l.names[size_t(index)];
}

}  // namespace

void Sprite_DeleteAll() {
    SSpriteList& l = List();
    for (CSprite* s : l.sprites) delete s;
    l.sprites.clear();
    for (char*& n : l.names) {
        MEM_FREE(n);
        n = nullptr;
    }
    l.names.clear();
}

void Sprite_Init() { Sprite_DeleteAll(); }

bool Sprite_Load(CDataView& view, const SChunk& chunk) {
    CChunkReader r(view, chunk);
    uint32_t count;
    if (!r.List(count)) return false;
    Sprite_DeleteAll();
    SSpriteList& l = List();
    l.sprites.assign(count, nullptr);
    l.names.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        r.Entry(i, offset);
        if (offset == 0) continue;
        CSprite* sprite = new CSprite();
        l.sprites[i] = sprite;
        const char* name = nullptr;
        if (!sprite->LoadFromGameData(view, chunk, offset)) return false;
        if (!view.U32(offset, offset) || !view.String(offset, name, false)) return false;
        l.names[i] = CopyName(name);
        Label(int(i));
    }
    return true;
}

void Sprite_InitTextures() {
    for (CSprite* s : List().sprites) {
        if (s == nullptr) continue;
        s->InitTextures();
        s->InitLocalTPE();
    }
}

int Sprite_Count() { return int(List().sprites.size()); }

bool Sprite_Exists(int index) { return Sprite_Get(index) != nullptr; }

CSprite* Sprite_Get(int index) {
    const SSpriteList& l = List();
    return index >= 0 && size_t(index) < l.sprites.size() ? l.sprites[size_t(index)] : nullptr;
}

const char* Sprite_GetName(int index) {
    if (!Sprite_Exists(index) || List().names[size_t(index)] == nullptr) return "<undefined>";
    return List().names[size_t(index)];
}

int Sprite_Find(const char* name) {
    if (name == nullptr) return -1;
    const SSpriteList& l = List();
    for (size_t i = 0; i < l.sprites.size(); ++i)
        if (l.sprites[i] != nullptr && l.names[i] != nullptr && std::strcmp(l.names[i], name) == 0) return int(i);
    return -1;
}

int Sprite_AddNew() {
    SSpriteList& l = List();
    const int index = int(l.sprites.size());
    l.sprites.push_back(new CSprite());
    l.names.push_back(CopyName(("__newsprite" + std::to_string(index)).c_str()));
    Label(index);
    return index;
}

bool Sprite_Delete(int index) {
    if (!Sprite_Exists(index)) return false;
    SSpriteList& l = List();
    delete l.sprites[size_t(index)];
    l.sprites[size_t(index)] = nullptr;
    MEM_FREE(l.names[size_t(index)]);
    l.names[size_t(index)] = nullptr;
    return true;
}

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
        copy->InitLocalTPE();
    }
    Label(copyIndex);
    return copyIndex;
}

bool Sprite_Assign(int destination, int source) {
    SSpriteList& l = List();
    if (destination < 0 || size_t(destination) >= l.sprites.size() || !Sprite_Exists(source)) return false;
    if (destination == source) return true;
    if (l.sprites[size_t(destination)] == nullptr) {
        l.sprites[size_t(destination)] = new CSprite();
        if (l.names[size_t(destination)] == nullptr)
            l.names[size_t(destination)] = CopyName(("__newsprite" + std::to_string(destination)).c_str());
    }
    l.sprites[size_t(destination)]->CopyFrom(*l.sprites[size_t(source)]);
    Label(destination);
    return true;
}

void Sprite_FreeAll() {
    for (CSprite* s : List().sprites)
        if (s) s->FreeTextures();
    Sprite_DeleteAll();
}

void Sprite_Shutdown() {}
