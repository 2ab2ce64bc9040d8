// Draws a room of 5,000 sprite instances a frame (the whole room drawing:
// application surface, depth walk, sprite quads, the copy to the window) and
// the same quads through the minimal hand-written OpenGL batch, which also
// clears its target each frame and samples a texture of the same size, and
// prints frames a second of each and RATIO graphics.room_vs_gl <ours /
// hand-written>.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_gl_hand.h"
#include "bench_timing.h"
#include "foundation/Console.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/TexturePage_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Texture_Main.h"
#include "platform/os/OS_MessageBox.h"
#include "platform/window/Window_Main.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/Room_Draw.h"
#include "world/rooms/World_Room.h"

namespace {

constexpr int kInstances = 5000, kFrames = 30;

void OurFrame(const SGLFunctions& gl) {
    GR_Start_Frame();
    DrawRoom();
    GR_End_Frame(false);
    gl.Finish();
}

}  // namespace

int main() {
    Console_Settings().headless = true;
    OS_SetHeadless(true);
    D3D_SetBackend(ED3DBackend::OpenGL);
    PlatformWindow* window = Window_Create("bench", bench::kW, bench::kH, WINDOW_HIDDEN);
    if (window == nullptr || !GR_D3D_Init(window, bench::kW, bench::kH, 0)) {
        std::fprintf(stderr, "bench_graphics_room: no OpenGL device\n");
        return 1;
    }
    bench::HandBatch hand(kInstances, true, 8);
    if (!hand.Start()) {
        std::fprintf(stderr, "bench_graphics_room: the hand-written batch could not start\n");
        return 1;
    }
    TexturePage_Install();
    std::vector<uint32_t> texels(8 * 8, 0xFF80C0FFu);
    const int spriteIndex = Sprite_AddNew();
    CSprite* sprite = Sprite_Get(spriteIndex);
    STexturePageEntry e;
    e.width = e.height = e.cropWidth = e.cropHeight = e.originalWidth = e.originalHeight = 8;
    e.texture = GR_Texture_CreateFromPixels(8, 8, texels.data(), 8 * 8 * 4);
    sprite->entries = {TexturePage_AddLocal(e)};
    sprite->ownsLocalEntries = true;
    sprite->frameCount = 1;
    sprite->width = sprite->height = 8;
    sprite->ComputeBoundingBox();

    CGameRoom room;
    room.InitEmpty();
    room.m_width = bench::kW;
    room.m_height = bench::kH;
    Game().room = &room;
    for (int i = 0; i < kInstances; ++i)
        room.AddInstance(bench::QuadX(i), bench::QuadY(i), -1)->i_spriteindex = spriteIndex;

    double ours = 1e30, handTime = 1e30;
    for (int round = 0; round < 3; ++round) {
        ours = std::min(ours, Bench_Fastest(kFrames, [&] { OurFrame(hand.gl); }));
        handTime = std::min(handTime, Bench_Fastest(kFrames, [&] { hand.Frame(); }));
    }
    std::printf("room drawing:      %.0f frames/s (%.3f ms a frame)\n", 1 / ours, ours * 1e3);
    std::printf("hand-written GL:   %.0f frames/s (%.3f ms a frame)\n", 1 / handTime, handTime * 1e3);
    std::printf("RATIO graphics.room_vs_gl %.3f\n", ours / handTime);
    room.FreeInstances();
    Game().room = nullptr;
    Sprite_FreeAll();
    GR_Texture_Shutdown();
    GR_D3D_Shutdown();
    Window_Destroy(window);
    return 0;
}
