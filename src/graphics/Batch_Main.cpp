// The vertex batch and its pool of device vertex buffers.
#include "graphics/Batch_Main.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/MemoryManager.h"
#include "foundation/Profile_Markers.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Services.h"
#include "graphics/Graphics_State.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/Shader_Main.h"
#include "graphics/Texture_Main.h"
#include "graphics/Vertex_Format.h"
#include "script/Code_Error.h"

namespace {

// Gathers vertices into locked device buffers and draws them when a request cannot join the open
// batch or something calls GraphicsFlush. GR_Batch_AllocVerts either extends the open batch or
// flushes it, picks a pool buffer, locks it from its first unused vertex and returns a pointer
// into it. The flush draws from batchStart to used and only then applies waiting render states.
// GR_Batch_EndFrame rewinds the used buffers and rests them for some frames before reuse. The
// batch, pool and counts live in one graphics part; buffers made by Create stay outside the pool.
struct SVertexBatch {
    int kind = -1;
    CDeviceTexture* texture = nullptr;
    bool hasTexture = false;  // false after a flush: the next request always differs
    int stride = 0;
    CDeviceVertexBuffer* buffer = nullptr;
    uint8_t* lockPointer = nullptr;
    bool noExtend = true;
    bool shaderSwitch = false;  // a shader switch waits: the next request starts a new batch
    int carried = 0;            // shader registers carried by the vertices (0: none)
    uint8_t* carriedPointer = nullptr;
};
// The open batch, the pool of device buffers it draws from and their counts.
struct SBatchState final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::Batch;
    SVertexBatch open;
    SBatchPool pool;
    SBatchStats stats;
};

SVertexBatch& Batch() { return GR_Part<SBatchState>().open; }

// Maps the three fixed vertex sizes to their FVF; any other value is taken to be a format already
// and passes through.
int FormatOfLayout(int layout) {
    switch (layout) {
        case 16: return D3DFVF_XYZ | D3DFVF_DIFFUSE;
        case 24: return D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
        case 36: return D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
        default: return layout;
    }
}

// Incomplete primitives are dropped: 7 vertices of a triangle list give 2 triangles, and a strip
// of 2 vertices gives 0, which DrawBuffer does not draw.
int PrimitiveCount(int kind, int n) {
    switch (kind) {
        case ePrim_LineList: return n / 2;
        case ePrim_LineStrip: return n - 1;
        case ePrim_TriangleList: return n / 3;
        case ePrim_TriangleStrip:
        case ePrim_TriangleFan: return n - 2;
        default: return n;
    }
}

// The batch's kinds 1 to 6 have the same numbers as Direct3D's primitive types, so a cast is
// enough; anything else is drawn as points.
D3DPRIMITIVETYPE DeviceKind(int kind) { return kind >= 1 && kind <= 6 ? D3DPRIMITIVETYPE(kind) : D3DPT_POINTLIST; }

[[noreturn]] void FatalNoBuffer(int64_t bytes) {
    char message[256];
    std::snprintf(message, sizeof(message),
                  "Fatal Error: Can not create vertex buffer of size %d bytes\n%d vertex buffers allocated with total "
                  "size of %d KB\n",
                  int(bytes), GR_BatchStats().buffersCreated, int(GR_BatchStats().bytesCreated / 1024));
    Code_ReportRuntimeError(message, true);
    std::abort();  // a fatal report does not come back
}

// Makes a device buffer: the first form, then write-only in the default pool.
bool MakeDeviceBuffer(CDeviceVertexBuffer* b, DWORD usage, D3DPOOL pool) {
    IDirect3DDevice9* device = GR_Device();
    const UINT length = UINT(b->capacity) * UINT(b->stride);
    // A vertex-format id is not an FVF, so the buffer is made with FVF 0 and DrawBuffer sets the
    // declaration instead.
    const DWORD fvf = (b->format & kVertexFormatIdBit) ? 0 : DWORD(b->format);
    if (device == nullptr) return false;
    if (SUCCEEDED(device->CreateVertexBuffer(length, usage, fvf, pool, &b->buffer, nullptr))) {
        if (usage & D3DUSAGE_DYNAMIC) b->flags |= CDeviceVertexBuffer::kDynamic;
        return true;
    }
    // The second form leaves kDynamic clear, so LockForBatch and Update do not use the discard or
    // no-overwrite flags on such a buffer.
    return SUCCEEDED(device->CreateVertexBuffer(length, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_DEFAULT, &b->buffer, nullptr));
}

