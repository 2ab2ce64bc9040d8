// The runner's device layer: a Direct3D-9-shaped device (textures, surfaces,
// render targets, depth-stencil, vertex buffers and declarations, render,
// sampler and texture-stage states, fixed-function transforms and lights,
// primitive drawing, clears, read-back and present) with Direct3D 9's raster
// rules: pixel centres on integer coordinates, depth range 0..1, y growing
// downwards, clockwise front faces.
//
// Two backends sit behind it: OpenGL 3.3 core (through the platform window's
// context) and a null device that draws nothing but keeps every resource and
// state, so that locks, queries and read-backs answer sanely. Nothing of
// SDL or OpenGL shows through this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef int32_t HRESULT;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef uint32_t D3DCOLOR;  // 0xAARRGGBB

constexpr HRESULT D3D_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
inline bool FAILED(HRESULT hr) { return hr < 0; }
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

constexpr uint32_t D3D_FourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_D32 = 71,
    D3DFMT_D24S8 = 75,
    D3DFMT_D16 = 80,
    D3DFMT_R16F = 111,
    D3DFMT_R32F = 114,
    D3DFMT_DXT1 = D3D_FourCC('D', 'X', 'T', '1'),
    D3DFMT_DXT2 = D3D_FourCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = D3D_FourCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = D3D_FourCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = D3D_FourCC('D', 'X', 'T', '5'),
};

enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };
enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };
enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };
enum D3DRESOURCETYPE : uint32_t { D3DRTYPE_SURFACE = 1, D3DRTYPE_TEXTURE = 3, D3DRTYPE_VERTEXBUFFER = 6 };

// Usage, lock, clear and create flags.
enum : DWORD {
    D3DUSAGE_RENDERTARGET = 0x1,
    D3DUSAGE_DEPTHSTENCIL = 0x2,
    D3DUSAGE_WRITEONLY = 0x8,
    D3DUSAGE_DYNAMIC = 0x200,
    D3DLOCK_READONLY = 0x10,
    D3DLOCK_NOOVERWRITE = 0x1000,
    D3DLOCK_DISCARD = 0x2000,
    D3DLOCK_NO_DIRTY_UPDATE = 0x8000,
    D3DCLEAR_TARGET = 0x1,
    D3DCLEAR_ZBUFFER = 0x2,
    D3DCLEAR_STENCIL = 0x4,
    D3DCREATE_FPU_PRESERVE = 0x2,
    D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
    D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40,
    D3DPRESENT_INTERVAL_DEFAULT = 0,
    D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u,
};

enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_COUNT = 256,  // size of the state table, not a state
};

// Values of the render states above (the device's own numbers).
enum : DWORD {
    D3DFILL_POINT = 1,
    D3DFILL_WIREFRAME = 2,
    D3DFILL_SOLID = 3,
    D3DSHADE_FLAT = 1,
    D3DSHADE_GOURAUD = 2,
    D3DCULL_NONE = 1,
    D3DCULL_CW = 2,
    D3DCULL_CCW = 3,
    D3DCMP_NEVER = 1,
    D3DCMP_LESS,
    D3DCMP_EQUAL,
    D3DCMP_LESSEQUAL,
    D3DCMP_GREATER,
    D3DCMP_NOTEQUAL,
    D3DCMP_GREATEREQUAL,
    D3DCMP_ALWAYS,
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO,
    D3DSTENCILOP_REPLACE,
    D3DSTENCILOP_INCRSAT,
    D3DSTENCILOP_DECRSAT,
    D3DSTENCILOP_INVERT,
    D3DSTENCILOP_INCR,
    D3DSTENCILOP_DECR,
    D3DFOG_NONE = 0,
    D3DFOG_EXP = 1,
    D3DFOG_EXP2 = 2,
    D3DFOG_LINEAR = 3,
};

enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE,
    D3DBLEND_SRCCOLOR,
    D3DBLEND_INVSRCCOLOR,
    D3DBLEND_SRCALPHA,
    D3DBLEND_INVSRCALPHA,
    D3DBLEND_DESTALPHA,
    D3DBLEND_INVDESTALPHA,
    D3DBLEND_DESTCOLOR,
    D3DBLEND_INVDESTCOLOR,
    D3DBLEND_SRCALPHASAT,
    D3DBLEND_BOTHSRCALPHA,
    D3DBLEND_BOTHINVSRCALPHA,
};

enum D3DSAMPLERSTATETYPE : uint32_t {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_COUNT = 14,  // size of the table
};
enum : DWORD {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
};

enum D3DTEXTURESTAGESTATETYPE : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_COUNT = 33,
};
enum : DWORD {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTA_DIFFUSE = 0,
    D3DTA_CURRENT = 1,
    D3DTA_TEXTURE = 2,
    D3DTA_COMPLEMENT = 0x10,  // modifier: one minus the argument
};

