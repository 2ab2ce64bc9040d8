// The script list: the SCPT chunk, lookups by index and name.
#include "gamedata/Script_Main.h"

#include <cstring>
#include <vector>

#include "foundation/MemoryManager.h"
#include "gamedata/GameData_File.h"

namespace {

std::vector<CScript*> g_scripts;  // null for an empty index
std::vector<char*> g_names;       // owned copies, parallel

char* CopyText(const char* text) {
    const size_t n = text ? std::strlen(text) : 0;
    char* block = static_cast<char*>(MEM_ALLOC_RAW(n + 1));
    if (n) std::memcpy(block, text, n);
    block[n] = '\0';
    return block;
}

}  // namespace

char* CScript::GetSource() const { return CopyText(m_source ? m_source : ""); }

bool CScript::LoadFromChunk(CDataView& view, uint32_t entryOffset, bool hasCodeTable) {
    uint32_t nameOffset, second;
    if (!view.U32(entryOffset, nameOffset) || !view.U32(uint64_t(entryOffset) + 4, second)) return false;
    if (!view.String(nameOffset, m_name)) return false;
    if (hasCodeTable) {
        m_codeIndex = int32_t(second);
        m_fromCodeTable = true;
    } else {
        const char* source = nullptr;
        if (!view.String(second, source)) return false;
        MEM_FREE(m_source);
        m_source = source ? CopyText(source) : nullptr;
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
    g_names.assign(count, nullptr);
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
        g_names[i] = CopyText(script->GetName());
    }
    return true;
}

bool Script_LoadChunk(CDataView& view, const SChunk& chunk) { return Script_Load(view, chunk); }

int Script_Count() { return int(g_scripts.size()); }

bool Script_Exists(int index) {
    return index >= 0 && size_t(index) < g_scripts.size() && g_scripts[size_t(index)] != nullptr;
}

const char* Script_GetName(int index) {
    if (!Script_Exists(index) || g_names[size_t(index)] == nullptr) return "<undefined>";
    return g_names[size_t(index)];
}

int Script_Find(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < g_scripts.size(); ++i)
        if (g_scripts[i] != nullptr && g_names[i] != nullptr && std::strcmp(g_names[i], name) == 0) return int(i);
    return -1;
}

CScript* Script_Get(int index) { return Script_Exists(index) ? g_scripts[size_t(index)] : nullptr; }

void Script_Free() {
    for (CScript* s : g_scripts) delete s;
    for (char* n : g_names) MEM_FREE(n);
    g_scripts.clear();
    g_names.clear();
}
