// The 32-bit bitmap: construction, resampling, alpha work, background
// removal, gradients, platform bitmaps, and PNG files written to the save area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/FileTestHelpers.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "graphics/Bitmap32.h"
#include "graphics/Image_Decode.h"

namespace {

uint32_t At(const CBitmap32& b, int x, int y) { return b.GetPixels()[size_t(y) * b.GetWidth() + x]; }

TEST(Bitmap32, ColourSubRectangleAndStretch) {
    const CBitmap32 red(3, 2, 0x0000FF);  // red in script order
    for (int i = 0; i < 6; ++i) EXPECT_EQ(red.GetPixels()[i], 0xFFFF0000u);
    EXPECT_EQ(CBitmap32(0, -4, 0x123456).GetWidth(), 1);

    std::vector<uint32_t> px(12);
    for (int i = 0; i < 12; ++i) px[i] = uint32_t(i);
    const CBitmap32 src(4, 3, px.data());
    const CBitmap32 part(src, 1, 1, 3, 2);
    ASSERT_TRUE(part.IsValid());
    EXPECT_EQ(At(part, 0, 0), 5u);
    EXPECT_EQ(At(part, 2, 1), 11u);
    EXPECT_FALSE(CBitmap32(src, 2, 0, 3, 1).IsValid());   // one past the right edge
    EXPECT_FALSE(CBitmap32(src, -1, 0, 2, 1).IsValid());  // never before the left edge
    EXPECT_EQ(CBitmap32(src, 2, 0, 3, 1).GetWidth(), 0);

    CBitmap32 row(4, 1, px.data());
    row.Stretch(2, 1);
    EXPECT_EQ(At(row, 0, 0), 0u);
    EXPECT_EQ(At(row, 1, 0), 2u);
    row.Stretch(4, 2);
    EXPECT_EQ(At(row, 3, 1), 2u);
}

TEST(Bitmap32, AlphaBoxAndBackgroundRemoval) {
    CBitmap32 b(6, 8);
    b.GetPixels()[5 * 6 + 3] = 0x01000000u;
    int box[4];
    b.GetBoundingBox(box);
    EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{3, 5, 3, 5}));

    // Magenta background (bottom-left) becomes transparent and takes the colour
    // of an opaque neighbour; alpha-from-bitmap takes the smaller alpha.
    const uint32_t M = 0xFFFF00FFu, G = 0xFF00FF00u;
    const uint32_t pixels[] = {M, G, M, M, G, M};
    CBitmap32 sprite(3, 2, pixels);
    sprite.RemoveBackground();
    EXPECT_EQ(At(sprite, 0, 0), 0x0000FF00u);  // from the right
    EXPECT_EQ(At(sprite, 1, 0), G);
    EXPECT_EQ(At(sprite, 2, 0), 0x0000FF00u);  // from the left
    EXPECT_EQ(At(sprite, 0, 1), 0x0000FF00u);
    const uint32_t grey[] = {0xFF303030u, 0xFF606060u, 0xFFFFFFFFu};
    CBitmap32 a(3, 1, pixels);
    const CBitmap32 mask(3, 1, grey);
    a.SetAlphaFromBitmap(&mask);
    EXPECT_EQ(At(a, 0, 0) >> 24, 0x30u);
    EXPECT_EQ(At(a, 2, 0) >> 24, 0xFFu);

    // Smoothing: each transparent pixel takes 32 from its opaque neighbours.
    const uint32_t line[] = {0x00000000u, 0xFF000000u, 0xFF000000u};
    CBitmap32 s(3, 1, line);
    s.SmoothEdges();
    EXPECT_EQ(At(s, 1, 0) >> 24, 0xDFu);
    EXPECT_EQ(At(s, 2, 0) >> 24, 0xFFu);
}

TEST(Bitmap32, Gradients) {
    const CBitmap32 h(2, 1, 0x000000, 0xFFFFFF, 0);
    EXPECT_EQ(At(h, 0, 0), 0xFF000000u);
    EXPECT_EQ(At(h, 1, 0), 0xFF808080u);             // round(255 * 0.5)
    const CBitmap32 v(1, 4, 0x0000FF, 0xFF0000, 1);  // red to blue
    EXPECT_EQ(At(v, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(v, 0, 2), 0xFF800080u);
    const CBitmap32 ring(8, 8, 0x000000, 0xFFFFFF, 3);
    EXPECT_EQ(At(ring, 0, 0), 0xFF000000u);  // outside every ring
    EXPECT_EQ(At(ring, 4, 4) & 0xFF, 191u);  // innermost ring 3 of 4
    EXPECT_EQ(At(CBitmap32(2, 2, 1, 2, 9), 1, 1), 0xFF000000u);
}

TEST(Bitmap32, PlatformBitmapsBothWays) {
    const uint32_t pixels[] = {0x80102030u, 0xFF405060u};
    const CBitmap32 b(2, 1, pixels);
    TBitmap* t24 = b.CreateBitmap24();
    TBitmap* t32 = b.CreateBitmap32();
    uint8_t* row;
    int stride;
    t24->Lock(0, &row, &stride);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 6), (std::vector<uint8_t>{0x30, 0x20, 0x10, 0x60, 0x50, 0x40}));
    t32->Lock(0, &row, &stride);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 4), (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x80}));
    // Back: a 24-bit bitmap is opaque; the IBitmap form keeps the bytes as they are.
    const CBitmap32 back(t24, false, false);
    EXPECT_EQ(At(back, 0, 0), 0xFF102030u);
    const CBitmap32 raw(static_cast<IBitmap*>(t32), false, false);
    EXPECT_EQ(At(raw, 0, 0), 0x80302010u);
    EXPECT_FALSE(CBitmap32(static_cast<IBitmap*>(t24), false, false).IsValid());  // not 32-bit
    delete t24;
    delete t32;
    EXPECT_EQ(CBitmap32(0, 0).CreateBitmap32(), nullptr);
}

TEST(Bitmap32, WrittenPngDecodesToTheWrittenBytes) {
    wftest::TempDir tmp;
    wftest::ScopedEnv xdg{"XDG_DATA_HOME", tmp.path().c_str()};
    wftest::ScopedCwd cwd{tmp.MakeDir("work")};
    LoadSave_Reset();
    LoadSave_SetSaveArea("Shots", false);
    std::vector<uint8_t> rgba(5 * 3 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 37 + 1);
    ASSERT_TRUE(write_png_file("shots/one.png", rgba.data(), 5, 3));
    size_t size = 0;
    uint8_t* file = LoadSave_ReadSaveFile("shots/one.png", &size);
    ASSERT_NE(file, nullptr);
    SDecodedImage image;
    ASSERT_TRUE(Image_DecodePNG(file, size, image));
    ASSERT_EQ(image.width, 5);
    ASSERT_EQ(image.height, 3);
    for (size_t i = 0; i < 15; ++i) {
        const uint8_t* p = &rgba[i * 4];
        EXPECT_EQ(image.pixels[i], uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
    MEM_FREE(image.pixels);
    MEM_FREE(file);
    EXPECT_FALSE(write_png_file("/elsewhere/x.png", rgba.data(), 5, 3));  // outside the save area
    LoadSave_Reset();
}

}  // namespace