enum D3DTRANSFORMSTATETYPE : uint32_t { D3DTS_VIEW = 2, D3DTS_PROJECTION = 3, D3DTS_WORLD = 256 };

// Fixed vertex formats.
enum : DWORD {
    D3DFVF_XYZ = 0x2,
    D3DFVF_XYZRHW = 0x4,
    D3DFVF_NORMAL = 0x10,
    D3DFVF_DIFFUSE = 0x40,
    D3DFVF_SPECULAR = 0x80,
    D3DFVF_TEX1 = 0x100,
    D3DFVF_POSITION_MASK = 0x400E,
    D3DFVF_TEXCOUNT_MASK = 0xF00,
};

// Vertex declarations.
enum : uint8_t {
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_UNUSED = 17,
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_TESSFACTOR = 8,
    D3DDECLUSAGE_POSITIONT = 9,
    D3DDECLUSAGE_COLOR = 10,
    D3DDECLUSAGE_FOG = 11,
    D3DDECLUSAGE_DEPTH = 12,
    D3DDECLUSAGE_SAMPLE = 13,
};
struct D3DVERTEXELEMENT9 {
    uint16_t Stream;  // 0xFF ends the list
    uint16_t Offset;
    uint8_t Type;
    uint8_t Method;
    uint8_t Usage;
    uint8_t UsageIndex;
};

// Raster capability bits the layer reports.
enum : DWORD { D3DPRASTERCAPS_FOGVERTEX = 0x80, D3DPRASTERCAPS_FOGTABLE = 0x100 };

struct D3DMATRIX {
    float m[4][4];  // row-major, row vectors: translation in m[3]
};
struct D3DVECTOR {
    float x, y, z;
};
struct D3DCOLORVALUE {
    float r, g, b, a;
};
struct D3DRECT {
    int32_t x1, y1, x2, y2;
};
struct RECT {
    int32_t left, top, right, bottom;
};
struct D3DVIEWPORT9 {
    DWORD X, Y, Width, Height;
    float MinZ, MaxZ;
};
struct D3DLOCKED_RECT {
    int Pitch;
    void* pBits;
};
struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    DWORD MultiSampleType;
    UINT Width, Height;
};
struct D3DDISPLAYMODE {
    UINT Width, Height, RefreshRate;
    D3DFORMAT Format;
};
struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth, BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    DWORD MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    void* hDeviceWindow;
    int Windowed;
    int EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD RasterCaps;
    DWORD MaxTextureWidth, MaxTextureHeight;
    DWORD MaxActiveLights;
    DWORD NumSimultaneousRTs;
    DWORD VertexShaderVersion;  // 0xFFFE0000 | major << 8 | minor
    DWORD PixelShaderVersion;   // 0xFFFF0000 | major << 8 | minor
    UINT MasterAdapterOrdinal;
    UINT AdapterOrdinalInGroup;
    UINT NumberOfAdaptersInGroup;
};
struct D3DADAPTER_IDENTIFIER9 {
    char Driver[512];
    char Description[512];
    char DeviceName[32];
};

enum D3DLIGHTTYPE : uint32_t { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };
struct D3DLIGHT9 {
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse, Specular, Ambient;
    D3DVECTOR Position, Direction;
    float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};
struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
    float Power;
};

// Reference-counted objects of the layer (created by the device, released by
// their owners; the last Release deletes).
class D3DObject {
public:
    UINT AddRef() { return ++m_refs; }
    UINT Release();
    // The device is going away: free backend objects, keep CPU copies.
    virtual void Detach() {}

protected:
    virtual ~D3DObject() = default;

private:
    UINT m_refs = 1;
};

class CD3DDeviceImpl;
class IDirect3DTexture9;

class IDirect3DSurface9 : public D3DObject {
public:
    HRESULT GetDesc(D3DSURFACE_DESC* desc) const;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect();

    // Internal to the layer.
    D3DSURFACE_DESC desc{};
    IDirect3DTexture9* owner = nullptr;  // a texture's level surface (not counted)
    UINT level = 0;
    uint8_t* cpu = nullptr;  // lockable copy: pool managed, system memory or scratch
    bool borrowed = false;   // cpu is its creator's memory (see CreateTexture), not freed here
    int pitch = 0;
    bool locked = false;
    RECT lockRect{};
    uint32_t name = 0;  // backend object (renderbuffer or texture)
    CD3DDeviceImpl* device = nullptr;
    // A depth-stencil surface known to hold one depth and stencil value all
    // over (cleared whole, not drawn to since): clearing it to the same
    // values again is skipped.
    bool uniform = false;
    float uniformZ = 0;
    DWORD uniformStencil = 0;
    // Set by the backend to a new number at each write of the surface's
    // pixels (drawn, cleared, copied into, uploaded, made).
    uint64_t writeStamp = 0;
    void Detach() override;

protected:
    ~IDirect3DSurface9() override;
};

