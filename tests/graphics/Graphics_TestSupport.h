// A graphics device for tests: made on the chosen backend at the start of a
// test and released at its end, with every global of the graphics layer
// back at its start value.
#pragma once

#include <gtest/gtest.h>

#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Transforms.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/State3D_Main.h"
#include "graphics/Texture_Main.h"
#include "platform/d3d/D3D9.h"
#include "platform/window/Window_Main.h"

namespace wftest {

inline void ResetGraphicsGlobals() {
    g_GraphicsDevice = SGraphicsDevice{};
    g_View = SViewState{};
    for (auto& m : g_View.matrices) Matrix_Identity(&m);
    g_3D = S3DState{};
    GR_NoViewCull = false;
    g_RenderStates = CRenderStateCache{};
    g_DrawState = SDrawStateValues{};
    g_BatchPool = SBatchPool{};
    g_BatchStats = SBatchStats{};
    g_TextureStats = STextureStats{};
    GR_3D_TransformStackClear();
    D3D_SetBackend(ED3DBackend::Auto);
}

// Starts a device of the given size; with OpenGL a hidden window is made.
class GraphicsDevice {
public:
    GraphicsDevice(ED3DBackend backend, int width, int height, unsigned flags = 0) {
        ResetGraphicsGlobals();
        D3D_SetBackend(backend);
        if (backend != ED3DBackend::Null) {
            window_ = Window_Create("test", width, height, WINDOW_HIDDEN);
            if (window_ == nullptr) return;
        }
        ok_ = GR_D3D_Init(window_, width, height, flags);
    }
    ~GraphicsDevice() {
        GR_Texture_Shutdown();
        GR_D3D_Shutdown();
        if (window_ != nullptr) Window_Destroy(window_);
        ResetGraphicsGlobals();
    }
    bool ok() const { return ok_; }
    PlatformWindow* window() const { return window_; }

private:
    PlatformWindow* window_ = nullptr;
    bool ok_ = false;
};

}  // namespace wftest
