// The image files a texture page may hold besides PNG and the RAW block:
// BMP, TGA and DDS made here byte by byte, each decoded through the page
// decoder to the pixels it holds; damaged ones refused without pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(Bytes& b, uint32_t v) {
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// A 3 x 2 image, rows from the top, as 0xAARRGGBB.
const std::vector<uint32_t> kImage = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,   // red, green, blue
                                      0xFFFFFFFF, 0x80102030, 0x00000000};  // white, half see-through, clear
const std::vector<uint32_t> kOpaque = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF102030, 0xFF000000};

Bytes BmpHeader(uint32_t header, int32_t height, uint16_t bpp, uint32_t compression, uint32_t pixelBytes,
                uint32_t extra) {
    Bytes b = {'B', 'M'};
    const uint32_t at = 14 + header + extra;
    Put32(b, at + pixelBytes);
    Put32(b, 0);
    Put32(b, at);
    Put32(b, header);
    Put32(b, 3);
    Put32(b, uint32_t(height));
    Put16(b, 1);
    Put16(b, bpp);
    Put32(b, compression);
    Put32(b, pixelBytes);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    return b;
}

Bytes Bmp24() {  // bottom-up rows padded to 12 bytes
    Bytes b = BmpHeader(40, 2, 24, 0, 24, 0);
    for (int row : {1, 0}) {
        for (int x = 0; x < 3; ++x) {
            const uint32_t p = kImage[size_t(row * 3 + x)];
            b.insert(b.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
        }
        b.insert(b.end(), 3, 0);
    }
    return b;
}

Bytes Bmp32Masks() {  // a V4 header with red, green, blue and alpha masks; top-down
    Bytes b = BmpHeader(108, -2, 32, 3, 24, 0);
    for (uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) Put32(b, m);
    b.resize(14 + 108, 0);
    for (uint32_t p : kImage) Put32(b, p);
    return b;
}

Bytes Bmp8() {  // a palette of the six colours; bottom-up rows padded to 4 bytes
    Bytes b = BmpHeader(40, 2, 8, 0, 8, 6 * 4);
    std::memcpy(&b[46], "\x06\x00\x00\x00", 4);  // colours used
    for (uint32_t p : kOpaque) Put32(b, p & 0xFFFFFF);
    for (int row : {1, 0}) b.insert(b.end(), {uint8_t(row * 3), uint8_t(row * 3 + 1), uint8_t(row * 3 + 2), 0});
    return b;
}

Bytes TgaHeader(uint8_t type, uint8_t depth, uint8_t descriptor) {
    Bytes b = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, 3);
    Put16(b, 2);
    b.insert(b.end(), {depth, descriptor});
    return b;
}

Bytes Tga32() {  // true colour with 8 alpha bits, rows from the bottom
    Bytes b = TgaHeader(2, 32, 8);
    for (int row : {1, 0})
        for (int x = 0; x < 3; ++x) Put32(b, kImage[size_t(row * 3 + x)]);
    return b;
}

Bytes Tga24Rle() {  // run-length coded, rows from the top: one raw packet of 4, one run of 2
    Bytes b = TgaHeader(10, 24, 0x20);
    b.push_back(3);  // raw, 4 texels
    for (int i = 0; i < 4; ++i)
        b.insert(b.end(), {uint8_t(kOpaque[i]), uint8_t(kOpaque[i] >> 8), uint8_t(kOpaque[i] >> 16)});
    b.insert(b.end(), {0x81, 0x30, 0x20, 0x10});  // run of 2: 0x102030
    return b;
}

Bytes DdsHeader(int width, int height, uint32_t formatFlags, const char* code, uint32_t bits, uint32_t r, uint32_t g,
                uint32_t bl, uint32_t a) {
    Bytes b = {'D', 'D', 'S', ' '};
    Put32(b, 124);
    Put32(b, 0x1007);
    Put32(b, uint32_t(height));
    Put32(b, uint32_t(width));
    b.resize(76, 0);
    Put32(b, 32);
    Put32(b, formatFlags);
    b.insert(b.end(), code, code + 4);
    for (uint32_t v : {bits, r, g, bl, a}) Put32(b, v);
    b.resize(128, 0);
    return b;
}

