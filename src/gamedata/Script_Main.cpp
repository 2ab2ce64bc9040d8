// The script list: the SCPT chunk, lookups by index and name.
#include "gamedata/Script_Main.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/MemoryManager.h"
#include "gamedata/GameData_File.h"

namespace {

// Names and source texts stay inside the loaded file, which lives as long as
// the scripts: entries that share one text cost nothing more.
std::vector<CScript*> g_scripts;  // null for an empty index
// Name to the lowest index of that name, for Script_Find.
std::unordered_map<std::string_view, int> g_byName;

char* CopyText(const char* text) {
    const size_t n = text ? std::strlen(text) : 0;
    char* block = static_cast<char*>(MEM_ALLOC_RAW(n + 1));
    if (n) std::memcpy(block, text, n);
    block[n] = '\0';
    return block;
}

}  // namespace

char* CScript::GetSource() const { return CopyText(m_source); }

bool CScript::LoadFromChunk(CDataView& view, uint32_t entryOffset, bool hasCodeTable) {
    uint32_t nameOffset, second;
    if (!view.U32(entryOffset, nameOffset) || !view.U32(uint64_t(entryOffset) + 4, second)) return false;
    if (!view.String(nameOffset, m_name)) return false;
    if (hasCodeTable) {
        m_codeIndex = int32_t(second);
        m_fromCodeTable = true;
    } else {
        if (!view.String(second, m_source)) return false;
    }
    return true;
}

bool Script_Load(CDataView& view, const SChunk& chunk) {
    CChunkReader r(view, chunk);
    uint32_t count;
    if (!r.List(count)) return false;
    Script_Free();
    const bool hasCodeTable = GameData().codePresent;
    g_scripts.assign(count, nullptr);
    const char* lastName = nullptr;  // entries sharing one name are looked at once
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        r.Entry(i, offset);
        if (offset == 0) continue;
        CScript* script = new CScript();
        if (!script->LoadFromChunk(view, offset, hasCodeTable)) {
            delete script;
            return false;
        }
        g_scripts[i] = script;
        const char* name = script->GetName();
        if (name != nullptr && name != lastName) g_byName.emplace(name, int(i));
        lastName = name;
    }
    return true;
}

bool Script_LoadChunk(CDataView& view, const SChunk& chunk) { return Script_Load(view, chunk); }

int Script_Count() { return int(g_scripts.size()); }

bool Script_Exists(int index) {
    return index >= 0 && size_t(index) < g_scripts.size() && g_scripts[size_t(index)] != nullptr;
}

const char* Script_GetName(int index) {
    if (!Script_Exists(index) || g_scripts[size_t(index)]->GetName() == nullptr) return "<undefined>";
    return g_scripts[size_t(index)]->GetName();
}

int Script_Find(const char* name) {
    if (name == nullptr) return -1;
    const auto it = g_byName.find(name);
    return it == g_byName.end() ? -1 : it->second;
}

CScript* Script_Get(int index) { return Script_Exists(index) ? g_scripts[size_t(index)] : nullptr; }

void Script_Free() {
    for (CScript* s : g_scripts) delete s;
    g_scripts.clear();
    g_byName.clear();
}
