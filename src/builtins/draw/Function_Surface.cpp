// The surface builtins of the "Graphic.." group. The surface table, its
// render-target textures and the target stack belong to the graphics layer;
// here are the argument checks, the size limits and the pixel orders.
#include "builtins/draw/Function_Surface.h"

#include <algorithm>
#include <vector>

#include "foundation/MemoryManager.h"
#include "graphics/Bitmap32.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Surface_Main.h"
#include "graphics/Texture_Main.h"
#include "script/Builtin_Checks.h"
#include "script/Code_Error.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/World_Room.h"
#include "world/run/Run_State.h"

namespace {

using A = const SValue*;
// Tint for the stretched, part and tiled draws whose builtins take no colour argument. The top
// byte stays 0 because alpha is passed beside the colour as a float of its own.
constexpr uint32_t kWhite = 0xFFFFFFu;
// The largest side of a surface, and of an image saved from one.
constexpr int kMaxSurfaceSide = 8192;

// Near and Trunc are not interchangeable: an id of 2.7 is surface 3 through Near and surface 2
// through Trunc. Resizing, the target setters and the two part draws use Trunc for their ids, the
// other builtins Near, so swapping one for the other changes which surface a fractional id names.
int Near(int argc, A args, int i) { return Arg_Round(argc, args, i); }
int Trunc(int argc, A args, int i) { return Arg_Trunc(argc, args, i); }
float S(int argc, A args, int i) { return float(Arg_Real(argc, args, i)); }
// Narrows to single precision before rounding halves to even, so 2.5 gives 2 and 3.5 gives 4. The
// narrowing can decide the result: 2.50000001 becomes 2.5 as a float and then 2, where rounding
// the double would give 3.
int NearS(int argc, A args, int i) { return Real_RoundEven32(S(argc, args, i)); }
// The signed result is reinterpreted modulo 2^32, so -1 becomes 0xFFFFFFFF.
uint32_t Colour(int argc, A args, int i) { return uint32_t(Arg_Round(argc, args, i)); }
// Scales the current draw alpha from 0..255 to 0..1, so 51 gives 0.2. It is read at each call and
// therefore follows the latest change of the draw state.
float DrawAlpha() { return float(GR_DrawColour().alpha) / 255.0f; }
void Answer(SValue* result, double value) { SValue_SetReal(result, value); }

// The surface of an id, reported when there is none.
const SSurface* Existing(int id) {
    // Null still comes back after the report, so callers have to test for it before using the
    // surface.
    const SSurface* surface = GR_Surface_Find(id);
    if (surface == nullptr) Code_ReportRuntimeError("Trying to use non-existing surface.", false);
    return surface;
}

// The surface's device texture, or null.
CDeviceTexture* DeviceTexture(const SSurface* surface) {
    // Accepts null, so the result of a failed lookup can be passed straight in. A surface holds
    // only a texture id, and a surface that exists can still have no device texture behind it;
    // ReadRect and CopyRect both check for that.
    return surface != nullptr ? GR_Texture_Get(surface->texture) : nullptr;
}

// The smaller of the recorded size and the real texture size, so that clipping against it keeps
// reads and writes inside both. A surface recorded as 640 wide over a texture of 512 counts as
// 512.
int SurfaceWidth(const SSurface* s, const CDeviceTexture* t) { return std::min(s->width, t->Width()); }
int SurfaceHeight(const SSurface* s, const CDeviceTexture* t) { return std::min(s->height, t->Height()); }

// Device pixels (0xAARRGGBB) of a width x height rectangle at (x, y) of the
// surface; pixels outside the surface stay 0. Empty when nothing of the
// rectangle could be read.
std::vector<uint32_t> ReadRect(const SSurface* surface, int x, int y, int width, int height) {
    // The surface is clipped against the requested rectangle first, only the overlap is read from
    // the device, and that block is then placed at its offset in a buffer of the full requested
    // size.
    CDeviceTexture* texture = DeviceTexture(surface);
    if (texture == nullptr) return {};
    // In 64 bits: positions from game code may lie anywhere.
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    // With x = -10 and width = 50 the overlap runs from 0 to 40. The sum is widened before adding,
    // since x = 2147483600 plus 100 would overflow an int.
    const int64_t right = std::min<int64_t>(int64_t(x) + width, SurfaceWidth(surface, texture));
    const int64_t bottom = std::min<int64_t>(int64_t(y) + height, SurfaceHeight(surface, texture));
    // Has to come before the narrowing below: once the overlap is known to be non-empty, all four
    // edges lie within the texture and fit an int. It also proves width and height positive, so
    // the size_t product for the buffer cannot wrap.
    if (right <= left || bottom <= top) return {};
    const int w = int(right - left), h = int(bottom - top);
    // The block holds w * h pixels without padding between rows and belongs to this function,
    // which frees it after the copy.
    auto* block = static_cast<const uint32_t*>(GR_D3D_ReadTexturePixels(texture, int(left), int(top), w, h));
    if (block == nullptr) return {};
    // Sized by the request and not by the overlap, so callers can index it by width and height.
    // The zeros are what remains as transparent black around the overlap.
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0);
    // Source rows are w apart, destination rows width apart. For x = -10, y = -5 and width = 50,
    // row 0 lands at index 5 * 50 + 10 = 260.
    for (int row = 0; row < h; ++row)
        std::copy_n(block + size_t(row) * w, w, pixels.begin() + ptrdiff_t(size_t(top - y + row) * width + (left - x)));
    MEM_FREE(const_cast<uint32_t*>(block));
    return pixels;
}

