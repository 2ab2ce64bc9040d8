// Inside the device layer: the device's state and the backend interface that
// the OpenGL and null backends implement. Not for use outside src/platform/d3d.
#pragma once

#include <vector>

#include "platform/d3d/D3D9.h"

constexpr int kD3DMaxTextureStages = 16;
constexpr int kD3DMaxRenderTargets = 4;
constexpr int kD3DMaxLights = 8;
constexpr UINT kD3DMaxTextureSize = 8192;

// Everything drawing depends on, as the device holds it.
struct SD3DState {
    DWORD rs[D3DRS_COUNT];
    DWORD samp[kD3DMaxTextureStages][D3DSAMP_COUNT];
    DWORD tss[8][D3DTSS_COUNT];
    IDirect3DTexture9* tex[kD3DMaxTextureStages];
    D3DMATRIX world, view, proj;
    D3DVIEWPORT9 viewport;
    IDirect3DSurface9* rt[kD3DMaxRenderTargets];
    IDirect3DSurface9* ds;
    DWORD fvf;
    IDirect3DVertexDeclaration9* decl;
    IDirect3DVertexBuffer9* stream;
    UINT streamOffset, streamStride;
    D3DLIGHT9 lights[kD3DMaxLights];
    bool lightOn[kD3DMaxLights];
    D3DMATERIAL9 material;
    // Shaders and their constant registers (vertex, pixel).
    IDirect3DVertexShader9* vs;
    IDirect3DPixelShader9* ps;
    float vsF[kD3DVertexFloatRegisters][4], psF[kD3DPixelFloatRegisters][4];
    int vsI[kD3DIntRegisters][4], psI[kD3DIntRegisters][4];
    int vsB[kD3DBoolRegisters], psB[kD3DBoolRegisters];
    uint64_t constantsChanged[2];  // counts every constant write: vertex, pixel
    // Pixel constants carried by the vertices (SetCarriedConstants).
    IDirect3DVertexBuffer9* carried;
    UINT carriedRegisters;
};

// Where a vertex layout's attributes lie (byte offsets, -1 when absent).
struct SD3DVertexLayout {
    int position = -1, normal = -1, colour = -1, texcoord = -1;
    int positionSize = 3;         // floats
    int texcoordSize = 2;         // floats
    bool pretransformed = false;  // XYZRHW: screen pixels
    UINT stride = 0;
};
bool D3D_LayoutFromFVF(DWORD fvf, SD3DVertexLayout* out);
void D3D_LayoutFromDecl(const IDirect3DVertexDeclaration9* decl, UINT stride, SD3DVertexLayout* out);
UINT D3D_StrideOfFVF(DWORD fvf);
UINT D3D_VertexCount(D3DPRIMITIVETYPE type, UINT primitives);

class ID3DBackend {
public:
    virtual ~ID3DBackend() = default;
    virtual ED3DBackend Kind() const = 0;
    // Resources: the descriptors are filled; the backend makes its objects.
    virtual bool CreateSurface(IDirect3DSurface9* surface) = 0;  // render target or depth-stencil
    virtual void DestroySurface(IDirect3DSurface9* surface) = 0;
    virtual bool CreateTexture(IDirect3DTexture9* texture) = 0;
    virtual void DestroyTexture(IDirect3DTexture9* texture) = 0;
    virtual void DestroyBuffer(IDirect3DVertexBuffer9* buffer) = 0;
    // Sends a rectangle of a texture level's CPU copy to the device.
    virtual void UploadTexture(IDirect3DTexture9* texture, UINT level, const RECT& rect) = 0;
    virtual void Clear(const SD3DState& state, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                       DWORD stencil) = 0;
    virtual void Draw(const SD3DState& state, D3DPRIMITIVETYPE type, UINT startVertex, UINT vertexCount) = 0;
    virtual void DrawUser(const SD3DState& state, D3DPRIMITIVETYPE type, UINT vertexCount, const void* data,
                          UINT stride) = 0;
    virtual bool Stretch(IDirect3DSurface9* src, const RECT& srcRect, IDirect3DSurface9* dst, const RECT& dstRect,
                         bool linear) = 0;
    // Reads a render target (or a texture level) as rows of 32-bit pixels, top first.
    virtual bool ReadBack(IDirect3DSurface9* surface, uint8_t* dest, int pitch) = 0;
    virtual bool Present(IDirect3DSurface9* backBuffer, bool vsync) = 0;
    virtual void BackBufferChanged(UINT width, UINT height) = 0;
    // A shader is going away: drop what the backend made for it.
    virtual void ForgetShader(IDirect3DVertexShader9* shader) {}
    // Makes the program of a shader pair; false with the driver's message.
    virtual bool LinkShaders(IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps, std::string* log) { return true; }
    // The same for the program whose pixel constants ride on the vertices.
    virtual bool LinkCarried(IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps, std::string* log) { return true; }
};

