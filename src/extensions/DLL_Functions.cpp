// The defined native functions and the runner callbacks handed to libraries.
#include "extensions/DLL_Functions.h"

#include <cstdio>
#include <cstring>

#include "builtins/services/Function_Misc.h"
#include "ds/DS_Pools.h"
#include "foundation/Console.h"
#include "foundation/File_Paths.h"
#include "foundation/LoadSave.h"
#include "foundation/Run_CommandLine.h"
#include "platform/dll/DLL_Native.h"
#include "world/async/Async_Requests.h"

namespace {

// Codes of the load-failure line: no library found under any candidate, and
// a file found that the loader would not load.
constexpr int kLoadErrorNotFound = 126;
constexpr int kLoadErrorBadLibrary = 193;

struct SExternalFunction {
    std::string path;       // where the library was loaded from
    std::string requested;  // the library name the definition gave
    void* module = nullptr; // null once the library was freed
    std::string procedure;
    void* entry = nullptr;
    bool decorated = false;
    int argumentCount = 0;
    uint8_t kinds[kDllMaxArguments] = {};
    uint8_t resultKind = NATIVE_REAL;
};

std::vector<SExternalFunction>& Table() {
    static std::vector<SExternalFunction> table;
    return table;
}

bool EndsWithNoCase(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

bool HasParentPart(const std::string& path) {
    size_t from = 0;
    while (from <= path.size()) {
        size_t end = path.find('/', from);
        if (end == std::string::npos) end = path.size();
        if (path.compare(from, end - from, "..") == 0 && end - from == 2) return true;
        from = end + 1;
    }
    return false;
}

// The names to try for a library name: as given, ".dll" as ".so", and that
// with "lib" in front of the file name.
std::vector<std::string> Candidates(const std::string& name) {
    std::vector<std::string> out{name};
    std::string so = name;
    if (EndsWithNoCase(name, ".dll")) {
        so = name.substr(0, name.size() - 4) + ".so";
        out.push_back(so);
    }
    const size_t slash = so.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : so.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? so : so.substr(slash + 1);
    if (file.compare(0, 3, "lib") != 0) out.push_back(folder + "lib" + file);
    return out;
}

// ---- The callbacks a library may ask for (C calling convention).

void CallbackQueueEvent(int32_t mapId, int32_t subtype) { Async_QueueMapEvent(mapId, subtype); }
void CallbackMapReal(int32_t mapId, const char* key, double value) {
    if (key != nullptr) DS_Map_PutReal(mapId, key, value);
}
void CallbackMapString(int32_t mapId, const char* key, const char* value) {
    if (key != nullptr) DS_Map_PutString(mapId, key, value != nullptr ? value : "");
}

void RegisterCallbacks(void* entry) {
    void* pointers[4] = {reinterpret_cast<void*>(&CallbackQueueEvent), reinterpret_cast<void*>(&DS_CreateMapFromPairs),
                         reinterpret_cast<void*>(&CallbackMapReal), reinterpret_cast<void*>(&CallbackMapString)};
    Native_CallPointers(entry, 4, pointers);
}

void* LoadedModule(const std::string& path) {
    for (const SExternalFunction& f : Table())
        if (f.module != nullptr && f.path == path) return f.module;
    return nullptr;
}

void LoadFailure(const char* file, const std::string& why, int code) {
    OutputConsole->Output("Native library \"%s\" not loaded: %s\n", file, why.c_str());
    OutputConsole->Output("LoadLibraryA failed with error code %d\n", code);
}

// The library layer of the external-call builtins.
class CExternalCalls : public IExternalCalls {
public:
    int Define(const char* dll, const char* name, int convention, int argumentCount, const bool* stringArguments,
               bool stringResult) override {
        return DLL_Define(dll, name, argumentCount, stringArguments, stringResult);
    }
    int ArgumentCount(int id) override { return DLL_ArgumentCount(id); }
    void Call(int id, int argc, const SValue* args, SValue* result) override { DLL_Call(id, argc, args, result); }
    void Free(const char* dll) override { DLL_Free(dll); }
};
CExternalCalls g_externalCalls;

}  // namespace

std::string DLL_ResolvePath(const char* file, const std::vector<std::string>& folders, std::string* why) {
    const std::string game = LoadSave_GetGameDirectory();
    const std::string name = File_OsPath(file != nullptr ? file : "");
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        return std::string();
    };
    if (name.empty()) return fail("no library name");
    if (game.empty()) return fail("no game folder");
    if (HasParentPart(name)) return fail("the name holds a \"..\" part");
    std::vector<std::string> roots;
    std::string relative = name;
    if (name[0] == '/') {
        if (name.compare(0, game.size(), game) != 0) return fail("an absolute path outside the game folder");
        relative = name.substr(game.size());
        roots.push_back(game);
    } else {
        roots.push_back(game);
        for (const std::string& folder : folders) {
            const std::string f = File_OsPath(folder.c_str());
            if (f.empty() || f[0] == '/' || HasParentPart(f)) continue;
            roots.push_back(game + f + (f.back() == '/' ? "" : "/"));
        }
    }
    std::string looked;
    for (const std::string& root : roots) {
        for (const std::string& candidate : Candidates(relative)) {
            const std::string full = root + candidate;
            if (File_Exists(full.c_str())) return full;
            looked += (looked.empty() ? "" : ", ") + full;
        }
    }
    return fail("not found (looked for " + looked + ")");
}