// Saves a rectangle of the surface in argument 0 under the file name of
// argument 1, keeping the surface's alpha.
void SaveRect(int argc, A args, bool whole) {
    // The checks run from the surface to the name to the size, each leaving before any pixel is
    // read, so a refused call writes no file.
    const SSurface* surface = Existing(Near(argc, args, 0));
    if (surface == nullptr) return;
    const char* name = Arg_Text(argc, args, 1);
    if (name[0] == '\0') {
        Code_ReportRuntimeError("Trying to save surface to empty image file name.", false);
        return;
    }
    // Saving the whole surface never looks at arguments 2 to 5, which that builtin's callers need
    // not supply.
    const int x = whole ? 0 : Near(argc, args, 2), y = whole ? 0 : Near(argc, args, 3);
    const int width = whole ? surface->width : Near(argc, args, 4);
    const int height = whole ? surface->height : Near(argc, args, 5);
    // An empty or negative rectangle is dropped without a report; only one that is too large is
    // reported.
    if (width < 1 || height < 1) return;
    // Bounds the buffer as well as the image: 8192 by 8192 pixels of 4 bytes come to 256 MiB.
    if (width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
        Code_ReportRuntimeError("Invalid surface dimensions", false);
        return;
    }
    std::vector<uint32_t> pixels = ReadRect(surface, x, y, width, height);
    // A rectangle entirely outside the surface writes no file. One that is partly outside is saved
    // at full size with transparent black in the uncovered part.
    if (pixels.empty()) return;
    // The writer takes bytes, and 0xAARRGGBB lies in little-endian memory as blue, green, red,
    // alpha. Swapping turns that into red, green, blue, alpha. It works in place, which is fine
    // here because the buffer is a private copy.
    Graphics_SwapRedBlue(pixels.data(), width, height);
    write_png_file(name, reinterpret_cast<const uint8_t*>(pixels.data()), width, height);
}

