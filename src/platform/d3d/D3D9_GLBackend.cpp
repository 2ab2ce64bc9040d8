// The OpenGL 3.3 core backend. Everything is drawn into framebuffer objects
// whose row 0 is the top row, as the device's surfaces are; present copies
// the back buffer into the window upside down, where OpenGL wants row 0 at
// the bottom.
//
// Work that cannot change a pixel is left out. Every call that writes a
// surface's pixels gives the surface a new write stamp; a clear the same as
// a recent one whose targets have not been written since, and a present of
// the surface the window shows already, not written since, into a window of
// the same size that nothing has covered, do nothing. A present of a surface
// whose last write was a whole colour clear clears the window instead of
// copying: a copy into the window costs the driver a program of its own.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3d/D3D9_Device.h"
#include "platform/d3d/D3D9_GLFunctions.h"
#include "platform/d3d/D3D9_GLProgram.h"
#include "platform/d3d/D3D9_GLShader.h"
#include "platform/os/OS_Memory.h"
#include "platform/window/Window_Events.h"
#include "platform/window/Window_SDL.h"

// Needs a current context, since SDL looks entry points up for that one. It runs through the whole
// list after a miss, so that one failed start names every missing function on stderr.
bool SGLFunctions::Load() {
    bool ok = true;
#define WF_GL_LOAD(type, name)                                               \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));        \
    if (name == nullptr) {                                                   \
        std::fprintf(stderr, "OpenGL entry point gl%s is missing\n", #name); \
        ok = false;                                                          \
    }
    WF_GL_FUNCTIONS(WF_GL_LOAD)
#undef WF_GL_LOAD
    return ok;
}

namespace {

// How a Direct3D format is stored and uploaded. alphaOne makes the sampled alpha read as 1, and
// redOnly does the same for green and blue; CreateTexture turns both into texture swizzles.
struct SGLFormat {
    GLenum internal, format, type;
    bool alphaOne, redOnly;
};

// Gives false for formats that cannot be textures here, depth formats among them, and leaves *out
// untouched; CreateTexture then fails and UploadTexture does nothing.
bool FormatOf(D3DFORMAT f, SGLFormat* out) {
    switch (f) {
        case D3DFMT_A8R8G8B8: *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false, false}; return true;
        case D3DFMT_X8R8G8B8: *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, true, false}; return true;
        // The REV type puts the first component, blue, in the lowest four bits and alpha in the
        // highest, as Direct3D packs it: 0xF00F is opaque blue.
        case D3DFMT_A4R4G4B4: *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false, false}; return true;
        case D3DFMT_R5G6B5: *out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true, false}; return true;
        case D3DFMT_R16F: *out = {GL_R16F, GL_RED, GL_HALF_FLOAT, true, true}; return true;
        case D3DFMT_R32F: *out = {GL_R32F, GL_RED, GL_FLOAT, true, true}; return true;
        default: return false;
    }
}

GLenum CompareOf(DWORD f) {
    // Indexed by the D3DCMP value, which runs from 1 (never) to 8 (always), so 4, less or equal,
    // gives GL_LEQUAL. Entry 0 and values above 8 let everything pass.
    static const GLenum k[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                               GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return f <= 8 ? k[f] : GL_ALWAYS;
}

GLenum BlendOf(DWORD b) {
    switch (b) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_ONE: return GL_ONE;
        case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
        // The two BOTH factors also land here; ApplyStates replaces them, since each of them sets
        // source and destination together.
        default: return GL_ONE;
    }
}

