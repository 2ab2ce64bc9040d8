// The names of the game's resources as the compiler sees them: each kind's
// finder looks the name up in its resource list.
#include "gamedata/Background_Main.h"
#include "gamedata/Font_Main.h"
#include "gamedata/Path_Main.h"
#include "gamedata/Script_Main.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/TimeLine_Main.h"
#include "graphics/Shader_Main.h"
#include "script/Code_ResourceFinders.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Main.h"
#include "world/run/World_Stages.h"

// Installs one finder per resource kind. The lambdas capture nothing and search the resource list
// when a name is asked for, not at installation, so resources loaded later are found too. The
// casts give the finders one result type, whatever index type a list uses. A new resource kind
// needs its own entry here before its names can be looked up.
void World_InstallResourceFinders() {
    Code_Constant_SetResourceFinder(CODE_RESOURCE_OBJECT, [](const char* n) { return int32_t(Object_Find(n)); });
    Code_Constant_SetResourceFinder(CODE_RESOURCE_SPRITE, [](const char* n) { return int32_t(Sprite_Find(n)); });
    Code_Constant_SetResourceFinder(CODE_RESOURCE_BACKGROUND,
                                    [](const char* n) { return int32_t(Background_Find(n)); });
    Code_Constant_SetResourceFinder(CODE_RESOURCE_PATH, [](const char* n) { return int32_t(Path_Find(n)); });
    Code_Constant_SetResourceFinder(CODE_RESOURCE_FONT, [](const char* n) { return int32_t(Font_Find(n)); });
    Code_Constant_SetResourceFinder(CODE_RESOURCE_TIMELINE, [](const char* n) { return int32_t(TimeLine_Find(n)); });
    Code_Constant_SetResourceFinder(CODE_RESOURCE_SCRIPT, [](const char* n) { return int32_t(Script_Find(n)); });
    Code_Constant_SetResourceFinder(CODE_RESOURCE_ROOM, [](const char* n) { return int32_t(Room_Find(n)); });
    // Shaders belong to the graphics layer and are searched by Shader_FindByName; the finder has
    // the same form as the others.
    Code_Constant_SetResourceFinder(CODE_RESOURCE_SHADER, [](const char* n) { return int32_t(Shader_FindByName(n)); });
}