// Copies (sx, sy, width, height) of one surface to (dx, dy) of another (or
// the same one): the rectangle is clipped to the source, and the position
// to the destination, each cut moving the other side along.
void CopyRect(int destination, int64_t dx, int64_t dy, int source, int64_t sx, int64_t sy, int64_t width,
              int64_t height) {
    // Positions and sizes are 64-bit throughout, so the additions and subtractions of the clipping
    // cannot overflow for arguments that started as ints.
    const SSurface* to = GR_Surface_Find(destination);
    const SSurface* from = GR_Surface_Find(source);
    if (to == nullptr || from == nullptr) {
        Code_ReportRuntimeError("Trying to use non-existing surface.", false);
        return;
    }
    CDeviceTexture* target = DeviceTexture(to);
    CDeviceTexture* texture = DeviceTexture(from);
    if (target == nullptr || texture == nullptr) return;
    // A side below 0 shortens the rectangle and moves the other side along.
    const auto cut = [](int64_t& side, int64_t& other, int64_t& size) {
        // Changes its three arguments by reference. With side = -5, other = 10 and size = 20 it
        // leaves 0, 15 and 15: five pixels are lost and the rest keep their place on the other
        // surface.
        if (side >= 0) return;
        size += side;
        other -= side;
        side = 0;
    };
    // The source is cut first, then the destination. For sx = -5, dx = -8 and width = 20 the first
    // cut gives sx = 0, dx = -3, width 15, and the second gives dx = 0, sx = 3, width 12. The
    // second cut can only raise sx, so neither side is negative afterwards.
    cut(sx, dx, width);
    cut(sy, dy, height);
    cut(dx, sx, width);
    cut(dy, sy, height);
    // Needs the final positions, so it follows the cuts. A width of 20 from sx = 90 on a source of
    // 100, to dx = 60 on a target of 64, becomes min(20, 10, 4) = 4.
    width = std::min<int64_t>({width, SurfaceWidth(from, texture) - sx, SurfaceWidth(to, target) - dx});
    height = std::min<int64_t>({height, SurfaceHeight(from, texture) - sy, SurfaceHeight(to, target) - dy});
    // Catches sizes that came in as 0 or less and positions beyond the right or bottom edge, whose
    // remaining space is negative. Past this test the values fit the ints below.
    if (width < 1 || height < 1) return;
    const int w = int(width), h = int(height);
    // The whole block is read out before anything is written, so copying within one surface works
    // even when the two rectangles overlap. No channel swap is needed, as both ends use the device
    // order.
    void* pixels = GR_D3D_ReadTexturePixels(texture, int(sx), int(sy), w, h);
    if (pixels == nullptr) return;
    GR_D3D_WriteTexturePixels(pixels, target, int(dx), int(dy), w, h);
    MEM_FREE(pixels);
}

// Without a current room the tiled draws are given an area of 0 by 0 instead of reading through a
// null room.
float RoomWidth() { return Game().room != nullptr ? float(Game().room->m_width) : 0.0f; }
float RoomHeight() { return Game().room != nullptr ? float(Game().room->m_height) : 0.0f; }

}  // namespace

// ---------------------------------------------------------------------------
// The table and its queries

WF_BUILTIN(F_SurfaceCreate) {
    // Tests the unrounded values. Written as a negation so that a NaN, for which both comparisons
    // are false, is refused too.
    const double width = Arg_Real(argc, args, 0), height = Arg_Real(argc, args, 1);
    if (!(width > 0 && height > 0)) {
        Code_ReportRuntimeError("Invalid surface dimensions", false);
        return;
    }
    Answer(result, GR_Surface_Create(Near(argc, args, 0), Near(argc, args, 1), -1));
}

// Creates nothing whatever the arguments are; scripts get the error and an id of -1.
WF_BUILTIN(F_SurfaceCreateExt) {
    Code_ReportRuntimeError("surface_create_ext() not supported", false);
    Answer(result, -1);
}

WF_BUILTIN(F_SurfaceResize) {
    if (!Arg_Check(argc, args, "rrr", {"Invalid argument count", "Invalid arguments"})) return;
    const int id = Trunc(argc, args, 0), width = Trunc(argc, args, 1), height = Trunc(argc, args, 2);
    // The size is judged before the id, so a bad size is reported as such even when the surface
    // does not exist. A side of 8192 passes, 0 and 8193 do not.
    if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
        Code_ReportRuntimeError("Invalid surface dimensions", false);
        return;
    }
    // The application surface is not resized here, only its new size is noted. The answer 1 thus
    // means that the request was stored, and a second call before it is carried out replaces the
    // first.
    if (id == GR_Surface_GetApplicationSurface()) {
        // The room drawing carries it out at its next frame.
        Game().run.appSurface.pendingWidth = width;
        Game().run.appSurface.pendingHeight = height;
        Answer(result, 1);
        return;
    }
    if (!GR_Surface_Exists(id)) {
        Code_ReportRuntimeError("Surface does not exist", false);
        return;
    }
    // A texture that cannot be made takes the surface with it: that is no success.
    Answer(result, GR_Surface_Resize(id, width, height) ? 1 : 0);
}

