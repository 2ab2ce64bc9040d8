// The 32-bit bitmap: construction from sizes, colours, gradients and
// platform bitmaps, resampling, alpha work and background removal.
#include "graphics/Bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/Bitmap.h"

namespace {

// Swaps bytes 0 and 2, keeps the middle byte and forces the top byte to 255, whatever the input
// held there. 0x112233 becomes 0xFF332211.
uint32_t ScriptToDevice(uint32_t colour) {
    return 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

// Per channel round(c1 (1 - t) + c2 t) of two script colours, as a device
// colour with alpha 255.
uint32_t Mix(uint32_t c1, uint32_t c2, double t) {
    uint32_t out = 0;
    // The three channels are mixed in script order at shifts 0, 8 and 16; the swap to device order
    // happens once, on the return.
    for (int shift = 0; shift < 24; shift += 8) {
        const double v = double(c1 >> shift & 0xFF) * (1.0 - t) + double(c2 >> shift & 0xFF) * t;
        // Adding 0.5 before the floor rounds halves up: 0 and 255 at t = 0.5 give 127.5, stored as
        // 128. The clamp keeps a result from spilling into the next channel.
        out |= uint32_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0)) << shift;
    }
    return ScriptToDevice(out);
}

}  // namespace

CBitmap32::CBitmap32(int width, int height) {
    // Returning here leaves the member defaults in place (0 x 0, no pixels, m_valid false), which
    // is the invalid state the other methods test for.
    if (width < 1 || height < 1) return;
    m_width = width;
    m_height = height;
    m_pixels.assign(size_t(width) * size_t(height), 0);
    m_valid = true;
}

CBitmap32::CBitmap32(int width, int height, const uint32_t* pixels) {
    if (width < 1 || height < 1) return;
    m_width = width;
    m_height = height;
    const size_t count = size_t(width) * size_t(height);
    // A null pointer still gives a valid bitmap, cleared to 0.
    if (pixels != nullptr)
        m_pixels.assign(pixels, pixels + count);  // written once, not cleared first
    else
        m_pixels.assign(count, 0);
    m_valid = true;
}

CBitmap32::CBitmap32(const CBitmap32& source, int x, int y, int width, int height) {
    // The sums are made in 64 bits so that a large x + width cannot overflow. With a source 100
    // wide, x = 90 and width = 10 pass, width = 11 fails.
    if (!source.m_valid || x < 0 || y < 0 || width < 1 || height < 1 || int64_t(source.m_width) < int64_t(x) + width ||
        int64_t(source.m_height) < int64_t(y) + height)
        return;
    *this = CBitmap32(width, height);
    for (int row = 0; row < height; ++row) {
        // Rows step by the source's width here but by the new width in the destination, as the two
        // pictures have different row lengths.
        const uint32_t* from = source.m_pixels.data() + size_t(y + row) * source.m_width + x;
        std::copy(from, from + width, m_pixels.begin() + std::ptrdiff_t(row) * width);
    }
}

CBitmap32::CBitmap32(int width, int height, int scriptColour) : CBitmap32(std::max(width, 1), std::max(height, 1)) {
    std::fill(m_pixels.begin(), m_pixels.end(), ScriptToDevice(uint32_t(scriptColour)));
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth) {
    ReadBitmap(bitmap, true);
    ApplyFlags(removeBackground, smooth);
}

CBitmap32::CBitmap32(TBitmap* bitmap, bool removeBackground, bool smooth) {
    ReadBitmap(bitmap, false);
    ApplyFlags(removeBackground, smooth);
}

CBitmap32::CBitmap32(TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
    ReadBitmap(bitmap, keepAlpha);
    ApplyFlags(removeBackground, smooth);
}

// Shared loader of the three constructors that take a platform bitmap. Each early return comes
// before *this is assigned, so a refused or unlockable bitmap leaves the object invalid.
void CBitmap32::ReadBitmap(IBitmap* bitmap, bool keepAlpha) {
    if (bitmap == nullptr) return;
    const int format = bitmap->GetFormat();
    // A 24-bit bitmap has no alpha byte to keep, so keepAlpha accepts 32-bit only.
    if (format != eBitmap_32Bit && (keepAlpha || format != eBitmap_24Bit)) return;
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    uint8_t* row = nullptr;
    int stride = 0;
    if (w < 1 || h < 1 || bitmap->Lock(0, &row, &stride) == nullptr || row == nullptr) return;
    *this = CBitmap32(w, h);
    const int bytes = format == eBitmap_32Bit ? 4 : 3;
    for (int y = 0; y < h; ++y) {
        // The stride comes from Lock and counts bytes, so it may exceed the row's pixel bytes; the
        // offset is signed, so a negative stride also works.
        const uint8_t* in = row + std::ptrdiff_t(y) * stride;
        uint32_t* out = m_pixels.data() + size_t(y) * w;
        if (keepAlpha) {
            std::memcpy(out, in, size_t(w) * 4);
            continue;
        }
        // The step of 3 or 4 bytes skips a 32-bit pixel's own alpha. Bytes 0x10, 0x20, 0x30 become
        // 0xFF302010.
        for (int x = 0; x < w; ++x, in += bytes)
            out[x] = 0xFF000000u | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
    }
    bitmap->Unlock(row);
}