// With `carried` registers, the vertices' carried values go with them.
void DrawBuffer(CDeviceVertexBuffer* b, int kind, int n, int carried = 0) {
    IDirect3DDevice9* device = GR_Device();
    if (carried > 0 && b->carried != nullptr && b->carried->locked) b->carried->Unlock();
    const int primitives = PrimitiveCount(kind, n);
    if (primitives < 1 || device == nullptr) return;
    b->Unlock();
    if (b->format & kVertexFormatIdBit) {
        SVertexFormatView view;
        device->SetFVF(0);
        if (VertexFormat_LookUp(b->format, &view) && view.declaration != nullptr)
            device->SetVertexDeclaration(*view.declaration);
    } else {
        device->SetFVF(DWORD(b->format));
    }
    // The stream starts at the batch's first vertex, so DrawPrimitive below counts from 0. With
    // batchStart 100 and stride 24 the offset is 2400 bytes.
    device->SetStreamSource(0, b->buffer, UINT(b->batchStart * b->stride), UINT(b->stride));
    if (carried > 0) {
        device->SetCarriedConstants(b->carried, UINT(carried));
        // Remembers the furthest byte read this frame, so that LockCarried can tell whether a
        // later write would touch it.
        b->carriedRead = std::max(b->carriedRead, uint32_t(b->batchStart + n) * 16u * uint32_t(carried));
    }
    device->DrawPrimitive(DeviceKind(kind), 0, UINT(primitives));
    // Cleared at once, so that a later draw without carried registers does not pick up this
    // buffer.
    if (carried > 0) device->SetCarriedConstants(nullptr, 0);
    ++GR_BatchStats().drawCalls;
}

// Locks a pool buffer's carried values from the batch's first vertex on,
// making them first; false when the device makes none.
bool LockCarried(CDeviceVertexBuffer* b, int registers) {
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr) return false;
    // Made for the registers of the first shader that needs it, and made
    // again larger for a shader with more (draws made keep the old one).
    if (b->carried != nullptr && b->carriedRoom < registers) {
        b->carried->Release();
        b->carried = nullptr;
    }
    if (b->carried == nullptr) {
        if (FAILED(device->CreateVertexBuffer(UINT(b->capacity) * 16u * UINT(registers), D3DUSAGE_DYNAMIC, 0,
                                              D3DPOOL_SYSTEMMEM, &b->carried, nullptr))) {
            b->carried = nullptr;
            return false;
        }
        b->carriedRoom = registers;
    }
    if (b->carried->locked) b->carried->Unlock();
    // The offset depends on the register count, so a later batch can start at lower bytes than an
    // earlier one read. Vertices 0 to 99 with 4 registers are read up to byte 6400; a batch at
    // vertex 100 with 1 register starts at byte 1600, which forces a discard.
    const UINT from = UINT(b->batchStart) * 16u * UINT(registers);
    const UINT to = UINT(b->capacity) * 16u * UINT(registers);
    // Bytes a draw of this frame reads, or the first lock of the frame: a
    // new store, so that no draw waits or reads what is written now.
    const bool fresh = b->carriedFrame != GR_BatchPool().frameCounter || from < b->carriedRead;
    // The first lock of a frame discards, so nothing in the new store has been read yet.
    if (b->carriedFrame != GR_BatchPool().frameCounter) b->carriedRead = 0;
    b->carriedFrame = GR_BatchPool().frameCounter;
    void* data = nullptr;
    if (FAILED(b->carried->Lock(from, to - from, &data, fresh ? DWORD(D3DLOCK_DISCARD) : DWORD(D3DLOCK_NOOVERWRITE))))
        return false;
    Batch().carriedPointer = static_cast<uint8_t*>(data);
    return true;
}

// Writes the current values of the carried registers for `count` vertices
// from the buffer's vertex `first`.
void WriteCarried(const CDeviceVertexBuffer* b, int first, int count, int registers) {
    // The array bounds the register count: registers must not exceed kD3DMaxCarriedRegisters. Each
    // register is four floats, 16 bytes.
    float values[kD3DMaxCarriedRegisters * 4] = {};
    GR_Device()->GetPixelShaderConstantF(0, values, UINT(registers));
    const size_t bytes = size_t(registers) * 16;
    // The carried lock began at the batch's first vertex, so the position is counted from
    // batchStart and not from the start of the buffer.
    uint8_t* to = Batch().carriedPointer + size_t(first - b->batchStart) * bytes;
    for (int i = 0; i < count; ++i, to += bytes) std::memcpy(to, values, bytes);
}