WF_BUILTIN(F_SurfaceFree) { GR_Surface_Free(Near(argc, args, 0), false); }
// Does not go through Existing, so asking about a freed or unknown id raises no error from here.
WF_BUILTIN(F_SurfaceExists) { Answer(result, GR_Surface_Exists(Near(argc, args, 0)) ? 1 : 0); }
WF_BUILTIN(F_SurfaceGetWidth) { Answer(result, GR_Surface_GetWidth(Near(argc, args, 0))); }
WF_BUILTIN(F_SurfaceGetHeight) { Answer(result, GR_Surface_GetHeight(Near(argc, args, 0))); }

// The pointer value carries the texture id in its bits; it is not an address and must not be
// dereferenced. An unknown surface gives the real -1 without a report, so the kind of the result
// differs between the two cases.
WF_BUILTIN(F_SurfaceGetTexture) {
    const SSurface* surface = GR_Surface_Find(Near(argc, args, 0));
    if (surface == nullptr) {
        Answer(result, -1);
        return;
    }
    *result = SValue_Pointer(reinterpret_cast<void*>(intptr_t(surface->texture)));
}

// ---------------------------------------------------------------------------
// Render targets

WF_BUILTIN(F_SurfaceSetTarget) { Answer(result, GR_Surface_SetTarget(0, Trunc(argc, args, 0)) ? 1 : 0); }
// The first argument takes the place of the 0 that the plain setter passes, and the surface id
// moves to the second.
WF_BUILTIN(F_SurfaceSetTargetExt) {
    Answer(result, GR_Surface_SetTarget(Trunc(argc, args, 0), Trunc(argc, args, 1)) ? 1 : 0);
}
WF_BUILTIN(F_SurfaceResetTarget) { Answer(result, GR_Surface_ResetTarget() ? 1 : 0); }

// ---------------------------------------------------------------------------
// Drawing with a surface

WF_BUILTIN(F_DrawSurface) {
    // Converted once and used for both the check and the draw, so the two cannot disagree on the
    // surface. The other drawing builtins follow the same pattern: a missing surface is reported
    // and nothing is drawn.
    const int id = Near(argc, args, 0);
    if (Existing(id) != nullptr) GR_Surface_Draw(id, S(argc, args, 1), S(argc, args, 2));
}

WF_BUILTIN(F_DrawSurfaceExt) {
    const int id = Near(argc, args, 0);
    if (Existing(id) != nullptr)
        GR_Surface_DrawExt(id, S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4), S(argc, args, 5),
                           Colour(argc, args, 6), S(argc, args, 7));
}

WF_BUILTIN(F_DrawSurfaceStretched) {
    const int id = Near(argc, args, 0);
    if (Existing(id) != nullptr)
        GR_Surface_DrawStretched(id, S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4), kWhite,
                                 DrawAlpha());
}

WF_BUILTIN(F_DrawSurfaceStretchedExt) {
    const int id = Near(argc, args, 0);
    if (Existing(id) != nullptr)
        GR_Surface_DrawStretched(id, S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4),
                                 Colour(argc, args, 5), S(argc, args, 6));
}

// The two 1s stand where the extended form passes arguments 7 and 8, followed by white and the
// current draw alpha in place of its arguments 9 and 10.
WF_BUILTIN(F_DrawSurfacePart) {
    const int id = Trunc(argc, args, 0);
    if (Existing(id) != nullptr)
        GR_Surface_DrawPart(id, S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4),
                            S(argc, args, 5), S(argc, args, 6), 1, 1, kWhite, DrawAlpha());
}

WF_BUILTIN(F_DrawSurfacePartExt) {
    const int id = Trunc(argc, args, 0);
    if (Existing(id) != nullptr)
        GR_Surface_DrawPart(id, S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4),
                            S(argc, args, 5), S(argc, args, 6), S(argc, args, 7), S(argc, args, 8),
                            Colour(argc, args, 9), S(argc, args, 10));
}

