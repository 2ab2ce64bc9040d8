// The 32-bit bitmap through which resources keep pictures of their own:
// width x height words 0xAARRGGBB, rows from the top, no padding.
#pragma once

#include <cstdint>
#include <vector>

class CBitmap32 {
public:
    // A bitmap of that size cleared to 0 (transparent black); sizes below 1
    // give an invalid bitmap without pixels.
    CBitmap32(int width, int height);
    // Takes a copy of width x height pixels.
    CBitmap32(int width, int height, const uint32_t* pixels);
    virtual ~CBitmap32() = default;
    CBitmap32(const CBitmap32&) = default;
    CBitmap32& operator=(const CBitmap32&) = default;

    bool IsValid() const { return m_valid; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    uint32_t* GetPixels() { return m_pixels.data(); }
    const uint32_t* GetPixels() const { return m_pixels.data(); }

    // {left, top, right, bottom} of the pixels whose alpha is not 0, starting
    // from (width - 1, height - 1, 0, 0): a fully transparent bitmap keeps
    // that inverted box. All zero for an invalid bitmap.
    void GetBoundingBox(int box[4]) const;

private:
    std::vector<uint32_t> m_pixels;
    int m_width = 0;
    int m_height = 0;
    bool m_valid = false;
};
