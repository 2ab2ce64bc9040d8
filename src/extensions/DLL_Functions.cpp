// The defined native functions and the runner callbacks handed to libraries.
#include "extensions/DLL_Functions.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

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
    std::string path;        // where the library was found (the game folder's path and the name)
    std::string real;        // its real place, which was loaded
    void* module = nullptr;  // null once the library was freed
    std::string procedure;
    void* entry = nullptr;
    bool decorated = false;
    int argumentCount = 0;
    uint8_t kinds[kDllMaxArguments] = {};
    uint8_t resultKind = NATIVE_REAL;
};

// The defined functions (an id is an index); in the native calls' state.
std::vector<SExternalFunction>& Table();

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

// ---- Where a library may lie.
//
// Only the game's own files run as native code: a library's real place (every
// link resolved) must lie inside the game folder's real place, and outside
// every folder that game code can write (the save area, the folders its
// allow-list admits, and the save area of every game that ran before it in
// this process, whose files a game may have written), however these overlap.
// A game folder that holds the system's own folders (a game folder of "/",
// say) does not make them the game's: nothing in them loads.

bool Under(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    if (folder == "/") return true;
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string WithoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The folders game code can write, each at its real place.
std::vector<std::string> WritableFolders() {
    std::vector<std::string> out;
    auto add = [&out](const std::string& path) {
        if (path.empty() || path[0] != '/') return;
        const std::string real = Native_RealPath(WithoutSlash(path));
        if (!real.empty()) out.push_back(real);
    };
    add(LoadSave_GetSavePrefix());
    for (const std::string& folder : LoadSave_GameWrittenFolders()) add(folder);
    for (const SAllowedPath* e = LoadSave_SaveAllowList(); e != nullptr; e = e->next)
        if (e->path != nullptr) add(e->path);
    return out;
}

// The system's folders, which no game ships.
constexpr const char* kSystemFolders[] = {"/bin",    "/boot",  "/dev", "/etc", "/home", "/lib",  "/lib32", "/lib64",
                                          "/libx32", "/media", "/mnt", "/nix", "/opt",  "/proc", "/root",  "/run",
                                          "/sbin",   "/snap",  "/srv", "/sys", "/tmp",  "/usr",  "/var"};

// Why the library at `real` may not be loaded; "" when it may.
std::string PlaceRefusal(const std::string& real) {
    const std::string game = Native_RealPath(WithoutSlash(LoadSave_GetGameDirectory()));
    if (game.empty() || !Under(real, game)) return "it lies outside the game folder";
    for (const std::string& folder : WritableFolders())
        if (Under(real, folder) || Under(game, folder)) return "it lies in a folder the game can write";
    for (const char* folder : kSystemFolders) {
        const std::string system = Native_RealPath(folder);
        if (system.empty() || system == "/") continue;
        if (Under(system, game) && Under(real, system)) return "it lies in a system folder";
    }
    return std::string();
}

// Why the opened file (the library or one it needs) may not be loaded; ""
// when it may. The file itself is judged, not a name: it has no other name
// (a hard link may lie anywhere on its file system), it lies on the game
// folder's own mount (not in a folder mounted into it), and its place as
// the system resolved it passes the rules above.
std::string FileRefusal(const SNativeFile& file) {
    if (file.links != 1) return "it has other names (hard links), which may lie outside the game folder";
    const int64_t mount = Native_MountOf(Native_RealPath(WithoutSlash(LoadSave_GetGameDirectory())));
    if (mount < 0 || file.mount < 0) return "its mount cannot be told";
    if (file.mount != mount) return "it lies on another mount than the game folder (a folder mounted into it)";
    return PlaceRefusal(file.path);
}

// ---- The callbacks a library may ask for (C calling convention).
//
// A library may keep them and call them from threads of its own, up to and
// through the process's end. The ds pools belong to the main thread, so a
// callback made on another thread never touches them: a map it creates is
// kept here, under a lock, by an id from a range the pools never reach; the
// pairs added to it go with it; and the event queued with it hands the pairs
// to the asynchronous inbox, from which the main thread makes the real map.
// What such a thread adds to a map of the pools waits here until the
// asynchronous stage applies it.
//
// Everything a thread keeps on the way holds room in the inbox's bound (a
// map with its pairs and their key index, an addition waiting, an event
// queued), and keeps holding it until the main thread is done with it: an
// event's room until the event has run and its map is freed, an addition's
// until it is applied. So the bound covers all that library threads hold at
// once, waiting or taken. Past it a new map is -1 and additions and events
// are dropped, counted, and reported by the next stage in one line. Once
// the game has ended (the inbox is closed) every callback, from any thread,
// is refused; what they reach is made once and never destroyed.

// Ids of the maps kept here; the pools count from 0 and never get this far.
constexpr int32_t kThreadMapFirst = 0x40000000;
constexpr int32_t kThreadMapLast = 0x7FFFFFF0;

// The room a key's entry in a kept map's index takes (node, hash, bucket).
constexpr size_t kKeyIndexBytes = 64;

struct SThreadPut {
    int32_t map;
    SAsyncInboxPair pair;
    size_t bytes;  // room held
};

size_t PairRoom(const SAsyncInboxPair& pair) { return AsyncInbox_PairBytes(pair.key, pair.text); }

class CThreadMaps {
public:
    // -1 when the bound is reached or the inbox is closed.
    int32_t Create(std::vector<SAsyncInboxPair> pairs) {
        SKept kept(&m_keyComparisons);
        kept.held = {1, kAsyncInboxItemBytes};
        for (SAsyncInboxPair& p : pairs) kept.held.bytes += kept.AddFirst(std::move(p));
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_maps.size() >= size_t(kThreadMapLast - kThreadMapFirst)) return -1;
        if (!Async_Inbox().Hold(kept.held.items, kept.held.bytes)) {
            CountRefused();
            return -1;
        }
        while (m_maps.count(m_next) != 0) Advance();
        const int32_t id = m_next;
        Advance();
        m_maps.emplace(id, std::move(kept));
        return id;
    }
    // False when the id is not one of the maps kept here.
    bool Add(int32_t map, SAsyncInboxPair pair) {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_maps.find(map);
        if (it == m_maps.end()) return false;
        SKept& kept = it->second;
        if (kept.Has(pair.key)) return true;  // the first pair of a key wins
        const size_t bytes = PairRoom(pair) + kKeyIndexBytes;
        if (!Async_Inbox().Hold(0, bytes)) {
            CountRefused();  // past the bound: dropped
            return true;
        }
        kept.held.bytes += kept.AddFirst(std::move(pair));
        return true;
    }
    // The map's pairs, in the order added, and the room they hold, which the
    // caller takes over.
    bool Take(int32_t map, std::vector<SAsyncInboxPair>* pairs, SAsyncInboxRoom* held) {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_maps.find(map);
        if (it == m_maps.end()) return false;
        it->second.TakePairs(pairs);
        *held = it->second.held;
        m_maps.erase(it);
        return true;
    }
    void Defer(int32_t map, SAsyncInboxPair pair) {
        const size_t bytes = PairRoom(pair);
        std::lock_guard<std::mutex> hold(m_lock);
        if (Async_Inbox().Hold(1, bytes))
            m_puts.push_back({map, std::move(pair), bytes});
        else
            CountRefused();
    }
    // The additions waiting; each holds its room until the caller gives it back.
    std::vector<SThreadPut> TakePuts() {
        std::vector<SThreadPut> out;
        std::lock_guard<std::mutex> hold(m_lock);
        out.swap(m_puts);
        return out;
    }
    // Counts a map, addition or event refused for the bound.
    void CountRefused() { m_refused.fetch_add(1, std::memory_order_relaxed); }
    // The refusals counted since the last call.
    uint64_t TakeRefused() { return m_refused.exchange(0, std::memory_order_relaxed); }
    // Key comparisons made while adding pairs to kept maps (tests).
    uint64_t KeyComparisons() const { return m_keyComparisons.load(std::memory_order_relaxed); }
    // The last stage reported refusals (main thread only).
    bool refusalReported = false;
    // Drops every map and addition, their room given back (tests).
    void Clear() {
        std::lock_guard<std::mutex> hold(m_lock);
        for (const auto& [id, kept] : m_maps) Async_Inbox().Give(kept.held.items, kept.held.bytes);
        for (const SThreadPut& put : m_puts) Async_Inbox().Give(1, put.bytes);
        m_maps.clear();
        m_puts.clear();
        m_refused.store(0, std::memory_order_relaxed);
        refusalReported = false;
    }

private:
    // Key equality that counts its calls.
    struct SKeyEqual {
        std::atomic<uint64_t>* count;
        bool operator()(std::string_view a, std::string_view b) const {
            count->fetch_add(1, std::memory_order_relaxed);
            return a == b;
        }
    };
    // A map being filled: its pairs in the order added (a deque, so the keys
    // the index views never move) and an index of its keys, so a key is
    // added or found in constant time however many the map holds.
    struct SKept {
        explicit SKept(std::atomic<uint64_t>* comparisons) : keys(16, std::hash<std::string_view>(), {comparisons}) {}
        SKept(SKept&&) = default;
        std::deque<SAsyncInboxPair> pairs;
        std::unordered_set<std::string_view, std::hash<std::string_view>, SKeyEqual> keys;
        SAsyncInboxRoom held;

        bool Has(const std::string& key) const { return keys.count(key) != 0; }
        // The first pair of a key wins, as in a map made from pairs. The room
        // the pair takes (0 when its key is there already).
        size_t AddFirst(SAsyncInboxPair pair) {
            if (Has(pair.key)) return 0;
            const size_t bytes = PairRoom(pair) + kKeyIndexBytes;
            pairs.push_back(std::move(pair));
            keys.insert(pairs.back().key);
            return bytes;
        }
        void TakePairs(std::vector<SAsyncInboxPair>* out) {
            keys.clear();
            out->clear();
            out->reserve(pairs.size());
            for (SAsyncInboxPair& p : pairs) out->push_back(std::move(p));
            pairs.clear();
        }
    };
    void Advance() { m_next = m_next >= kThreadMapLast ? kThreadMapFirst : m_next + 1; }

    std::mutex m_lock;
    std::unordered_map<int32_t, SKept> m_maps;
    std::vector<SThreadPut> m_puts;
    int32_t m_next = kThreadMapFirst;
    std::atomic<uint64_t> m_refused{0};
    std::atomic<uint64_t> m_keyComparisons{0};
};

