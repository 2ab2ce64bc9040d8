// The resource lists as a whole: the reset before a load and the release.
#include "gamedata/Resource_Lists.h"

#include "gamedata/Background_Main.h"
#include "gamedata/Font_Main.h"
#include "gamedata/Path_Main.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/TexturePage_Main.h"
#include "gamedata/TimeLine_Main.h"
#include "graphics/Shader_Main.h"

// The texture pages go with the sprites: both are emptied first, before any
// chunk names an entry.
void Resources_ResetSprites() {
    Sprite_Init();
    TexturePage_Reset();
    Path_Free();
    TimeLine_Free();
}

void Resources_Install() { TexturePage_Install(); }

void Resources_Free() {
    Sprite_FreeAll();
    Background_Shutdown();
    Font_Shutdown();
    TexturePage_Reset();
    Path_Free();
    TimeLine_Free();
    Shader_Free();
}
