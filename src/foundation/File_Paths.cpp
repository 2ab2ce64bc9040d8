// Paths and folders.
#include "foundation/File_Paths.h"

#include <cstring>

#include "foundation/MemoryManager.h"
#include "foundation/Text_Block.h"
#include "foundation/UTF8.h"
#include "platform/os/OS_Files.h"

namespace {

// Takes a MemoryManager text and returns it as a string.
std::string Take(char* text) {
    // Copied before the block is freed; the text must not be null.
    std::string s(text);
    MEM_FREE(text);
    return s;
}

// The last folder separator: the last "\", else the last "/".
const char* LastSeparator(const char* path) {
    // A backslash wins even when a slash follows it: "a\b/c" splits into "a" and "b/c".
    const char* cut = File_FindLastChar(path, '\\');
    return cut != nullptr ? cut : File_FindLastChar(path, '/');
}

}  // namespace

std::string File_OsPath(const char* path) {
    std::string p(path != nullptr ? path : "");
    // Replacing byte by byte is enough for UTF-8, since no byte of a multi-byte character equals
    // an ASCII backslash.
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    return p;
}

bool File_Exists(const char* path) { return path != nullptr && OS_IsPlainFile(File_OsPath(path)); }

bool File_DirectoryExists(const char* path) { return path != nullptr && OS_IsDirectory(File_OsPath(path)); }

char* File_GetCurrentDirectory() { return Text_NewBlock(OS_GetCurrentDirectory()); }

const char* File_FindLastChar(const char* text, uint16_t ch) {
    if (text == nullptr) return nullptr;
    const char* found = nullptr;
    const char* p = text;
    while (*p != '\0') {
        // UTF8_Decode moves p on, so the character's start is kept first; the result points at its
        // first byte.
        const char* at = p;
        if (UTF8_Decode(&p) == ch) found = at;
    }
    return found;
}

char* File_ExtractPath(const char* path) {
    if (path == nullptr) return Text_NewBlock("", 0);
    const char* cut = LastSeparator(path);
    if (cut == nullptr) return Text_NewBlock("", 0);
    // The separator itself is left out: "a/b/c.txt" gives "a/b", and "/x" gives an empty text.
    return Text_NewBlock(path, static_cast<size_t>(cut - path));
}

char* File_ExtractFileName(const char* path) {
    if (path == nullptr) return Text_NewBlock("", 0);
    const char* cut = LastSeparator(path);
    const char* name = cut != nullptr ? cut + 1 : path;
    return Text_NewBlock(name, std::strlen(name));
}

char* File_ExtractDrive(const char* path) {
    if (path != nullptr && path[0] != '\0' && path[1] == ':') {
        // Setting bit 0x20 lowers an ASCII letter, so "C:" and "c:" both pass; the text keeps its
        // own case.
        const unsigned char c = static_cast<unsigned char>(path[0] | 0x20);
        if (c >= 'a' && c <= 'z') return Text_NewBlock(path, 2);
    }
    return Text_NewBlock("", 0);
}

char* File_ExtractExtension(const char* path) {
    if (path == nullptr) return Text_NewBlock("", 0);
    const char* cut = std::strrchr(path, '\\');
    const char* slash = std::strrchr(path, '/');
    // Here the later of the two separators counts, unlike in LastSeparator. Searching for the dot
    // only after it keeps folder names out: "a.b/c" has no extension, while "x.tar.gz" gives
    // ".gz".
    if (slash != nullptr && (cut == nullptr || slash > cut)) cut = slash;
    const char* name = cut != nullptr ? cut + 1 : path;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return Text_NewBlock("", 0);
    return Text_NewBlock(dot, std::strlen(dot));
}

bool File_CreateDirectory(const char* path) { return path != nullptr && OS_CreateDirectory(File_OsPath(path)); }

// Works from the deepest folder upwards: for a missing "a/b/c" it calls itself for "a/b", then
// "a", and creates each folder as the calls return. An existing folder ends the climb with
// success, and a parent that can't be made fails the whole call.
bool File_CreateDirectoryTree(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    // A drive letter names nothing here; it must not become a folder "C:".
    if (Take(File_ExtractDrive(path)) != "") return false;
    // Trailing slashes are dropped so that the last one found marks the parent; a lone "/" stays
    // whole.
    std::string p = File_OsPath(path);
    while (p.size() >= 2 && p.back() == '/') p.pop_back();
    if (OS_IsDirectory(p)) return true;
    const size_t cut = p.rfind('/');
    // A cut at 0 means the parent is the root, as in "/x", so no call is made for an empty path.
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
    return OS_RemoveTree(File_OsPath(path));
}

// Does the same as File_DeleteDirectory, which already passes the path to OS_RemoveTree.
bool File_DeleteDirectoryTree(const char* path) { return File_DeleteDirectory(path); }
