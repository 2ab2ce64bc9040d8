// Loading the Steam client library by an explicit path and resolving its
// entry points (Steam_Api.h).
#pragma once

#include <string>

#include "platform/steam/Steam_Api.h"

// The library's file name, looked for only in the folder given.
constexpr const char* kSteamLibraryName = "libsteam_api.so";

// Loads "<folder>/libsteam_api.so"; null with the loader's reason in *error.
void* SteamLibrary_Open(const std::string& folder, std::string* error);
void SteamLibrary_Close(void* library);
// Resolves the entry point of that name; null when missing.
void* SteamLibrary_Symbol(void* library, const char* name);
