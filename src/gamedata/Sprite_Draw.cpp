// Drawing sprite frames through the graphics layer's textured quads, with
// the culling of frames that cannot be on screen.
#include <cmath>

#include "foundation/Console.h"
#include "foundation/Profile_Markers.h"
#include "gamedata/Skeleton_Sprite.h"
#include "gamedata/Sprite_Class.h"
#include "graphics/Device_Transforms.h"
#include "graphics/State3D_Main.h"
#include "graphics/Surface_Main.h"
#include "graphics/Texture_Draw.h"

namespace {

// Draws sprite frames by passing their texture-page entries to the graphics layer, and hands
// vector and skeleton sprites to their own drawing code where a method supports them. A bitmap
// draw first checks the kind and frame count, then wraps the frame index, and logs the sprite's
// name if the graphics call returns false. Draw, DrawSimple and DrawGeneral also skip frames whose
// culling radius, taken around the draw position, stays clear of the visible rectangle. They rely
// on cullRadius matching the current size and origin, so it has to be recomputed when either
// changes.
constexpr float kPi = 3.1415927410125732f;

float Radians(float degrees) { return degrees * kPi / 180.0f; }

// True when a frame of radius m around (x, y) may touch the visible rectangle.
bool Touches(float x, float y, double m) {
    // The visible rectangle is refreshed lazily, so it must be brought up to date before its
    // limits are read.
    if (GR_View().matricesChanged) GR_UpdateVisibleRect();
    const SViewState& v = GR_View();
    // Each axis is tested separately. With the view starting at x = 0 and a frame at x = -20, a
    // radius of 16 fails against 20 and is culled, while 32 passes. A radius that just reaches the
    // edge counts as touching.
    return m >= v.visibleMinY - double(y) && m >= double(y) - v.visibleMaxY && m >= v.visibleMinX - double(x) &&
           m >= double(x) - v.visibleMaxX;
}

bool Perspective() { return !GR_3D().orthographic; }
bool DrawingToSurface() { return GR_Surface_GetTarget(0) != -1; }

}  // namespace

const STexturePageEntry* CSprite::FrameEntry(int frame) const {
    // A negative index turns into a huge size_t, so this one comparison rejects both ends of the
    // range.
    return size_t(frame) < entries.size() ? TexturePage_Get(entries[size_t(frame)]) : nullptr;
}

void CSprite::ReportDrawFailure() const {
    // A sprite may have no name, and a null pointer must not reach %s.
    DebugConsole->Output("Error attempting to draw sprite %s\n", name != nullptr ? name : "");
}

// Bitmap frames only: vector sprites are drawn before this is asked, and a
// skeleton sprite without its data draws nothing (said once, naming the
// sprite).
bool CSprite::DrawsFrames() const {
    if (kind == eSpriteKind_Skeleton) {
        // The flag is mutable so that const drawing can set it; without it the message would
        // repeat on every draw.
        if (!unbuiltKindReported)
            DebugConsole->Output("Sprite %s: skeleton sprites are not drawn yet; it draws nothing\n",
                                 name != nullptr ? name : "");
        unbuiltKindReported = true;
        return false;
    }
    // Vector sprites get false here, so methods that support them must test for them before
    // asking. Requiring a frame also stops empty sprites before the index is wrapped.
    return kind == eSpriteKind_Bitmap && frameCount >= 1;
}