GLenum StencilOpOf(DWORD op) {
    // Indexed by the D3DSTENCILOP value. The names cross over: Direct3D's saturating increment (4)
    // is GL_INCR, while its plain increment (7) wraps and is GL_INCR_WRAP. The decrements at 5 and
    // 8 differ in the same way.
    static const GLenum k[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                               GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op <= 8 ? k[op] : GL_KEEP;
}

GLenum ModeOf(D3DPRIMITIVETYPE t) {
    switch (t) {
        case D3DPT_POINTLIST: return GL_POINTS;
        case D3DPT_LINELIST: return GL_LINES;
        case D3DPT_LINESTRIP: return GL_LINE_STRIP;
        case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
        case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
        case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    }
    return GL_POINTS;
}

GLenum AddressOf(DWORD a) {
    switch (a) {
        case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        // Any value not listed repeats the texture, plain wrapping and an unset 0 included.
        default: return GL_REPEAT;
    }
}

// Decides between colour and depth handling in creation, attachment and blits. Of the three, only
// D3DFMT_D24S8 is treated as having a stencil.
bool IsDepthFormat(D3DFORMAT f) { return f == D3DFMT_D16 || f == D3DFMT_D24S8 || f == D3DFMT_D32; }

class CGLBackend final : public ID3DBackend {
public:
    // Takes over the context, which the destructor deletes; the window stays its creator's and has
    // to outlive the backend.
    CGLBackend(SDL_Window* window, SDL_GLContext context) : m_window(window), m_context(context) {}
    ~CGLBackend() override {
        // Deletions act on the current context, so this one is made current first and is itself
        // deleted last.
        SDL_GL_MakeCurrent(m_window, m_context);
        m_program.Destroy(gl);
        m_shaders.Destroy(gl);
        gl.DeleteFramebuffers(1, &m_fbo);
        gl.DeleteFramebuffers(1, &m_readFbo);
        gl.DeleteFramebuffers(1, &m_drawFbo);
        gl.DeleteSamplers(kD3DMaxTextureStages, m_samplers);
        gl.DeleteVertexArrays(1, &m_vao);
        gl.DeleteBuffers(1, &m_userBuffer);
        SDL_GL_DeleteContext(m_context);
    }

    // Loading comes first, because every later step calls through the table it fills. What is set
    // here and not touched again, such as the provoking vertex and the pixel alignments, holds for
    // the backend's whole life.
    bool Start() {
        if (!gl.Load()) return false;
        if (!m_program.Create(gl)) return false;
        gl.GenFramebuffers(1, &m_fbo);
        gl.GenFramebuffers(1, &m_readFbo);
        gl.GenFramebuffers(1, &m_drawFbo);
        gl.GenSamplers(kD3DMaxTextureStages, m_samplers);
        gl.GenVertexArrays(1, &m_vao);
        gl.GenBuffers(1, &m_userBuffer);
        // A core context draws nothing without a vertex array bound. This single one keeps all
        // attribute settings, which is what lets SetLayout and SetCarried cache them.
        gl.BindVertexArray(m_vao);
        // Direct3D takes flat-shaded values from a primitive's first vertex; OpenGL's default is
        // the last.
        gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        gl.FrontFace(GL_CCW);
        // Rows are packed without padding. With the default alignment of 4, a row of three 16-bit
        // pixels would be read as 8 bytes instead of 6, and the following rows would shift.
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        return gl.GetError() == GL_NO_ERROR;
    }

    ED3DBackend Kind() const override { return ED3DBackend::OpenGL; }

    bool CreateSurface(IDirect3DSurface9* s) override {
        // A new surface can sit at the address of a destroyed one. The fresh stamp keeps it from
        // being taken for the surface in a remembered clear or the one the window shows.
        Wrote(s);
        // Every colour surface is stored as RGBA8 whatever its format says. D3DFMT_D32 shares the
        // 24-bit depth storage of D24S8.
        GLenum internal = GL_RGBA8;
        if (IsDepthFormat(s->desc.Format))
            internal = s->desc.Format == D3DFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8;
        // Old errors are drained so that the check below reports only this allocation, for example
        // a lack of memory.
        while (gl.GetError() != GL_NO_ERROR) {}
        gl.GenRenderbuffers(1, &s->name);
        gl.BindRenderbuffer(GL_RENDERBUFFER, s->name);
        // Types 0 and 1 both mean a plain surface of one sample; from 2 on the type is the sample
        // count itself.
        const GLsizei samples = s->desc.MultiSampleType >= 2 ? GLsizei(s->desc.MultiSampleType) : 0;
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, GLsizei(s->desc.Width),
                                          GLsizei(s->desc.Height));
        if (gl.GetError() != GL_NO_ERROR) {
            gl.DeleteRenderbuffers(1, &s->name);
            s->name = 0;
            return false;
        }
        return true;
    }

    void DestroySurface(IDirect3DSurface9* s) override {
        // Must come before the surface goes: BindTargets compares addresses, and a later surface
        // at the same address would otherwise pass for one already attached.
        ForgetAttachment(s);
        if (s->name != 0) gl.DeleteRenderbuffers(1, &s->name);
        s->name = 0;
    }

    bool CreateTexture(IDirect3DTexture9* t) override {
        // Each level is a surface that can be drawn into or presented, so each gets its own new
        // stamp, for the reason given in CreateSurface.
        for (UINT i = 0; i < t->levelCount; ++i) Wrote(t->levels[i]);
        SGLFormat f;
        const D3DSURFACE_DESC& d = t->levels[0]->desc;
        if (!FormatOf(d.Format, &f)) return false;
        while (gl.GetError() != GL_NO_ERROR) {}
        gl.GenTextures(1, &t->name);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, t->name);
        // A level made over its creator's pixels gets them with its storage,
        // in one upload.
        for (UINT i = 0; i < t->levelCount; ++i) {
            const IDirect3DSurface9* level = t->levels[i];
            // The driver allocates the storage on our heap and writes it
            // whole at once: storage of a few megabytes finds its pages
            // resident (larger blocks are mapped afresh by the heap anyway).
            const size_t bytes = size_t(level->desc.Width) * level->desc.Height * D3D_BytesPerPixel(d.Format);
            // Only sizes from 1 MiB to 16 MiB, both included, are made ready. A 1024 by 512 level
            // of 4 bytes a pixel takes 2 MiB and qualifies; a 256 by 256 one takes 256 KiB and
            // does not.
            if (bytes >= (size_t(1) << 20) && bytes <= (size_t(16) << 20)) OS_ReadyHeapFor(bytes);
            // Borrowed pixels are read as tightly packed rows, since no row length is set here.
            // Other levels get storage with undefined contents until UploadTexture or a draw fills
            // them.
            gl.TexImage2D(GL_TEXTURE_2D, GLint(i), GLint(f.internal), GLsizei(level->desc.Width),
                          GLsizei(level->desc.Height), 0, f.format, f.type, level->borrowed ? level->cpu : nullptr);
        }
        // OpenGL expects a chain down to 1 by 1 unless told where it ends. With three levels the
        // last index is 2; without this a shorter chain would be incomplete and could not be
        // sampled with mipmaps.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(t->levelCount - 1));
        // The fourth byte of an X8R8G8B8 pixel is not alpha and may hold anything, so sampling has
        // to ignore it.
        if (f.alphaOne) gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
        if (f.redOnly) {
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
        }
        if (gl.GetError() != GL_NO_ERROR) {
            gl.DeleteTextures(1, &t->name);
            t->name = 0;
            return false;
        }
        return true;
    }

    void DestroyTexture(IDirect3DTexture9* t) override {
        // Any level may be bound as a render target, so all of them are checked against the cached
        // attachments.
        for (UINT i = 0; i < t->levelCount; ++i) ForgetAttachment(t->levels[i]);
        if (t->name != 0) gl.DeleteTextures(1, &t->name);
        t->name = 0;
    }

    void DestroyBuffer(IDirect3DVertexBuffer9* b) override {
        if (b->name != 0) gl.DeleteBuffers(1, &b->name);
        // OpenGL may hand the deleted name to the next buffer. Without forgetting it here,
        // SetLayout or SetCarried would take the new buffer for the old one and keep attributes
        // that point at a deleted store. m_carriedCount stays, so that the next SetCarried still
        // turns the old attributes off.
        if (m_layoutBuffer == b->name) m_layoutBuffer = 0;
        if (m_carriedBuffer == b->name) m_carriedBuffer = 0;
        b->name = 0;
    }

    void UploadTexture(IDirect3DTexture9* t, UINT level, const RECT& r) override {
        SGLFormat f;
        IDirect3DSurface9* s = t->levels[level];
        // Stamped before the early return: a stamp too many only costs a repeated clear or copy,
        // while a missing one would leave old pixels in the window.
        Wrote(s);
        if (t->name == 0 || s->cpu == nullptr || !FormatOf(s->desc.Format, &f)) return;
        const int bpp = D3D_BytesPerPixel(s->desc.Format);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, t->name);
        // The row length is in pixels and lets a part of the level be read out of its full-width
        // rows: a pitch of 1024 bytes at 4 bytes a pixel gives 256.
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, s->pitch / bpp);
        gl.TexSubImage2D(GL_TEXTURE_2D, GLint(level), r.left, r.top, r.right - r.left, r.bottom - r.top, f.format,
                         f.type, s->cpu + size_t(r.top) * s->pitch + size_t(r.left) * bpp);
        // Back to 0, which means rows as wide as the upload; CreateTexture relies on it.
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }

    // The repeat test comes first and records the clear as pending; the record counts as made only
    // once the targets are bound and there is something to clear. The write masks are opened here
    // because OpenGL clears obey them, and ApplyStates sets them again for the draws that depend
    // on them.
    void Clear(const SD3DState& s, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
               DWORD stencil) override {
        if (ClearIsRepeated(s, count, flags, colour, z, stencil)) return;
        if (!BindTargets(s)) return;
        GLbitfield mask = 0;
        if (flags & D3DCLEAR_TARGET) {
            mask |= GL_COLOR_BUFFER_BIT;
            gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            SetClearColour(colour);
        }
        if (flags & D3DCLEAR_ZBUFFER) {
            mask |= GL_DEPTH_BUFFER_BIT;
            gl.DepthMask(GL_TRUE);
            gl.ClearDepth(z);
        }
        // Without a D24S8 surface the stencil part is dropped, and a clear that asked for nothing
        // else ends at the empty mask.
        if ((flags & D3DCLEAR_STENCIL) && s.ds != nullptr && s.ds->desc.Format == D3DFMT_D24S8) {
            mask |= GL_STENCIL_BUFFER_BIT;
            gl.StencilMask(0xFF);
            gl.ClearStencil(GLint(stencil & 0xFF));
        }
        if (mask == 0) return;
        NoteClearMade();
        // A clear covers the viewport (and the rectangles given, inside it).
        // One over a whole target goes unscissored: drivers clear that fastest.
        const D3DVIEWPORT9& vp = s.viewport;
        // Whole means that the viewport starts at the origin and reaches past every bound surface,
        // including those this clear does not touch. A 640 by 480 viewport on an 800 by 600 target
        // is not whole and goes through the scissor.
        bool whole = count == 0 && vp.X == 0 && vp.Y == 0;
        for (const IDirect3DSurface9* t : s.rt)
            if (t != nullptr) whole = whole && t->desc.Width <= vp.Width && t->desc.Height <= vp.Height;
        if (s.ds != nullptr) whole = whole && s.ds->desc.Width <= vp.Width && s.ds->desc.Height <= vp.Height;
        if (whole) {
            gl.Disable(GL_SCISSOR_TEST);
            gl.Clear(mask);
            return;
        }
        gl.Enable(GL_SCISSOR_TEST);
        if (count == 0) {
            gl.Scissor(GLint(vp.X), GLint(vp.Y), GLsizei(vp.Width), GLsizei(vp.Height));
            gl.Clear(mask);
        }
        for (DWORD i = 0; i < count; ++i) {
            // Each rectangle is cut to the viewport: x from 50 to 200 in a viewport from 100 to
            // 300 leaves x0 = 100 and a width of 100. No flip in y is needed, since row 0 is the
            // top row in these framebuffers too.
            const int x0 = std::max<int>(rects[i].x1, int(vp.X)), y0 = std::max<int>(rects[i].y1, int(vp.Y));
            const int x1 = std::min<int>(rects[i].x2, int(vp.X + vp.Width));
            const int y1 = std::min<int>(rects[i].y2, int(vp.Y + vp.Height));
            // A rectangle wholly outside the viewport would give a negative size, which glScissor
            // rejects, and the clear would then run with the previous rectangle.
            if (x1 <= x0 || y1 <= y0) continue;
            gl.Scissor(x0, y0, x1 - x0, y1 - y0);
            gl.Clear(mask);
        }
        // The scissor stays off outside this method. It would otherwise cut later draws and blits
        // as well.
        gl.Disable(GL_SCISSOR_TEST);
    }

    // Carries the dirty bytes of the buffers to the driver, then draws. The carried buffer is
    // prepared first because Prepare leaves its buffer bound, and SetLayout needs the vertex
    // stream bound when it sets the attribute pointers.
    void Draw(const SD3DState& s, D3DPRIMITIVETYPE type, UINT start, UINT count) override {
        WroteTargets(s);
        // The device checked that the carried values of these vertices lie in their buffer.
        const bool carried = s.carried != nullptr && s.vs != nullptr && s.ps != nullptr;
        // The end of the carried values this draw reads. With a stream offset of 64, a stride of
        // 32, start 10, count 6 and 3 registers it is (2 + 10 + 6) * 16 * 3 = 864 bytes.
        if (carried)
            Prepare(s.carried, (uint64_t(s.streamOffset / s.streamStride) + start + count) * 16u * s.carriedRegisters);
        IDirect3DVertexBuffer9* b = s.stream;
        Prepare(b, uint64_t(s.streamOffset) + uint64_t(start + count) * s.streamStride);
        DrawBound(s, type, b->name, s.streamOffset + start * s.streamStride, s.streamStride, count,
                  carried ? s.carried : nullptr);
    }

    // Binds a vertex buffer as the array buffer with its bytes up to `drawEnd`
    // in the driver's store.
    void Prepare(IDirect3DVertexBuffer9* b, uint64_t drawEnd) {
        // The first use creates the store at full length and marks everything dirty, so bytes
        // written before the buffer had a name go up as draws need them.
        if (b->name == 0) {
            gl.GenBuffers(1, &b->name);
            gl.BindBuffer(GL_ARRAY_BUFFER, b->name);
            gl.BufferData(GL_ARRAY_BUFFER, b->length, nullptr, GL_STREAM_DRAW);
            b->orphan = false;
            b->dirtyBegin = 0;
            b->dirtyEnd = b->length;
        } else {
            gl.BindBuffer(GL_ARRAY_BUFFER, b->name);
        }
        // Asks for a new store, so that draws still reading the old one need not finish first. The
        // old contents are gone; only the dirty range is filled again.
        if (b->orphan) gl.BufferData(GL_ARRAY_BUFFER, b->length, nullptr, GL_STREAM_DRAW);
        // What was written up to the end of what this draw reads goes up now;
        // the rest of a batch's locked room waits for the draw that reads it.
        const UINT upTo = UINT(std::min<uint64_t>(b->dirtyEnd, std::max<uint64_t>(drawEnd, b->dirtyBegin)));
        if (upTo > b->dirtyBegin) Upload(b, b->dirtyBegin, upTo);
        b->orphan = false;
        if (upTo < b->dirtyEnd) {
            b->dirtyBegin = upTo;
        } else {
            b->dirtyBegin = b->dirtyEnd = 0;
            // The permission to write without waiting lasts until the whole dirty range is up,
            // because later draws of the batch upload the rest under it.
            b->unsynchronized = false;
        }
    }

    // Bytes of the bound vertex buffer's store. Bytes no draw made before
    // reads are written without waiting for those draws (a write into a
    // store that draws still read makes the driver finish them first).
    void Upload(IDirect3DVertexBuffer9* b, UINT begin, UINT end) {
        // unsynchronized is a promise that no earlier draw reads these bytes. If it were set
        // wrongly, those draws could pick up the new vertices.
        if (b->unsynchronized) {
            void* to = gl.MapBufferRange(GL_ARRAY_BUFFER, begin, end - begin,
                                         GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
            if (to != nullptr) {
                std::memcpy(to, b->cpu + begin, end - begin);
                // An unmap that does not return GL_TRUE means the store's contents were lost
                // meanwhile. The bytes are then written again below, as they are when mapping
                // failed.
                if (gl.UnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE) return;
            }
        }
        gl.BufferSubData(GL_ARRAY_BUFFER, begin, end - begin, b->cpu + begin);
    }

    void DrawUser(const SD3DState& s, D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) override {
        WroteTargets(s);
        gl.BindBuffer(GL_ARRAY_BUFFER, m_userBuffer);
        // Each call gives the buffer a new store, so data of earlier user draws that are still
        // waiting is not overwritten.
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * stride, data, GL_STREAM_DRAW);
        // Makes SetLayout set the attributes again for this draw, even if the layout is the one
        // used last.
        m_layoutBuffer = 0;
        DrawBound(s, type, m_userBuffer, 0, stride, count);
    }

    // Copies through two framebuffers that hold one surface each, leaving the draw targets' own
    // framebuffer alone. Colour and depth cannot be mixed: such a pair gives false before anything
    // is attached.
    bool Stretch(IDirect3DSurface9* src, const RECT& sr, IDirect3DSurface9* dst, const RECT& dr, bool linear) override {
        Wrote(dst);
        if (IsDepthFormat(src->desc.Format) != IsDepthFormat(dst->desc.Format)) return false;
        Attach(m_readFbo, GL_READ_FRAMEBUFFER, src);
        Attach(m_drawFbo, GL_DRAW_FRAMEBUFFER, dst);
        const GLbitfield mask = IsDepthFormat(src->desc.Format) ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT;
        // Linear filtering is used only for colour that changes size. OpenGL rejects it for depth,
        // and at equal sizes nearest copies the pixels exactly.
        const bool sameSize = sr.right - sr.left == dr.right - dr.left && sr.bottom - sr.top == dr.bottom - dr.top;
        gl.BlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom, mask,
                           linear && !sameSize && mask == GL_COLOR_BUFFER_BIT ? GL_LINEAR : GL_NEAREST);
        m_targetsValid = false;
        return gl.GetError() == GL_NO_ERROR;
    }

    // Writes the whole surface to dest as 4 bytes a pixel in blue, green, red, alpha order, top
    // row first, with rows pitch bytes apart. A surface of several samples cannot be read
    // directly, so it takes the way through a temporary buffer.
    bool ReadBack(IDirect3DSurface9* s, uint8_t* dest, int pitch) override {
        GLuint resolved = 0;
        if (s->desc.MultiSampleType >= 2) {
            // Multisampled pixels are resolved into a plain buffer first.
            gl.GenRenderbuffers(1, &resolved);
            gl.BindRenderbuffer(GL_RENDERBUFFER, resolved);
            gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, GLsizei(s->desc.Width),
                                              GLsizei(s->desc.Height));
            Attach(m_readFbo, GL_READ_FRAMEBUFFER, s);
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
            gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolved);
            gl.BlitFramebuffer(0, 0, GLint(s->desc.Width), GLint(s->desc.Height), 0, 0, GLint(s->desc.Width),
                               GLint(s->desc.Height), GL_COLOR_BUFFER_BIT, GL_NEAREST);
            // The resolve target becomes the read framebuffer, so the pixels below come from the
            // plain buffer and not from the multisampled surface.
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_drawFbo);
            gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
        } else {
            Attach(m_readFbo, GL_READ_FRAMEBUFFER, s);
        }
        // The row length counts pixels, so pitch has to be a multiple of 4: 2560 bytes give rows
        // of 640.
        gl.PixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
        gl.ReadPixels(0, 0, GLsizei(s->desc.Width), GLsizei(s->desc.Height), GL_BGRA, GL_UNSIGNED_BYTE, dest);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        if (resolved != 0) gl.DeleteRenderbuffers(1, &resolved);
        m_targetsValid = false;
        return gl.GetError() == GL_NO_ERROR;
    }

    // Shows the back buffer by the cheapest way that gives the same image: nothing, a clear, or a
    // flipped copy. A skipped present makes no swap either, so it returns at once even with vsync
    // on.
    bool Present(IDirect3DSurface9* backBuffer, bool vsync) override {
        if (backBuffer == nullptr) return false;
        // The interval is set only on a change; m_vsync starts as false to match the 0 set in
        // D3D_CreateGLBackend.
        if (vsync != m_vsync) {
            SDL_GL_SetSwapInterval(vsync ? 1 : 0);
            m_vsync = vsync;
        }
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(m_window, &w, &h);
        // The window already shows this image: nothing to copy or swap.
        const bool repaint = Window_TakeRepaintRequest();
        // The surface, its stamp and the window size must all match. The stamp catches writes to
        // the same surface, and also a new surface at the address of the one shown before.
        if (!repaint && backBuffer == m_shown && backBuffer->writeStamp == m_shownStamp && w == m_shownWidth &&
            h == m_shownHeight)
            return true;
        m_shown = backBuffer;
        m_shownStamp = backBuffer->writeStamp;
        m_shownWidth = w;
        m_shownHeight = h;
        D3DCOLOR colour = 0;
        if (HoldsOneColour(backBuffer, &colour)) {
            // Every pixel the copy would write has this colour: a clear of
            // the window writes the same, and needs no copying program.
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            gl.Disable(GL_SCISSOR_TEST);
            gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            SetClearColour(colour);
            gl.Clear(GL_COLOR_BUFFER_BIT);
        } else {
            Attach(m_readFbo, GL_READ_FRAMEBUFFER, backBuffer);
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            const bool sameSize = UINT(w) == backBuffer->desc.Width && UINT(h) == backBuffer->desc.Height;
            // The target's y runs from h down to 0, which turns the image over: the back buffer's
            // row 0 lands at the top edge of the window. A 640 by 480 buffer in a 1280 by 960
            // window is also scaled, with linear filtering.
            gl.BlitFramebuffer(0, 0, GLint(backBuffer->desc.Width), GLint(backBuffer->desc.Height), 0, h, w, 0,
                               GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
        }
        SDL_GL_SwapWindow(m_window);
        m_targetsValid = false;
        return true;
    }

    // The next BindTargets attaches everything again instead of trusting its cache.
    void BackBufferChanged(UINT, UINT) override { m_targetsValid = false; }

    void ForgetShader(IDirect3DVertexShader9* shader) override { m_shaders.Forget(gl, shader); }

    bool LinkShaders(IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps, std::string* log) override {
        return m_shaders.Links(gl, vs, ps, log);
    }

    // Differs from LinkShaders only in the last argument, which asks for the program variant fed
    // with carried values, the one Draw uses when s.carried is set.
    bool LinkCarried(IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps, std::string* log) override {
        return m_shaders.Links(gl, vs, ps, log, true);
    }

private:
    // D3DCOLOR holds alpha in the top byte, then red, green and blue. 0x80FF0000 becomes red 1,
    // green 0, blue 0 and alpha 128 / 255, about 0.5.
    void SetClearColour(D3DCOLOR colour) {
        gl.ClearColor(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                      float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
    }

    void Wrote(IDirect3DSurface9* s) {
        // Stamps rise and are not handed out twice, so an equal stamp proves that no recorded
        // write came in between.
        if (s != nullptr) s->writeStamp = ++m_stamp;
    }

    void WroteTargets(const SD3DState& s) {
        for (IDirect3DSurface9* t : s.rt) Wrote(t);
        Wrote(s.ds);
    }

    // True when the same whole clear was made lately and none of the surfaces
    // it writes has been written since; otherwise stamps those surfaces as
    // written by this clear and remembers it.
    bool ClearIsRepeated(const SD3DState& s, DWORD count, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) {
        m_pendingClear = nullptr;
        // Room for the four render targets and the depth-stencil surface, the most one clear can
        // write. Only the surfaces its flags name are listed and stamped.
        IDirect3DSurface9* written[5] = {};
        int n = 0;
        if (flags & D3DCLEAR_TARGET)
            for (IDirect3DSurface9* t : s.rt)
                if (t != nullptr) written[n++] = t;
        if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && s.ds != nullptr) written[n++] = s.ds;
        // Clears limited to rectangles are not remembered. They stamp their surfaces, which ends
        // any earlier match.
        if (count != 0) {
            for (int i = 0; i < n; ++i) Wrote(written[i]);
            return false;
        }
        const SClearCall call{{s.rt[0], s.rt[1], s.rt[2], s.rt[3]}, s.ds, s.viewport, flags, colour, z, stencil};
        SRecentClear* slot = nullptr;
        for (SRecentClear& r : m_recentClears)
            if (r.stamp != 0 && r.call == call) slot = &r;
        if (slot != nullptr) {
            bool untouched = true;
            // All surfaces of one whole clear share its stamp. Say a clear gives target and depth
            // 7 and a draw then stamps them 8 and 9: the same clear finds 8 instead of 7, runs
            // again and takes 10.
            for (int i = 0; i < n; ++i) untouched = untouched && written[i]->writeStamp == slot->stamp;
            if (untouched) return true;
        } else {
            // A new call takes the slots in turn and replaces the oldest entry. A known call
            // reuses its own slot, so the same clear never fills two.
            slot = &m_recentClears[m_nextRecentClear];
            m_nextRecentClear = (m_nextRecentClear + 1) % kRecentClears;
        }
        slot->call = call;
        slot->stamp = ++m_stamp;
        // Not made yet: Clear may still stop at targets that cannot be bound, and HoldsOneColour
        // must not trust the colour of such a clear.
        slot->made = false;
        m_pendingClear = slot;
        for (int i = 0; i < n; ++i) written[i]->writeStamp = slot->stamp;
        return false;
    }

    // The clear ClearIsRepeated recorded last has reached OpenGL.
    void NoteClearMade() {
        if (m_pendingClear != nullptr) m_pendingClear->made = true;
        m_pendingClear = nullptr;
    }

    // True when the last thing written to a surface of 8 bits a channel was a
    // whole colour clear: every pixel holds `*colour` (as the clear gave it).
    bool HoldsOneColour(const IDirect3DSurface9* s, D3DCOLOR* colour) const {
        // A format with fewer bits rounds the colour it is given, and a clear of the window would
        // not. Surfaces of other formats are therefore copied.
        if (s->desc.Format != D3DFMT_A8R8G8B8) return false;
        for (const SRecentClear& r : m_recentClears) {
            if (r.stamp == 0 || r.stamp != s->writeStamp || !r.made || !(r.call.flags & D3DCLEAR_TARGET)) continue;
            const D3DVIEWPORT9& vp = r.call.viewport;
            // The clear reached only its viewport, so the surface has one colour only if the
            // viewport starts at the origin and is at least as large.
            const bool whole = vp.X == 0 && vp.Y == 0 && vp.Width >= s->desc.Width && vp.Height >= s->desc.Height;
            if (whole && std::find(r.call.rt, r.call.rt + 4, s) != r.call.rt + 4) {
                *colour = r.call.colour;
                return true;
            }
        }
        return false;
    }

    // Attaches one surface as the only attachment of a framebuffer.
    void Attach(GLuint fbo, GLenum target, IDirect3DSurface9* s) {
        gl.BindFramebuffer(target, fbo);
        const GLenum point = !IsDepthFormat(s->desc.Format)   ? GL_COLOR_ATTACHMENT0
                             : s->desc.Format == D3DFMT_D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT
                                                              : GL_DEPTH_ATTACHMENT;
        // Drop whatever this framebuffer held before.
        gl.FramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
        // Both kinds of attachment are dropped, because a depth surface left beside a colour one
        // of another size or sample count could make the framebuffer unusable or change what is
        // copied.
        gl.FramebufferRenderbuffer(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        // A surface with an owner is a level of that texture and has no renderbuffer of its own,
        // so the texture's name and level are attached.
        if (s->owner != nullptr)
            gl.FramebufferTexture2D(target, point, GL_TEXTURE_2D, s->owner->name, GLint(s->level));
        else
            gl.FramebufferRenderbuffer(target, point, GL_RENDERBUFFER, s->name);
        // With a depth surface there is no colour to read. The read buffer must then be none, or
        // OpenGL 3.3 treats the framebuffer as incomplete.
        if (target == GL_READ_FRAMEBUFFER)
            gl.ReadBuffer(point == GL_COLOR_ATTACHMENT0 ? point : GL_NONE);
        else if (point == GL_COLOR_ATTACHMENT0) {
            const GLenum buffer = GL_COLOR_ATTACHMENT0;
            gl.DrawBuffers(1, &buffer);
        }
    }

    void AttachTo(GLenum point, IDirect3DSurface9* s) {
        // Attaching name 0 detaches the point, so a target unset since the last draw does not go
        // on receiving pixels.
        if (s == nullptr) {
            gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, point, GL_RENDERBUFFER, 0);
        } else if (s->owner != nullptr) {
            gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, point, GL_TEXTURE_2D, s->owner->name, GLint(s->level));
        } else {
            gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, point, GL_RENDERBUFFER, s->name);
        }
    }

    // Destroyed surfaces stay in m_attached as bare addresses; clearing the flag keeps BindTargets
    // from matching them.
    void ForgetAttachment(IDirect3DSurface9* s) {
        for (auto& a : m_attached)
            if (a == s) m_targetsValid = false;
    }

    // Binds the device's render targets and depth-stencil surface; false when
    // OpenGL cannot draw into them.
    bool BindTargets(const SD3DState& s) {
        IDirect3DSurface9* want[5] = {s.rt[0], s.rt[1], s.rt[2], s.rt[3], s.ds};
        // The same five surfaces need only the bind, as the framebuffer keeps its attachments. The
        // remembered completeness is returned too, so targets that failed once fail again without
        // another check.
        if (m_targetsValid && std::equal(want, want + 5, m_attached)) {
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
            return m_complete;
        }
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
        GLenum buffers[4];
        for (int i = 0; i < 4; ++i) {
            AttachTo(GL_COLOR_ATTACHMENT0 + i, s.rt[i]);
            buffers[i] = s.rt[i] != nullptr ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        }
        // Both depth and stencil are detached before the new surface goes on. Otherwise a D16
        // surface after a D24S8 one would leave the old stencil attached beside it.
        gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        if (s.ds != nullptr)
            AttachTo(s.ds->desc.Format == D3DFMT_D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, s.ds);
        gl.DrawBuffers(4, buffers);
        m_complete = gl.CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        std::copy(want, want + 5, m_attached);
        m_targetsValid = true;
        return m_complete;
    }

    // Sets the state from the device's render states on every draw, with no caching, so whatever
    // Clear or Present changed is put right here.
    void ApplyStates(const SD3DState& s) {
        const DWORD* rs = s.rs;
        const D3DVIEWPORT9& vp = s.viewport;
        gl.Viewport(GLint(vp.X), GLint(vp.Y), GLsizei(vp.Width), GLsizei(vp.Height));
        gl.DepthRange(vp.MinZ, vp.MaxZ);
        // With the depth test off OpenGL writes no depth either, so the write mask needs no
        // setting in that case.
        const bool depth = rs[D3DRS_ZENABLE] != 0 && s.ds != nullptr;
        if (depth) {
            gl.Enable(GL_DEPTH_TEST);
            gl.DepthFunc(CompareOf(rs[D3DRS_ZFUNC]));
            gl.DepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        } else {
            gl.Disable(GL_DEPTH_TEST);
        }
        if (rs[D3DRS_ALPHABLENDENABLE]) {
            gl.Enable(GL_BLEND);
            GLenum src = BlendOf(rs[D3DRS_SRCBLEND]), dst = BlendOf(rs[D3DRS_DESTBLEND]);
            // The BOTH factors override the destination factor, whatever D3DRS_DESTBLEND holds.
            if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
            if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) src = GL_ONE_MINUS_SRC_ALPHA, dst = GL_SRC_ALPHA;
            gl.BlendFunc(src, dst);
        } else {
            gl.Disable(GL_BLEND);
        }
        const DWORD cw = rs[D3DRS_COLORWRITEENABLE];
        // The bits are red 1, green 2, blue 4 and alpha 8, so 7 writes colour and keeps the
        // target's alpha.
        gl.ColorMask((cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0);
        // Clockwise on the device's screen is counter-clockwise to OpenGL here.
        if (rs[D3DRS_CULLMODE] == D3DCULL_CW) {
            gl.Enable(GL_CULL_FACE);
            gl.CullFace(GL_FRONT);
        } else if (rs[D3DRS_CULLMODE] == D3DCULL_CCW) {
            gl.Enable(GL_CULL_FACE);
            gl.CullFace(GL_BACK);
        } else {
            gl.Disable(GL_CULL_FACE);
        }
        gl.PolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                                          : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                                    : GL_FILL);
        // Stencil tests need a D24S8 surface, the same condition under which Clear clears the
        // stencil.
        if (rs[D3DRS_STENCILENABLE] && s.ds != nullptr && s.ds->desc.Format == D3DFMT_D24S8) {
            gl.Enable(GL_STENCIL_TEST);
            gl.StencilFunc(CompareOf(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF] & 0xFF), rs[D3DRS_STENCILMASK]);
            gl.StencilOp(StencilOpOf(rs[D3DRS_STENCILFAIL]), StencilOpOf(rs[D3DRS_STENCILZFAIL]),
                         StencilOpOf(rs[D3DRS_STENCILPASS]));
            gl.StencilMask(rs[D3DRS_STENCILWRITEMASK]);
        } else {
            gl.Disable(GL_STENCIL_TEST);
        }
    }

    // Binds a stage's texture with its sampler states; false when it has none.
    bool BindTexture(const SD3DState& s, int stage) {
        IDirect3DTexture9* t = s.tex[stage];
        gl.ActiveTexture(GLenum(GL_TEXTURE0 + stage));
        // The stage is unbound rather than left alone, so that a shader sampling it does not see
        // the texture of an earlier draw.
        if (t == nullptr || t->name == 0) {
            gl.BindTexture(GL_TEXTURE_2D, 0);
            return false;
        }
        gl.BindTexture(GL_TEXTURE_2D, t->name);
        const DWORD* ss = s.samp[stage];
        const GLuint sampler = m_samplers[stage];
        // Mipmaps need both more than one level and a mip filter. Linear minification with a point
        // mip filter gives GL_LINEAR_MIPMAP_NEAREST; with a single level it stays GL_LINEAR.
        const bool mip = t->levelCount > 1 && ss[D3DSAMP_MIPFILTER] != D3DTEXF_NONE;
        // Filter values from D3DTEXF_LINEAR upwards count as linear, so anisotropic filtering
        // becomes linear as well.
        const bool minLinear = ss[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        GLenum minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
        if (mip)
            minFilter = ss[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR
                            ? (minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR)
                            : (minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
        gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
        gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                             ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(AddressOf(ss[D3DSAMP_ADDRESSU])));
        gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(AddressOf(ss[D3DSAMP_ADDRESSV])));
        // A bound sampler overrides the texture's own filter and wrap settings, so one texture can
        // be used on two stages with different states.
        gl.BindSampler(GLuint(stage), sampler);
        return true;
    }

    // Game shaders read vertex colours as red, green, blue, alpha (bgra); the
    // fixed-function program swizzles the bytes itself.
    void SetLayout(GLuint buffer, UINT offset, UINT stride, const SD3DVertexLayout& l, bool bgra) {
        if (m_layoutBuffer == buffer && m_layoutOffset == offset && m_layoutStride == stride && m_layoutBgra == bgra &&
            std::memcmp(&m_layout, &l, sizeof(l)) == 0)
            return;
        auto at = [offset](int field) { return reinterpret_cast<const void*>(uintptr_t(offset) + uintptr_t(field)); };
        gl.EnableVertexAttribArray(kAttrPosition);
        gl.VertexAttribPointer(kAttrPosition, l.positionSize, GL_FLOAT, GL_FALSE, GLsizei(stride), at(l.position));
        if (l.normal >= 0) {
            gl.EnableVertexAttribArray(kAttrNormal);
            gl.VertexAttribPointer(kAttrNormal, 3, GL_FLOAT, GL_FALSE, GLsizei(stride), at(l.normal));
        } else {
            gl.DisableVertexAttribArray(kAttrNormal);
            gl.VertexAttrib4f(kAttrNormal, 0, 0, 0, 0);
        }
        if (l.colour >= 0) {
            gl.EnableVertexAttribArray(kAttrColour);
            // A size of GL_BGRA makes OpenGL swap the bytes of a D3DCOLOR, which lie as blue,
            // green, red, alpha in memory.
            gl.VertexAttribPointer(kAttrColour, bgra ? GL_BGRA : 4, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride),
                                   at(l.colour));
        } else {
            gl.DisableVertexAttribArray(kAttrColour);
            // Vertices without a colour count as opaque white, which leaves a texture unchanged
            // when multiplied by it.
            gl.VertexAttrib4f(kAttrColour, 1, 1, 1, 1);
        }
        if (l.texcoord >= 0) {
            gl.EnableVertexAttribArray(kAttrTexcoord);
            gl.VertexAttribPointer(kAttrTexcoord, l.texcoordSize, GL_FLOAT, GL_FALSE, GLsizei(stride), at(l.texcoord));
        } else {
            gl.DisableVertexAttribArray(kAttrTexcoord);
            gl.VertexAttrib4f(kAttrTexcoord, 0, 0, 0, 1);
        }
        m_layoutBuffer = buffer;
        m_layoutOffset = offset;
        m_layoutStride = stride;
        m_layout = l;
        m_layoutBgra = bgra;
    }

    // Points the carried program's attributes at the carried values (16
    // bytes a register, from the start of their buffer, so that a vertex's
    // index finds its values), or turns the attributes of the last carried
    // draw off (null): another program may read those locations unfed.
    void SetCarried(const IDirect3DVertexBuffer9* carried, UINT registers, const GLuint* at) {
        if (carried == nullptr) {
            for (UINT r = 0; r < m_carriedCount; ++r) gl.DisableVertexAttribArray(m_carriedAt[r]);
            m_carriedCount = 0;
            m_carriedBuffer = 0;
            return;
        }
        // The locations are compared too, since another program may place the same registers
        // elsewhere.
        if (m_carriedBuffer == carried->name && m_carriedCount == registers &&
            std::equal(at, at + registers, m_carriedAt))
            return;
        // The old locations go off before the new ones come on: a location in both sets ends up
        // enabled, one only in the old set does not stay fed.
        for (UINT r = 0; r < m_carriedCount; ++r) gl.DisableVertexAttribArray(m_carriedAt[r]);
        gl.BindBuffer(GL_ARRAY_BUFFER, carried->name);
        for (UINT r = 0; r < registers; ++r) {
            gl.EnableVertexAttribArray(at[r]);
            // With 3 registers a vertex takes 48 bytes, so register 2 of vertex 10 is read at 10 *
            // 48 + 32 = 512.
            gl.VertexAttribPointer(at[r], 4, GL_FLOAT, GL_FALSE, GLsizei(16 * registers),
                                   reinterpret_cast<const void*>(uintptr_t(16 * r)));
            m_carriedAt[r] = at[r];
        }
        m_carriedCount = registers;
        m_carriedBuffer = carried->name;
    }

    // The common end of both draw paths: find the layout, bind targets, apply states, choose the
    // program, set the attributes, draw. The caller has already bound and filled `buffer`. A step
    // that fails drops the draw silently.
    void DrawBound(const SD3DState& s, D3DPRIMITIVETYPE type, GLuint buffer, UINT offset, UINT stride, UINT count,
                   const IDirect3DVertexBuffer9* carried = nullptr) {
        SD3DVertexLayout layout;
        // A vertex declaration takes precedence over the FVF code.
        if (s.decl != nullptr)
            D3D_LayoutFromDecl(s.decl, stride, &layout);
        else if (!D3D_LayoutFromFVF(s.fvf, &layout))
            return;
        if (layout.position < 0 || !BindTargets(s)) return;
        gl.BindVertexArray(m_vao);  // the layout cache below belongs to this array
        ApplyStates(s);
        // Shaders are used only as a pair; with just one of them set the fixed-function program
        // draws.
        const bool shaders = s.vs != nullptr && s.ps != nullptr;
        if (shaders) {
            if (!m_shaders.Apply(gl, s, carried != nullptr)) return;
            // Visits the set bits from the lowest up, as stages & (stages - 1) removes the lowest
            // one. A mask of binary 1010 binds stage 1, then stage 3.
            for (uint32_t stages = m_shaders.SampledStages(); stages != 0; stages &= stages - 1)
                BindTexture(s, __builtin_ctz(stages));
        } else {
            const bool textured = BindTexture(s, 0);
            if (!m_program.Apply(gl, s, layout, textured)) return;
        }
        // The attributes start at the first vertex's remainder of a stride and
        // the draw at its index, so that draws further along one buffer (a
        // batch's next ones) keep the attributes as they are set.
        const UINT first = stride > 0 ? offset / stride : 0;
        SetLayout(buffer, offset - first * stride, stride, layout, shaders);
        // Must follow SetLayout, because SetCarried may bind the carried buffer as the array
        // buffer. With nothing carried it is called only to turn off what an earlier draw left on.
        if (carried != nullptr || m_carriedCount != 0)
            SetCarried(carried, s.carriedRegisters, carried != nullptr ? m_shaders.CarriedLocations() : nullptr);
        gl.DrawArrays(ModeOf(type), GLint(first), GLsizei(count));
    }

    SGLFunctions gl;
    SDL_Window* m_window;
    SDL_GLContext m_context;
    CGLFixedProgram m_program;
    CGLShaderPrograms m_shaders;
    // m_fbo holds the device's targets between draws; m_readFbo and m_drawFbo take whichever
    // single surfaces a copy needs.
    GLuint m_fbo = 0, m_readFbo = 0, m_drawFbo = 0, m_vao = 0, m_userBuffer = 0;
    GLuint m_samplers[kD3DMaxTextureStages] = {};
    // The surfaces last attached to m_fbo, four targets and then depth-stencil. They describe it
    // only while m_targetsValid is set.
    IDirect3DSurface9* m_attached[5] = {};
    bool m_targetsValid = false, m_complete = false;
    // The layout fields mirror what the vertex array holds; a buffer of 0 means that nothing is
    // known and the next SetLayout sets all of it.
    GLuint m_layoutBuffer = 0;
    UINT m_layoutOffset = 0, m_layoutStride = 0;
    GLuint m_carriedBuffer = 0, m_carriedAt[kD3DMaxCarriedRegisters] = {};
    UINT m_carriedCount = 0;
    SD3DVertexLayout m_layout;
    bool m_layoutBgra = false;
    bool m_vsync = false;

    // Write stamps (see the top of the file): the last one handed out, the
    // clears made lately and what the window shows.
    struct SClearCall {
        // These pointers are compared but not followed, so an entry may outlive its surfaces.
        IDirect3DSurface9* rt[4];
        IDirect3DSurface9* ds;
        D3DVIEWPORT9 viewport;
        DWORD flags;
        D3DCOLOR colour;
        float z;
        DWORD stencil;
        bool operator==(const SClearCall& o) const {
            return std::equal(rt, rt + 4, o.rt) && ds == o.ds && viewport.X == o.viewport.X &&
                   viewport.Y == o.viewport.Y && viewport.Width == o.viewport.Width &&
                   viewport.Height == o.viewport.Height && flags == o.flags && colour == o.colour &&
                   std::memcmp(&z, &o.z, sizeof z) == 0 && stencil == o.stencil;
        }
    };
    struct SRecentClear {
        SClearCall call;
        uint64_t stamp;  // the stamp it gave its surfaces; 0: an empty slot
        bool made;       // it reached OpenGL (its targets could be bound)
    };
    static constexpr int kRecentClears = 4;
    // Raised before use, so the first stamp is 1 and 0 stays free to mark an empty slot.
    uint64_t m_stamp = 0;
    SRecentClear m_recentClears[kRecentClears] = {};
    int m_nextRecentClear = 0;
    // Points into m_recentClears from the moment a clear is recorded until it is made or the next
    // clear starts.
    SRecentClear* m_pendingClear = nullptr;
    // Only compared with the next back buffer, so it does no harm that the surface may be gone by
    // then.
    IDirect3DSurface9* m_shown = nullptr;
    uint64_t m_shownStamp = 0;
    int m_shownWidth = -1, m_shownHeight = -1;
};

}  // namespace

// Returns null on any failure, and CreateDevice then falls back to the null backend or gives up,
// depending on the backend chosen.
ID3DBackend* D3D_CreateGLBackend(void* window) {
    SDL_Window* sdl = Window_GetSDLWindow(static_cast<PlatformWindow*>(window));
    if (sdl == nullptr) return nullptr;
    SDL_GLContext context = SDL_GL_CreateContext(sdl);
    if (context == nullptr) {
        std::fprintf(stderr, "No OpenGL 3.3 core context: %s\n", SDL_GetError());
        return nullptr;
    }
    // The context has to be current before Start, which looks up the entry points and creates
    // objects in it.
    SDL_GL_MakeCurrent(sdl, context);
    SDL_GL_SetSwapInterval(0);
    // From here on the backend owns the context; the caller gets ownership of the backend.
    auto* backend = new CGLBackend(sdl, context);
    if (!backend->Start()) {
        delete backend;
        return nullptr;
    }
    return backend;
}
