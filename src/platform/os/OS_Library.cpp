/*
 * Opens shared libraries and looks up their calls, answering a failure with null or a readable
 * reason.
 */
#include "platform/os/OS_Library.h"

#include <dlfcn.h>

void* OS_OpenLibrary(const char* fileName, const char* what, std::string* why) {
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the library's symbols out of later loads.
    void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && why != nullptr) {
        const char* error = dlerror();
        *why = std::string(what) + " could not be loaded: " + (error != nullptr ? error : fileName);
    }
    return library;
}

std::string OS_LibraryLacksCall(const char* what, const char* fileName) {
    std::string why(what);
    why.append(" ").append(fileName).append(" lacks a call this runner needs");
    return why;
}

void* OS_LibrarySymbol(void* library, const char* name) { return library != nullptr ? dlsym(library, name) : nullptr; }