ID3DBackend* D3D_CreateNullBackend();
// Null when the window cannot hold an OpenGL 3.3 core context.
ID3DBackend* D3D_CreateGLBackend(void* window);

class CD3DDeviceImpl final : public IDirect3DDevice9 {
public:
    CD3DDeviceImpl(ID3DBackend* backend, const D3DCAPS9& caps, const D3DPRESENT_PARAMETERS& params);
    ~CD3DDeviceImpl() override;
    bool MakeBackBuffer();

    ID3DBackend* backend;
    SD3DState state{};
    D3DCAPS9 caps;
    D3DPRESENT_PARAMETERS params;
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* autoDepth = nullptr;
    // The surface whose copy the back buffer still owes (counted), or null.
    IDirect3DSurface9* backBufferSource = nullptr;
    bool inScene = false;
    UINT refs = 1;
    // The last serial given to a shader: the backend keys its programs by serials.
    uint64_t shaderSerial = 0;
    // Live resources with backend objects; a released device detaches them.
    std::vector<D3DObject*> live;
    void Track(D3DObject* object) { live.push_back(object); }
    void Untrack(D3DObject* object);

    UINT AddRef() override { return ++refs; }
    UINT Release() override;
    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Present(const RECT* src, const RECT* dst, void* window, const void* dirty) override;
    HRESULT Repaint() override;
    HRESULT SetBackBufferSource(IDirect3DSurface9* src) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, void* shared) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, DWORD multisample, DWORD quality,
                               int lockable, IDirect3DSurface9** surface, void* shared) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, DWORD multisample, DWORD quality,
                                      int discard, IDirect3DSurface9** surface, void* shared) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, void* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               void* shared) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) override;
    HRESULT GetBackBuffer(UINT chain, UINT index, int type, IDirect3DSurface9** surface) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT StretchRect(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst, const RECT* dstRect,
                        DWORD filter) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* dest) override;
    HRESULT UpdateTexture(IDirect3DTexture9* src, IDirect3DTexture9* dst) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetSamplerState(DWORD stage, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DTexture9* texture) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, int enable) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) override;
    HRESULT CreateVertexShader(const D3DShaderCode& code, IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShader(const D3DShaderCode& code, IDirect3DPixelShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT CheckShaderPair(IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps, std::string* log) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT CheckCarriedPair(IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps, std::string* log) override;
    HRESULT SetCarriedConstants(IDirect3DVertexBuffer9* buffer, UINT registers) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT SetVertexShaderConstantB(UINT start, const int* data, UINT count) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) override;
    HRESULT SetPixelShaderConstantB(UINT start, const int* data, UINT count) override;
    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count) override;
    HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count) override;

private:
    // Makes the copy the back buffer owes, when it owes one.
    void SettleBackBuffer();
    void ForgetBackBufferSource();
    // Settles the back buffer before a draw or clear into the bound targets.
    void SettleForTargets();
    // Notes what a draw does to the bound depth-stencil surface.
    void NoteDepthStencilUse();
    void SetDefaultStates();
    void ReleaseBindings();
};
