// Surfaces, textures, vertex buffers and vertex layouts of the device layer.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/d3d/D3D9_Device.h"

// The count is copied first because m_refs no longer exists after the delete. The object frees
// itself, so it must have been made with new.
UINT D3DObject::Release() {
    const UINT left = --m_refs;
    if (left == 0) delete this;
    return left;
}

// The block-compressed formats and UNKNOWN give 0, as they have no whole number of bytes per
// pixel; any format not listed counts as 4.
int D3D_BytesPerPixel(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A4R4G4B4:
        case D3DFMT_R5G6B5:
        case D3DFMT_D16:
        case D3DFMT_R16F: return 2;
        case D3DFMT_DXT1:
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
        case D3DFMT_UNKNOWN: return 0;
        default: return 4;
    }
}

// ---------------------------------------------------------------- surfaces

IDirect3DSurface9::~IDirect3DSurface9() {
    // A surface with an owner is a level of a texture and has no backend object or tracking of its
    // own, so only standalone surfaces are taken down here.
    if (device != nullptr && owner == nullptr) {
        device->backend->DestroySurface(this);
        device->Untrack(this);
    }
    // Borrowed pixels belong to someone else and outlive the surface; the others must come from
    // the malloc family.
    if (!borrowed) std::free(cpu);
}

// Cuts the tie to the device while references may still be held. With device null, the destructor
// later skips the backend and Untrack and only frees the pixels.
void IDirect3DSurface9::Detach() {
    if (device != nullptr && owner == nullptr) device->backend->DestroySurface(this);
    device = nullptr;
}

HRESULT IDirect3DSurface9::GetDesc(D3DSURFACE_DESC* out) const {
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = desc;
    return D3D_OK;
}

HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* out, const RECT* rect, DWORD flags) {
    // A surface takes one lock at a time, and one without a CPU copy cannot be locked.
    if (out == nullptr || cpu == nullptr || locked) return D3DERR_INVALIDCALL;
    RECT r{0, 0, int32_t(desc.Width), int32_t(desc.Height)};
    if (rect != nullptr) {
        // Right and bottom are exclusive, so the full size is allowed, while empty or inverted
        // rectangles are refused.
        if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        r = *rect;
    }
    const int bpp = D3D_BytesPerPixel(desc.Format);
    out->Pitch = pitch;
    // With a pitch of 256 and 4 bytes per pixel, left 10 and top 2 give byte 2 * 256 + 40 = 552.
    // For formats with 0 bytes per pixel the left edge adds nothing and the pointer is the start
    // of the row.
    out->pBits = cpu + size_t(r.top) * pitch + size_t(r.left) * bpp;
    locked = true;
    // An empty rectangle marks a lock that changes nothing to upload; UnlockRect recognises it by
    // right not exceeding left.
    lockRect = (flags & (D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE)) ? RECT{0, 0, 0, 0} : r;
    return D3D_OK;
}

HRESULT IDirect3DSurface9::UnlockRect() {
    if (!locked) return D3DERR_INVALIDCALL;
    locked = false;
    // Only texture levels are uploaded, and only while their texture still has a device; Detach
    // clears that pointer.
    if (owner != nullptr && owner->device != nullptr && lockRect.right > lockRect.left)
        owner->device->backend->UploadTexture(owner, level, lockRect);
    return D3D_OK;
}

// ---------------------------------------------------------------- textures

void IDirect3DTexture9::Detach() {
    if (device != nullptr) device->backend->DestroyTexture(this);
    device = nullptr;
    // The levels lose the device too, since each holds its own pointer to it.
    for (UINT i = 0; i < levelCount; ++i)
        if (levels[i] != nullptr) levels[i]->device = nullptr;
}

IDirect3DTexture9::~IDirect3DTexture9() {
    if (device != nullptr) {
        device->backend->DestroyTexture(this);
        device->Untrack(this);
    }
    for (UINT i = 0; i < levelCount; ++i) {
        if (levels[i] != nullptr) {
            // A caller may still hold a level from GetSurfaceLevel, which then outlives the
            // texture. Clearing owner keeps its UnlockRect from reaching the freed texture, and
            // clearing device keeps its destructor from calling the backend.
            levels[i]->owner = nullptr;
            levels[i]->device = nullptr;
            levels[i]->Release();
        }
    }
}

