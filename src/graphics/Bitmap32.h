// The 32-bit bitmap through which resources keep pictures of their own:
// width x height words 0xAARRGGBB (DeviceColour), rows from the top, no
// padding. An invalid bitmap has no pixels and size 0 x 0; every operation
// on it does nothing. Also the PNG writer of the save builtins.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/MemoryManager.h"

class IBitmap;
class TBitmap;

class CBitmap32 {
public:
    // A bitmap of that size cleared to 0 (transparent black); sizes below 1
    // give an invalid bitmap.
    CBitmap32(int width, int height);
    // Takes a copy of width x height pixels.
    CBitmap32(int width, int height, const uint32_t* pixels);
    // The width x height rectangle at (x, y) of the source: invalid unless
    // the source is valid and holds the whole rectangle.
    CBitmap32(const CBitmap32& source, int x, int y, int width, int height);
    // Every pixel the script colour (0xBBGGRR) at alpha 255; sizes below 1
    // become 1.
    CBitmap32(int width, int height, int scriptColour);
    // A 32-bit bitmap's pixels as they are, alpha included (other formats
    // give an invalid bitmap); then background removal and edge smoothing.
    CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth);
    // A 24- or 32-bit bitmap's blue, green and red bytes with alpha 255
    // (other formats give an invalid bitmap); then the same two flags.
    CBitmap32(TBitmap* bitmap, bool removeBackground, bool smooth);
    // keepAlpha: as the IBitmap form; else as the TBitmap form.
    CBitmap32(TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
    // A gradient of two script colours: kind 0 horizontal, 1 vertical,
    // 2 rectangle, 3 ellipse, 4 double horizontal, 5 double vertical; any
    // other kind is black. Sizes below 1 become 1.
    CBitmap32(int width, int height, int colour1, int colour2, int kind);
    virtual ~CBitmap32() = default;
    CBitmap32(const CBitmap32&) = default;
    CBitmap32& operator=(const CBitmap32&) = default;
    CBitmap32(CBitmap32&&) = default;
    CBitmap32& operator=(CBitmap32&&) = default;

    void Assign(const CBitmap32& other) { *this = other; }
    bool IsValid() const { return m_valid; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    uint32_t* GetPixels() { return m_pixels.data(); }
    const uint32_t* GetPixels() const { return m_pixels.data(); }
    // The byte size and the pixels.
    std::pair<int, uint32_t*> GetData() { return {int(m_pixels.size() * 4), m_pixels.data()}; }

    // Nearest-pixel resampling to the new size (nothing when invalid,
    // unchanged, or a new side below 1).
    void Stretch(int width, int height);
    // Over the common area, alpha becomes the smaller of its own and the
    // other bitmap's (red + green + blue) / 3.
    void SetAlphaFromBitmap(const CBitmap32* other);
    // {left, top, right, bottom} of the pixels whose alpha is not 0, starting
    // from (width - 1, height - 1, 0, 0): a fully transparent bitmap keeps
    // that inverted box. All zero for an invalid bitmap.
    void GetBoundingBox(int box[4]) const;
    // New TBitmaps (null when invalid): 24-bit bytes blue, green, red; 32-bit
    // bytes red, green, blue, alpha (the order write_png_file takes).
    TBitmap* CreateBitmap24() const;
    TBitmap* CreateBitmap32() const;
    // Every pixel of the bottom-left pixel's colour becomes transparent, then
    // transparent pixels take their neighbours' colours.
    void RemoveBackground();
    // Each transparent pixel takes the colour of its first opaque neighbour
    // (left, right, above, below), keeping alpha 0.
    void FillTransparentColours();
    // Each transparent pixel takes 32 of alpha from every pixel of the 3 x 3
    // block around it that has at least 32.
    void SmoothEdges();

private:
    CBitmap32() = default;
    void ReadBitmap(IBitmap* bitmap, bool keepAlpha);
    void ApplyFlags(bool removeBackground, bool smooth);

    // In the memory manager's blocks, counted with the rest.
    std::vector<uint32_t, MemoryManager::TAllocator<uint32_t>> m_pixels;
    int m_width = 0;
    int m_height = 0;
    bool m_valid = false;
};

// Writes width x height pixels (bytes red, green, blue, alpha, rows from the
// top) as an 8-bit RGBA PNG file at the name's place in the save area. True
// when the whole file was written; failures are logged.
bool write_png_file(const char* name, const uint8_t* pixels, int width, int height);

// Rows of 32-bit pixels read from the device (bytes blue, green, red, alpha)
// made ready for write_png_file: bytes 0 and 2 swapped, and full alpha.
void Graphics_SwapRedBlue(uint32_t* pixels, int width, int height);
void Graphics_FillAlpha(uint32_t* pixels, int width, int height);