// Smoothing happens only together with background removal, and after it, because SmoothEdges works
// outward from the pixels that RemoveBackground made transparent.
void CBitmap32::ApplyFlags(bool removeBackground, bool smooth) {
    if (!removeBackground) return;
    RemoveBackground();
    if (smooth) SmoothEdges();
}

CBitmap32::CBitmap32(int width, int height, int colour1, int colour2, int kind)
    : CBitmap32(std::max(width, 1), std::max(height, 1)) {
    // Read back from the members, because the delegated constructor has already raised sizes below
    // 1 to 1.
    const int w = m_width, h = m_height;
    const double halfW = w / 2.0, halfH = h / 2.0, halfM = std::min(w, h) / 2.0;
    const uint32_t c1 = uint32_t(colour1), c2 = uint32_t(colour2);
    // The ellipse kind paints rings i = 0, 1, ... over each other; the rings
    // are nested, so a pixel ends with the last ring that holds it.
    auto inRing = [&](int x, int y, int i) {
        // Ring i is the ellipse inscribed in the picture inset by i on each side. Keeping i below
        // half the shorter side keeps ax and ay above 0 for the divisions.
        if (x < i || x >= w - i || y < i || y >= h - i) return false;
        const double ax = (w - 2.0 * i) / 2, ay = (h - 2.0 * i) / 2;
        const double dx = (x - halfW) / ax, dy = (y - halfH) / ay;
        return dx * dx + dy * dy <= 1.0;
    };
    // A shorter side of 5 gives halfM 2.5 and rings 0, 1 and 2; a side of 4 gives rings 0 and 1.
    const int rings = int(std::ceil(halfM));  // i < m / 2
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t c;
            switch (kind) {
                // The position never reaches 1: with w = 4 it takes 0, 0.25, 0.5 and 0.75, so the
                // last column falls just short of the second colour.
                case 0: c = Mix(c1, c2, x / double(w)); break;
                case 1: c = Mix(c1, c2, y / double(h)); break;
                // Distance to the nearest edge over half the shorter side: in a 5 x 5 picture the
                // border gets 0 and the centre 2 / 2.5 = 0.8.
                case 2: c = Mix(c1, c2, std::min({x, w - 1 - x, y, h - 1 - y}) / halfM); break;
                case 3: {
                    c = ScriptToDevice(c1);
                    // Pixels outside the outermost ellipse, such as the corners, keep the first
                    // colour.
                    if (rings < 1 || !inRing(x, y, 0)) break;
                    int low = 0, high = rings - 1;  // the last ring holding the pixel
                    // Binary search that relies on the rings being nested. Ring low is known to
                    // hold the pixel; mid rounds up so that low = mid makes progress even when
                    // high is low + 1.
                    while (low < high) {
                        const int mid = (low + high + 1) / 2;
                        if (inRing(x, y, mid))
                            low = mid;
                        else
                            high = mid - 1;
                    }
                    c = Mix(c1, c2, low / halfM);
                    break;
                }
                // The mix grows from both sides towards the middle: w = 4 gives 0, 0.5, 0.5, 0.
                case 4: c = Mix(c1, c2, std::min(x, w - 1 - x) / halfW); break;
                case 5: c = Mix(c1, c2, std::min(y, h - 1 - y) / halfH); break;
                default: c = 0xFF000000u; break;
            }
            m_pixels[size_t(y) * w + x] = c;
        }
    }
}

void CBitmap32::Stretch(int width, int height) {
    if (!m_valid || width < 1 || height < 1 || (width == m_width && height == m_height)) return;
    decltype(m_pixels) pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        // Rounds down, so the source row stays below m_height: 4 rows shrunk to 2 read rows 0 and
        // 2, and 2 rows grown to 4 read 0, 0, 1, 1. The product is 64-bit to avoid overflow.
        const size_t from = size_t(int64_t(y) * m_height / height) * m_width;
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * width + x] = m_pixels[from + size_t(int64_t(x) * m_width / width)];
    }
    // The members change only now, since the loop above still reads the old pixels and sizes.
    m_pixels.swap(pixels);
    m_width = width;
    m_height = height;
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other) {
    if (!m_valid || other == nullptr || !other->m_valid) return;
    const int w = std::min(m_width, other->m_width), h = std::min(m_height, other->m_height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t& p = m_pixels[size_t(y) * m_width + x];
            const uint32_t q = other->m_pixels[size_t(y) * other->m_width + x];
            const uint32_t grey = ((q >> 16 & 0xFF) + (q >> 8 & 0xFF) + (q & 0xFF)) / 3;
            // Alpha can only go down. Pure red in the other bitmap gives grey 85, so alpha 200
            // drops to 85 while alpha 50 stays.
            p = (p & 0xFFFFFFu) | std::min(p >> 24, grey) << 24;
        }
}

