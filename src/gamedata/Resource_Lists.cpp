// Registration of the resource lists with the game-data loader.
#include "gamedata/Resource_Lists.h"

#include "gamedata/Background_Main.h"
#include "gamedata/Font_Main.h"
#include "gamedata/GameData_Services.h"
#include "gamedata/Path_Main.h"
#include "gamedata/Shader_Chunk.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/TexturePage_Main.h"
#include "gamedata/TimeLine_Main.h"
#include "graphics/Shader_Main.h"

namespace {
// The texture pages go with the sprites: both are emptied first, before any
// chunk names an entry.
void ResetSprites() {
    Sprite_Init();
    TexturePage_Reset();
    Path_Free();
    TimeLine_Free();
}
}  // namespace

void Resources_Install() {
    GameData_SetChunkReader(ChunkId("SPRT"), Sprite_Load);
    GameData_SetChunkReader(ChunkId("BGND"), Background_Load);
    GameData_SetChunkReader(ChunkId("FONT"), Font_Load);
    GameData_SetChunkReader(ChunkId("TPAG"), TPAG_Load);
    GameData_SetChunkReader(ChunkId("TXTR"), TXTR_Load);
    GameData_SetReset(RESET_SPRITES, ResetSprites);
    GameData_SetReset(RESET_BACKGROUNDS, Background_Init);
    GameData_SetReset(RESET_FONTS, Font_Init);
    GameData_SetChunkReader(ChunkId("PATH"), Path_Load);
    GameData_SetChunkReader(ChunkId("TMLN"), TimeLine_Load);
    GameData_SetChunkReader(ChunkId("SHDR"), Shader_LoadChunk);
    GameData_SetReset(RESET_PATHS, Path_Init);
    GameData_SetReset(RESET_TIMELINES, TimeLine_Init);
    GameData_SetPrepare(PREPARE_TIMELINES, TimeLine_Prepare);
    TexturePage_Install();
}

void Resources_Free() {
    Sprite_FreeAll();
    Background_Shutdown();
    Font_Shutdown();
    TexturePage_Reset();
    Path_Free();
    TimeLine_Free();
    Shader_Free();
}
