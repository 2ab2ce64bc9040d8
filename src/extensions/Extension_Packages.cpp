// Extension packages: the EXTN chunk, preparation, initialisation and
// finalisation, lookups and calls.
#include "extensions/Extension_Packages.h"

#include <cstdio>
#include <unordered_map>

#include "extensions/DLL_Functions.h"
#include "extensions/Steam_Main.h"
#include "foundation/Random.h"
#include "gamedata/Extension_Services.h"
#include "gamedata/GameData_Services.h"
#include "gamedata/GameData_View.h"
#include "gamedata/Script_Main.h"
#include "script/Code_Error.h"
#include "world/instances/World_Instance.h"
#include "world/services/Extension_Stages.h"

namespace {

// The folder name of packages that carry nothing for this runner.
constexpr const char* kSkippedFolder = "ZarnGames";

// What preparation made for one function id.
enum ECallKind : int32_t { CALL_LIBRARY = 0, CALL_NOTHING = 2 };
struct SIdEntry {
    int dllIndex = -1;
    ECallKind callKind = CALL_LIBRARY;
    const CExtensionFunction* function = nullptr;
};

// The services the extensions install.
class CExtensionFunctions : public IExtensionFunctions {
public:
    int FindFunctionId(const char* name) override { return Extension_FindFunctionId(name); }
    int ArgumentCount(int id) override { return Extension_GetArgumentCount(id); }
    bool CallFunction(int id, int argc, const SValue* args, SValue* result) override {
        return Extension_CallFunction(id, argc, args, result);
    }
};

class CExtensionStages : public IExtensionStages {
public:
    bool Initialize() override { return Extension_Initialize(); }
    bool Finalize() override { return Extension_Finalize(); }
    void SteamTick() override { Steam_Tick(); }
    void Shutdown() override { Steam_Shutdown(); }
};

// The extension packages of the game and the function ids preparation made,
// with the services that reach them.
struct SExtensionPackages {
    // Frees the packages at the process's end.
    ~SExtensionPackages() {
        for (CExtensionPackage* package : packages) delete package;
    }
    // Owned: a package lives until the next game's chunk or the process's end.
    std::vector<CExtensionPackage*> packages;
    // Entries by id; ids 0 to highestId all exist once prepared. A map, as
    // the data file chooses the ids.
    std::unordered_map<int32_t, SIdEntry> ids;
    int32_t highestId = 0;
    CExtensionFunctions functions;
    CExtensionStages stages;
};
SExtensionPackages& Packages() {
    static SExtensionPackages state;
    return state;
}

// ---- Reading

bool ReadText(CDataView& view, uint64_t at, std::string& out) {
    uint32_t offset;
    const char* text = nullptr;
    if (!view.U32(at, offset) || !view.String(offset, text)) return false;
    out = text != nullptr ? text : "";
    return true;
}

// A record reference list at `at`: count, then count u32 references, inside
// the file.
bool ReadList(CDataView& view, uint64_t at, std::vector<uint32_t>& refs) {
    uint32_t count;
    if (!view.List(at, count)) return false;
    refs.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        if (!view.U32(at + 4 + uint64_t(i) * 4, refs[i])) return false;
    return true;
}

bool ReadFunction(CDataView& view, uint32_t at, CExtensionFunction& f) {
    uint32_t id, kindWord, resultKind, count;
    if (!ReadText(view, at, f.name) || !view.U32(at + 4, id) || !view.U32(at + 8, kindWord) ||
        !view.U32(at + 12, resultKind) || !ReadText(view, uint64_t(at) + 16, f.externalName) ||
        !view.U32(uint64_t(at) + 20, count))
        return false;
    if (int32_t(id) < 0) return view.Fail(at + 4, "extension function id is negative");
    if (!view.InRange(uint64_t(at) + 24, uint64_t(count) * 4))
        return view.Fail(uint64_t(at) + 20, "extension function argument kinds run past the end of the file");
    f.id = int32_t(id);
    f.kindWord = kindWord;
    f.resultKind = int32_t(resultKind);
    f.argumentCount = int32_t(count > 0x7FFFFFFFu ? 0x7FFFFFFFu : count);
    for (uint32_t i = 0; i < count && i < uint32_t(kExtensionMaxArgumentKinds); ++i) {
        uint32_t kind;
        if (!view.U32(uint64_t(at) + 24 + uint64_t(i) * 4, kind)) return false;
        f.argumentKinds[i] = int32_t(kind);
    }
    return true;
}

bool ReadFile(CDataView& view, uint32_t at, CExtensionFile& file) {
    uint32_t kind;
    std::vector<uint32_t> refs;
    if (!ReadText(view, at, file.fileName) || !ReadText(view, uint64_t(at) + 4, file.finalName) ||
        !ReadText(view, uint64_t(at) + 8, file.initName) || !view.U32(uint64_t(at) + 12, kind) ||
        !ReadList(view, uint64_t(at) + 16, refs))
        return false;
    file.kind = int32_t(kind);
    file.functions.resize(refs.size());
    for (size_t i = 0; i < refs.size(); ++i) {
        if (refs[i] == 0) return view.Fail(uint64_t(at) + 20 + i * 4, "extension function reference is 0");
        if (!ReadFunction(view, refs[i], file.functions[i])) return false;
    }
    return true;
}

bool ReadPackage(CDataView& view, uint32_t at, CExtensionPackage& package) {
    std::vector<uint32_t> refs;
    if (!ReadText(view, at, package.folder) || !ReadText(view, uint64_t(at) + 4, package.name) ||
        !ReadText(view, uint64_t(at) + 8, package.third) || !ReadList(view, uint64_t(at) + 12, refs))
        return false;
    package.files.resize(refs.size());
    for (size_t i = 0; i < refs.size(); ++i)
        if (refs[i] != 0 && !ReadFile(view, refs[i], package.files[i])) return false;
    return true;
}

// ---- Running

const CExtensionFunction* FindInPackage(const CExtensionPackage& package, const std::string& name) {
    for (const CExtensionFile& file : package.files)
        for (const CExtensionFunction& f : file.functions)
            if (f.name == name) return &f;
    return nullptr;
}

// Runs the initialisation (or finalisation) of every file, in order.
bool RunFileFunctions(bool initialise) {
    for (CExtensionPackage* package : Packages().packages) {
        if (package == nullptr) continue;
        for (const CExtensionFile& file : package->files) {
            const std::string& name = initialise ? file.initName : file.finalName;
            if (name.empty()) continue;
            CGameInstance* self = new CGameInstance(0.0f, 0.0f, 0, 0, false);
            SValue result = SValue_Real(0.0);
            bool ok = true;
            const int script = Script_Find(name.c_str());
            if (script >= 0) {
                if (!Script_Perform(script, self, self, 0, &result, nullptr)) {
                    Code_ShowError(Code_ErrorState().lastErrorText ? Code_ErrorState().lastErrorText : "", true);
                    ok = false;
                }
            } else if (const CExtensionFunction* f = FindInPackage(*package, name)) {
                Extension_CallFunction(f->id, 0, nullptr, &result);
            } else {
                char text[1024];
                std::snprintf(text, sizeof text,
                              initialise ? "Could not locate initialization function %s"
                                         : "Could not locate finalization function %s",
                              name.c_str());
                Code_ShowError(text, true);
                ok = false;
            }
            SValue_Free(&result);
            delete self;
            if (!ok) return false;
        }
    }
    return true;
}

}  // namespace