void CSprite::Draw(int frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) const {
    CProfileScope section(PROFILE_SPRITE_DRAW);
    // Skeletons receive the frame index unwrapped and return before any culling.
    if (kind == eSpriteKind_Skeleton && skeleton != nullptr) {
        skeleton->DrawInstance(*this, frame, x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    const bool vectorFrames = kind == eSpriteKind_Vector && frameCount >= 1;
    if (!vectorFrames && !DrawsFrames()) return;
    const int f = WrapFrame(frame);
    if (!GR_3D().enabled && !Perspective() && !GR_3D().noViewCull) {
        const float r = float(cullRadius);
        // Rotation can swing the longer side in any direction, so the larger scale counts for both
        // axes: radius 20 at scales 3 and 1 gives 60. Absolute values keep mirrored sprites, with
        // negative scales, from yielding a negative radius.
        const double m = std::fmax(std::fabs(r * xscale), std::fabs(r * yscale));
        if (!Touches(x, y, m)) return;
    }
    // DrawVector takes the angle in degrees, whereas the bitmap call below is given radians.
    if (vectorFrames) return DrawVector(f, float(xOrigin), float(yOrigin), x, y, xscale, yscale, angle, colour, alpha);
    const bool ok = GR_TPE_DrawExt(FrameEntry(f), float(xOrigin), float(yOrigin), x, y, xscale, yscale, Radians(angle),
                                   colour, alpha);
    if (!ok) ReportDrawFailure();
}

void CSprite::DrawSimple(int frame, float x, float y) const {
    CProfileScope section(PROFILE_SPRITE_DRAW_SIMPLE);
    if (kind == eSpriteKind_Skeleton && skeleton != nullptr) {
        // Scale 1, angle 0, white and full alpha stand for an unchanged frame, as in the vector
        // call below.
        skeleton->DrawInstance(*this, frame, x, y, 1, 1, 0, 0xFFFFFF, 1);
        return;
    }
    const bool vectorFrames = kind == eSpriteKind_Vector && frameCount >= 1;
    if (!vectorFrames && !DrawsFrames()) return;
    const int f = WrapFrame(frame);
    // No scale applies here, so the radius is used as it is. Drawing to a surface, a perspective
    // projection or noViewCull each turn the culling off.
    if (!DrawingToSurface() && !Perspective() && !GR_3D().noViewCull && !Touches(x, y, double(float(cullRadius))))
        return;
    if (vectorFrames) return DrawVector(f, float(xOrigin), float(yOrigin), x, y, 1, 1, 0, 0xFFFFFF, 1);
    // GR_TPE_Draw is given no origin, so it is subtracted here: x 100 with origin 16 starts at 84.
    const float left = x - float(xOrigin), top = y - float(yOrigin);
    const bool ok = GR_TPE_Draw(FrameEntry(f), left, top);
    if (!ok) ReportDrawFailure();
}

void CSprite::DrawStretched(int frame, float x, float y, float drawWidth, float drawHeight, uint32_t colour,
                            float alpha) const {
    const bool vectorFrames = kind == eSpriteKind_Vector && frameCount >= 1;
    // Sizes of zero or less draw nothing, and the check on the sprite's own size protects the
    // divisions below.
    if ((!vectorFrames && !DrawsFrames()) || drawWidth <= 0 || drawHeight <= 0 || width <= 0 || height <= 0) return;
    const int f = WrapFrame(frame);
    // A 64 pixel wide sprite stretched to 160 gets scale 2.5. Both draw calls below then pass
    // origin 0, so (x, y) is the top-left corner whatever the sprite's origin.
    const float xs = drawWidth / float(width), ys = drawHeight / float(height);
    if (vectorFrames) return DrawVector(f, 0, 0, x, y, xs, ys, 0, colour, alpha);
    const bool ok = GR_TPE_DrawExt(FrameEntry(f), 0, 0, x, y, xs, ys, 0, colour, alpha);
    if (!ok) ReportDrawFailure();
}

void CSprite::DrawPart(int frame, float left, float top, float partWidth, float partHeight, float x, float y,
                       float xscale, float yscale, uint32_t colour, float alpha) const {
    // Vector and skeleton sprites stop here and draw nothing.
    if (!DrawsFrames()) return;
    const int f = WrapFrame(frame);
    // The sprite's origin is not passed on, so x and y place the part itself, not the sprite's
    // origin point.
    const bool ok =
        GR_TPE_DrawPart(FrameEntry(f), left, top, partWidth, partHeight, x, y, xscale, yscale, 0, colour, alpha);
    if (!ok) ReportDrawFailure();
}

void CSprite::DrawGeneral(int frame, float left, float top, float partWidth, float partHeight, float x, float y,
                          float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          float alpha) const {
    if (!DrawsFrames()) return;
    const int f = WrapFrame(frame);
    if (!DrawingToSurface() && !Perspective() && !GR_3D().noViewCull) {
        // The same lazy refresh as in Touches, needed because the limits are read directly here.
        if (GR_View().matricesChanged) GR_UpdateVisibleRect();
        const SViewState& v = GR_View();
        const float r = float(cullRadius);
        const double my = std::fabs(r * yscale), mx = std::fabs(r * xscale);
        if (!(my >= v.visibleMinY - double(y) && my >= double(y) - v.visibleMaxY && mx >= v.visibleMinX - double(x) &&
              mx >= double(x) - v.visibleMaxX))
            return;
    }
    const float a = Radians(angle);
    // The four colours keep their order, from top-left clockwise.
    const bool ok = GR_TPE_DrawGeneral(FrameEntry(f), left, top, partWidth, partHeight, x, y, xscale, yscale, a, c1, c2,
                                       c3, c4, alpha);
    if (!ok) ReportDrawFailure();
}

void CSprite::DrawPos(int frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) const {
    // A sprite without entries returns quietly, so it is not logged as a failed draw.
    if (!DrawsFrames() || entries.empty()) return;
    if (!GR_TPE_DrawPos(FrameEntry(WrapFrame(frame)), x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha))
        ReportDrawFailure();
}

void CSprite::DrawTiled(int frame, float x, float y, float xscale, float yscale, bool tileX, bool tileY, float areaLeft,
                        float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) const {
    // Tested ahead of DrawsFrames, which would refuse a vector sprite. The frame index goes on
    // unwrapped, while the bitmap path wraps it below.
    if (kind == eSpriteKind_Vector && frameCount >= 1)
        return DrawVectorTiled(frame, x, y, xscale, yscale, areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
    if (!DrawsFrames()) return;
    const int f = WrapFrame(frame);
    const bool ok = GR_TPE_DrawTiled(FrameEntry(f), float(xOrigin), float(yOrigin), x, y, xscale, yscale, tileX, tileY,
                                     areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
    if (!ok) ReportDrawFailure();
}
