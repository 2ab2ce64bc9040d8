// Native shared libraries: loading one by an exact path, finding its
// exports, and calling an export with a list of arguments known only at run
// time (8-byte doubles and pointers to NUL-terminated texts).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The most arguments a call may carry.
constexpr int kNativeMaxArguments = 16;

// Argument and result kinds.
enum ENativeKind : uint8_t {
    NATIVE_REAL = 0,    // double
    NATIVE_STRING = 1,  // const char*
};

// Loads the library at `path`, which must hold a "/" (the system's search
// path is never used). The process's current folder is the same afterwards,
// whatever the library's start-up code did. Null on failure, with the
// loader's reason in *error.
void* Native_Open(const char* path, std::string* error);

// A file the loader is to map, as the system knows the opened file.
struct SNativeFile {
    std::string path;  // its path with every link resolved (the system's own)
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t links = 0;  // its names (hard links) in all
    int64_t mount = -1;  // the mount it was reached through; -1 unknown
    uint32_t owner = 0;  // its owner's user id
    uint32_t mode = 0;   // its permission bits
};
// Judges a file before the loader sees it: "" when it may be loaded, else
// why not.
using NativeFileCheck = std::function<std::string(const SNativeFile&)>;
// The mount a path is reached through, -1 when unknown.
int64_t Native_MountOf(const std::string& path);

// What a library file asks of the loader, read from its dynamic section as
// the loader maps the file (addresses through its load segments).
struct SNativeNeeds {
    std::vector<std::string> needed;      // the names of the libraries it needs
    std::string soname;                   // its own name, "" for none
    std::vector<std::string> searchPath;  // RUNPATH, else RPATH, as written
    bool filter = false;                  // it stands for other libraries
};
// "" when read, else what is wrong with the file: a 64-bit shared library
// of this machine whose segments lie in order, in the file, none over
// another, and whose dynamic section and texts lie in them.
std::string Native_ReadNeeds(int fd, SNativeNeeds* out);

// How Native_OpenChecked failed.
enum ENativeOpenFailure : int32_t {
    NATIVE_OPEN_REFUSED = 0,  // the check refused a file, or a dependency is nowhere to be had
    NATIVE_OPEN_BAD_FILE,     // not a library this system loads
};
// Loads the library at `path` with every library it needs, none of them
// found by the loader's own search: each file is opened and judged before
// the loader maps it. Each name a library needs is, in this order: a
// library the process already holds; else the first file of that name in
// the library's search path (RUNPATH or RPATH, "$ORIGIN" being the
// library's own folder; other tokens and relative entries are passed over)
// and then in the library's own folder, judged by `check`; else, failing
// those, a file in the system's library folders (the C library's own and
// its /usr twin, /lib64, /usr/lib64, /lib, /usr/lib), which must lie there
// once links are resolved and be owned by the superuser and writable by no
// one else. A file found must call itself (SONAME) by the name needed; it
// is judged the same way with what it needs, and loaded first, by the path
// judged, so that the loader finds every name already held and never
// searches (not LD_LIBRARY_PATH, not its cache). A library naming what it
// needs by path, or a filter library, is refused.
// Null on failure, with the reason in *error and its kind in *failure.
void* Native_OpenChecked(const char* path, const NativeFileCheck& check, std::string* error,
                         ENativeOpenFailure* failure);
// While a reason is set, Native_OpenChecked loads nothing: every library is
// refused with "no library is loaded: <reason>" (the runner's own libraries,
// which Native_Open loads from its own folder, are not judged). "" lets
// libraries load again. The command line sets it while native calls are off.
void Native_SetLoadRefusal(const std::string& reason);
// Unloads a library that Native_Open or Native_OpenChecked loaded.
void Native_Close(void* library);
// The address of an export of the library itself, null when there is none
// (a symbol of a library it depends on is not its export).
void* Native_Symbol(void* library, const char* name);
// The absolute path with every link resolved: the longest existing part as
// the system resolves it, the rest as written ("." and ".." applied). ""
// for a relative path.
std::string Native_RealPath(const std::string& path);

// Calls `entry` as a C function taking the `argc` arguments (argument i is
// reals[i] when kinds[i] is NATIVE_REAL, texts[i] when NATIVE_STRING) and
// answering a double or a text by `resultKind`. False (nothing called) for
// a count above kNativeMaxArguments or a kind that is neither.
bool Native_Call(void* entry, int argc, const uint8_t* kinds, const double* reals, const char* const* texts,
                 uint8_t resultKind, double* realResult, const char** textResult);

// Calls `entry` as a C function taking `count` pointers (at most 4) and
// answering nothing.
void Native_CallPointers(void* entry, int count, void* const* pointers);
