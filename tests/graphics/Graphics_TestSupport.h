// A graphics device for tests: made on the chosen backend at the start of a
// test and released at its end, with every global of the graphics layer
// back at its start value.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define WF_LSAN 1
#endif
#endif

#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Transforms.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/State3D_Main.h"
#include "graphics/Texture_Main.h"
#include "platform/d3d/D3D9.h"
#include "platform/os/Sdl_Storage.h"
#include "platform/window/Window_Main.h"

namespace wftest {

inline void ResetGraphicsGlobals() {
    GR_GraphicsDevice() = SGraphicsDevice{};
    GR_View() = SViewState{};
    for (auto& m : GR_View().matrices) Matrix_Identity(&m);
    GR_3D() = S3DState{};
    GR_3D().noViewCull = false;
    GR_RenderStates() = CRenderStateCache{};
    GR_DrawState() = SDrawStateValues{};
    GR_BatchPool() = SBatchPool{};
    GR_BatchStats() = SBatchStats{};
    GR_TextureStats() = STextureStats{};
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

// Mesa's just-in-time compiled drawing code keeps a few blocks per context
// that the leak checker cannot attribute, and its worker threads may still be
// ending when the process exits, which the checker's thread tracer does not
// survive. So the leak check runs once, before the first OpenGL device, over
// everything done so far (the null-backend tests check our own code), and
// does not look at what is allocated while a device lives here.
struct LeakCheckPause {
#ifdef WF_LSAN
    LeakCheckPause() {
        static const bool checked = (SdlStorage_FreeNow(), __lsan_do_leak_check(), true);
        (void)checked;
        __lsan_disable();
    }
    ~LeakCheckPause() { __lsan_enable(); }
#endif
};

// Reads a render target as 0xAARRGGBB words, rows top first.
inline std::vector<uint32_t> ReadTarget(IDirect3DSurface9* target) {
    D3DSURFACE_DESC d;
    target->GetDesc(&d);
    IDirect3DSurface9* copy = nullptr;
    EXPECT_EQ(
        GR_Device()->CreateOffscreenPlainSurface(d.Width, d.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
        D3D_OK);
    EXPECT_EQ(GR_Device()->GetRenderTargetData(target, copy), D3D_OK);
    D3DLOCKED_RECT lr;
    copy->LockRect(&lr, nullptr, D3DLOCK_READONLY);
    std::vector<uint32_t> out(size_t(d.Width) * d.Height);
    for (UINT y = 0; y < d.Height; ++y)
        std::memcpy(&out[size_t(y) * d.Width], static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, d.Width * 4);
    copy->UnlockRect();
    copy->Release();
    return out;
}

inline std::vector<uint32_t> ReadBackBuffer() {
    GraphicsFlush();
    IDirect3DSurface9* bb = nullptr;
    GR_Device()->GetBackBuffer(0, 0, 0, &bb);
    auto pixels = ReadTarget(bb);
    bb->Release();
    return pixels;
}

// The vertices the batch has handed out this frame, over all its buffers.
inline int VerticesUsed() {
    int n = 0;
    for (CDeviceVertexBuffer* b = GR_BatchPool().head; b != nullptr; b = b->next) n += b->used;
    return n;
}

}  // namespace wftest
