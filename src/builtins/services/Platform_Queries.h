// The operating system and the device as game code asks about them: the OS
// type and version, the user's language and region, the display's DPI, the
// back buffer's size, the network state, the machine's identifier and a map
// describing the video adapters. Every query is answered afresh.
#pragma once

#include <cstdint>
#include <string>

#include "script/Builtin_Functions.h"

// The kernel's major × 65536 + minor; -1 when unknown.
int Platform_GetOsVersion();
// The two- or three-letter code of the user's language (from the locale
// variables), "--" when it is not a known language code.
const char* Platform_GetLanguage();
// The user's region (the country part of the locale, "DK" of "da_DK.UTF-8");
// "" when the locale names none.
std::string Platform_GetRegion();
int Platform_GetDpiX();
int Platform_GetDpiY();
double Platform_GetBackBufferWidth();
double Platform_GetBackBufferHeight();
bool Platform_IsNetworkConnected();
// The machine's identifier; "NOT SUPPORTED" when it has none.
std::string Platform_GetMachineGuid();
// A new ds_map with "video_adapter_<n>_name" and "video_adapter_<n>_device_name"
// per adapter of the graphics device (empty without a device); its id.
int32_t Platform_GetInfoMap();

// The builtins of the "Zarn.." group over these queries.
void F_OsGetInfo(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_OsGetLanguage(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_OsGetRegion(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_DisplayGetDpiX(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_DisplayGetDpiY(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
void F_OsIsNetworkConnected(SValue* result, CInstance* self, CInstance* other, int argc, SValue* args);
