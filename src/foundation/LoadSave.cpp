// The file layer: roots of the bundle and save areas, the mapping of names
// into them, the allow-lists, and whole-file reading and writing.
#include "foundation/LoadSave.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/Console.h"
#include "foundation/File_Paths.h"
#include "foundation/MD5.h"
#include "foundation/MemoryManager.h"
#include "platform/os/OS_Files.h"
#include "platform/os/OS_Memory.h"

namespace {

// The process's file areas: the game's bundle, the working folder, the
// save area and the two allow-lists. Roots are kept normalised and without a final "/" (except "/"
// itself); the getters hand out the same folders with a final "/".
struct SFileAreas {
    std::string gameRoot;
    std::string gameDirectory;
    std::string workingText;
    std::string workingRoot;  // "" unless the working folder text is absolute
    std::string saveRoot;
    std::string savePrefix;
    std::string fixedSaveRoot;                // LoadSave_FixSaveArea: the next areas' folder, "" none
    std::vector<std::string> writtenFolders;  // every save prefix chosen, the oldest first
    SAllowedPath* bundleAllowList = nullptr;
    SAllowedPath* saveAllowList = nullptr;
    // Test hook: the bytes a write gets through before it fails, and a call
    // made at that point (which may end the process).
    int64_t writeFailAfter = -1;
    void (*writeAtFailure)() = nullptr;
    OS_TemporarySweeps sweeps;  // folders cleared of dead writers' temporaries
    OS_FolderNames names;       // folders' names by letter case folded, for MatchCase
};
SFileAreas g_areas;

// Resolves "." and ".." in an absolute path with "/" separators.
std::string NormaliseAbsolute(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    if (parts.empty()) return "/";
    std::string out;
    for (const std::string& p : parts) {
        out += '/';
        out += p;
    }
    return out;
}

// When `path` is `root` or lies inside it, stores the part after the root
// (without a leading "/") in *rest and answers true.
bool UnderRoot(const std::string& path, const std::string& root, std::string* rest) {
    if (root.empty() || path.compare(0, root.size(), root) != 0) return false;
    if (root == "/") {
        if (rest != nullptr) *rest = path.substr(1);
        return true;
    }
    if (path.size() == root.size()) {
        if (rest != nullptr) rest->clear();
        return true;
    }
    if (path[root.size()] != '/') return false;
    if (rest != nullptr) *rest = path.substr(root.size() + 1);
    return true;
}

std::string JoinRoot(const std::string& root, const std::string& rest) {
    if (rest.empty()) return root;
    if (root == "/") return "/" + rest;
    return root + "/" + rest;
}

std::string WithSlash(const std::string& root) { return root.empty() || root == "/" ? root : root + "/"; }

// Below `root`, replaces each folder or file name of `rest` that does not
// exist by an entry of the same name in another letter case, when there is
// one (found in the folders' index: a look-up costs what the name does).
std::string MatchCase(const std::string& root, const std::string& rest) {
    std::string exact = JoinRoot(root, rest);
    if (rest.empty() || OS_PathExistsNoFollow(exact)) return exact;
    std::string cur = root;
    size_t i = 0;
    while (i < rest.size()) {
        size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        const std::string part = rest.substr(i, j - i);
        std::string next = JoinRoot(cur, part);
        std::string found;
        if (!OS_PathExistsNoFollow(next)) {
            if (!g_areas.names.Find(cur, part, found)) return JoinRoot(cur, rest.substr(i));
            next = JoinRoot(cur, found);
        }
        cur = std::move(next);
        i = j + 1;
    }
    return cur;
}

// True when the path, with its symbolic links resolved, still lies inside the
// root (with the root's own links resolved too).
bool StaysInside(const std::string& path, const std::string& root) {
    const std::string realRoot = OS_ResolveLinks(root);
    const std::string realPath = OS_ResolveLinks(path);
    return !realRoot.empty() && !realPath.empty() && UnderRoot(realPath, realRoot, nullptr);
}

// A name inside one of the two areas: the letter case matched to existing
// entries, and refused ("") when a link leads out of the area.
std::string InsideArea(const std::string& root, const std::string& rest) {
    std::string path = MatchCase(root, rest);
    return StaysInside(path, root) ? path : std::string();
}

// A root given from outside: "\" read as "/", made absolute and normalised.
std::string RootFromFolder(const char* folder) {
    if (folder == nullptr || folder[0] == '\0') return std::string();
    return LoadSave_FullPath(folder);
}

void FreeList(SAllowedPath*& head) {
    while (head != nullptr) {
        SAllowedPath* next = head->next;
        MEM_FREE(head->path);
        delete head;
        head = next;
    }
}

const char* NameForLog(const std::string& full, const char* name) { return full.empty() ? name : full.c_str(); }

}  // namespace

