// How name resolution learns the names of the game's resources. Each resource
// list registers a finder (name -> index, or -1) here when its subsystem starts;
// the compiler itself knows none of the resource lists. A kind without a finder
// knows no names.
#pragma once

#include <cstdint>

// The kinds in the order names are tried: an earlier kind hides a later one,
// and every resource hides a named constant of the same name.
enum ECodeResourceKind : int32_t {
    CODE_RESOURCE_OBJECT = 0,
    CODE_RESOURCE_SPRITE,
    CODE_RESOURCE_SOUND,  // sounds of the older sound system
    CODE_RESOURCE_AUDIO,  // audio assets
    CODE_RESOURCE_BACKGROUND,
    CODE_RESOURCE_PATH,
    CODE_RESOURCE_FONT,
    CODE_RESOURCE_TIMELINE,
    CODE_RESOURCE_SCRIPT,
    CODE_RESOURCE_ROOM,
    CODE_RESOURCE_SHADER,
    CODE_RESOURCE_KIND_COUNT,
};

// Exact, case-sensitive lookup: the index of the first resource of that name, or -1.
using CodeResourceFinder = int32_t (*)(const char* name);

// Installs (or, with null, removes) the finder of a kind; answers the one it replaces.
CodeResourceFinder Code_Constant_SetResourceFinder(ECodeResourceKind kind, CodeResourceFinder finder);

// The index of the first resource of that kind and name; -1 when none or
// when the kind has no finder.
int32_t Code_Constant_FindResource(ECodeResourceKind kind, const char* name);