class IDirect3DTexture9 : public D3DObject {
public:
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface);
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect(UINT level);
    HRESULT AddDirtyRect(const RECT* rect);
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const;
    UINT GetLevelCount() const { return levelCount; }

    // Internal to the layer.
    UINT levelCount = 1;
    IDirect3DSurface9* levels[14] = {};
    uint32_t name = 0;
    CD3DDeviceImpl* device = nullptr;
    void Detach() override;

protected:
    ~IDirect3DTexture9() override;
};

class IDirect3DVertexBuffer9 : public D3DObject {
public:
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();

    // Internal to the layer.
    UINT length = 0;
    DWORD usage = 0, fvf = 0;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    uint8_t* cpu = nullptr;
    bool locked = false;
    UINT dirtyBegin = 0, dirtyEnd = 0;  // bytes written since the last upload
    bool orphan = false;                // the next upload replaces the whole store
    bool unsynchronized = false;        // those bytes are in no draw made before (locked with NOOVERWRITE)
    uint32_t name = 0;
    CD3DDeviceImpl* device = nullptr;
    void Detach() override;

protected:
    ~IDirect3DVertexBuffer9() override;
};

class IDirect3DVertexDeclaration9 : public D3DObject {
public:
    D3DVERTEXELEMENT9 elements[65] = {};
    UINT count = 0;
};

// Shaders. In place of shader byte code the layer takes GLSL 3.30 text that
// the graphics layer's shader translator writes, with the constant registers
// it reads: each slot says where a run of registers of one register set lands
// in the shader's uniform block (std140 bytes). Samplers are read from the
// texture stage of their unit. The vertex text defines `wf_vertex_main`,
// which writes gl_Position in the device's clip space; the layer adds the
// raster rules (pixel centres, y downwards, depth 0..1) after it.
enum D3DXREGISTER_SET : uint8_t { D3DXRS_BOOL = 0, D3DXRS_INT4 = 1, D3DXRS_FLOAT4 = 2, D3DXRS_SAMPLER = 3 };
enum : DWORD {
    kD3DVertexFloatRegisters = 256,
    kD3DPixelFloatRegisters = 224,
    kD3DIntRegisters = 16,
    kD3DBoolRegisters = 16
};
struct D3DShaderSlot {
    uint8_t set;          // D3DXRS_BOOL, D3DXRS_INT4 or D3DXRS_FLOAT4
    uint8_t kind;         // what the block holds: 0 float, 1 int, 2 unsigned (bools are 0 or 1)
    uint8_t components;   // values taken from each register (1 to 4)
    uint16_t reg, count;  // registers
    uint32_t offset;      // bytes into the block of the first register's values
    uint32_t stride;      // bytes between the values of consecutive registers
};
struct D3DShaderSampler {
    std::string name;  // the sampler uniform in the text
    UINT unit;         // its texture stage
};
struct D3DShaderCode {
    std::string glsl;
    std::string block;  // the uniform block holding the constants ("" when none)
    UINT blockSize = 0;
    std::vector<D3DShaderSlot> slots;
    std::vector<D3DShaderSampler> samplers;
    // A vertex shader: the attribute locations its inputs use (bit per location).
    uint32_t inputLocations = 0;
    // A pixel shader whose float constants can ride on the vertices: the
    // text that reads constant registers 0..carriedRegisters-1 from the flat
    // varyings wf_carried0.. instead of the block (0 and "" when it cannot).
    UINT carriedRegisters = 0;
    std::string carriedGlsl;
};
// The most constant registers a pixel shader may take from its vertices.
constexpr UINT kD3DMaxCarriedRegisters = 4;

class IDirect3DVertexShader9 : public D3DObject {
public:
    // Internal to the layer.
    D3DShaderCode code;
    uint64_t serial = 0;  // unique among the shaders of its device
    CD3DDeviceImpl* device = nullptr;
    void Detach() override;

protected:
    ~IDirect3DVertexShader9() override;
};
class IDirect3DPixelShader9 : public IDirect3DVertexShader9 {};

