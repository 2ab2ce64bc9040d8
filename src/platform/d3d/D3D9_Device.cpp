// The device of the layer: resource creation, state, targets and drawing,
// shared by both backends (which only draw, copy and present).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/d3d/D3D9_Device.h"
#include "platform/window/Window_Events.h"

namespace {

const D3DMATRIX kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Each slot in the device state owns one reference to what it holds, and this keeps the counts
// right when a slot changes; null is allowed on both sides and means empty.
template <typename T>
void SwapBinding(T*& slot, T* value) {
    if (slot == value) return;
    // The new object is counted before the old one is let go, because that Release may delete the
    // old object and anything only it kept alive. Setting the same object again returns above
    // without touching the count.
    if (value != nullptr) value->AddRef();
    if (slot != nullptr) slot->Release();
    slot = value;
}

// The render state table holds DWORDs, so float states such as the fog range go in as their bit
// pattern: 1.0f is stored as 0x3F800000, not as 1. Copying the bytes avoids reading a float
// through a pointer of another type.
DWORD FloatBits(float f) {
    DWORD bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Zeroed pixels (freed with std::free). calloc hands out fresh pages of a
// large block as they are, without writing zeros over them first.
uint8_t* NewPixels(UINT width, UINT height, D3DFORMAT format, int* pitch) {
    *pitch = int(width) * D3D_BytesPerPixel(format);
    // The rows are tightly packed: 256 x 128 at 4 bytes a pixel gives a pitch of 1024 and 131072
    // bytes. The size is worked out as size_t, and null comes back when memory runs out, which
    // callers must check.
    return static_cast<uint8_t*>(std::calloc(size_t(*pitch) * height, 1));
}

bool ValidSize(UINT width, UINT height) {
    return width >= 1 && height >= 1 && width <= kD3DMaxTextureSize && height <= kD3DMaxTextureSize;
}

}  // namespace

// The device takes ownership of the backend and deletes it in its destructor. Only the default
// states are set here; the back buffer and its bindings come from MakeBackBuffer, which has to run
// before there is a target to draw to.
CD3DDeviceImpl::CD3DDeviceImpl(ID3DBackend* backend_, const D3DCAPS9& caps_, const D3DPRESENT_PARAMETERS& params_)
    : backend(backend_), caps(caps_), params(params_) {
    SetDefaultStates();
}

CD3DDeviceImpl::~CD3DDeviceImpl() {
    // The order matters here: bindings and the device's own surfaces go first, then the surviving
    // objects are detached, and the backend goes last because detaching frees objects that belong
    // to it. ReleaseBindings leaves the shaders alone, so they are unbound separately.
    ReleaseBindings();
    SetVertexShader(nullptr);
    SetPixelShader(nullptr);
    if (backBuffer != nullptr) backBuffer->Release();
    if (autoDepth != nullptr) autoDepth->Release();
    backBuffer = autoDepth = nullptr;
    // Whatever its owners still hold outlives the device without its backend objects.
    std::vector<D3DObject*> left;
    // The list is moved into a local first, so an Untrack call made while objects detach finds an
    // empty list instead of changing the one being walked.
    left.swap(live);
    for (D3DObject* object : left) object->Detach();
    delete backend;
}

// Removes an object by moving the last entry into its place, so the order of the list is not kept:
// taking A out of A, B, C leaves C, B. An object that is not in the list is ignored.
void CD3DDeviceImpl::Untrack(D3DObject* object) {
    auto it = std::find(live.begin(), live.end(), object);
    if (it != live.end()) {
        *it = live.back();
        live.pop_back();
    }
}

UINT CD3DDeviceImpl::Release() {
    // The count is kept in a local because the member is gone once the device has deleted itself.
    const UINT left = --refs;
    if (left == 0) delete this;
    return left;
}

// Empties the resource slots, giving back one reference for each. The copy owed to the back buffer
// is forgotten, not made. Vertex and pixel shaders are not touched, so Reset leaves them bound.
void CD3DDeviceImpl::ReleaseBindings() {
    ForgetBackBufferSource();
    for (auto*& t : state.tex) SwapBinding(t, static_cast<IDirect3DTexture9*>(nullptr));
    for (auto*& r : state.rt) SwapBinding(r, static_cast<IDirect3DSurface9*>(nullptr));
    SwapBinding(state.ds, static_cast<IDirect3DSurface9*>(nullptr));
    SwapBinding(state.stream, static_cast<IDirect3DVertexBuffer9*>(nullptr));
    SwapBinding(state.carried, static_cast<IDirect3DVertexBuffer9*>(nullptr));
    state.carriedRegisters = 0;
    SwapBinding(state.decl, static_cast<IDirect3DVertexDeclaration9*>(nullptr));
}

// Fills the state block with Direct3D's starting values. The viewport is taken from the present
// parameters, so those must already hold the final size; resource slots are left to
// ReleaseBindings.
void CD3DDeviceImpl::SetDefaultStates() {
    DWORD* rs = state.rs;
    std::fill(rs, rs + D3DRS_COUNT, 0u);
    rs[D3DRS_ZENABLE] = 1;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGSTART] = FloatBits(0.0f);
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    // All mask bits are set, so stencil tests and writes see the whole value until the game
    // narrows them.
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    for (auto& stage : state.samp) {
        std::fill(stage, stage + D3DSAMP_COUNT, 0u);
        stage[D3DSAMP_ADDRESSU] = stage[D3DSAMP_ADDRESSV] = stage[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        // The mip filter stays at 0 from the fill above, which is D3DTEXF_NONE: only the top level
        // is sampled until the game asks for more.
        stage[D3DSAMP_MAGFILTER] = stage[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    }
    // Stage 0 multiplies the texture's colour by the current colour, which at the first stage is
    // the diffuse one, and takes alpha from the texture alone. The later stages are off, though
    // their arguments are set as well, so enabling one needs only its operation.
    for (int s = 0; s < 8; ++s) {
        DWORD* t = state.tss[s];
        std::fill(t, t + D3DTSS_COUNT, 0u);
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    }
    state.world = state.view = state.proj = kIdentity;
    state.viewport = D3DVIEWPORT9{0, 0, params.BackBufferWidth, params.BackBufferHeight, 0.0f, 1.0f};
    state.fvf = 0;
    state.streamOffset = state.streamStride = 0;
    // Each light starts as a white directional one shining along +z, but all are switched off
    // below; lighting itself is on.
    for (auto& l : state.lights)
        l = D3DLIGHT9{D3DLIGHT_DIRECTIONAL, {1, 1, 1, 0}, {}, {}, {}, {0, 0, 1}, 0, 0, 0, 0, 0, 0, 0};
    std::fill(std::begin(state.lightOn), std::end(state.lightOn), false);
    state.material = D3DMATERIAL9{{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0.0f};
}

// Makes the back buffer and the automatic depth-stencil surface for the
// present parameters, and binds them.
bool CD3DDeviceImpl::MakeBackBuffer() {
    // This gives up only the device's own references. A surface the game still holds lives on, but
    // is no longer the back buffer.
    if (backBuffer != nullptr) backBuffer->Release();
    if (autoDepth != nullptr) autoDepth->Release();
    backBuffer = autoDepth = nullptr;
    // A size of zero becomes 1, and the result is written back to the parameters so that later
    // readers, and the caller of Reset, see the size really used.
    const UINT w = std::max<UINT>(1, params.BackBufferWidth), h = std::max<UINT>(1, params.BackBufferHeight);
    params.BackBufferWidth = w;
    params.BackBufferHeight = h;
    if (CreateRenderTarget(w, h, D3DFMT_A8R8G8B8, params.MultiSampleType, 0, 0, &backBuffer, nullptr) != D3D_OK)
        return false;
    // Nothing is bound until both surfaces exist, so a failure here returns before any slot is
    // changed.
    if (params.EnableAutoDepthStencil &&
        CreateDepthStencilSurface(w, h, params.AutoDepthStencilFormat, params.MultiSampleType, 0, 1, &autoDepth,
                                  nullptr) != D3D_OK)
        return false;
    // The slot takes a reference of its own beside the one in backBuffer, so choosing another
    // render target later does not free the back buffer.
    SwapBinding(state.rt[0], backBuffer);
    for (int i = 1; i < kD3DMaxRenderTargets; ++i) SwapBinding(state.rt[i], static_cast<IDirect3DSurface9*>(nullptr));
    // With no automatic depth-stencil surface this is null and leaves the depth slot empty; Clear
    // then refuses depth and stencil flags.
    SwapBinding(state.ds, autoDepth);
    backend->BackBufferChanged(w, h);
    return true;
}

HRESULT CD3DDeviceImpl::Reset(D3DPRESENT_PARAMETERS* p) {
    if (p == nullptr) return D3DERR_INVALIDCALL;
    // Sizes are checked before anything is released, so a refused Reset leaves the device as it
    // was.
    if (p->BackBufferWidth > kD3DMaxTextureSize || p->BackBufferHeight > kD3DMaxTextureSize) return D3DERR_INVALIDCALL;
    // Bindings go first, so that the old back buffer and depth surface can really be freed when
    // MakeBackBuffer drops the device's references. It also forgets an owed copy, whose source was
    // matched to the old size.
    ReleaseBindings();
    params = *p;
    if (params.BackBufferWidth == 0) params.BackBufferWidth = 1;
    if (params.BackBufferHeight == 0) params.BackBufferHeight = 1;
    // This must come after the new parameters are stored and their zero sizes raised to 1, because
    // the default viewport is built from them.
    SetDefaultStates();
    if (!MakeBackBuffer()) return D3DERR_DEVICELOST;
    *p = params;
    inScene = false;
    return D3D_OK;
}

// Scenes do not nest: a second BeginScene without an EndScene is refused and leaves the first one
// open. Draws and clears do not test the flag, but Present does.
HRESULT CD3DDeviceImpl::BeginScene() {
    if (inScene) return D3DERR_INVALIDCALL;
    inScene = true;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::EndScene() {
    if (!inScene) return D3DERR_INVALIDCALL;
    inScene = false;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::Present(const RECT*, const RECT*, void*, const void*) {
    if (inScene) return D3DERR_INVALIDCALL;
    // While a copy is still owed, the source is shown directly and the copy stays owed, so a frame
    // that is only presented costs no copy at all.
    IDirect3DSurface9* shown = backBufferSource != nullptr ? backBufferSource : backBuffer;
    // The second argument is true for any interval except the immediate one.
    return backend->Present(shown, params.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE) ? D3D_OK
                                                                                                 : D3DERR_DEVICELOST;
}

HRESULT CD3DDeviceImpl::Repaint() {
    const bool scene = inScene;
    // Present refuses to work inside a scene, so the flag is lowered for this one call and put
    // back afterwards; the game's own BeginScene and EndScene pairing is not disturbed.
    inScene = false;
    Window_RequestRepaint();
    const HRESULT shown = Present(nullptr, nullptr, nullptr, nullptr);
    inScene = scene;
    return shown;
}

HRESULT CD3DDeviceImpl::SetBackBufferSource(IDirect3DSurface9* src) {
    // The later copy is one to one, so the source must be another render target with the back
    // buffer's size and sample type. Null skips these checks and only cancels a copy still owed.
    if (src != nullptr && (backBuffer == nullptr || src == backBuffer || !(src->desc.Usage & D3DUSAGE_RENDERTARGET) ||
                           src->desc.Width != backBuffer->desc.Width || src->desc.Height != backBuffer->desc.Height ||
                           src->desc.MultiSampleType != backBuffer->desc.MultiSampleType))
        return D3DERR_INVALIDCALL;
    // An earlier source is dropped without its copy being made, since the new one would cover the
    // whole back buffer anyway.
    ForgetBackBufferSource();
    if (src != nullptr) {
        // The texture the surface belongs to is held too: its backend object is what Present reads.
        src->AddRef();
        if (src->owner != nullptr) src->owner->AddRef();
        backBufferSource = src;
    }
    return D3D_OK;
}

void CD3DDeviceImpl::ForgetBackBufferSource() {
    IDirect3DSurface9* src = backBufferSource;
    if (src == nullptr) return;
    backBufferSource = nullptr;
    // The owner is read before the surface is released, because that release may delete the
    // surface. The references are exactly the two taken in SetBackBufferSource, and the member is
    // cleared before either goes.
    IDirect3DTexture9* owner = src->owner;
    src->Release();
    if (owner != nullptr) owner->Release();
}

// Makes the owed copy now. It has to run before the back buffer is read or written, and before the
// source changes, or the back buffer would end up with the wrong picture.
void CD3DDeviceImpl::SettleBackBuffer() {
    if (backBufferSource == nullptr) return;
    const RECT whole{0, 0, int32_t(backBufferSource->desc.Width), int32_t(backBufferSource->desc.Height)};
    backend->Stretch(backBufferSource, whole, backBuffer, whole, false);
    // The source is let go only after the copy, since these may be the last references to it.
    ForgetBackBufferSource();
}

// Called before drawing or clearing colour. The copy is made only if a bound target is the back
// buffer or the source itself; work on other targets leaves it owed. One match is enough, as
// settling empties the source.
void CD3DDeviceImpl::SettleForTargets() {
    if (backBufferSource == nullptr) return;
    for (IDirect3DSurface9* target : state.rt)
        if (target != nullptr && (target == backBuffer || target == backBufferSource)) {
            SettleBackBuffer();
            return;
        }
}

// A draw may end the surface's uniform state, after which Clear can no longer be skipped. Depth
// changes only when both the test and writes are on; with stencil on, a change is assumed without
// looking at the operations. A draw that only tests depth keeps the mark.
void CD3DDeviceImpl::NoteDepthStencilUse() {
    if (state.ds == nullptr || !state.ds->uniform) return;
    if ((state.rs[D3DRS_ZENABLE] && state.rs[D3DRS_ZWRITEENABLE]) || state.rs[D3DRS_STENCILENABLE])
        state.ds->uniform = false;
}

HRESULT CD3DDeviceImpl::GetDeviceCaps(D3DCAPS9* out) {
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = caps;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) {
    // A count needs a rectangle list and a list needs a count; zero and null together mean the
    // whole viewport.
    if ((count != 0) != (rects != nullptr)) return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && state.ds == nullptr) return D3DERR_INVALIDCALL;
    z = std::clamp(z, 0.0f, 1.0f);
    IDirect3DSurface9* ds = state.ds;
    const DWORD depthBits = D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    // Both stored values must match even if only one part is being cleared, so a depth-only clear
    // with a different stencil argument is still carried out. Rectangles need no check: if all
    // pixels hold the values, so does any part.
    if ((flags & depthBits) && ds->uniform && ds->uniformZ == z && ds->uniformStencil == (stencil & 0xFF))
        flags &= ~depthBits;  // it holds these values already
    if (!(flags & (D3DCLEAR_TARGET | depthBits))) return D3D_OK;
    // Only a colour clear touches the back buffer's or the source's pixels, so a depth-only clear
    // leaves the copy owed.
    if (flags & D3DCLEAR_TARGET) SettleForTargets();
    backend->Clear(state, count, rects, flags, colour, z, stencil);
    if (flags & depthBits) {
        // Uniform again only when both parts were cleared over the whole surface.
        const D3DVIEWPORT9& vp = state.viewport;
        // For example, on a 640 x 480 surface a clear of both parts through a 320 x 480 viewport
        // leaves the right half unknown, so the mark is not set; a depth-only clear does not set
        // it either.
        ds->uniform = count == 0 && (flags & depthBits) == depthBits && vp.X == 0 && vp.Y == 0 &&
                      vp.Width >= ds->desc.Width && vp.Height >= ds->desc.Height;
        ds->uniformZ = z;
        ds->uniformStencil = stencil & 0xFF;
    }
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DTexture9** out, void* shared) {
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Block-compressed formats have 0 bytes per pixel and are refused here along with bad sizes.
    if (!ValidSize(width, height) || D3D_BytesPerPixel(format) == 0) return D3DERR_INVALIDCALL;
    const bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
    if (renderTarget && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    // Counts the levels of a full chain, down to where both sides have shifted to zero: 64 x 16
    // gives 7, for widths 64, 32, 16, 8, 4, 2 and 1. A request for 0 levels, or for more than
    // this, gets the full chain.
    UINT full = 1;
    while ((width >> full) > 0 || (height >> full) > 0) ++full;
    if (levels == 0 || levels > full) levels = full;
    if (renderTarget) levels = 1;
    // Pixels the caller gives: one level only, and never a render target.
    uint8_t* given = shared != nullptr ? *static_cast<uint8_t**>(shared) : nullptr;
    // The level count is tested after it was resolved, so asking for 0 levels with given pixels
    // fails for a 256 x 256 texture, which would get 9. The caller has to ask for 1.
    if (shared != nullptr && (given == nullptr || levels != 1 || renderTarget)) return D3DERR_INVALIDCALL;

    auto* texture = new IDirect3DTexture9();
    texture->levelCount = levels;
    for (UINT i = 0; i < levels; ++i) {
        auto* s = new IDirect3DSurface9();
        // Each level halves both sides but stops at 1: level 5 of a 64 x 16 texture is 2 x 1.
        s->desc = D3DSURFACE_DESC{
            format, D3DRTYPE_SURFACE, usage, pool, 0, std::max(1u, width >> i), std::max(1u, height >> i)};
        s->owner = texture;
        s->level = i;
        s->device = this;
        // Given pixels are used in place and marked as borrowed, so the layer does not free them.
        // A render target gets no memory copy at all, which is why UpdateTexture refuses it.
        if (given != nullptr) {
            s->cpu = given;
            s->borrowed = true;
            s->pitch = int(width) * D3D_BytesPerPixel(format);
        } else if (!renderTarget) {
            s->cpu = NewPixels(s->desc.Width, s->desc.Height, format, &s->pitch);
            if (s->cpu == nullptr) {
                // The count is cut to the levels made so far, including this one without pixels,
                // so that releasing the texture deals with those and no empty slots.
                texture->levelCount = i + 1;
                texture->levels[i] = s;
                texture->Release();
                return E_OUTOFMEMORY;
            }
        }
        texture->levels[i] = s;
    }
    // System memory and scratch textures live only in their memory copies: they get no backend
    // object, no device pointer and no place in the list of live objects.
    if (pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH) {
        if (!backend->CreateTexture(texture)) {
            for (UINT i = 0; i < levels; ++i) texture->levels[i]->device = nullptr;
            texture->Release();
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        // The device is set and the texture tracked only once its backend object exists. Tracking
        // is what lets the device's destructor detach textures the game still holds; the levels
        // are not tracked on their own.
        texture->device = this;
        Track(texture);
    } else {
        for (UINT i = 0; i < levels; ++i) texture->levels[i]->device = nullptr;
    }
    *out = texture;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, DWORD multisample, DWORD,
                                           int lockable, IDirect3DSurface9** out, void*) {
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Only formats of 4 bytes per pixel can be targets here. The surface gets no memory copy,
    // whatever `lockable` says, so its pixels are fetched through GetRenderTargetData.
    if (!ValidSize(width, height) || D3D_BytesPerPixel(format) != 4) return D3DERR_INVALIDCALL;
    auto* s = new IDirect3DSurface9();
    s->desc =
        D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multisample, width, height};
    (void)lockable;
    // A surface whose backend object could not be made is released before it has a device pointer
    // or is tracked.
    if (!backend->CreateSurface(s)) {
        s->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    s->device = this;
    Track(s);
    *out = s;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, DWORD multisample, DWORD,
                                                  int, IDirect3DSurface9** out, void*) {
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!ValidSize(width, height) || (format != D3DFMT_D24S8 && format != D3DFMT_D16 && format != D3DFMT_D32))
        return D3DERR_INVALIDCALL;
    auto* s = new IDirect3DSurface9();
    s->desc =
        D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multisample, width, height};
    if (!backend->CreateSurface(s)) {
        s->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    s->device = this;
    Track(s);
    *out = s;
    return D3D_OK;
}

// A plain block of memory that can serve as the destination of GetRenderTargetData. It has no
// backend object and no device pointer, so it is not tracked.
HRESULT CD3DDeviceImpl::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                    IDirect3DSurface9** out, void*) {
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!ValidSize(width, height) || D3D_BytesPerPixel(format) == 0) return D3DERR_INVALIDCALL;
    auto* s = new IDirect3DSurface9();
    s->desc = D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, 0, pool, 0, width, height};
    s->cpu = NewPixels(width, height, format, &s->pitch);
    if (s->cpu == nullptr) {
        s->Release();
        return E_OUTOFMEMORY;
    }
    *out = s;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                           IDirect3DVertexBuffer9** out, void*) {
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // The limit is 1 GiB. Creation makes only the memory copy, whose contents are not cleared;
    // nothing is asked of the backend here.
    if (length == 0 || length > (1u << 30)) return D3DERR_INVALIDCALL;
    auto* b = new IDirect3DVertexBuffer9();
    b->length = length;
    b->usage = usage;
    b->fvf = fvf;
    b->pool = pool;
    b->cpu = new (std::nothrow) uint8_t[length];
    if (b->cpu == nullptr) {
        b->Release();
        return E_OUTOFMEMORY;
    }
    b->device = this;
    Track(b);
    *out = b;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) {
    if (out == nullptr || elements == nullptr) return D3DERR_INVALIDCALL;
    auto* d = new IDirect3DVertexDeclaration9();
    UINT n = 0;
    while (elements[n].Stream != 0xFF) {
        // Up to 64 elements fit, plus the end marker in the last of the 65 places. A list with no
        // marker within its first 65 entries is refused, which also bounds how far the caller's
        // array is read.
        if (n == 64) {
            d->Release();
            return D3DERR_INVALIDCALL;
        }
        d->elements[n] = elements[n];
        ++n;
    }
    // The end marker is copied too but not counted: three elements and a marker give a count of 3.
    d->elements[n] = elements[n];
    d->count = n;
    *out = d;
    return D3D_OK;
}

// There is one back buffer, so only index 0 is valid; the chain and type are ignored. The caller
// gets a reference of its own and must release it.
HRESULT CD3DDeviceImpl::GetBackBuffer(UINT, UINT index, int, IDirect3DSurface9** out) {
    if (out == nullptr || index != 0 || backBuffer == nullptr) return D3DERR_INVALIDCALL;
    backBuffer->AddRef();
    *out = backBuffer;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    if (index >= caps.NumSimultaneousRTs || index >= kD3DMaxRenderTargets) return D3DERR_INVALIDCALL;
    // The first target can be replaced but not removed, since SetViewport measures against it.
    if (index == 0 && surface == nullptr) return D3DERR_INVALIDCALL;
    if (surface != nullptr && !(surface->desc.Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    // Binding alone does not settle the back buffer; the owed copy waits until something is drawn
    // or cleared.
    SwapBinding(state.rt[index], surface);
    if (index == 0) {
        // A new first target resets the viewport to its whole size.
        state.viewport = D3DVIEWPORT9{0, 0, surface->desc.Width, surface->desc.Height, 0.0f, 1.0f};
    }
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::GetRenderTarget(DWORD index, IDirect3DSurface9** out) {
    if (out == nullptr || index >= kD3DMaxRenderTargets) return D3DERR_INVALIDCALL;
    *out = state.rt[index];
    // An empty slot gives an error together with a null result, so callers need not clear their
    // pointer first.
    if (*out == nullptr) return D3DERR_NOTAVAILABLE;
    (*out)->AddRef();
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    if (surface != nullptr && !(surface->desc.Usage & D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
    SwapBinding(state.ds, surface);
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::GetDepthStencilSurface(IDirect3DSurface9** out) {
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = state.ds;
    if (*out == nullptr) return D3DERR_NOTAVAILABLE;
    (*out)->AddRef();
    return D3D_OK;
}

namespace {
// Nothing is trimmed, whatever the name suggests: on a 640 x 480 surface a rectangle from x 600 to
// 700 is refused, not cut at 640. Empty and reversed rectangles are refused too, and null stands
// for the whole surface.
bool ClipRect(const RECT* in, const IDirect3DSurface9* s, RECT* out) {
    const RECT whole{0, 0, int32_t(s->desc.Width), int32_t(s->desc.Height)};
    if (in == nullptr) {
        *out = whole;
        return true;
    }
    if (in->left < 0 || in->top < 0 || in->right > whole.right || in->bottom > whole.bottom || in->left >= in->right ||
        in->top >= in->bottom)
        return false;
    *out = *in;
    return true;
}
}  // namespace

HRESULT CD3DDeviceImpl::StretchRect(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst,
                                    const RECT* dstRect, DWORD filter) {
    if (src == nullptr || dst == nullptr || src == dst) return D3DERR_INVALIDCALL;
    if (!(dst->desc.Usage & D3DUSAGE_RENDERTARGET) || dst->desc.Pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    RECT s, d;
    if (!ClipRect(srcRect, src, &s) || !ClipRect(dstRect, dst, &d)) return D3DERR_INVALIDCALL;
    // Reading the back buffer needs its real contents, and writing part of it must land on top of
    // them. Overwriting the source must wait until its old picture is copied. Reading from the
    // source changes nothing, so that leaves the copy owed.
    if (src == backBuffer || dst == backBuffer || dst == backBufferSource) SettleBackBuffer();
    dst->uniform = false;
    return backend->Stretch(src, s, dst, d, filter == D3DTEXF_LINEAR) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT CD3DDeviceImpl::GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* dest) {
    if (target == nullptr || dest == nullptr || dest->cpu == nullptr || !(target->desc.Usage & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    // Sizes must match exactly, as there is no scaling on read-back, and the destination must hold
    // 4 bytes per pixel.
    if (dest->desc.Width != target->desc.Width || dest->desc.Height != target->desc.Height ||
        D3D_BytesPerPixel(dest->desc.Format) != 4)
        return D3DERR_INVALIDCALL;
    if (target == backBuffer) SettleBackBuffer();
    return backend->ReadBack(target, dest->cpu, dest->pitch) ? D3D_OK : D3DERR_DEVICELOST;
}

HRESULT CD3DDeviceImpl::UpdateTexture(IDirect3DTexture9* src, IDirect3DTexture9* dst) {
    if (src == nullptr || dst == nullptr || src->levelCount == 0 || dst->levelCount == 0) return D3DERR_INVALIDCALL;
    const UINT n = std::min(src->levelCount, dst->levelCount);
    // The upload would replace the picture the back buffer is still to receive, so the copy is
    // made first.
    if (backBufferSource != nullptr && backBufferSource->owner == dst) SettleBackBuffer();
    for (UINT i = 0; i < n; ++i) {
        IDirect3DSurface9* a = src->levels[i];
        IDirect3DSurface9* b = dst->levels[i];
        // A mismatch stops the loop where it is: levels before this one have already been copied
        // and uploaded. Level i goes to level i, so textures of different top sizes fail at once.
        if (a->cpu == nullptr || b->cpu == nullptr || a->desc.Width != b->desc.Width ||
            a->desc.Height != b->desc.Height || a->desc.Format != b->desc.Format)
            return D3DERR_INVALIDCALL;
        // One block copy is enough because equal width and format give both levels the same
        // tightly packed pitch.
        std::memcpy(b->cpu, a->cpu, size_t(a->pitch) * a->desc.Height);
        backend->UploadTexture(dst, i, RECT{0, 0, int32_t(b->desc.Width), int32_t(b->desc.Height)});
    }
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::SetRenderState(D3DRENDERSTATETYPE s, DWORD value) {
    if (s >= D3DRS_COUNT) return D3DERR_INVALIDCALL;
    // The value is stored as given, and the backend receives the whole state block with each draw
    // and clear.
    state.rs[s] = value;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::GetRenderState(D3DRENDERSTATETYPE s, DWORD* value) {
    if (s >= D3DRS_COUNT || value == nullptr) return D3DERR_INVALIDCALL;
    *value = state.rs[s];
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::SetSamplerState(DWORD stage, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (stage >= kD3DMaxTextureStages || type >= D3DSAMP_COUNT) return D3DERR_INVALIDCALL;
    state.samp[stage][type] = value;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    // Stage states exist for 8 stages, a limit separate from the one that textures and samplers
    // use.
    if (stage >= 8 || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
    state.tss[stage][type] = value;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::SetTexture(DWORD stage, IDirect3DTexture9* texture) {
    if (stage >= kD3DMaxTextureStages) return D3DERR_INVALIDCALL;
    SwapBinding(state.tex[stage], texture);
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX* m) {
    if (m == nullptr) return D3DERR_INVALIDCALL;
    switch (s) {
        case D3DTS_VIEW: state.view = *m; return D3D_OK;
        case D3DTS_PROJECTION: state.proj = *m; return D3D_OK;
        case D3DTS_WORLD: state.world = *m; return D3D_OK;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT CD3DDeviceImpl::SetViewport(const D3DVIEWPORT9* vp) {
    if (vp == nullptr || vp->Width == 0 || vp->Height == 0 || state.rt[0] == nullptr) return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& d = state.rt[0]->desc;
    // The sums are made in 64 bits so they cannot wrap: X 0xFFFFFFFF with width 2 would come to 1
    // in 32 bits and pass.
    if (uint64_t(vp->X) + vp->Width > d.Width || uint64_t(vp->Y) + vp->Height > d.Height) return D3DERR_INVALIDCALL;
    state.viewport = *vp;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::GetViewport(D3DVIEWPORT9* vp) {
    if (vp == nullptr) return D3DERR_INVALIDCALL;
    *vp = state.viewport;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::SetLight(DWORD index, const D3DLIGHT9* light) {
    if (light == nullptr || index >= kD3DMaxLights) return D3DERR_INVALIDCALL;
    // Storing a light does not switch it on; LightEnable does that, and the two may come in either
    // order.
    state.lights[index] = *light;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::LightEnable(DWORD index, int enable) {
    if (index >= kD3DMaxLights) return D3DERR_INVALIDCALL;
    state.lightOn[index] = enable != 0;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::SetMaterial(const D3DMATERIAL9* material) {
    if (material == nullptr) return D3DERR_INVALIDCALL;
    state.material = *material;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::SetFVF(DWORD fvf) {
    state.fvf = fvf;
    // A fixed format and a declaration exclude each other: setting a format unbinds the
    // declaration, and binding a declaration zeroes the format. Unbinding one with null does not
    // bring an earlier format back.
    SwapBinding(state.decl, static_cast<IDirect3DVertexDeclaration9*>(nullptr));
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
    SwapBinding(state.decl, decl);
    if (decl != nullptr) state.fvf = 0;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    // Only stream 0 exists. Offset and stride are kept unchecked here, and DrawPrimitive tests
    // them against the buffer when they are used.
    if (stream != 0) return D3DERR_INVALIDCALL;
    SwapBinding(state.stream, buffer);
    state.streamOffset = offset;
    state.streamStride = stride;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::SetCarriedConstants(IDirect3DVertexBuffer9* buffer, UINT registers) {
    if (buffer != nullptr && (registers == 0 || registers > kD3DMaxCarriedRegisters)) return D3DERR_INVALIDCALL;
    SwapBinding(state.carried, registers != 0 ? buffer : nullptr);
    // The register count is nonzero only while a buffer is bound, so the two cannot disagree.
    state.carriedRegisters = state.carried != nullptr ? registers : 0;
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    const UINT n = D3D_VertexCount(type, primitiveCount);
    if (n == 0 || state.stream == nullptr || state.streamStride == 0) return D3DERR_INVALIDCALL;
    // The first byte past the vertices drawn, in 64 bits so that large arguments cannot wrap. With
    // offset 0, stride 24, start 4 and 6 vertices it is 240, so a buffer of 240 bytes is just
    // enough. A locked buffer cannot be drawn from.
    const uint64_t end = state.streamOffset + (uint64_t(startVertex) + n) * state.streamStride;
    if (end > state.stream->length || state.stream->locked) return D3DERR_INVALIDCALL;
    if (state.carried != nullptr) {
        // The carried values of the vertices drawn lie inside their buffer.
        const uint64_t carriedEnd =
            (state.streamOffset / state.streamStride + uint64_t(startVertex) + n) * 16u * state.carriedRegisters;
        // The offset must be a whole number of vertices, since carried values are found by vertex
        // index from the buffer's start. With offset 48, stride 24, start 4, 6 vertices and 2
        // registers the end is (2 + 4 + 6) * 32 = 384 bytes.
        if (state.streamOffset % state.streamStride != 0 || carriedEnd > state.carried->length || state.carried->locked)
            return D3DERR_INVALIDCALL;
    }
    // The copy must be made before the draw changes a pixel of the back buffer or the source. Both
    // steps come after the checks, so a refused draw has no effect.
    SettleForTargets();
    NoteDepthStencilUse();
    backend->Draw(state, type, startVertex, n);
    return D3D_OK;
}

HRESULT CD3DDeviceImpl::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) {
    const UINT n = D3D_VertexCount(type, primitiveCount);
    if (n == 0 || data == nullptr || stride == 0) return D3DERR_INVALIDCALL;
    SettleForTargets();
    NoteDepthStencilUse();
    backend->DrawUser(state, type, n, data, stride);
    // As in Direct3D, drawing from user memory leaves stream 0 unset, so a DrawPrimitive after it
    // is refused until SetStreamSource is called again.
    SwapBinding(state.stream, static_cast<IDirect3DVertexBuffer9*>(nullptr));
    state.streamOffset = state.streamStride = 0;
    return D3D_OK;
}
