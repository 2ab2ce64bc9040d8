// The null backend: keeps no pixels and draws nothing. Render targets read
// back as transparent black; every resource and state still lives in the
// device, so locks, queries and bookkeeping behave as on a real device.
#include <cstring>

#include "platform/d3d/D3D9_Device.h"

namespace {

class CNullBackend final : public ID3DBackend {
public:
    ED3DBackend Kind() const override { return ED3DBackend::Null; }
    bool CreateSurface(IDirect3DSurface9*) override { return true; }
    void DestroySurface(IDirect3DSurface9*) override {}
    bool CreateTexture(IDirect3DTexture9*) override { return true; }
    void DestroyTexture(IDirect3DTexture9*) override {}
    void DestroyBuffer(IDirect3DVertexBuffer9*) override {}
    void UploadTexture(IDirect3DTexture9*, UINT, const RECT&) override {}
    void Clear(const SD3DState&, DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override {}
    void Draw(const SD3DState& state, D3DPRIMITIVETYPE, UINT, UINT) override {
        // The data counts as consumed, as a real upload would.
        for (IDirect3DVertexBuffer9* b : {state.stream, state.carried}) {
            if (b == nullptr) continue;
            b->dirtyBegin = b->dirtyEnd = 0;
            b->orphan = false;
        }
    }
    void DrawUser(const SD3DState&, D3DPRIMITIVETYPE, UINT, const void*, UINT) override {}
    bool Stretch(IDirect3DSurface9*, const RECT&, IDirect3DSurface9*, const RECT&, bool) override { return true; }
    bool ReadBack(IDirect3DSurface9* surface, uint8_t* dest, int pitch) override {
        for (UINT y = 0; y < surface->desc.Height; ++y)
            std::memset(dest + size_t(y) * pitch, 0, surface->desc.Width * 4);
        return true;
    }
    bool Present(IDirect3DSurface9*, bool) override { return true; }
    void BackBufferChanged(UINT, UINT) override {}
};

}  // namespace

ID3DBackend* D3D_CreateNullBackend() { return new CNullBackend(); }