int BaseStage() { return Shader_BaseTextureStage(); }

CDeviceVertexBuffer* NewBuffer(int format, int count) {
    auto* b = new CDeviceVertexBuffer();
    b->format = format;
    b->stride = GR_Batch_StrideOf(format);
    // A request larger than the usual size gets a buffer of its own size: 20000 vertices against a
    // minimum of 16384 give a capacity of 20000.
    b->capacity = std::max(count, GR_BatchPool().minimumCapacity);
    if (!MakeDeviceBuffer(b, D3DUSAGE_DYNAMIC, D3DPOOL_SYSTEMMEM)) {
        // Worked out before the delete, because the fatal report needs the size and does not
        // return.
        const int64_t bytes = int64_t(b->capacity) * b->stride;
        delete b;
        FatalNoBuffer(bytes);
    }
    b->prev = GR_BatchPool().tail;
    if (GR_BatchPool().tail != nullptr)
        GR_BatchPool().tail->next = b;
    else
        GR_BatchPool().head = b;
    GR_BatchPool().tail = b;
    // Seven frames back, so FindBuffer's test of stamp + 4 < counter passes at once: in frame 10
    // the stamp is 3, and 7 < 10.
    b->frameStamp = GR_BatchPool().frameCounter - 7;
    ++GR_BatchStats().buffersCreated;
    GR_BatchStats().bytesCreated += int64_t(b->capacity) * b->stride;
    return b;
}

// A buffer stamped at the end of frame 10 is passed over until frame 15, the first with 10 + 4 <
// counter. Within a frame the stamp does not change, so a buffer in use keeps offering its
// remaining room to later batches.
CDeviceVertexBuffer* FindBuffer(int count, int format) {
    for (CDeviceVertexBuffer* b = GR_BatchPool().head; b != nullptr; b = b->next)
        if (b->format == format && b->capacity - b->used >= count && b->frameStamp + 4 < GR_BatchPool().frameCounter)
            return b;
    return NewBuffer(format, count);
}

void LockForBatch(CDeviceVertexBuffer* b) {
    // A buffer still locked keeps its pointer and batchStart, since its lock already reaches to
    // the end of the buffer.
    if (b->flags & CDeviceVertexBuffer::kLocked) return;
    b->batchStart = b->used;
    const UINT offset = UINT(b->used) * UINT(b->stride);
    const UINT size = UINT(b->capacity - b->used) * UINT(b->stride);
    DWORD lockFlags = 0;
    const bool dynamic = (b->flags & CDeviceVertexBuffer::kDynamic) != 0;
    // The first lock of a frame may discard the old contents. Later locks start past the vertices
    // already drawn this frame and promise not to overwrite them, so the device need not wait for
    // those draws.
    if (!(b->flags & CDeviceVertexBuffer::kUsedThisFrame)) {
        b->flags |= CDeviceVertexBuffer::kUsedThisFrame;
        lockFlags = dynamic ? DWORD(D3DLOCK_DISCARD) : 0u;
    } else if (dynamic) {
        lockFlags = offset == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
    }
    void* data = nullptr;
    b->buffer->Lock(offset, size, &data, lockFlags);
    b->lockPointer = static_cast<uint8_t*>(data);
    b->flags |= CDeviceVertexBuffer::kLocked;
}

}  // namespace

int GR_Batch_StrideOf(int format) {
    if (format & kVertexFormatIdBit) {
        SVertexFormatView view;
        return VertexFormat_LookUp(format, &view) ? view.stride : 0;
    }
    // Adds up the parts the FVF bits name: position 0x2, diffuse 0x40 and one texture coordinate
    // 0x100 give 12 + 4 + 8 = 24 bytes, and a normal 0x10 raises that to 36.
    int stride = 0;
    if (format & 0x2) stride += 12;
    if (format & 0x4) stride += 16;
    if ((format & 0x4000) && (format & 0x2)) stride += 16;
    if (format & 0x10) stride += 12;
    if (format & 0x40) stride += 4;
    if (format & 0x100) stride += 8;
    return stride;
}

