// Scripts as code: preparing each script's compiled code, running a script
// with arguments, and answering the virtual machine's script lookups.
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "foundation/MemoryManager.h"
#include "gamedata/Code_Tables.h"
#include "gamedata/Extension_Services.h"
#include "gamedata/Script_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "script/Code_Resolve.h"
#include "script/VM_Exec.h"
#include "script/VM_Machine.h"
#include "value/SValue.h"

CScript::~CScript() { delete m_code; }

bool CScript::Prepare(CCode* sameText) {
    delete m_code;
    m_code = nullptr;
    if (m_fromCodeTable) {
        // Code whose bytecode fails the check (reported by the code table)
        // leaves the script without code: the preparation stops.
        m_code = CCode::FromCodeIndex(m_codeIndex, false);
        uint32_t length = 0;
        return !Code_GetEntry(m_codeIndex, nullptr, nullptr, &length) || length == 0 || m_code->m_pBytecode != nullptr;
    }
    char name[256];
    std::snprintf(name, sizeof name, "Script.%s", m_name ? m_name : "");
    if (sameText != nullptr) {
        m_code = CCode::ShareCompiled(sameText, name);
        return true;
    }
    m_code = CCode::FromSource(m_source ? m_source : "", false);
    if (m_code->Compile(name)) return true;
    const char* why = Code_ErrorState().lastErrorText ? Code_ErrorState().lastErrorText : "";
    const size_t length = std::strlen(m_name ? m_name : "") + std::strlen(why) + 32;
    char* text = static_cast<char*>(MEM_ALLOC(length));
    std::snprintf(text, length, "COMPILATION ERROR in Script: %s\n%s", m_name ? m_name : "", why);
    Code_ShowError(text, true);
    MEM_FREE(text);
    return false;
}

bool Script_Prepare() {
    // Scripts whose source is one text of the file share one compilation, so
    // many entries naming one long text cost no more than that text.
    std::unordered_map<const char*, CCode*> compiled;
    // Nothing is added or renamed while the scripts compile: each name is
    // looked up once for all of them.
    CCodeNameScope names;
    for (int i = 0; i < Script_Count(); ++i) {
        CScript* script = Script_Get(i);
        if (script == nullptr) continue;
        CCode*& same = compiled[script->SourceText()];
        if (!script->Prepare(same)) return false;
        if (same == nullptr) same = script->GetCode();
    }
    return true;
}

bool Script_Perform(int index, CInstance* self, CInstance* other, int count, SValue* result, const SValue* args) {
    CScript* script = Script_Get(index);
    if (script == nullptr || result == nullptr) return false;
    if (count < 0 || count > kScriptMaxArguments || (count > 0 && args == nullptr)) {
        char text[96];
        std::snprintf(text, sizeof text, "In script %s:\nA script takes at most %d arguments, not %d",
                      Script_GetName(index), kScriptMaxArguments, count);
        MEM_FREE(Code_ErrorState().lastErrorText);
        Code_ErrorState().lastErrorText = VM_StrDup(text);
        return false;
    }
    CCode* code = script->GetCode();
    if (code != nullptr && g_VMEnabled && (code->m_pBytecode == nullptr || code->m_pBytecode->m_size == 0)) return true;

    // The caller's slots and argument count are put aside and come back
    // unchanged.
    CVMScope vm;
    SValue* const slots = vm->arguments;
    SValue saved[kScriptMaxArguments];
    std::memcpy(saved, slots, sizeof saved);
    const int32_t savedCount = vm->argumentCount;
    vm->argumentCount = count;
    for (int i = 0; i < kScriptMaxArguments; ++i) {
        if (i < count)
            SValue_Copy(&slots[i], &args[i]);
        else
            slots[i] = SValue_Real(0.0);
    }

    const bool ok = code != nullptr && Code_ExecuteForValue(self, other, code, result);
    if (!ok) {
        const char* previous = Code_ErrorState().lastErrorText ? Code_ErrorState().lastErrorText : "";
        char text[1024];
        std::snprintf(text, sizeof text, "In script %s:\n%s", Script_GetName(index), previous);
        MEM_FREE(Code_ErrorState().lastErrorText);
        Code_ErrorState().lastErrorText = VM_StrDup(text);
    }

    // Every slot goes: the script may have written past its argument count.
    for (int i = 0; i < kScriptMaxArguments; ++i) SValue_Free(&slots[i]);
    std::memcpy(slots, saved, sizeof saved);
    vm->argumentCount = savedCount;
    return ok;
}

namespace {

// Answers the virtual machine's calls of scripts by index.
class CScriptHost : public IVMHost {
public:
    bool GetScript(int32_t index, CCode** code, const char** name) override {
        CScript* script = Script_Get(index);
        if (script == nullptr) return false;
        if (code) *code = script->GetCode();
        if (name) *name = Script_GetName(index);
        return true;
    }
    bool CallExtension(int32_t index, int argc, SValue* args, SValue* result) override {
        return g_ExtensionFunctions->CallFunction(index, argc, args, result);
    }
};

}  // namespace

void Script_InstallHost() {
    static CScriptHost host;
    VM_SetHost(&host);
}