class IDirect3DDevice9 {
public:
    virtual ~IDirect3DDevice9() = default;
    virtual UINT AddRef() = 0;
    virtual UINT Release() = 0;

    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Present(const RECT* src, const RECT* dst, void* window, const void* dirty) = 0;
    // Not of the interface this layer is shaped after: the back buffer is to
    // hold a copy of the render target `src` (of the back buffer's size). The
    // copy is made only when the back buffer is next drawn to or read, or
    // `src` is drawn to; until then Present shows `src` itself. A null
    // `src` forgets a copy still owed: the caller is about to cover the whole
    // back buffer.
    virtual HRESULT SetBackBufferSource(IDirect3DSurface9* src) = 0;
    // Not of that interface either: shows the back buffer (or the source
    // it is to copy) in the window again, inside a scene too, for a window
    // uncovered while the game cannot draw (a box over it closed).
    virtual HRESULT Repaint() = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) = 0;

    // `shared` is null, or (for a texture of one level that is not a render
    // target) points at a `void*` holding the pixels the level starts with:
    // rows of width x bytes-per-pixel, with no gap between them. They become
    // the level's lockable copy as they are (no copy is made) and the device
    // storage is made from them; the caller keeps them alive while the
    // texture lives and frees them itself.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, void* shared) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, DWORD multisample, DWORD quality,
                                       int lockable, IDirect3DSurface9** surface, void* shared) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, DWORD multisample,
                                              DWORD quality, int discard, IDirect3DSurface9** surface,
                                              void* shared) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, void* shared) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, void* shared) = 0;
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) = 0;

    virtual HRESULT GetBackBuffer(UINT chain, UINT index, int type, IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
    virtual HRESULT StretchRect(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst,
                                const RECT* dstRect, DWORD filter) = 0;
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* dest) = 0;
    virtual HRESULT UpdateTexture(IDirect3DTexture9* src, IDirect3DTexture9* dst) = 0;

    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetSamplerState(DWORD stage, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DTexture9* texture) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
    virtual HRESULT LightEnable(DWORD index, int enable) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;

    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) = 0;
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) = 0;

    virtual HRESULT CreateVertexShader(const D3DShaderCode& code, IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT CreatePixelShader(const D3DShaderCode& code, IDirect3DPixelShader9** shader) = 0;
    // Null falls back to the fixed-function work; a draw uses shaders only
    // while both are set.
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    // Not of the interface this layer is shaped after: makes the driver's
    // program of the pair now, as the first draw with it would; D3D_OK when
    // the pair can draw, else an error with the driver's message in `log`.
    virtual HRESULT CheckShaderPair(IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps, std::string* log) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    // Not of the interface this layer is shaped after: carried constants.
    // CheckCarriedPair makes the program of a pair whose pixel shader takes
    // its float constants from the vertices (the pixel shader's
    // carriedRegisters); D3D_OK when it can draw. While SetCarriedConstants
    // holds a buffer, draws of a stream with such a pair take pixel constant
    // registers 0..registers-1 of each vertex from it (16 bytes a register,
    // the vertex of index i in the stream's buffer at i * 16 * registers)
    // instead of the registers; other draws use the registers. Null or 0
    // stops it.
    virtual HRESULT CheckCarriedPair(IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps, std::string* log) = 0;
    virtual HRESULT SetCarriedConstants(IDirect3DVertexBuffer9* buffer, UINT registers) = 0;
    // Constant registers: `count` registers of four floats, four integers or
    // one boolean from `start`; outside the register file is invalid.
    virtual HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) = 0;
    virtual HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) = 0;
    virtual HRESULT SetVertexShaderConstantB(UINT start, const int* data, UINT count) = 0;
    virtual HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) = 0;
    virtual HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) = 0;
    virtual HRESULT SetPixelShaderConstantB(UINT start, const int* data, UINT count) = 0;
    // The float registers as they stand, under the same rules.
    virtual HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count) = 0;
    virtual HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count) = 0;
};

// Which backend a device is made with.
enum class ED3DBackend { Auto, OpenGL, Null };

// The Direct3D object: adapters, their display modes, and device creation.
class IDirect3D9 {
public:
    virtual ~IDirect3D9() = default;
    virtual UINT Release() = 0;
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* id) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, int windowed,
                                               DWORD multisample, DWORD* quality) = 0;
    // `window` is the platform window (PlatformWindow*) the device draws into;
    // none for the null backend.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, void* window, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) = 0;
};

// Creates the Direct3D object; the SDK version is accepted and ignored.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

// Chooses the backend of the devices created from now on (Auto: OpenGL when
// the window can hold an OpenGL 3.3 core context, else null).
void D3D_SetBackend(ED3DBackend backend);

// The backend a created device actually runs on (Null or OpenGL).
ED3DBackend D3D_DeviceBackend(IDirect3DDevice9* device);

// Bytes per pixel of a format (2 for 16-bit formats, 4 otherwise; 0 for
// block-compressed formats).
int D3D_BytesPerPixel(D3DFORMAT format);