int DLL_Define(const char* file, const char* name, int argumentCount, const bool* stringArguments, bool stringResult,
               const std::vector<std::string>& folders) {
    if (argumentCount < 0 || argumentCount > kDllMaxArguments) return -1;
    if (argumentCount > kDllMaxArgumentsWithStrings)
        for (int i = 0; i < argumentCount; ++i)
            if (stringArguments[i]) return -1;
    if (file == nullptr || name == nullptr || name[0] == '\0') return -1;

    std::string why;
    const std::string path = DLL_ResolvePath(file, folders, &why);
    if (path.empty()) {
        LoadFailure(file, why, kLoadErrorNotFound);
        return -1;
    }
    void* module = LoadedModule(path);
    if (module == nullptr) {
        module = Native_Open(path.c_str(), &why);
        if (module == nullptr) {
            LoadFailure(file, path + ": " + why, kLoadErrorBadLibrary);
            return -1;
        }
    }

    SExternalFunction f;
    f.path = path;
    f.requested = file;
    f.module = module;
    f.procedure = name;
    f.entry = Native_Symbol(module, name);
    if (f.entry == nullptr) {
        int bytes = 0;
        for (int i = 0; i < argumentCount; ++i) bytes += stringArguments[i] ? 4 : 8;
        char decorated[512];
        std::snprintf(decorated, sizeof decorated, "_%s@%d", name, bytes);
        f.entry = Native_Symbol(module, decorated);
        f.decorated = true;
    }
    if (f.entry == nullptr) {
        // The library stays loaded: other definitions may share it.
        if (LoadedModule(path) == nullptr) {
            Table().push_back(SExternalFunction{path, file, module, name, nullptr, false, -1, {}, NATIVE_REAL});
        }
        DebugConsole->Output("No export \"%s\" in %s\n", name, path.c_str());
        return -1;
    }
    f.argumentCount = argumentCount;
    for (int i = 0; i < argumentCount; ++i) f.kinds[i] = stringArguments[i] ? NATIVE_STRING : NATIVE_REAL;
    f.resultKind = stringResult ? NATIVE_STRING : NATIVE_REAL;
    Table().push_back(f);
    const int index = int(Table().size()) - 1;
    // Handing over the callbacks is a native call too: not while calls are off.
    if (std::strstr(name, "RegisterCallbacks") != nullptr && !CommandLineOption().externalCallsOff)
        RegisterCallbacks(f.entry);
    return index;
}

int DLL_ArgumentCount(int index) {
    if (index < 0 || index >= int(Table().size())) return -1;
    return Table()[size_t(index)].argumentCount;
}

void DLL_Call(int index, int argc, const SValue* args, SValue* result) {
    SValue_SetReal(result, 0.0);
    if (index < 0 || index >= int(Table().size())) return;
    const SExternalFunction& f = Table()[size_t(index)];
    if (f.entry == nullptr || f.module == nullptr || argc != f.argumentCount) return;
    if (CommandLineOption().externalCallsOff) return;

    // Each argument is passed as the definition's kind; a value of another
    // kind gives 0 or the empty text (never its bits as an address).
    double reals[kDllMaxArguments] = {};
    const char* texts[kDllMaxArguments] = {};
    for (int i = 0; i < argc; ++i) {
        const SValue& v = args[i];
        if (f.kinds[i] == NATIVE_STRING) {
            texts[i] = v.Kind() == VALUE_STRING && v.str != nullptr ? v.str : "";
        } else {
            switch (v.Kind()) {
                case VALUE_REAL: reals[i] = v.real; break;
                case VALUE_INT32: reals[i] = double(v.i32); break;
                case VALUE_INT64: reals[i] = double(v.i64); break;
                default: reals[i] = 0.0; break;
            }
        }
    }
    double real = 0.0;
    const char* text = nullptr;
    if (!Native_Call(f.entry, argc, f.kinds, reals, texts, f.resultKind, &real, &text)) return;
    if (f.resultKind == NATIVE_STRING) {
        // A copy: the library may reuse its buffer. Null gives a string without text.
        SValue_SetString(result, text);
    } else {
        result->real = real;
    }
}

void DLL_Free(const char* file) {
    if (file == nullptr) return;
    std::string path;
    for (SExternalFunction& f : Table()) {
        if (f.module != nullptr && (f.path == file || f.requested == file)) {
            path = f.path;
            Native_Close(f.module);
            break;
        }
    }
    for (SExternalFunction& f : Table())
        if (f.path == file || f.requested == file || (!path.empty() && f.path == path)) f.module = nullptr;
}

void DLL_Reset() {
    for (SExternalFunction& f : Table()) {
        if (f.module == nullptr) continue;
        void* module = f.module;
        Native_Close(module);
        for (SExternalFunction& g : Table())
            if (g.module == module) g.module = nullptr;
    }
    Table().clear();
}

void DLL_InstallExternalCalls() { g_ExternalCalls.Install(&g_externalCalls); }
