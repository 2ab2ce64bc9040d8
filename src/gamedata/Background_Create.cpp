// Backgrounds made while the game runs: from bitmaps and decoded images,
// from a colour or a gradient.
#include <algorithm>
#include <memory>

#include "foundation/Bitmap.h"
#include "foundation/Console.h"
#include "gamedata/Background_Main.h"
#include "gamedata/Resource_Files.h"
#include "graphics/Bitmap32.h"
#include "graphics/Texture_Main.h"

namespace {
// Builds a background's picture and then its texture from several kinds of source. Encoded data is
// decoded by LoadFromData, passed to CreateFromPixels, wrapped there in a temporary bitmap and
// handed to CreateFromBitmap; colours and gradients make their picture directly. Each path clears
// the old background first and calls RebuildTexture only once size, flags and picture are set.
constexpr int kOversizeColour = 0xFF0000;  // opaque blue

// A side of a colour or gradient picture: at least 1, at most what a texture can hold.
int PictureSide(int side) { return std::clamp(side, 1, GR_D3D_GetMaxTextureSize()); }
}  // namespace

void CBackground::CreateFromBitmap(TBitmap* bitmap, bool transparent, bool smooth, bool preload, bool keepAlpha) {
    Clear();
    m_transparent = transparent;
    m_smooth = smooth;
    m_preload = preload;
    // A null bitmap leaves a cleared background that has its new flags but no picture.
    if (bitmap == nullptr) return;
    m_width = bitmap->GetWidth();
    m_height = bitmap->GetHeight();
    const int largest = GR_D3D_GetMaxTextureSize();
    // A limit of zero or less skips the check. With a limit of 4096, a 5000 x 300 image becomes a
    // plain 4096 x 300 picture instead of failing.
    if (largest > 0 && (m_width > largest || m_height > largest)) {
        DebugConsole->Output("Error creating background: image width or height exceeds maximum texture size of %d\n",
                             largest);
        m_width = std::min(m_width, largest);
        m_height = std::min(m_height, largest);
        m_bitmap = new CBitmap32(m_width, m_height, kOversizeColour);
    } else {
        m_bitmap = new CBitmap32(bitmap, transparent, smooth, keepAlpha);
    }
    RebuildTexture();
}

void CBackground::CreateFromPixels(const uint32_t* pixels, int width, int height, bool transparent, bool smooth,
                                   bool preload, bool keepAlpha) {
    // Owned here and freed on return, after CreateFromBitmap has finished with it.
    std::unique_ptr<TBitmap> bitmap(Resource_MakeBitmap(pixels, width, height));
    CreateFromBitmap(bitmap.get(), transparent, smooth, preload, keepAlpha);
}

void CBackground::CreateColour(int width, int height, int colour, bool preload) {
    Clear();
    m_width = width;
    m_height = height;
    m_preload = preload;
    // The picture's sides are clamped while m_width and m_height keep the requested size: a width
    // of 0 still makes a picture 1 pixel wide.
    m_bitmap = new CBitmap32(PictureSide(width), PictureSide(height), colour);
    RebuildTexture();
}

void CBackground::CreateGradient(int width, int height, int colour1, int colour2, int kind, bool preload) {
    Clear();
    m_width = width;
    m_height = height;
    m_preload = preload;
    m_bitmap = new CBitmap32(PictureSide(width), PictureSide(height), colour1, colour2, kind);
    RebuildTexture();
}

bool CBackground::LoadFromData(const char* name, const uint8_t* data, size_t size, bool transparent, bool smooth,
                               bool preload, bool keepAlpha) {
    // The texture goes before decoding, so it is gone even when this returns false.
    FreeTexture();
    SResourceImage image;
    if (!Resource_DecodeImage(data, size, image)) {
        DebugConsole->Output("Failed to decode background data in %s\n", name != nullptr ? name : "");
        return false;
    }
    CreateFromPixels(image.pixels, image.width, image.height, transparent, smooth, preload, keepAlpha);
    return true;
}