CExtensionPackage::CExtensionPackage() : folder("temp" + std::to_string(Common_RandomInt(999))) {}

bool Extension_Load(CDataView& view, const SChunk& chunk) {
    Extension_Free();
    uint32_t count;
    if (chunk.size < 4) return view.Fail(chunk.offset, "EXTN chunk too short");
    if (!view.List(chunk.offset, count, chunk.End())) return false;
    std::vector<uint32_t> refs(count);
    for (uint32_t i = 0; i < count; ++i)
        if (!view.U32(uint64_t(chunk.offset) + 4 + uint64_t(i) * 4, refs[i])) return false;
    Packages().packages.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        if (refs[i] == 0) continue;
        auto* package = new CExtensionPackage();
        Packages().packages[i] = package;
        if (!ReadPackage(view, refs[i], *package)) return false;
    }
    return true;
}

bool Extension_Prepare() {
    Packages().ids.clear();
    Packages().highestId = 0;
    for (CExtensionPackage*& package : Packages().packages) {
        if (package != nullptr && package->folder == kSkippedFolder) {
            delete package;
            package = nullptr;
        }
    }
    for (CExtensionPackage* package : Packages().packages) {
        if (package == nullptr) continue;
        for (const CExtensionFile& file : package->files)
            for (const CExtensionFunction& f : file.functions)
                if (f.id > Packages().highestId) Packages().highestId = f.id;
    }
    for (CExtensionPackage* package : Packages().packages) {
        if (package == nullptr) continue;
        for (CExtensionFile& file : package->files) {
            for (CExtensionFunction& f : file.functions) {
                f.package = package;
                SIdEntry& entry = Packages().ids[f.id];
                entry.function = &f;
                if (file.kind == EXTENSION_FILE_LIBRARY) {
                    bool strings[kDllMaxArguments] = {};
                    for (int i = 0; i < kExtensionMaxArgumentKinds; ++i)
                        strings[i] = f.argumentKinds[i] == EXTENSION_VALUE_STRING;
                    entry.dllIndex = DLL_Define(file.fileName.c_str(), f.externalName.c_str(), f.argumentCount, strings,
                                                f.resultKind == EXTENSION_VALUE_STRING, {package->folder});
                } else if (file.kind == EXTENSION_FILE_NOTHING) {
                    entry.callKind = CALL_NOTHING;
                }
            }
        }
    }
    return true;
}