HRESULT IDirect3DTexture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (surface == nullptr || level >= levelCount) return D3DERR_INVALIDCALL;
    // The caller receives its own reference and has to release it.
    levels[level]->AddRef();
    *surface = levels[level];
    return D3D_OK;
}

HRESULT IDirect3DTexture9::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return levels[level]->LockRect(locked, rect, flags);
}

HRESULT IDirect3DTexture9::UnlockRect(UINT level) {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return levels[level]->UnlockRect();
}

// Uploads the area of level 0 at once from the CPU copy, without a lock; null stands for the whole
// level. Without a CPU copy or a device it succeeds and does nothing, even for a bad rectangle.
HRESULT IDirect3DTexture9::AddDirtyRect(const RECT* rect) {
    if (levelCount == 0 || levels[0]->cpu == nullptr || device == nullptr) return D3D_OK;
    if (rect != nullptr &&
        (rect->left < 0 || rect->top < 0 || rect->right > int32_t(levels[0]->desc.Width) ||
         rect->bottom > int32_t(levels[0]->desc.Height) || rect->left >= rect->right || rect->top >= rect->bottom))
        return D3DERR_INVALIDCALL;
    const RECT whole{0, 0, int32_t(levels[0]->desc.Width), int32_t(levels[0]->desc.Height)};
    device->backend->UploadTexture(this, 0, rect != nullptr ? *rect : whole);
    return D3D_OK;
}

// ---------------------------------------------------------------- vertex buffers

IDirect3DVertexBuffer9::~IDirect3DVertexBuffer9() {
    if (device != nullptr) {
        device->backend->DestroyBuffer(this);
        device->Untrack(this);
    }
    delete[] cpu;
}

void IDirect3DVertexBuffer9::Detach() {
    if (device != nullptr) device->backend->DestroyBuffer(this);
    device = nullptr;
}

HRESULT IDirect3DVertexBuffer9::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    // Testing the offset first keeps length - offset below from wrapping around. A size of 0 means
    // everything up to the end.
    if (data == nullptr || offset > length) return D3DERR_INVALIDCALL;
    if (size == 0) size = length - offset;
    if (size > length - offset) return D3DERR_INVALIDCALL;
    *data = cpu + offset;
    locked = true;
    // A read-only lock leaves the dirty range and the flags for the next upload as they were.
    if (flags & D3DLOCK_READONLY) return D3D_OK;
    // The caller's promise that no draw made before reads these bytes
    // (NOOVERWRITE, or a store made anew) lets them go up without a wait.
    const bool promise = (flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) != 0;
    // Discarding gives up the old contents, so an earlier dirty range is replaced instead of
    // joined.
    if (flags & D3DLOCK_DISCARD) {
        orphan = true;
        dirtyBegin = offset;
        dirtyEnd = offset + size;
        unsynchronized = true;
    } else if (dirtyEnd == dirtyBegin) {
        dirtyBegin = offset;
        dirtyEnd = offset + size;
        unsynchronized = promise;
    } else {
        // The ranges merge into one that covers both: 0..64 and 128..192 become 0..192, gap
        // included. The upload may skip the wait only if every lock merged into it made the
        // promise.
        dirtyBegin = std::min(dirtyBegin, offset);
        dirtyEnd = std::max(dirtyEnd, offset + size);
        unsynchronized = unsynchronized && promise;
    }
    return D3D_OK;
}

// Sends nothing: the dirty range stays pending until the backend consumes it at a draw.
HRESULT IDirect3DVertexBuffer9::Unlock() {
    if (!locked) return D3DERR_INVALIDCALL;
    locked = false;
    return D3D_OK;
}

// ---------------------------------------------------------------- vertex layouts

