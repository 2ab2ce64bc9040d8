// The game's scripts: the SCPT chunk's list, their preparation into compiled
// code, the lookups by index and name, and running a script with arguments.
#pragma once

#include <cstdint>

#include "gamedata/GameData_View.h"

class CCode;
struct SValue;
class CInstance;

// The most arguments a script call takes (the 16 global argument slots).
constexpr int kScriptMaxArguments = 16;

class CScript {
public:
    CScript() = default;
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    CCode* GetCode() const { return m_code; }
    // A new copy of the source text (the empty text when there is none),
    // which the caller frees (MEM_FREE).
    char* GetSource() const;
    // The source text inside the loaded file; null when there is none.
    const char* SourceText() const { return m_source; }
    const char* GetName() const { return m_name; }
    int32_t GetCodeIndex() const { return m_codeIndex; }

    // Reads an SCPT entry (file offset); false when it lies outside the file.
    bool LoadFromChunk(CDataView& view, uint32_t entryOffset, bool hasCodeTable);
    // Makes the compiled code (Script_Prepare). `sameText`, when given, is
    // the code of a script compiled from the same source text: its
    // compilation is shared instead of repeated (a script of the code table
    // takes its entry's code and ignores it).
    bool Prepare(CCode* sameText = nullptr);

private:
    CCode* m_code = nullptr;
    const char* m_source = nullptr;  // inside the loaded file (games without a code table)
    int32_t m_codeIndex = -1;        // games with a code table
    bool m_fromCodeTable = false;
    const char* m_name = nullptr;  // inside the loaded file
};

// SCPT: fills the script list. False (failure recorded) when damaged.
bool Script_Load(CDataView& view, const SChunk& chunk);
bool Script_LoadChunk(CDataView& view, const SChunk& chunk);
// Compiles every script; false at the first failure (reported).
bool Script_Prepare();
bool Script_Exists(int index);
// "<undefined>" for an empty or invalid index.
const char* Script_GetName(int index);
int Script_Find(const char* name);
CScript* Script_Get(int index);
int Script_Count();
// Runs script `index` for self and other with `count` arguments (0 to 16).
// False for an invalid index, too many arguments, or a failed run (the last
// error text then starts "In script <name>:").
bool Script_Perform(int index, CInstance* self, CInstance* other, int count, SValue* result, const SValue* args);
// Deletes every script; count 0.
void Script_Free();
// Lets the virtual machine call scripts by index.
void Script_InstallHost();