Bytes Dds32() {
    Bytes b = DdsHeader(3, 2, 0x41, "\0\0\0\0", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    for (uint32_t p : kImage) Put32(b, p);
    return b;
}

// One 4 x 4 block: colours red (index 0), blue (1), two thirds red (2);
// texels 0, 1, 2 take indices 0, 1, 2, the rest 0.
void ColourBlock(Bytes& b) {
    Put16(b, 0xF800);
    Put16(b, 0x001F);
    Put32(b, 0u | 1u << 2 | 2u << 4);
}

Bytes Dxt(const char* code) {
    Bytes b = DdsHeader(4, 4, 0x4, code, 0, 0, 0, 0, 0);
    if (std::strcmp(code, "DXT3") == 0) {
        b.insert(b.end(), {0x0F, 0x00, 0, 0, 0, 0, 0, 0});  // texel 0: alpha 15 (255), texel 1: 0, the rest 0
    } else if (std::strcmp(code, "DXT5") == 0) {
        b.insert(b.end(), {255, 0, 0x08, 0, 0, 0, 0, 0});  // a0 255, a1 0; texel 0 index 0, texel 1 index 1
    }
    ColourBlock(b);
    return b;
}

std::vector<uint32_t> Decode(const Bytes& b, int* w, int* h, std::string* why) {
    SDecodedImage image;
    if (!Image_DecodePage(b.data(), b.size(), image, why)) return {};
    *w = image.width, *h = image.height;
    std::vector<uint32_t> pixels(image.pixels, image.pixels + size_t(image.width) * image.height);
    MEM_FREE(image.pixels);
    return pixels;
}

TEST(ImageFormats, PagesOfEveryKindDecodeToTheirPixels) {
    constexpr uint32_t kTwoThirdsRed = 0xFFAA0055;  // (2 x 255 + 0) / 3, (2 x 0 + 255) / 3
    struct Case {
        const char* what;
        Bytes bytes;
        int width, height;
        std::vector<uint32_t> pixels;  // only the first ones when fewer are given
    };
    const Case cases[] = {
        {"BMP 24 bits", Bmp24(), 3, 2, kOpaque},
        {"BMP 32 bits with masks", Bmp32Masks(), 3, 2, kImage},
        {"BMP 8 bits", Bmp8(), 3, 2, kOpaque},
        {"TGA 32 bits", Tga32(), 3, 2, kImage},
        {"TGA 24 bits run-length",
         Tga24Rle(),
         3,
         2,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF102030, 0xFF102030}},
        {"DDS 32 bits", Dds32(), 3, 2, kImage},
        {"DDS DXT1", Dxt("DXT1"), 4, 4, {0xFFFF0000, 0xFF0000FF, kTwoThirdsRed, 0xFFFF0000}},
        {"DDS DXT3", Dxt("DXT3"), 4, 4, {0xFFFF0000, 0x000000FF, 0x00AA0055}},
        {"DDS DXT5", Dxt("DXT5"), 4, 4, {0xFFFF0000, 0x000000FF, 0xFFAA0055}},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        std::string why;
        const std::vector<uint32_t> got = Decode(c.bytes, &w, &h, &why);
        ASSERT_FALSE(got.empty()) << c.what << ": " << why;
        EXPECT_EQ(w, c.width) << c.what;
        EXPECT_EQ(h, c.height) << c.what;
        EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.begin() + long(c.pixels.size())), c.pixels) << c.what;
    }
}

TEST(ImageFormats, DamagedFilesAreRefusedWithoutPixels) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes bmpCut = Bmp24();
    bmpCut.resize(bmpCut.size() - 5);
    Bytes bmpHuge = Bmp24();
    std::memcpy(&bmpHuge[18], "\x00\x00\x01\x00", 4);  // 65536 wide
    Bytes bmpRle = Bmp8();
    bmpRle[30] = 1;
    Bytes tgaCut = Tga24Rle();
    tgaCut.resize(tgaCut.size() - 2);
    Bytes ddsCut = Dxt("DXT5");
    ddsCut.resize(ddsCut.size() - 1);
    Bytes ddsOther = Dxt("DXT1");
    std::memcpy(&ddsOther[84], "ATI2", 4);
    const Case cases[] = {
        {"BMP texels cut short", bmpCut},
        {"BMP too wide", bmpHuge},
        {"BMP run-length coded", bmpRle},
        {"TGA run cut short", tgaCut},
        {"DXT5 block cut short", ddsCut},
        {"DDS of another code", ddsOther},
        {"nothing known", Bytes{'a', 'b', 'c', 'd', 'e'}},
    };
    for (const Case& c : cases) {
        SDecodedImage image;
        std::string why;
        EXPECT_FALSE(Image_DecodePage(c.bytes.data(), c.bytes.size(), image, &why)) << c.what;
        EXPECT_EQ(image.pixels, nullptr) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

}  // namespace
