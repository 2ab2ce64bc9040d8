// Draws 20,000 textured quads a frame through the vertex batch and the
// device layer, and the same quads through a minimal hand-written OpenGL
// batch (one buffer, one draw call) in the same context, and prints quads a
// second of each and RATIO graphics.batch_vs_gl <ours / hand-written>.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_gl_hand.h"
#include "bench_timing.h"
#include "foundation/Console.h"
#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Texture_Main.h"
#include "platform/os/OS_MessageBox.h"
#include "platform/window/Window_Main.h"

namespace {

using bench::kH;
using bench::kW;
constexpr int kQuads = 20000, kFrames = 30;

void OurFrame(CDeviceTexture* texture, const SGLFunctions& gl) {
    GR_Start_Frame();
    for (int i = 0; i < kQuads; ++i) {
        auto* v = static_cast<SVertexPCT*>(GR_Batch_AllocVerts(ePrim_TriangleList, texture, 24, 6));
        bench::QuadAt(i, v);
    }
    GR_End_Frame(false);
    gl.Finish();
}

}  // namespace

int main() {
    Console_Settings().headless = true;
    OS_SetHeadless(true);
    D3D_SetBackend(ED3DBackend::OpenGL);
    PlatformWindow* window = Window_Create("bench", kW, kH, WINDOW_HIDDEN);
    if (window == nullptr || !GR_D3D_Init(window, kW, kH, 0)) {
        std::fprintf(stderr, "bench_graphics_batch: no OpenGL device\n");
        return 1;
    }
    bench::HandBatch hand(kQuads);
    if (!hand.Start()) {
        std::fprintf(stderr, "bench_graphics_batch: the hand-written batch could not start\n");
        return 1;
    }
    std::vector<uint32_t> texels(32 * 32, 0xFF80C0FFu);
    CDeviceTexture* texture = GR_Texture_Get(GR_Texture_CreateFromPixels(32, 32, texels.data(), 32 * 32 * 4));

    // Interleaved rounds, so that both see the same machine load.
    double ours = 1e30, handTime = 1e30;
    for (int round = 0; round < 3; ++round) {
        ours = std::min(ours, Bench_Fastest(kFrames, [&] { OurFrame(texture, hand.gl); }));
        handTime = std::min(handTime, Bench_Fastest(kFrames, [&] { hand.Frame(); }));
    }
    std::printf("vertex batch:      %.0f quads/s (%.3f ms a frame)\n", kQuads / ours, ours * 1e3);
    std::printf("hand-written GL:   %.0f quads/s (%.3f ms a frame)\n", kQuads / handTime, handTime * 1e3);
    std::printf("RATIO graphics.batch_vs_gl %.3f\n", ours / handTime);
    GR_Texture_Shutdown();
    GR_D3D_Shutdown();
    Window_Destroy(window);
    return 0;
}