// The maps other threads fill. Made once and never destroyed: a library's
// thread may call in while the process ends.
CThreadMaps& ThreadMaps() {
    static CThreadMaps& maps = *new CThreadMaps();
    return maps;
}

bool IsThreadMap(int32_t id) { return id >= kThreadMapFirst; }

// The game has ended: every callback is refused.
bool CallbacksClosed() { return Async_Inbox().Closed(); }

// The asynchronous stage's share: what other threads added to maps of the
// pools, in the order they added it (a map gone meanwhile takes nothing),
// each addition's room given back once applied; and one line when the bound
// refused anything since the last stage.
void ApplyThreadPuts() {
    for (const SThreadPut& put : ThreadMaps().TakePuts()) {
        if (DS_GetMap(put.map) != nullptr) {
            if (put.pair.isText)
                DS_Map_PutString(put.map, put.pair.key.c_str(), put.pair.text.c_str());
            else
                DS_Map_PutReal(put.map, put.pair.key.c_str(), put.pair.real);
        }
        Async_Inbox().Give(1, put.bytes);
    }
    // Said once for each run of stages that saw refusals.
    const uint64_t refused = ThreadMaps().TakeRefused();
    if (refused != 0 && !ThreadMaps().refusalReported) {
        const SAsyncInboxRoom bound = Async_Inbox().Bound();
        OutputConsole->Output(
            "Native library threads: %llu maps, additions or events dropped: what they hold reached the bound of "
            "%zu items and %zu bytes\n",
            static_cast<unsigned long long>(refused), bound.items, bound.bytes);
    }
    ThreadMaps().refusalReported = refused != 0;
}

