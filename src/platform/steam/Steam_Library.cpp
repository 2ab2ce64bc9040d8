/*
 * Turns a folder into the library's full path and forwards opening, closing and symbol lookup to
 * the Native_ calls.
 */
#include "platform/steam/Steam_Library.h"

#include "platform/dll/DLL_Native.h"

void* SteamLibrary_Open(const std::string& folder, std::string* error) {
    // The back() call below needs a non-empty string.
    if (folder.empty()) {
        if (error) *error = "no folder";
        return nullptr;
    }
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + kSteamLibraryName;
    return Native_Open(path.c_str(), error);
}

void SteamLibrary_Close(void* library) { Native_Close(library); }

void* SteamLibrary_Symbol(void* library, const char* name) { return Native_Symbol(library, name); }
