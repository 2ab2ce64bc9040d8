// Platform support: programs and the shell, paths and folders, the temporary
// folder, environment variables, "#" line breaks and the built-in images.
#include "foundation/Support.h"

#include <cstring>

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Timing.h"
#include "foundation/UTF8.h"
#include "platform/os/OS_Files.h"
#include "platform/os/OS_MessageBox.h"
#include "platform/os/OS_Process.h"
#include "platform/os/OS_Time.h"

namespace {

char* NewText(const char* text, size_t length) {
    char* block = static_cast<char*>(MEM_ALLOC(length + 1));
    if (length > 0) std::memcpy(block, text, length);
    return block;
}

char* NewText(const std::string& text) { return NewText(text.data(), text.size()); }

// Takes a MemoryManager text and returns it as a string.
std::string Take(char* text) {
    std::string s(text);
    MEM_FREE(text);
    return s;
}

// A path for the operating system: "\" becomes "/".
std::string OsPath(const char* path) {
    std::string p(path != nullptr ? path : "");
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    return p;
}

// The last folder separator: the last "\", else the last "/".
const char* LastSeparator(const char* path) {
    const char* cut = File_FindLastChar(path, '\\');
    return cut != nullptr ? cut : File_FindLastChar(path, '/');
}

std::string g_tempDirectory;

const uint8_t* g_imageTable = nullptr;
size_t g_imageTableSize = 0;

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// ---- Programs and the shell -------------------------------------------------------

std::vector<std::string> Support_SplitArguments(const char* text) {
    std::vector<std::string> args;
    if (text == nullptr) return args;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
        if (*p == '\0') break;
        std::string arg;
        bool quoted = false;
        while (*p != '\0' && (quoted || (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r'))) {
            if (*p == '\\') {
                size_t n = 0;
                while (p[n] == '\\') ++n;
                if (p[n] == '"') {
                    arg.append(n / 2, '\\');
                    p += n;
                    if (n % 2 == 1) {
                        arg += '"';
                        ++p;
                    }
                    // An even run leaves the quote to the grouping rule below.
                } else {
                    arg.append(n, '\\');
                    p += n;
                }
            } else if (*p == '"') {
                if (quoted && p[1] == '"') {
                    arg += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                arg += *p++;
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

bool Support_ExecuteArgv(const std::vector<std::string>& argv, const char* folder, bool wait) {
    const int pid = OS_SpawnProcess(argv, folder);
    if (pid < 0) return false;
    if (!wait) {
        OS_ReapInBackground(pid);
        return true;
    }
    for (;;) {
        int code = 0;
        if (OS_PollProcess(pid, &code) != 0) break;
        Timing_PumpMessages();
        OS_SleepMillis(50);
    }
    return true;
}

bool Support_ExecuteProgram(const char* program, const char* arguments, const char* folder, bool wait) {
    if (program == nullptr || program[0] == '\0') return false;
    std::string prog(program);
    // A program name given in quotes, as a command line would have it.
    if (prog.size() >= 2 && prog.front() == '"' && prog.back() == '"') prog = prog.substr(1, prog.size() - 2);
    if (prog.empty()) return false;
    std::vector<std::string> argv{prog};
    for (std::string& a : Support_SplitArguments(arguments)) argv.push_back(std::move(a));
    return Support_ExecuteArgv(argv, folder, wait);
}

bool Support_ExecuteShell(const char* file, const char* parameters, const char* folder) {
    if (file == nullptr || file[0] == '\0') return false;
    std::string target(file);
    // A local name may use "\" as a separator; an address (with ":") is left alone.
    if (target.find(':') == std::string::npos) target = OsPath(file);

    if (parameters != nullptr && parameters[0] != '\0') {
        std::string exe = target;
        if (exe[0] != '/' && folder != nullptr && folder[0] != '\0') exe = OsPath(folder) + "/" + exe;
        if (OS_IsExecutableFile(exe)) return Support_ExecuteProgram(exe.c_str(), parameters, folder, false);
    }
    if (OS_IsHeadless()) {
        DebugConsole->Output("Not opening '%s' in a head-less run\n", file);
        return false;
    }
    // A target that looks like an option is made a relative name.
    if (target[0] == '-') target = "./" + target;
    return Support_ExecuteArgv({"xdg-open", target}, folder, false);
}

// ---- Paths and folders ------------------------------------------------------------

bool File_Exists(const char* path) { return path != nullptr && OS_IsPlainFile(OsPath(path)); }

bool File_DirectoryExists(const char* path) { return path != nullptr && OS_IsDirectory(OsPath(path)); }

char* File_GetCurrentDirectory() { return NewText(OS_GetCurrentDirectory()); }

const char* File_FindLastChar(const char* text, uint16_t ch) {
    if (text == nullptr) return nullptr;
    const char* found = nullptr;
    const char* p = text;
    while (*p != '\0') {
        const char* at = p;
        if (UTF8_Decode(&p) == ch) found = at;
    }
    return found;
}

char* File_ExtractPath(const char* path) {
    if (path == nullptr) return NewText("", 0);
    const char* cut = LastSeparator(path);
    if (cut == nullptr) return NewText("", 0);
    return NewText(path, static_cast<size_t>(cut - path));
}

char* File_ExtractFileName(const char* path) {
    if (path == nullptr) return NewText("", 0);
    const char* cut = LastSeparator(path);
    const char* name = cut != nullptr ? cut + 1 : path;
    return NewText(name, std::strlen(name));
}

char* File_ExtractDrive(const char* path) {
    if (path != nullptr && path[0] != '\0' && path[1] == ':') {
        const unsigned char c = static_cast<unsigned char>(path[0] | 0x20);
        if (c >= 'a' && c <= 'z') return NewText(path, 2);
    }
    return NewText("", 0);
}

char* File_ExtractExtension(const char* path) {
    if (path == nullptr) return NewText("", 0);
    const char* cut = std::strrchr(path, '\\');
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr && (cut == nullptr || slash > cut)) cut = slash;
    const char* name = cut != nullptr ? cut + 1 : path;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return NewText("", 0);
    return NewText(dot, std::strlen(dot));
}

void File_StripTrailingBackslash(char* path) {
    if (path == nullptr) return;
    const size_t n = std::strlen(path);
    if (n >= 2 && (path[n - 1] == '\\' || path[n - 1] == '/')) path[n - 1] = '\0';
}

bool File_CreateDirectory(const char* path) { return path != nullptr && OS_CreateDirectory(OsPath(path)); }

bool File_CreateDirectoryTree(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    // A drive letter names nothing here; it must not become a folder "C:".
    if (Take(File_ExtractDrive(path)) != "") return false;
    std::string p = OsPath(path);
    while (p.size() >= 2 && p.back() == '/') p.pop_back();
    if (OS_IsDirectory(p)) return true;
    const size_t cut = p.rfind('/');
    if (cut != std::string::npos && cut > 0) {
        const std::string parent = p.substr(0, cut);
        if (!File_CreateDirectoryTree(parent.c_str())) return false;
    }
    // Another process may create it at the same time: judge by the result.
    OS_CreateDirectory(p);
    return OS_IsDirectory(p);
}

bool File_DeleteDirectory(const char* path) {
    if (path == nullptr) return false;
    return OS_RemoveTree(OsPath(path));
}

bool File_DeleteDirectoryTree(const char* path) { return File_DeleteDirectory(path); }

// ---- The run's temporary folder ---------------------------------------------------

bool File_CreateTempFolder() {
    File_DeleteTempDirectory();
    g_tempDirectory = OS_MakeTempDirectory(OS_GetSystemTempDirectory(), "wf_ttt_");
    if (g_tempDirectory.empty()) {
        DebugConsole->Output("Unable to create the temporary folder\n");
        return false;
    }
    // Game code writes and reads its files there by full path.
    LoadSave_AddAllowedPath(&g_SaveAllowList, g_tempDirectory.c_str(), true);
    LoadSave_AddAllowedPath(&g_BundleAllowList, g_tempDirectory.c_str(), true);
    return true;
}

char* File_GetTempDirectory() { return g_tempDirectory.empty() ? nullptr : NewText(g_tempDirectory + "/"); }

void File_DeleteTempDirectory() {
    if (g_tempDirectory.empty()) return;
    if (!OS_RemoveTree(g_tempDirectory))
        DebugConsole->Output("Unable to remove the temporary folder %s\n", g_tempDirectory.c_str());
    g_tempDirectory.clear();
}

// ---- Environment and texts --------------------------------------------------------

char* Support_GetEnvironmentVariable(const char* name) {
    std::string value;
    if (name == nullptr || !OS_GetEnvironmentVariable(name, value)) return nullptr;
    return NewText(value);
}

int Support_HashToNewline(char* text) {
    if (text == nullptr) return 0;
    // "#" and "\" are single bytes that never occur inside a multi-byte
    // UTF-8 character, so every other byte is copied as it is.
    char* out = text;
    bool afterBackslash = false;
    for (const char* in = text; *in != '\0'; ++in) {
        if (*in == '#' && afterBackslash) {
            out[-1] = '#';  // the backslash becomes the "#"
            afterBackslash = false;
            continue;
        }
        *out++ = *in == '#' ? '\r' : *in;
        afterBackslash = *in == '\\';
    }
    *out = '\0';
    return UTF8_Length(text);
}

bool Support_IsBigEndian() { return false; }

// ---- Built-in images --------------------------------------------------------------

void BuiltinImage_SetTable(const uint8_t* table, size_t tableSize) {
    g_imageTable = table;
    g_imageTableSize = table != nullptr ? tableSize : 0;
}

int BuiltinImage_Count() {
    if (g_imageTable == nullptr || g_imageTableSize < 4) return 0;
    const uint64_t count = ReadU32(g_imageTable);
    const uint64_t fit = (g_imageTableSize - 4) / 8;
    return static_cast<int>(count < fit ? count : fit);
}

const uint8_t* BuiltinImage_GetData(int index, size_t* size) {
    if (index < 0 || index >= BuiltinImage_Count()) return nullptr;
    const uint8_t* entry = g_imageTable + 4 + 8 * static_cast<size_t>(index);
    const uint64_t length = ReadU32(entry);
    const uint64_t offset = ReadU32(entry + 4);
    if (offset > g_imageTableSize || length > g_imageTableSize - offset) return nullptr;
    if (size != nullptr) *size = static_cast<size_t>(length);
    return g_imageTable + offset;
}