void CallbackQueueEvent(int32_t mapId, int32_t subtype) {
    if (CallbacksClosed()) return;
    SAsyncInboxItem item;
    item.subtype = subtype;
    if (IsThreadMap(mapId)) {
        if (!ThreadMaps().Take(mapId, &item.pairs, &item.held)) return;
        Async_QueueInboxItem(std::move(item));
        return;
    }
    if (Async_OnMainThread()) {
        Async_QueueMapEvent(mapId, subtype);
        return;
    }
    // A map of the pools, handed over when the stage takes the event.
    if (!Async_Inbox().Hold(1, kAsyncInboxItemBytes)) {
        ThreadMaps().CountRefused();
        return;
    }
    item.mapId = mapId;
    item.held = {1, kAsyncInboxItemBytes};
    Async_QueueInboxItem(std::move(item));
}

// count triples of key text, real and value text (a null text takes the real).
int32_t CallbackCreateMap(int32_t count, ...) {
    if (CallbacksClosed()) return -1;
    std::vector<SAsyncInboxPair> pairs;
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(args, const char*);
        const double real = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        SAsyncInboxPair p;
        p.key = key != nullptr ? key : "";
        p.real = real;
        p.isText = text != nullptr;
        if (p.isText) p.text = text;
        pairs.push_back(std::move(p));
    }
    va_end(args);
    if (!Async_OnMainThread()) return ThreadMaps().Create(std::move(pairs));
    std::vector<SDSPair> items;
    items.reserve(pairs.size());
    for (const SAsyncInboxPair& p : pairs)
        items.push_back({p.key.c_str(), p.real, p.isText ? p.text.c_str() : nullptr});
    return DS_CreateMapFromPairArray(int32_t(items.size()), items.data());
}

void PutPair(int32_t mapId, const char* key, double real, const char* text, bool isText) {
    if (key == nullptr || CallbacksClosed()) return;
    SAsyncInboxPair p;
    p.key = key;
    p.real = real;
    p.isText = isText;
    if (isText) p.text = text != nullptr ? text : "";
    if (IsThreadMap(mapId)) {
        ThreadMaps().Add(mapId, std::move(p));
    } else if (!Async_OnMainThread()) {
        ThreadMaps().Defer(mapId, std::move(p));
    } else if (isText) {
        DS_Map_PutString(mapId, key, p.text.c_str());
    } else {
        DS_Map_PutReal(mapId, key, real);
    }
}
void CallbackMapReal(int32_t mapId, const char* key, double value) { PutPair(mapId, key, value, nullptr, false); }
void CallbackMapString(int32_t mapId, const char* key, const char* value) { PutPair(mapId, key, 0.0, value, true); }