UINT D3D_StrideOfFVF(DWORD fvf) {
    UINT stride = 0;
    if (fvf & D3DFVF_XYZ) stride += 12;
    if (fvf & D3DFVF_XYZRHW) stride += 16;
    if ((fvf & 0x4000) && (fvf & D3DFVF_XYZ)) stride += 16;
    if (fvf & D3DFVF_NORMAL) stride += 12;
    if (fvf & D3DFVF_DIFFUSE) stride += 4;
    if (fvf & D3DFVF_SPECULAR) stride += 4;
    // The count of texture coordinate sets sits from bit 8 up, and each set is taken as two
    // floats. Position, normal and one set give 12 + 12 + 8 = 32.
    stride += 8 * ((fvf & D3DFVF_TEXCOUNT_MASK) >> 8);
    return stride;
}

// Walks the fields in their fixed FVF order, adding up offsets. XYZRHW with diffuse and one
// texture set gives colour 16, texcoord 20 and stride 28. Without a position it returns false and
// leaves *out at its defaults.
bool D3D_LayoutFromFVF(DWORD fvf, SD3DVertexLayout* out) {
    *out = SD3DVertexLayout{};
    int offset = 0;
    if (fvf & D3DFVF_XYZRHW) {
        out->position = 0;
        out->positionSize = 4;
        out->pretransformed = true;
        offset = 16;
    } else if (fvf & D3DFVF_XYZ) {
        out->position = 0;
        offset = 12;
        if (fvf & 0x4000) offset += 16;
    } else {
        return false;
    }
    if (fvf & D3DFVF_NORMAL) {
        out->normal = offset;
        offset += 12;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        out->colour = offset;
        offset += 4;
    }
    // Specular is not kept in the layout, but its 4 bytes still move the texture coordinates.
    if (fvf & D3DFVF_SPECULAR) offset += 4;
    if (fvf & D3DFVF_TEXCOUNT_MASK) out->texcoord = offset;
    out->stride = D3D_StrideOfFVF(fvf);
    return true;
}

void D3D_LayoutFromDecl(const IDirect3DVertexDeclaration9* decl, UINT stride, SD3DVertexLayout* out) {
    *out = SD3DVertexLayout{};
    out->stride = stride;
    static const int kFloats[] = {1, 2, 3, 4};
    for (UINT i = 0; i < decl->count; ++i) {
        const D3DVERTEXELEMENT9& e = decl->elements[i];
        // Only stream 0 and the first element of each usage are taken; whatever is absent or has
        // an unsuitable type keeps the layout's default.
        if (e.Stream != 0 || e.UsageIndex != 0) continue;
        // The types FLOAT1 to FLOAT4 are numbered 0 to 3 and index the table directly. Other types
        // count as 0 floats and so fail each float test below.
        const int floats = e.Type <= D3DDECLTYPE_FLOAT4 ? kFloats[e.Type] : 0;
        switch (e.Usage) {
            case D3DDECLUSAGE_POSITION:
                if (floats >= 2) {
                    out->position = e.Offset;
                    out->positionSize = floats;
                }
                break;
            case D3DDECLUSAGE_POSITIONT:
                if (floats == 4) {
                    out->position = e.Offset;
                    out->positionSize = 4;
                    out->pretransformed = true;
                }
                break;
            case D3DDECLUSAGE_NORMAL:
                if (floats == 3) out->normal = e.Offset;
                break;
            case D3DDECLUSAGE_COLOR:
                if (e.Type == D3DDECLTYPE_D3DCOLOR) out->colour = e.Offset;
                break;
            case D3DDECLUSAGE_TEXCOORD:
                if (floats >= 1) {
                    out->texcoord = e.Offset;
                    out->texcoordSize = floats;
                }
                break;
            default: break;
        }
    }
}

// Ten triangles need 30 vertices as a list and 12 as a strip or fan. Strips and fans do not fall
// to 0 for zero primitives: a triangle strip still gives 2.
UINT D3D_VertexCount(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
        case D3DPT_POINTLIST: return primitives;
        case D3DPT_LINELIST: return primitives * 2;
        case D3DPT_LINESTRIP: return primitives + 1;
        case D3DPT_TRIANGLELIST: return primitives * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: return primitives + 2;
    }
    return 0;
}