void CBitmap32::GetBoundingBox(int box[4]) const {
    if (!m_valid) {
        box[0] = box[1] = box[2] = box[3] = 0;
        return;
    }
    // Starting inverted lets the first visible pixel set all four sides. Right and bottom are
    // inclusive: a lone pixel at (3, 2) gives {3, 2, 3, 2}.
    int left = m_width - 1, top = m_height - 1, right = 0, bottom = 0;
    for (int y = 0; y < m_height; ++y) {
        const uint32_t* row = m_pixels.data() + size_t(y) * size_t(m_width);
        for (int x = 0; x < m_width; ++x) {
            if ((row[x] >> 24) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    box[0] = left;
    box[1] = top;
    box[2] = right;
    box[3] = bottom;
}

namespace {

// On success the bitmap comes back still locked and the caller owns it: write through row, then
// Unlock. On failure it is deleted here and null returned.
TBitmap* NewBitmap(int format, int width, int height, uint8_t** row, int* stride) {
    TBitmap* b = TBitmap::Create();
    b->SetFormat(format);
    b->SetWidth(width);
    b->SetHeight(height);
    if (b->Lock(0, row, stride) == nullptr || *row == nullptr) {
        delete b;
        return nullptr;
    }
    return b;
}

}  // namespace

TBitmap* CBitmap32::CreateBitmap24() const {
    uint8_t* row = nullptr;
    int stride = 0;
    TBitmap* b = m_valid ? NewBitmap(eBitmap_24Bit, m_width, m_height, &row, &stride) : nullptr;
    if (b == nullptr) return nullptr;
    for (int y = 0; y < m_height; ++y) {
        uint8_t* out = row + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < m_width; ++x, out += 3) {
            const uint32_t p = m_pixels[size_t(y) * m_width + x];
            out[0] = uint8_t(p);
            out[1] = uint8_t(p >> 8);
            out[2] = uint8_t(p >> 16);
        }
    }
    b->Unlock(row);
    return b;
}

TBitmap* CBitmap32::CreateBitmap32() const {
    uint8_t* row = nullptr;
    int stride = 0;
    TBitmap* b = m_valid ? NewBitmap(eBitmap_32Bit, m_width, m_height, &row, &stride) : nullptr;
    if (b == nullptr) return nullptr;
    for (int y = 0; y < m_height; ++y) {
        uint8_t* out = row + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < m_width; ++x, out += 4) {
            const uint32_t p = m_pixels[size_t(y) * m_width + x];
            // Red goes first here, unlike in CreateBitmap24 and ReadBitmap: 0x80302010 is written
            // as 0x30, 0x20, 0x10, 0x80.
            out[0] = uint8_t(p >> 16);
            out[1] = uint8_t(p >> 8);
            out[2] = uint8_t(p);
            out[3] = uint8_t(p >> 24);
        }
    }
    b->Unlock(row);
    return b;
}

void CBitmap32::RemoveBackground() {
    if (!m_valid) return;
    // The first pixel of the last row, with alpha masked off so that only colour is compared.
    // Matches are cleared anywhere in the picture, connected to that corner or not.
    const uint32_t key = m_pixels[size_t(m_height - 1) * m_width] & 0xFFFFFFu;
    for (uint32_t& p : m_pixels)
        if ((p & 0xFFFFFFu) == key) p &= 0xFFFFFFu;
    FillTransparentColours();
}

// One pass in place is enough: a filled pixel keeps alpha 0 and so never serves as a source
// itself, which limits the spread to one pixel from the visible area.
void CBitmap32::FillTransparentColours() {
    if (!m_valid) return;
    auto at = [&](int x, int y) -> uint32_t& { return m_pixels[size_t(y) * m_width + x]; };
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            uint32_t& p = at(x, y);
            if ((p >> 24) != 0) continue;
            const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : neighbours) {
                if (n[0] < 0 || n[0] >= m_width || n[1] < 0 || n[1] >= m_height) continue;
                const uint32_t q = at(n[0], n[1]);
                if ((q >> 24) == 0) continue;
                p = q & 0xFFFFFFu;
                break;
            }
        }
}

void CBitmap32::SmoothEdges() {
    if (!m_valid) return;
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            if ((m_pixels[size_t(y) * m_width + x] >> 24) != 0) continue;
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, m_height - 1); ++ny)
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, m_width - 1); ++nx) {
                    uint32_t& q = m_pixels[size_t(ny) * m_width + nx];
                    // The test stops alpha from wrapping below 0. A pixel of alpha 255 beside a
                    // straight transparent edge has three transparent neighbours and ends at 159;
                    // with eight it stops at 31. One that reaches exactly 0 counts as transparent
                    // if the scan meets it later.
                    if ((q >> 24) >= 32) q -= 32u << 24;
                }
        }
}