void RegisterCallbacks(void* entry) {
    Async_SetSourceDrain(ASYNC_SOURCE_NATIVE_CALLBACKS, &ApplyThreadPuts);
    void* pointers[4] = {reinterpret_cast<void*>(&CallbackQueueEvent), reinterpret_cast<void*>(&CallbackCreateMap),
                         reinterpret_cast<void*>(&CallbackMapReal), reinterpret_cast<void*>(&CallbackMapString)};
    Native_CallPointers(entry, 4, pointers);
}

void* LoadedModule(const std::string& real) {
    for (const SExternalFunction& f : Table())
        if (f.module != nullptr && f.real == real) return f.module;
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

// What the native calls hold: the defined functions and the service the
// lower layers call them through.
struct SNativeCalls {
    std::vector<SExternalFunction> table;
    CExternalCalls externalCalls;
    std::set<std::string> callsOffReported;  // the names refused while native calls were off
};
SNativeCalls& NativeCalls() {
    static SNativeCalls state;
    return state;
}

std::vector<SExternalFunction>& Table() { return NativeCalls().table; }

}  // namespace

std::string DLL_ResolvePath(const char* file, const std::vector<std::string>& folders, std::string* why,
                            std::string* found) {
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
            if (File_Exists(full.c_str())) {
                // Loaded by its real place, which the rules judge.
                const std::string real = Native_RealPath(full);
                const std::string refusal = real.empty() ? "its real place is unknown" : PlaceRefusal(real);
                if (!refusal.empty()) return fail(refusal + " (" + full + ")");
                if (found) *found = full;
                return real;
            }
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
    if (const char* refusal = Run_NativeCallsRefusal(); refusal[0] != '\0') {
        // Loading alone runs the library's start-up code: while native calls
        // are off nothing loads, and each name is reported once.
        if (NativeCalls().callsOffReported.insert(file).second) LoadFailure(file, refusal, kLoadErrorNotFound);
        return -1;
    }

    std::string why, found;
    const std::string path = DLL_ResolvePath(file, folders, &why, &found);
    if (path.empty()) {
        LoadFailure(file, why, kLoadErrorNotFound);
        return -1;
    }
    void* module = LoadedModule(path);
    if (module == nullptr) {
        ENativeOpenFailure failure = NATIVE_OPEN_REFUSED;
        module = Native_OpenChecked(path.c_str(), &FileRefusal, &why, &failure);
        if (module == nullptr) {
            LoadFailure(file, path + ": " + why,
                        failure == NATIVE_OPEN_BAD_FILE ? kLoadErrorBadLibrary : kLoadErrorNotFound);
            return -1;
        }
    }

    SExternalFunction f;
    f.path = found;
    f.real = path;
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
            Table().push_back(SExternalFunction{found, path, module, name, nullptr, false, -1, {}, NATIVE_REAL});
        }
        DebugConsole->Output("No export \"%s\" in %s\n", name, path.c_str());
        return -1;
    }
    f.argumentCount = argumentCount;
    for (int i = 0; i < argumentCount; ++i) f.kinds[i] = stringArguments[i] ? NATIVE_STRING : NATIVE_REAL;
    f.resultKind = stringResult ? NATIVE_STRING : NATIVE_REAL;
    Table().push_back(f);
    const int index = int(Table().size()) - 1;
    // The callbacks are handed over whatever the argument kinds declared.
    if (std::strstr(name, "RegisterCallbacks") != nullptr) RegisterCallbacks(f.entry);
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
    if (Run_NativeCallsRefusal()[0] != '\0') return;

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
    // The text as given, unmapped, against the paths the libraries were
    // found under: a plain name matches none of them.
    void* freed = nullptr;
    for (SExternalFunction& f : Table()) {
        if (f.module != nullptr && f.path == file) {
            freed = f.module;
            Native_Close(freed);
            break;
        }
    }
    for (SExternalFunction& f : Table())
        if (f.path == file || (freed != nullptr && f.module == freed)) f.module = nullptr;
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
    NativeCalls().callsOffReported.clear();
    ThreadMaps().Clear();
}

uint64_t DLL_ThreadMapKeyComparisons() { return ThreadMaps().KeyComparisons(); }

void DLL_CloseCallbacks() { Async_Inbox().Close(); }

void DLL_InstallExternalCalls() { g_ExternalCalls.Install(&NativeCalls().externalCalls); }