// The pointer leads into the locked buffer, so the caller must fill its vertices before anything
// flushes the batch. Asking for room again can itself flush.
void* GR_Batch_AllocVerts(int kind, CDeviceTexture* texture, int layout, int count) {
    SVertexBatch& v = Batch();
    CDeviceVertexBuffer* b = v.buffer;
    // A joined request is drawn with the state of the whole batch, so a waiting render state or
    // shader switch also ends it, as does a different number of carried registers.
    const bool extend = v.hasTexture && texture == v.texture && kind == v.kind && layout == v.stride &&
                        GR_RenderStates().dirty == 0 && !v.noExtend && !v.shaderSwitch && b != nullptr &&
                        b->used + count <= b->capacity && v.carried == Shader_CarriedRegisters();
    if (!extend) {
        // Flushed before the waiting shader is applied, so the vertices already gathered are still
        // drawn with the shader they were made for.
        GraphicsFlush();
        if (v.shaderSwitch) Shader_Apply();
        v.kind = kind;
        v.texture = texture;
        v.hasTexture = true;
        int format = FormatOfLayout(layout);
        v.stride = GR_Batch_StrideOf(format);
        if (v.stride == 0) {  // an unknown layout: room of plain coloured vertices is still given
            format = FormatOfLayout(16);
            v.stride = 16;
        }
        b = v.buffer = FindBuffer(count, format);
        LockForBatch(b);
        v.lockPointer = b->lockPointer;
        // Strips and fans stay alone: their primitives share vertices, so a second strip appended
        // to the first would add primitives joining the two.
        v.noExtend = kind == ePrim_LineStrip || kind == ePrim_TriangleStrip || kind == ePrim_TriangleFan;
        v.carried = Shader_CarriedRegisters();
        // Without a carried buffer the shader is told to stop carrying and the batch goes on with
        // ordinary constants.
        if (v.carried > 0 && !LockCarried(b, v.carried)) Shader_StopCarrying(), v.carried = 0;
    }
    // Must come before used is advanced, since used is still the index of this request's first
    // vertex.
    if (v.carried > 0) WriteCarried(b, b->used, count, v.carried);
    // The lock pointer stands for batchStart: with batchStart 100, used 106 and stride 24 the room
    // begins 144 bytes in.
    uint8_t* p = v.lockPointer + size_t(b->used - b->batchStart) * b->stride;
    b->used += count;
    return p;
}

// Gives back the last n vertices of the batch, for a drawer that asked for more than it wrote. The
// clamp keeps used from falling into vertices of earlier batches.
void GR_Batch_ReturnVerts(int n) {
    CDeviceVertexBuffer* b = Batch().buffer;
    if (b == nullptr || n <= 0) return;
    b->used = std::max(b->batchStart, b->used - n);
}

void GraphicsFlush() {
    CProfileScope section(PROFILE_GRAPHICS_FLUSH);
    SVertexBatch& v = Batch();
    // A kind of -1 means that no batch is open; waiting render states are still applied below.
    if (v.kind != -1) {
        CDeviceVertexBuffer* b = v.buffer;
        GR_D3D_SetTexture(BaseStage(), v.texture);
        if (b != nullptr) {
            DrawBuffer(b, v.kind, b->used - b->batchStart, v.carried);
            // Marks the buffer full, so FindBuffer gives the next batch another one until
            // GR_Batch_EndFrame sets used back to 0.
            if (GR_GraphicsDevice().batchWorkarounds) b->used = b->capacity;
        }
        v.kind = -1;
        v.noExtend = true;
        v.hasTexture = false;
        v.texture = nullptr;
        v.stride = 0;
        v.carried = 0;
    }
    // After the draw, because the gathered vertices belong to the states set before the waiting
    // changes.
    GR_RenderStates().Apply();
}

SBatchPool& GR_BatchPool() { return GR_Part<SBatchState>().pool; }
SBatchStats& GR_BatchStats() { return GR_Part<SBatchState>().stats; }

void GR_Batch_SetShaderSwitchPending(bool pending) { Batch().shaderSwitch = pending; }

// With kind at -1 a flush draws nothing, and noExtend makes the next request start a new batch.
void GR_Batch_Close() {
    Batch().kind = -1;
    Batch().noExtend = true;
    Batch().carried = 0;
}

int GR_Batch_CarriedRegisters() { return Batch().kind != -1 ? Batch().carried : 0; }

// A texture made later could get the same address; clearing hasTexture keeps a request for it from
// joining the old batch.
void GR_Batch_ForgetTexture(CDeviceTexture* texture) {
    if (Batch().texture == texture) {
        Batch().texture = nullptr;
        Batch().hasTexture = false;
    }
}