SAllowedPath*& LoadSave_BundleAllowList() { return g_areas.bundleAllowList; }
SAllowedPath*& LoadSave_SaveAllowList() { return g_areas.saveAllowList; }

// ---- Roots --------------------------------------------------------------------

void LoadSave_SetGameDirectory(const char* folder) {
    g_areas.gameRoot = RootFromFolder(folder);
    g_areas.gameDirectory = WithSlash(g_areas.gameRoot);
}

const std::string& LoadSave_GetGameDirectory() { return g_areas.gameDirectory; }

void LoadSave_SetWorkingDirectory(const char* text) {
    g_areas.workingText = text != nullptr ? text : "";
    std::string t = g_areas.workingText;
    for (char& c : t) {
        if (c == '\\') c = '/';
    }
    // Only an absolute folder can be the start of a full path.
    g_areas.workingRoot =
        !t.empty() && t[0] == '/' && t.compare(0, 2, "//") != 0 ? NormaliseAbsolute(t) : std::string();
}

const std::string& LoadSave_GetWorkingDirectory() { return g_areas.workingText; }

std::string LoadSave_SafeFolderName(const char* gameName) {
    std::string out;
    if (gameName != nullptr) {
        for (const char* p = gameName; *p != '\0'; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            out += c < 0x20 || c == 0x7f || c == '/' || c == '\\' ? '_' : static_cast<char>(c);
        }
    }
    if (out.empty() || out == "." || out == "..") out = "game";
    // A folder name holds at most 255 bytes. A longer one keeps its start (cut
    // between characters) and ends with "~" and 16 digits of the full name's
    // digest, so that two long names that start alike stay apart.
    constexpr size_t kMaxComponent = 255;
    constexpr size_t kDigestDigits = 16;
    if (out.size() > kMaxComponent) {
        size_t keep = kMaxComponent - 1 - kDigestDigits;
        while (keep > 0 && (static_cast<unsigned char>(out[keep]) & 0xC0) == 0x80) --keep;
        SMD5Context md5;
        MD5_Init(&md5);
        MD5_Update(&md5, gameName, std::strlen(gameName));
        MD5_Final(&md5);
        char digits[33];
        MD5_ToText(&md5, digits);
        out = out.substr(0, keep) + "~" + std::string(digits, kDigestDigits);
    }
    return out;
}

