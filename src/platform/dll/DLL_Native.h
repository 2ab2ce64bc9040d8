// Native shared libraries: loading one by an exact path, finding its
// exports, and calling an export with a list of arguments known only at run
// time (8-byte doubles and pointers to NUL-terminated texts).
#pragma once

#include <cstdint>
#include <string>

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
// Unloads a library that Native_Open loaded.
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