bool Extension_Initialize() { return RunFileFunctions(true); }
bool Extension_Finalize() { return RunFileFunctions(false); }

int Extension_FindFunctionId(const char* name) {
    if (name == nullptr) return -1;
    for (const CExtensionPackage* package : Packages().packages) {
        if (package == nullptr) continue;
        for (const CExtensionFile& file : package->files)
            for (const CExtensionFunction& f : file.functions)
                if (f.name == name) return f.id;
    }
    return -1;
}

namespace {
const CExtensionFunction* FindById(int id, bool skipUnnamed) {
    for (const CExtensionPackage* package : Packages().packages) {
        if (package == nullptr) continue;
        for (const CExtensionFile& file : package->files)
            for (const CExtensionFunction& f : file.functions)
                if (f.id == id && !(skipUnnamed && f.name.empty())) return &f;
    }
    return nullptr;
}
}  // namespace

int Extension_GetArgumentCount(int id) {
    const CExtensionFunction* f = FindById(id, false);
    return f != nullptr ? f->argumentCount : -100;
}

const char* Extension_GetFunctionName(int id) {
    const CExtensionFunction* f = FindById(id, true);
    return f != nullptr ? f->name.c_str() : nullptr;
}

bool Extension_CallFunction(int id, int argc, const SValue* args, SValue* result) {
    if (id < 0 || id > Packages().highestId) return false;
    const auto it = Packages().ids.find(id);
    if (it == Packages().ids.end() || it->second.callKind == CALL_LIBRARY) {
        DLL_Call(it == Packages().ids.end() ? -1 : it->second.dllIndex, argc, args, result);
        return true;
    }
    return true;  // nothing to run: the result stays as it came
}

const std::vector<CExtensionPackage*>& Extension_Packages() { return Packages().packages; }

void Extension_Free() {
    for (CExtensionPackage* package : Packages().packages) delete package;
    Packages().packages.clear();
    Packages().ids.clear();
    Packages().highestId = 0;
}

void Extension_Install() {
    GameData_SetChunkReader(ChunkId("EXTN"), &Extension_Load);
    GameData_SetPrepare(PREPARE_EXTENSIONS, &Extension_Prepare);
    g_ExtensionFunctions.Install(&Packages().functions);
    g_ExtensionStages.Install(&Packages().stages);
    DLL_InstallExternalCalls();
}