const std::string& LoadSave_SetSaveArea(const char* gameName, bool roaming) {
    std::string base;
    std::string xdg;
    // A relative XDG folder is not valid and is ignored, as the XDG rules say.
    if (OS_GetEnvironmentVariable(roaming ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME", xdg) && !xdg.empty() &&
        xdg[0] == '/') {
        base = xdg;
    } else {
        const std::string home = OS_GetHomeDirectory();
        if (!home.empty()) base = home + (roaming ? "/.config" : "/.local/share");
    }
    if (!g_areas.fixedSaveRoot.empty()) {
        g_areas.saveRoot = g_areas.fixedSaveRoot;
    } else if (base.empty() || gameName == nullptr || gameName[0] == '\0') {
        g_areas.saveRoot.clear();
    } else {
        g_areas.saveRoot = NormaliseAbsolute(base + "/" + LoadSave_SafeFolderName(gameName));
    }
    g_areas.savePrefix = WithSlash(g_areas.saveRoot);
    std::vector<std::string>& written = g_areas.writtenFolders;
    if (!g_areas.savePrefix.empty() && std::find(written.begin(), written.end(), g_areas.savePrefix) == written.end())
        written.push_back(g_areas.savePrefix);
    DebugConsole->Output("SavePrePend = %s\n", g_areas.savePrefix.c_str());
    return g_areas.savePrefix;
}

const std::string& LoadSave_GetSavePrefix() { return g_areas.savePrefix; }

const std::vector<std::string>& LoadSave_GameWrittenFolders() { return g_areas.writtenFolders; }

void LoadSave_FixSaveArea(const char* folder) {
    const std::string full = folder != nullptr && folder[0] == '/' ? NormaliseAbsolute(folder) : std::string();
    g_areas.fixedSaveRoot = full == "/" ? std::string() : full;
}

void LoadSave_Reset() {
    g_areas.gameRoot.clear();
    g_areas.gameDirectory.clear();
    g_areas.workingText.clear();
    g_areas.workingRoot.clear();
    g_areas.saveRoot.clear();
    g_areas.savePrefix.clear();
    g_areas.fixedSaveRoot.clear();
    g_areas.writtenFolders.clear();
    FreeList(g_areas.bundleAllowList);
    FreeList(g_areas.saveAllowList);
    g_areas.sweeps.Forget();
    g_areas.names.Forget();
}

OS_TemporarySweeps& LoadSave_TemporarySweeps() { return g_areas.sweeps; }
OS_FolderNames& LoadSave_FolderNames() { return g_areas.names; }

// ---- Mapping ------------------------------------------------------------------

std::string LoadSave_FullPath(const char* name) {
    if (name == nullptr || name[0] == '\0') return std::string();
    std::string n(name);
    for (char& c : n) {
        if (c == '\\') c = '/';
    }
    // Drive letters and network names have no meaning here.
    const unsigned char c0 = static_cast<unsigned char>(n[0]);
    if (n.size() >= 2 && n[1] == ':' && ((c0 | 0x20) >= 'a' && (c0 | 0x20) <= 'z')) return std::string();
    if (n.compare(0, 2, "//") == 0) return std::string();
    if (n[0] != '/') {
        const std::string cwd = OS_GetCurrentDirectory();
        if (cwd.empty()) return std::string();
        n = cwd + "/" + n;
    }
    return NormaliseAbsolute(n);
}

std::string LoadSave_MapBundlePath(const char* name) {
    if (name == nullptr || g_areas.gameRoot.empty()) return std::string();
    const std::string full = LoadSave_FullPath(name);
    if (full.empty()) return std::string();

    std::string rest;
    if (UnderRoot(full, g_areas.gameRoot, &rest)) return InsideArea(g_areas.gameRoot, rest);
    const std::string cwd = OS_GetCurrentDirectory();
    if (UnderRoot(full, cwd, &rest)) return InsideArea(g_areas.gameRoot, rest);
    if (UnderRoot(full, g_areas.workingRoot, &rest)) return InsideArea(g_areas.gameRoot, rest);
    if (LoadSave_IsPathAllowed(g_areas.bundleAllowList, full.c_str())) return full;
    return std::string();
}

std::string LoadSave_MapSavePath(const char* name) {
    if (name == nullptr) return std::string();
    const std::string full = LoadSave_FullPath(name);
    if (full.empty() || g_areas.saveRoot.empty()) {
        DebugConsole->Output("Error! not allowing save with filename '%s'\n", NameForLog(full, name));
        return std::string();
    }
    const bool admitted = LoadSave_IsPathAllowed(g_areas.saveAllowList, full.c_str());

    // A name already in the save area first, so that a mapped name maps to
    // itself even when the save area lies under the current folder.
    std::string rest;
    bool inArea = UnderRoot(full, g_areas.saveRoot, &rest);
    if (!inArea) inArea = UnderRoot(full, OS_GetCurrentDirectory(), &rest);
    if (!inArea) inArea = UnderRoot(full, g_areas.workingRoot, &rest);
    if (inArea) {
        std::string result = InsideArea(g_areas.saveRoot, rest);
        if (result.empty()) {
            DebugConsole->Output("Error! not allowing save with filename '%s'\n", full.c_str());
        } else if (admitted && result != full) {
            DebugConsole->Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
        }
        return result;
    }
    if (admitted) return full;
    DebugConsole->Output("Error! not allowing save with filename '%s'\n", full.c_str());
    return std::string();
}

// ---- Allow-lists --------------------------------------------------------------

bool LoadSave_IsPathAllowed(const SAllowedPath* list, const char* fullPath) {
    if (fullPath == nullptr) return false;
    const std::string path(fullPath);
    for (const SAllowedPath* e = list; e != nullptr; e = e->next) {
        if (e->prefix != 0 ? UnderRoot(path, e->path, nullptr) : path == e->path) return true;
    }
    return false;
}

bool LoadSave_IsPathUnderAllowedPrefix(const SAllowedPath* list, const char* fullPath) {
    if (fullPath == nullptr) return false;
    const std::string path(fullPath);
    for (const SAllowedPath* e = list; e != nullptr; e = e->next) {
        if (e->prefix != 0 && UnderRoot(path, e->path, nullptr)) return true;
    }
    return false;
}

void LoadSave_AddAllowedPath(SAllowedPath** head, const char* path, bool prefix) {
    if (head == nullptr) return;
    const std::string full = LoadSave_FullPath(path);
    if (full.empty()) return;
    SAllowedPath* e = new SAllowedPath;
    e->next = *head;
    e->path = static_cast<char*>(MEM_ALLOC(full.size() + 1));
    std::memcpy(e->path, full.c_str(), full.size() + 1);
    e->prefix = prefix ? 1 : 0;
    *head = e;
}

// ---- Files ----------------------------------------------------------------------

namespace {
constexpr size_t kPrefaultLeast = size_t(256) << 10;
}  // namespace

uint8_t* LoadSave_ReadFile(const char* fullPath, size_t* outSize) {
    return LoadSave_ReadFileUpTo(fullPath, kLoadSaveMaxFileSize, outSize, nullptr);
}

uint8_t* LoadSave_ReadFileUpTo(const char* fullPath, size_t maxSize, size_t* outSize, bool* found) {
    if (found != nullptr) *found = false;
    if (fullPath == nullptr || fullPath[0] == '\0') return nullptr;
    if (maxSize > kLoadSaveMaxFileSize) maxSize = kLoadSaveMaxFileSize;
    OS_File file;
    const OS_File::Result opened = file.OpenRead(fullPath, maxSize);
    if (found != nullptr) *found = opened != OS_File::kMissing;
    switch (opened) {
        case OS_File::kOk: break;
        case OS_File::kTooLarge: DebugConsole->Output("File too large to read: %s\n", fullPath); return nullptr;
        default: return nullptr;
    }
    const size_t size = static_cast<size_t>(file.Size());
    // Not cleared first: the read writes every byte but the terminator. A
    // large block's pages come in with one call rather than a fault each.
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC_RAW(size + 1));
    block[size] = 0;
    if (size >= kPrefaultLeast) OS_PrefaultWrite(block, size);
    if (size > 0 && !file.ReadAll(block, size)) {
        DebugConsole->Output("Error reading file: %s\n", fullPath);
        MEM_FREE(block);
        return nullptr;
    }
    if (outSize != nullptr) *outSize = size;
    return block;
}

