// Fuzz target of the game data file's chunk readers one at a time. The first
// byte picks a chunk kind (objects, rooms, sprites, texture pages, fonts,
// paths, time lines, backgrounds, texture images); the rest is the file
// after its eight-byte FORM header (the size field is written from the
// input's length, so that offsets in the bytes are file offsets as the
// packer wrote them). Only chunks of the picked kind go to their reader;
// the string, code and header chunks are read by the first pass as always.
// What loads is then used as a game uses it after loading.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "gamedata/Code_Tables.h"
#include "gamedata/Font_Main.h"
#include "gamedata/GameData_File.h"
#include "gamedata/GameData_Services.h"
#include "gamedata/Path_Class.h"
#include "gamedata/Path_Main.h"
#include "gamedata/Resource_Lists.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/TexturePage_Main.h"
#include "gamedata/TimeLine_Class.h"
#include "gamedata/TimeLine_Main.h"
#include "platform/os/OS_MessageBox.h"
#include "script/Code_Error.h"
#include "world/events/Event_Class.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Main.h"

namespace {

struct SKind {
    uint32_t id;
    GameDataChunkReader reader;  // as installed
};
SKind g_kinds[] = {{ChunkId("OBJT"), nullptr}, {ChunkId("ROOM"), nullptr}, {ChunkId("SPRT"), nullptr},
                   {ChunkId("TPAG"), nullptr}, {ChunkId("FONT"), nullptr}, {ChunkId("PATH"), nullptr},
                   {ChunkId("TMLN"), nullptr}, {ChunkId("BGND"), nullptr}, {ChunkId("TXTR"), nullptr}};
constexpr size_t kKinds = sizeof g_kinds / sizeof g_kinds[0];

void UsePaths() {
    for (int i = 0; i < Path_Count(); ++i) {
        const CPath* path = Path_Get(i);
        if (path == nullptr) continue;
        float x, y, speed;
        for (float t : {0.0f, 0.37f, 1.0f}) path->GetPosition(t, x, y, speed);
        Path_Delete(Path_Duplicate(i));
    }
}

void UseTimeLines() {
    TimeLine_Prepare();
    for (int i = 0; i < TimeLine_Count(); ++i)
        if (const CTimeLine* t = TimeLine_Get(i)) {
            t->FindMomentAtOrAfter(3.5);
            t->FindMomentAtOrBefore(1e9);
        }
}

void UseFonts() {
    for (int i = 0; i < Font_Count(); ++i)
        if (const CFontWF* f = Font_Get(i)) {
            volatile int sink = f->TextWidth(u"Wq, 09!\u00e9") + f->TextHeight();
            (void)sink;
        }
}

void UseTexturePages() {
    std::vector<uint32_t> pixels;
    for (int page = 0; page < TexturePage_PageCount(); ++page) {
        volatile int sink = TexturePage_PageTexture(page);
        (void)sink;
    }
    for (int i = 0; i < Sprite_Count(); ++i) Sprite_Get(i);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Console_Settings().headless = true;
    OS_SetHeadless(true);
    Code_ErrorSettings().headless = true;
    GameData_Init();
    Resources_Install();
    Room_Install();
    Object_Install();
    Event_Install();
    for (SKind& k : g_kinds) k.reader = GameData_GetChunkReader(k.id);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (16u << 20)) return 0;
    const size_t picked = data[0] % kKinds;
    const size_t fileSize = size - 1 + 8;
    auto* bytes = static_cast<uint8_t*>(MEM_ALLOC_RAW(fileSize + 1));
    std::memcpy(bytes, "FORM", 4);
    const uint32_t body = uint32_t(fileSize - 8);
    for (int b = 0; b < 4; ++b) bytes[4 + b] = uint8_t(body >> (8 * b));
    if (size > 1) std::memcpy(bytes + 8, data + 1, size - 1);

    for (size_t i = 0; i < kKinds; ++i)
        GameData_SetChunkReader(g_kinds[i].id, i == picked ? g_kinds[i].reader : nullptr);
    GameData_SetFile(bytes, fileSize, "fuzz.win");
    if (Runner_PreloadChunks(bytes, fileSize) && Runner_LoadChunks(bytes, fileSize)) {
        switch (picked) {
            case 0: Object_LinkParents(); break;
            case 5: UsePaths(); break;
            case 6: UseTimeLines(); break;
            case 4: UseFonts(); break;
            case 2:
            case 3:
            case 8: UseTexturePages(); break;
            default: break;
        }
    }
    Runner_FreeGameData();
    Room_Free();
    Object_Shutdown();
    Code_Error_Reset();
    return 0;
}