// Draws nothing: vertices still waiting in the open batch are dropped, so GraphicsFlush has to
// come first.
void GR_Batch_EndFrame() {
    for (CDeviceVertexBuffer* b = GR_BatchPool().head; b != nullptr; b = b->next) {
        if ((b->flags & CDeviceVertexBuffer::kLocked) && b->lockPointer != nullptr) b->Unlock();
        if (b->carried != nullptr && b->carried->locked) b->carried->Unlock();
        if (b->flags & CDeviceVertexBuffer::kUsedThisFrame) {
            // The whole buffer becomes free again, but the stamp on the next line keeps FindBuffer
            // away from it for the following four frames.
            b->used = 0;
            b->frameStamp = GR_BatchPool().frameCounter;
            b->flags &= ~CDeviceVertexBuffer::kUsedThisFrame;
        }
    }
    ++GR_BatchPool().frameCounter;
    Batch().buffer = nullptr;
    Batch().kind = -1;
    Batch().noExtend = true;
    Batch().carried = 0;
    // Affects only buffers made from now on; those already in the pool keep their capacity.
    if (GR_GraphicsDevice().batchWorkarounds) GR_BatchPool().minimumCapacity = 4096;
}

void GR_Batch_FreeAll() {
    for (CDeviceVertexBuffer* b = GR_BatchPool().head; b != nullptr;) {
        CDeviceVertexBuffer* next = b->next;
        // Deleting the object does not free its device buffers, so both are released first.
        b->Release();
        if (b->carried != nullptr) b->carried->Release();
        delete b;
        b = next;
    }
    GR_BatchPool().head = GR_BatchPool().tail = nullptr;
    const bool shaderSwitch = Batch().shaderSwitch;  // the shaders' business, not the pool's
    // The open batch may point into a buffer just deleted, so its whole record is reset. The frame
    // counter and the statistics carry on.
    Batch() = SVertexBatch{};
    Batch().shaderSwitch = shaderSwitch;
}

// ---------------------------------------------------------------- device vertex buffers

CDeviceVertexBuffer* CDeviceVertexBuffer::Create(int format, int capacity, uint32_t flags) {
    // The buffer is not linked into the pool, so GR_Batch_EndFrame and GR_Batch_FreeAll do not
    // reach it and the caller has to keep it. A format without a stride or a capacity of 0 or less
    // also ends in the fatal error; null is not returned.
    auto* b = new CDeviceVertexBuffer();
    b->format = format;
    b->stride = GR_Batch_StrideOf(format);
    b->capacity = capacity;
    b->frameStamp = 0;
    const bool dynamic = (flags & kDynamic) != 0;
    if (b->stride <= 0 || capacity <= 0 ||
        !MakeDeviceBuffer(b, dynamic ? D3DUSAGE_DYNAMIC : D3DUSAGE_WRITEONLY,
                          dynamic ? D3DPOOL_SYSTEMMEM : D3DPOOL_MANAGED)) {
        const int64_t bytes = int64_t(std::max(capacity, 0)) * std::max(b->stride, 0);
        delete b;
        FatalNoBuffer(bytes);
    }
    ++GR_BatchStats().buffersCreated;
    GR_BatchStats().bytesCreated += int64_t(capacity) * b->stride;
    return b;
}

// Copies at most the buffer's size: 3000 bytes into 100 vertices of 24 bytes stop at 2400. A
// dynamic buffer is locked with discard, so after a shorter update the bytes past it cannot be
// relied on. Failures are reported without ending the program.
void CDeviceVertexBuffer::Update(const void* bytes, int byteCount) {
    if ((flags & kLocked) || bytes == nullptr || buffer == nullptr || byteCount <= 0) return;
    const int size = std::min(byteCount, capacity * stride);
    void* data = nullptr;
    if (FAILED(buffer->Lock(0, UINT(size), &data, (flags & kDynamic) ? DWORD(D3DLOCK_DISCARD) : 0u))) {
        Code_ReportRuntimeError("Error: Could not update vertex buffer", false);
        return;
    }
    std::memcpy(data, bytes, size_t(size));
    if (FAILED(buffer->Unlock())) Code_ReportRuntimeError("Error: Could not unlock vertex buffer", false);
}

// Does nothing on an unlocked buffer, so DrawBuffer can call it for pool buffers and for those
// made by Create alike.
void CDeviceVertexBuffer::Unlock() {
    if (!(flags & kLocked)) return;
    if (buffer != nullptr) buffer->Unlock();
    flags &= ~kLocked;
    lockPointer = nullptr;
}

