// The start-up splash screen.
#include "world/run/Main_Splash.h"

#include <cstddef>
#include <cstdint>

#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Run_CommandLine.h"
#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Image_Decode.h"
#include "graphics/RenderState_Workers.h"
#include "graphics/Texture_Main.h"
#include "world/run/Game.h"
#include "world/run/Main_Entry.h"

namespace {

// Reads a PNG from the bundle, makes a texture of it once and draws it, scaled to fit, over a
// black back buffer for a few frames. The file's bytes, their size and the texture id live in
// Game().splash, so each later frame finds what an earlier one made. The start-up loop drops the
// bytes at its end, while the texture stays until Main_FreeSplash.
constexpr const char* kSplashFile = "splash.png";
constexpr int kSplashFrames = 5;

// The texture, made once from the file's bytes; -1 when it cannot be made.
int SplashTexture() {
    SSplashState& splash = Game().splash;
    if (splash.texture >= 0) return splash.texture;
    if (splash.bytes == nullptr) splash.bytes = LoadSave_ReadBundleFile(kSplashFile, &splash.size);
    if (splash.bytes == nullptr) return -1;
    SDecodedImage image;
    // A failed decode keeps the bytes, so the next frame tries again without reading the file a
    // second time.
    if (!Image_DecodePNG(splash.bytes, splash.size, image)) return -1;
    const int id = GR_Texture_CreateFromPixels(image.width, image.height, image.pixels, image.width * image.height * 4);
    MEM_FREE(image.pixels);
    // An id with no texture behind it is given back and not stored: splash.texture stays -1.
    if (GR_Texture_Get(id) == nullptr) {
        GR_Texture_Free(id);
        return -1;
    }
    splash.texture = id;
    return id;
}

}  // namespace

SSplashFit Main_SplashFit(int backWidth, int backHeight, int imageWidth, int imageHeight) {
    SSplashFit fit{0.0f, 0.0f, 1.0f, 1.0f};
    // A zero or negative size gives the full-buffer fit and keeps the divisions below away from
    // zero.
    if (backWidth <= 0 || backHeight <= 0 || imageWidth <= 0 || imageHeight <= 0) return fit;
    const float backAspect = float(backWidth) / float(backHeight);
    const float imageAspect = float(imageWidth) / float(imageHeight);
    if (backAspect > imageAspect) {
        // An 800x600 image in a 1920x1080 buffer: 1.333 / 1.778 is 0.75, so m is 0.125 and the
        // image spans 0.125 to 0.875, pixels 240 to 1680.
        const float m = (1.0f - imageAspect / backAspect) * 0.5f;
        fit.left = m, fit.right = 1.0f - m;
    } else if (backAspect < imageAspect) {
        const float m = (1.0f - backAspect / imageAspect) * 0.5f;
        fit.top = m, fit.bottom = 1.0f - m;
    }
    return fit;
}

void Main_ShowSplash(int frame) {
    SSplashState& splash = Game().splash;
    // Only the sign of the number matters: every frame from 0 up draws the same picture.
    if (frame < 0) {
        MEM_FREE(splash.bytes);
        splash.bytes = nullptr;
        splash.size = 0;
        return;
    }
    if (GR_Device() == nullptr) return;
    const int id = SplashTexture();
    if (id < 0) return;
    const STextureEntry* entry = GR_Texture_GetEntry(id);
    const float w = float(GR_GraphicsDevice().params.BackBufferWidth);
    const float h = float(GR_GraphicsDevice().params.BackBufferHeight);
    const SSplashFit fit = Main_SplashFit(int(w), int(h), entry->width, entry->height);
    GR_SetViewProjection(0, 0, w, h, 0);
    // The device texture may be larger than the image (rounded up to powers
    // of two): the image's own part of it is drawn.
    const float u = float(entry->width) * entry->texelWidth, v = float(entry->height) * entry->texelHeight;
    const float x0 = fit.left * w, x1 = fit.right * w, y0 = fit.top * h, y1 = fit.bottom * h;
    // 24 is the size of one vertex: three position floats, a 32-bit colour and two texture floats.
    // The corners go round the rectangle, as a fan needs.
    auto* q = static_cast<SVertexPCT*>(GR_Batch_AllocVerts(ePrim_TriangleFan, entry->texture, 24, 4));
    q[0] = SVertexPCT{x0, y0, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f};
    q[1] = SVertexPCT{x1, y0, 1.0f, 0xFFFFFFFFu, u, 0.0f};
    q[2] = SVertexPCT{x1, y1, 1.0f, 0xFFFFFFFFu, u, v};
    q[3] = SVertexPCT{x0, y1, 1.0f, 0xFFFFFFFFu, 0.0f, v};
}

void Main_FreeSplash() {
    Main_ShowSplash(-1);
    SSplashState& splash = Game().splash;
    if (splash.texture >= 0) GR_Texture_Free(splash.texture);
    splash.texture = -1;
}

void Main_SplashScreen() {
    if (CommandLineOption().headless || !LoadSave_BundleFileExists(kSplashFile)) return;
    const bool interpolation = GR_Texture_GetInterpolation();
    // Smooths the scaled image; the earlier setting is put back after the loop.
    GR_Texture_SetInterpolation(true);
    for (int frame = 0; frame < kSplashFrames; ++frame) {
        GR_Start_Frame();
        GR_D3D_Clear(0xff000000u, 1.0f, 0, 7);
        Main_ShowSplash(frame);
        GR_End_Frame(true);
        Main_PumpMessages();
    }
    GR_Texture_SetInterpolation(interpolation);
    Main_ShowSplash(-1);
}
