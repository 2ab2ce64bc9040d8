// 1,000 skeleton instances (the tests' three-bone skeleton: a region, a
// weighted mesh and a hit box, playing its walk with the wave mixed in on a
// second track): the time to pose all of them for a new frame, and to pose
// and draw them on OpenGL when a device can be had.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "bench_timing.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "gamedata/Skeleton_Sprite.h"
#include "gamedata/TexturePage_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Image_Decode.h"
#include "platform/os/OS_MessageBox.h"
#include "platform/window/Window_Main.h"

namespace {

// Measures posing first, on a skeleton loaded without textures and before any device exists, then
// posing and drawing together on a hidden window. A frame with nothing in it is timed in between,
// as the base to read the drawing time against. Without a device the drawing part is skipped and
// the program still ends with 0; only a skeleton that fails to load at the start gives 1.
constexpr int kInstances = 1000, kFrames = 20;

// Binary mode keeps the PNG's bytes unchanged. A file that cannot be opened gives an empty string,
// not an error.
std::string Read(const char* name) {
    std::ifstream f(std::string(WF_SOURCE_DIR) + "/tests/skeleton/data/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct SCrowd {
    std::vector<std::unique_ptr<CSkeletonInstance>> instances;
    int frame = 0;

    explicit SCrowd(const CSkData* data) {
        for (int i = 0; i < kInstances; ++i) {
            instances.push_back(std::make_unique<CSkeletonInstance>(data));
            instances.back()->SetAnimationExt("wave", 1);
        }
    }
    // The counter goes up on each call and is never reset, so repeated timing rounds do not pose
    // the same frame again, and adding i sets neighbours one frame apart. Places form a grid of 40
    // columns: instance 41 is at (39, 91) and the last, 999, at (761, 574), inside the 800 x 600
    // window.
    void Pose() {
        ++frame;
        for (int i = 0; i < kInstances; ++i)
            instances[size_t(i)]->Pose(frame + i, float(20 + (i % 40) * 19), float(70 + (i / 40) * 21), 1, 1, 0,
                                       nullptr);
    }
    void Draw() const {
        for (const auto& s : instances) s->DrawSlots(0xFFFFFF, 1);
    }
};

}  // namespace

int main() {
    Console_Settings().headless = true;
    OS_SetHeadless(true);
    const std::string json = Read("hero.json"), atlas = Read("hero.atlas"), png = Read("hero.png");

    CSkeletonSprite bare;
    std::string error;
    if (!bare.LoadFromText(json, atlas, nullptr, error)) {
        std::printf("skeleton: the test skeleton does not load: %s\n", error.c_str());
        return 1;
    }
    {
        SCrowd crowd(bare.Data());
        const double seconds = Bench_Fastest(3, [&] {
            for (int f = 0; f < kFrames; ++f) crowd.Pose();
        });
        std::printf("skeleton.pose: %d instances, %.3f ms a frame\n", kInstances, seconds * 1000.0 / kFrames);
    }

    D3D_SetBackend(ED3DBackend::OpenGL);
    PlatformWindow* window = Window_Create("bench", 800, 600, WINDOW_HIDDEN);
    if (window == nullptr || !GR_D3D_Init(window, 800, 600, 0)) {
        std::printf("skeleton.draw: no OpenGL device, not measured\n");
    } else {
        CSkeletonSprite textured;
        // Gives each atlas page it is called for a texture made from the same PNG, so it needs the
        // device to be up. If decoding fails, the page is left as it was.
        const SkPageHook hook = [&](SSkAtlasPage& page) {
            SDecodedImage image;
            if (!Image_DecodePNG(reinterpret_cast<const uint8_t*>(png.data()), png.size(), image)) return;
            page.texture = TexturePage_CreateTexture(image.width, image.height, image.pixels);
            MEM_FREE(image.pixels);
        };
        const double empty = Bench_Fastest(2, [&] {
            for (int f = 0; f < kFrames; ++f) {
                GR_Start_Frame();
                GR_End_Frame(false);
            }
            std::vector<uint32_t> pixels;
            int w = 0, h = 0;
            // Reading the back buffer waits for the drawing to finish. It happens once per run, so
            // its cost is spread over the kFrames frames, here and in the drawing run below.
            GR_D3D_ReadBackBuffer(pixels, &w, &h);
        });
        std::printf("skeleton.empty_frame: %.3f ms a frame (the device's own cost)\n", empty * 1000.0 / kFrames);
        if (textured.LoadFromText(json, atlas, hook, error)) {
            // Local to this block, so the instances are destroyed before textured.Free() runs.
            SCrowd crowd(textured.Data());
            const double seconds = Bench_Fastest(2, [&] {
                for (int f = 0; f < kFrames; ++f) {
                    GR_Start_Frame();
                    crowd.Pose();
                    crowd.Draw();
                    GR_End_Frame(false);
                }
                std::vector<uint32_t> pixels;  // waits for the drawing to finish
                int w = 0, h = 0;
                GR_D3D_ReadBackBuffer(pixels, &w, &h);
            });
            std::printf("skeleton.draw: %d instances posed and drawn, %.3f ms a frame\n", kInstances,
                        seconds * 1000.0 / kFrames);
        }
        // Done while the device that made the textures still exists.
        textured.Free();
        GR_D3D_Shutdown();
    }
    // The window can exist even when the device could not be started, so it is destroyed on both
    // paths.
    if (window != nullptr) Window_Destroy(window);
    return 0;
}