// Frees only the device buffer; the object stays, and Update and GR_VertexBuffer_Draw then turn it
// away by its null pointer. The carried buffer is released separately by GR_Batch_FreeAll.
void CDeviceVertexBuffer::Release() {
    if (buffer != nullptr) buffer->Release();
    buffer = nullptr;
}

void GR_VertexBuffer_Draw(int kind, int vertexCount, CDeviceTexture* texture, CDeviceVertexBuffer* buffer) {
    if (buffer == nullptr || vertexCount < 1 || buffer->buffer == nullptr) return;
    // What is already batched was requested earlier, so it is drawn first and with the old shader;
    // only then may the waiting switch be applied.
    GraphicsFlush();
    if (Batch().shaderSwitch) Shader_Apply();
    GR_D3D_SetTexture(BaseStage(), texture);
    DrawBuffer(buffer, kind, std::min(vertexCount, buffer->capacity - buffer->batchStart));
}

bool GR_VertexFormat_CreateDeclaration(int format) {
    SVertexFormatView view;
    IDirect3DDevice9* device = GR_Device();
    if (device == nullptr || !VertexFormat_LookUp(format, &view) || view.declaration == nullptr) return false;
    // Indexed by the format's item type: 3 gives three floats and 5 a packed colour. Types outside
    // 2 to 6 become a single float below.
    static const uint8_t kTypes[] = {D3DDECLTYPE_FLOAT1, D3DDECLTYPE_FLOAT1,   D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3,
                                     D3DDECLTYPE_FLOAT4, D3DDECLTYPE_D3DCOLOR, D3DDECLTYPE_UBYTE4};
    auto usageOf = [](int usage) -> uint8_t {
        switch (usage) {
            case 2: return D3DDECLUSAGE_COLOR;
            case 3: return D3DDECLUSAGE_NORMAL;
            case 4: return D3DDECLUSAGE_TEXCOORD;
            case 5:
            case 6: return D3DDECLUSAGE_BLENDWEIGHT;
            case 7:
            case 8: return D3DDECLUSAGE_TANGENT;
            case 9: return D3DDECLUSAGE_BINORMAL;
            case 10: return D3DDECLUSAGE_TESSFACTOR;
            case 11: return D3DDECLUSAGE_POSITIONT;
            case 12: return D3DDECLUSAGE_FOG;
            case 13: return D3DDECLUSAGE_DEPTH;
            case 14: return D3DDECLUSAGE_SAMPLE;
            default: return D3DDECLUSAGE_POSITION;
        }
    };
    const int n = std::clamp(view.itemCount, 0, 64);
    // One element more than the items, for the end marker Direct3D needs to find the end of the
    // list.
    auto* elements = static_cast<D3DVERTEXELEMENT9*>(MEM_ALLOC(sizeof(D3DVERTEXELEMENT9) * (n + 1)));
    for (int i = 0; i < n; ++i) {
        // Counts the earlier items of the same usage to get the usage index: two texture
        // coordinates (usage 4) become indices 0 and 1.
        int sameUsage = 0;
        for (int j = 0; j < i; ++j)
            if (view.usages[j] == view.usages[i]) ++sameUsage;
        const int type = view.types[i];
        elements[i] = D3DVERTEXELEMENT9{
            0, uint16_t(view.offsets[i]), uint8_t(type >= 2 && type <= 6 ? kTypes[type] : uint8_t(D3DDECLTYPE_FLOAT1)),
            0, usageOf(view.usages[i]),   uint8_t(sameUsage)};
    }
    elements[n] = D3DVERTEXELEMENT9{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};
    IDirect3DVertexDeclaration9* decl = nullptr;
    const bool ok = SUCCEEDED(device->CreateVertexDeclaration(elements, &decl));
    MEM_FREE(elements);
    if (ok) {
        // Replaced only after success, so a failed attempt leaves the format with the declaration
        // it had.
        if (*view.declaration != nullptr) (*view.declaration)->Release();
        *view.declaration = decl;
    }
    return ok;
}

// Clears the format's own pointer after the release, so a second call or a later create does not
// release the same declaration again.
void GR_VertexFormat_ReleaseDeclaration(int format) {
    SVertexFormatView view;
    if (!VertexFormat_LookUp(format, &view) || view.declaration == nullptr) return;
    if (*view.declaration != nullptr) (*view.declaration)->Release();
    *view.declaration = nullptr;
}