uint8_t* LoadSave_ReadBundleFile(const char* name, size_t* outSize) {
    return LoadSave_ReadFile(LoadSave_MapBundlePath(name).c_str(), outSize);
}

uint8_t* LoadSave_ReadSaveFile(const char* name, size_t* outSize) {
    return LoadSave_ReadFile(LoadSave_MapSavePath(name).c_str(), outSize);
}

uint8_t* LoadSave_ReadSaveOrBundleFile(const char* name, size_t* outSize) {
    if (name == nullptr) return nullptr;
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, outSize);
    if (LoadSave_BundleFileExists(name)) return LoadSave_ReadBundleFile(name, outSize);
    return nullptr;
}

std::string LoadSave_MapSaveOrBundlePath(const char* name) {
    if (name == nullptr) return "";
    if (LoadSave_SaveFileExists(name)) return LoadSave_MapSavePath(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_MapBundlePath(name);
    return "";
}

namespace {
bool OpensForReading(const std::string& path) {
    OS_File file;
    return file.OpenRead(path, UINT64_MAX) == OS_File::kOk;
}
}  // namespace

bool LoadSave_BundleFileExists(const char* name) { return OpensForReading(LoadSave_MapBundlePath(name)); }

bool LoadSave_SaveFileExists(const char* name) { return OpensForReading(LoadSave_MapSavePath(name)); }

std::string LoadSave_SaveTarget(const char* name, uint64_t maxSize) {
    if (name == nullptr) return std::string();
    const size_t length = std::strlen(name);
    if (length > 0 && (name[length - 1] == '/' || name[length - 1] == '\\')) {
        // A name ending in a separator names a folder, never a file.
        DebugConsole->Output("Error! not allowing save with filename '%s'\n", name);
        return std::string();
    }
    const std::string path = LoadSave_MapSavePath(name);
    if (path.empty()) return std::string();
    uint64_t size = 0;
    switch (OS_GetEntryKind(path, &size)) {
        case OS_EntryKind::kNone: break;
        case OS_EntryKind::kRegular:
            if (size <= maxSize) break;
            DebugConsole->Output("File too large to read: %s\n", path.c_str());
            return std::string();
        default:
            DebugConsole->Output("Error! not a file that can be saved: '%s'\n", path.c_str());
            return std::string();
    }
    if (!File_CreatePathDirectory(path.c_str())) {
        DebugConsole->Output("Error! unable to make the folder of '%s'\n", path.c_str());
        return std::string();
    }
    return path;
}

int64_t LoadSave_SetWriteFailureForTest(int64_t failAfterBytes, void (*atFailure)()) {
    const int64_t previous = g_areas.writeFailAfter;
    g_areas.writeFailAfter = failAfterBytes;
    g_areas.writeAtFailure = atFailure;
    return previous;
}

bool LoadSave_WriteFileAtomic(const std::string& path, const void* bytes, size_t count) {
    if (path.empty() || (count > 0 && bytes == nullptr)) return false;
    OS_File file;
    if (!file.OpenReplace(path, &g_areas.sweeps, &g_areas.names)) {
        DebugConsole->Output("Error writing file: %s\n", path.c_str());
        return false;
    }
    bool written;
    if (g_areas.writeFailAfter >= 0) {
        const size_t part = std::min(count, static_cast<size_t>(g_areas.writeFailAfter));
        if (part > 0) file.WriteAll(bytes, part);
        if (g_areas.writeAtFailure != nullptr) g_areas.writeAtFailure();
        written = false;
    } else {
        written = count == 0 || file.WriteAll(bytes, count);
    }
    if (!written || !file.Commit()) {
        file.Close();  // removes the new file; the old one stands
        DebugConsole->Output("Error writing file: %s\n", path.c_str());
        return false;
    }
    return true;
}

bool LoadSave_WriteSaveFile(const char* name, const void* bytes, size_t count) {
    const std::string path = LoadSave_SaveTarget(name);
    if (path.empty()) return false;
    return LoadSave_WriteFileAtomic(path, bytes, count);
}

// ---- Folders --------------------------------------------------------------------

bool File_CreatePathDirectory(const char* path) {
    if (path == nullptr) return false;
    const char* cut = std::strrchr(path, '\\');
    if (cut == nullptr) cut = std::strrchr(path, '/');
    if (cut == nullptr) return true;
    const std::string folder(path, static_cast<size_t>(cut - path));
    if (folder.empty()) return true;  // the root
    return File_CreateDirectoryTree(folder.c_str());
}
