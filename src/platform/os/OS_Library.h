// Libraries opened when first needed instead of at every start: most games
// never call them, and each one mapped and relocated at start-up costs time.
#pragma once

#include <mutex>
#include <string>

// Opens the shared library `fileName` for the rest of the process (it is
// never closed: libraries keep threads and global state of their own).
// Null when it cannot be opened, with "<what> could not be loaded: <the
// loader's reason>" in *why.
void* OS_OpenLibrary(const char* fileName, const char* what, std::string* why);

// "<what> <fileName> lacks a call this runner needs": the reason a library
// that opened but misses one of the calls of its table is refused.
std::string OS_LibraryLacksCall(const char* what, const char* fileName);

// The address of `name` in an opened library, or null.
void* OS_LibrarySymbol(void* library, const char* name);

// Fills `out` with the call `name` of the library; false when it lacks it.
template <typename T>
bool OS_LibraryCall(void* library, const char* name, T& out) {
    out = reinterpret_cast<T>(OS_LibrarySymbol(library, name));
    return out != nullptr;
}

// A library's table of calls, filled once by `Load` on the first request
// (any thread may ask; the others wait for it). Null when `Load` failed,
// with the reason it gave in *why, for good.
template <typename Calls, bool (*Load)(Calls& calls, std::string& why)>
const Calls* OS_LibraryOnce(const char** why) {
    struct SLoaded {
        Calls calls{};
        bool ok = false;
        std::string why;
    };
    // Made by the first caller; a static's start-up makes the others wait.
    static const SLoaded loaded = [] {
        SLoaded l;
        l.ok = Load(l.calls, l.why);
        return l;
    }();
    if (!loaded.ok) {
        if (why != nullptr) *why = loaded.why.c_str();
        return nullptr;
    }
    return &loaded.calls;
}