// Arguments 10 to 13 are four separate colours, while the single alpha in argument 14 serves them
// all.
WF_BUILTIN(F_DrawSurfaceGeneral) {
    const int id = Near(argc, args, 0);
    if (Existing(id) != nullptr)
        GR_Surface_DrawGeneral(id, S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4),
                               S(argc, args, 5), S(argc, args, 6), S(argc, args, 7), S(argc, args, 8), S(argc, args, 9),
                               Colour(argc, args, 10), Colour(argc, args, 11), Colour(argc, args, 12),
                               Colour(argc, args, 13), S(argc, args, 14));
}

// The area handed on starts at 0, 0 and takes the current room's size, not that of a view or of
// the render target.
WF_BUILTIN(F_DrawSurfaceTiled) {
    const int id = Near(argc, args, 0);
    if (Existing(id) != nullptr)
        GR_Surface_DrawTiled(id, S(argc, args, 1), S(argc, args, 2), 1, 1, true, true, 0, 0, RoomWidth(), RoomHeight(),
                             kWhite, DrawAlpha());
}

WF_BUILTIN(F_DrawSurfaceTiledExt) {
    const int id = Near(argc, args, 0);
    if (Existing(id) != nullptr)
        GR_Surface_DrawTiled(id, S(argc, args, 1), S(argc, args, 2), S(argc, args, 3), S(argc, args, 4), true, true, 0,
                             0, RoomWidth(), RoomHeight(), Colour(argc, args, 5), S(argc, args, 6));
}

// ---------------------------------------------------------------------------
// Pixels, copies and files

// The pixel in script order with its alpha (0xAABBGGRR), 0 when it cannot be read.
WF_BUILTIN(F_SurfaceGetPixelExt) {
    const SSurface* surface = Existing(Near(argc, args, 0));
    // Leaves result untouched, which F_SurfaceGetPixel has to allow for.
    if (surface == nullptr) return;
    // Negative positions are pulled to the edge while those past the right or bottom are not: (-3,
    // 5) reads the pixel at (0, 5), but x equal to the width reads nothing and gives 0.
    const std::vector<uint32_t> pixel =
        ReadRect(surface, std::max(NearS(argc, args, 1), 0), std::max(NearS(argc, args, 2), 0), 1, 1);
    uint32_t p = pixel.empty() ? 0 : pixel[0];
    // Turns 0xFF112233 into 0xFF332211; a 0 from a failed read stays 0. A double holds the full
    // 32-bit value exactly.
    Graphics_SwapRedBlue(&p, 1, 1);
    Answer(result, double(p));
}

WF_BUILTIN(F_SurfaceGetPixel) {
    // The two nulls stand for the instances, which the extended form never uses. Its answer is
    // then cut to the lower 24 bits, 0xFF332211 becoming 0x332211. The truncation is 64-bit
    // because a value with high alpha exceeds a signed 32-bit int.
    F_SurfaceGetPixelExt(result, nullptr, nullptr, argc, args);
    if (result->Kind() == VALUE_REAL) Answer(result, double(Real_Trunc64(result->real) & 0xFFFFFF));
}

WF_BUILTIN(F_SurfaceSave) { SaveRect(argc, args, true); }
WF_BUILTIN(F_SurfaceSavePart) { SaveRect(argc, args, false); }

WF_BUILTIN(F_SurfaceCopy) {
    // Looked up here only for its size. A missing source passes 0 by 0 and is left to CopyRect,
    // which reports missing surfaces before it looks at the size, so the error appears once.
    const SSurface* source = GR_Surface_Find(Near(argc, args, 3));
    CopyRect(Near(argc, args, 0), Near(argc, args, 1), Near(argc, args, 2), Near(argc, args, 3), 0, 0,
             source != nullptr ? source->width : 0, source != nullptr ? source->height : 0);
}

// The arguments run destination, its x and y, source, its x and y, then width and height, matching
// CopyRect's parameters one for one.
WF_BUILTIN(F_SurfaceCopyPart) {
    CopyRect(Near(argc, args, 0), Near(argc, args, 1), Near(argc, args, 2), Near(argc, args, 3), Near(argc, args, 4),
             Near(argc, args, 5), Near(argc, args, 6), Near(argc, args, 7));
}
