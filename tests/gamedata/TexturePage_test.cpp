// Texture pages: the page decoders, the page field of the entries, the
// device hook, and damaged SPRT, BGND, FONT, TPAG and TXTR chunks failing
// the load with a line naming the chunk.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Resource_TestSupport.h"
#include "foundation/MemoryManager.h"
#include "gamedata/Resource_Lists.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/TexturePage_Main.h"
#include "graphics/Graphics_TestSupport.h"
#include "graphics/Image_Decode.h"

namespace {

// Builds a RAW page block as the decoder reads it: the four-byte tag, then width, height and pixel
// format as 32-bit values, low byte first, so the texels start at byte 16. Nothing ties the texel
// count to the sizes, which lets a test pass a block that contradicts its own header.
std::vector<uint8_t> RawBlock(uint32_t w, uint32_t h, uint32_t format, std::vector<uint8_t> texels) {
    std::vector<uint8_t> b = {'R', 'A', 'W', ' '};
    for (uint32_t v : {w, h, format})
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    b.insert(b.end(), texels.begin(), texels.end());
    return b;
}

TEST(ImageDecode, RawTexelsBecomeDeviceOrder) {
    SDecodedImage image;
    // 32-bit: bytes 10, 20, 30, 40 (red, green, blue, alpha) read back as
    // blue, green, red, alpha.
    std::vector<uint8_t> b = RawBlock(1, 1, 0, {10, 20, 30, 40});
    ASSERT_TRUE(Image_DecodeRaw(b.data(), b.size(), image));
    // The pixel is copied out byte by byte because the rule under test is the order in memory. Red
    // 10 and blue 30 trade places while green and alpha stay, which gives 30, 20, 10, 40.
    uint8_t bytes[4];
    std::memcpy(bytes, image.pixels, 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{30, 20, 10, 40}));
    // The decoder hands over pixels from the memory manager, so each successful decode needs its
    // own MEM_FREE before the same image is filled again.
    MEM_FREE(image.pixels);
    // 16-bit 0x1234: alpha 4, red 3, green 2, blue 1 (0x4321 in A4R4G4B4).
    b = RawBlock(1, 1, 1, {0x34, 0x12});
    ASSERT_TRUE(Image_DecodeRaw(b.data(), b.size(), image));
    // Each four-bit channel widens to eight bits by repeating its digit: alpha 4 becomes 0x44 and
    // blue 1 becomes 0x11, so a full 0xF would reach 0xFF.
    EXPECT_EQ(image.pixels[0], 0x44332211u);
    MEM_FREE(image.pixels);
}

TEST(ImageDecode, DamagedImagesAreRefused) {
    SDecodedImage image;
    std::string why;
    // Apart from the fault it names, a case is kept plausible so that the intended check refuses
    // it. The block 8193 wide carries all its 8193 * 4 texel bytes, and the 2 x 2 block needs 16
    // bytes but has 15. Format 2 is the first value after the two used above.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"zero width", RawBlock(0, 1, 0, {1, 2, 3, 4})},
        {"wider than 8192", RawBlock(8193, 1, 0, std::vector<uint8_t>(8193 * 4))},
        {"unknown pixel format", RawBlock(1, 1, 2, {1, 2, 3, 4})},
        {"texels short by one byte", RawBlock(2, 2, 0, std::vector<uint8_t>(15))},
        {"header cut short", {'R', 'A', 'W', ' ', 1, 0}},
        {"huge size that overflows 32 bits", RawBlock(8192, 8192, 0, {})},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Image_DecodeRaw(c.bytes.data(), c.bytes.size(), image, &why)) << c.what;
        // A refusal must leave the pointer null, since callers take null to mean that there is
        // nothing to free; the loop itself frees nothing.
        EXPECT_EQ(image.pixels, nullptr);
    }
    const std::string png = ArtPNG({"#."});
    // A PNG ends with a 12-byte IEND chunk, so dropping 20 bytes also takes the last 8 bytes of
    // the chunk before it. The image data itself is damaged, not just the end marker.
    std::vector<uint8_t> cut(png.begin(), png.begin() + long(png.size()) - 20);
    EXPECT_FALSE(Image_DecodePNG(cut.data(), cut.size(), image, &why));
    EXPECT_FALSE(why.empty());
    // The whole file decodes into the image that has just been refused, so a failed decode must
    // leave the structure usable. '#' reads back as opaque red and '.' as zero in all four
    // channels.
    ASSERT_TRUE(Image_DecodePNG(reinterpret_cast<const uint8_t*>(png.data()), png.size(), image));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(image.pixels[1], 0u);
    MEM_FREE(image.pixels);
}

// The page size of 8 equals the side of big.png, so that image fills a page and dot.png has to go
// on a second one. FORMAT is a placeholder that TwoPages fills in.
const char* kTwoPages = R"({
  "name": "pages", "texture_page_size": 8, "texture_page_format": "FORMAT",
  "sprites": [{"name": "s0", "frames": ["big.png"]}, {"name": "s1", "frames": ["dot.png"]}]
})";

// The single green pixel is the last of big.png, at index 7 * 8 + 7 = 63. Reading it back shows
// that rows and columns arrive in place up to the end of the page.
std::map<std::string, std::string> PageImages() {
    return {{"big.png",
             ArtPNG({"########", "########", "########", "########", "########", "########", "########", "#######g"})},
            {"dot.png", ArtPNG({"b"})}};
}

std::string TwoPages(const char* format) {
    std::string p = kTwoPages;
    // The search is case-sensitive, so it passes over the lower-case key texture_page_format and
    // finds the placeholder; 6 is the length of that word.
    p.replace(p.find("FORMAT"), 6, format);
    return p;
}

// Each test starts from empty game data with the resource lists installed and leaves the data
// empty again, so pages of one test cannot show up in the next.
class TexturePageTest : public testing::Test {
protected:
    void SetUp() override {
        ResetGameData();
        Resources_Install();
    }
    void TearDown() override { ResetGameData(); }
};

TEST_F(TexturePageTest, PngAndRawPagesDecodeAlike) {
    for (const char* format : {"png", "raw"}) {
        const LoadResult r = PackAndLoad(TwoPages(format), PageImages());
        ASSERT_TRUE(r.load) << r.error;
        ASSERT_EQ(TexturePage_PageCount(), 2) << format;
        const TPEHandle big = Sprite_Get(0)->GetTexture(0), dot = Sprite_Get(1)->GetTexture(0);
        EXPECT_EQ(TexturePage_Get(big)->page, 0);
        EXPECT_EQ(TexturePage_Get(dot)->page, 1);
        std::vector<uint32_t> pixels;
        ASSERT_TRUE(TexturePage_ReadPixels(big, pixels));
        EXPECT_EQ(pixels[63], 0xFF00FF00u) << format;
        ASSERT_TRUE(TexturePage_ReadPixels(dot, pixels));
        // Comparing whole vectors checks the size as well: the entry must give exactly one pixel,
        // not the rest of its 8 x 8 page.
        EXPECT_EQ(pixels, std::vector<uint32_t>{0xFF0000FFu}) << format;
    }
}

TEST_F(TexturePageTest, PagesBecomeDeviceTextures) {
    // Without a device the pages keep their pixels and have no texture.
    ASSERT_TRUE(PackAndLoad(TwoPages("png"), PageImages()).load);
    EXPECT_EQ(TexturePage_GetTexture(Sprite_Get(0)->GetTexture(0)), -1);
    // The pages loaded so far were made without a device and have no textures, so the data is
    // cleared and loaded afresh once a device exists.
    ResetGameData();
    Resources_Install();

    // The device is a local of the test body and is destroyed before TearDown runs. That is why
    // the test resets the game data itself at its end, while the textures can still be released.
    wftest::GraphicsDevice device(ED3DBackend::Null, 64, 64);
    ASSERT_TRUE(device.ok());
    const LoadResult r = PackAndLoad(TwoPages("png"), PageImages());
    ASSERT_TRUE(r.load) << r.error;
    const TPEHandle big = Sprite_Get(0)->GetTexture(0), dot = Sprite_Get(1)->GetTexture(0);
    const int t0 = TexturePage_GetTexture(big), t1 = TexturePage_GetTexture(dot);
    ASSERT_NE(GR_Texture_Get(t0), nullptr);
    ASSERT_NE(GR_Texture_Get(t1), nullptr);
    EXPECT_NE(t0, t1);
    EXPECT_EQ(GR_Texture_GetEntry(t0)->width, 8);
    // A page of a size the device keeps as it is lends its pixels to its
    // texture instead of being copied; the page alone frees them.
    ASSERT_NE(TexturePage_PagePixels(0), nullptr);
    EXPECT_EQ(GR_Texture_Get(t0)->cpu, reinterpret_cast<uint8_t*>(TexturePage_PagePixels(0)->pixels));
    // A null cpuBlock shows that the texture has no pixel block of its own; were it to hold the
    // borrowed pointer there, the page's pixels could be freed twice.
    EXPECT_EQ(GR_Texture_Get(t0)->cpuBlock, nullptr);
    // Entries carry their page's texture, which graphics code finds by handle.
    EXPECT_EQ(TexturePage_Get(big)->texture, t0);
    EXPECT_EQ(g_TexturePageEntries->Find(dot), TexturePage_Get(dot));
    // Adding 2^32 leaves the low 32 bits of the handle unchanged. A lookup that cut the value to
    // 32 bits would wrongly find the entry of dot, so the full 64-bit value has to count.
    EXPECT_EQ(g_TexturePageEntries->Find(int64_t(dot) + (int64_t(1) << 32)), nullptr);
    ResetGameData();  // the pages give their textures back while the device lives
    EXPECT_EQ(GR_Texture_Get(t0), nullptr);
}

TEST_F(TexturePageTest, AnEntryOnAMissingPageDrawsNothing) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(PackAndLoad(TwoPages("png"), PageImages(), &bytes).load);
    const uint32_t entry = ChunkEntry(bytes, "TPAG", 1);
    // The page number is a signed 16-bit field in bytes 20 and 21 of the entry, so both must be
    // 0xFF to read as -1.
    bytes[entry + 20] = 0xFF;  // page -1
    bytes[entry + 21] = 0xFF;
    const LoadResult r = LoadBytes(bytes);
    ASSERT_TRUE(r.load) << r.error;
    // The load succeeds despite the missing page, so this log text is the only notice of it;
    // afterwards the entry reports texture -1 and reading its pixels fails.
    EXPECT_NE(r.log.find("what!!!!"), std::string::npos);
    const TPEHandle h = Sprite_Get(1)->GetTexture(0);
    EXPECT_EQ(TexturePage_Get(h)->page, -1);
    EXPECT_EQ(TexturePage_GetTexture(h), -1);
    std::vector<uint32_t> pixels;
    EXPECT_FALSE(TexturePage_ReadPixels(h, pixels));
}

// A page that cannot be decoded (of a kind not known, a damaged PNG, a RAW
// block of an impossible size) fails nothing else: the load goes on, the
// page keeps a texture id marked valid with no device texture, and its
// images draw nothing.
TEST_F(TexturePageTest, APageThatCannotBeDecodedKeepsAnEmptyTextureAndTheLoadGoesOn) {
    wftest::GraphicsDevice device(ED3DBackend::Null, 64, 64);
    ASSERT_TRUE(device.ok());
    std::vector<uint8_t> good;
    ASSERT_TRUE(PackAndLoad(TwoPages("png"), PageImages(), &good).load);
    const uint32_t record = ChunkEntry(good, "TXTR", 1);
    // The second word of a page record is the file offset of its image. The edits below write at
    // that offset and leave the record intact, so the fault lies in the image alone.
    const uint32_t image = GetU32(good, record + 4);
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    // A PNG has its height in bytes 20 to 23, high byte first, so flipping byte 20 turns 8 into
    // 0xFF000008 and also breaks the header's checksum. The RAW header claims a width of 0xFFFF,
    // or 65535, by a height of 1.
    struct Case {
        const char* message;
        Edit edit;
    } cases[] = {
        {"Texture page 1: image of an unknown kind", [&](auto& b) { std::memcpy(&b[image], "WHAT", 4); }},
        {"Texture page 1: damaged PNG image", [&](auto& b) { b[image + 20] ^= 0xFF; }},
        {"Texture page 1: RAW block size outside 1..8192",
         [&](auto& b) { std::memcpy(&b[image], "RAW \xFF\xFF\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00", 16); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.edit(bytes);
        const LoadResult r = LoadBytes(bytes);
        ASSERT_TRUE(r.load && r.preload) << c.message << ": " << r.error;
        EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
        EXPECT_EQ(TexturePage_PagePixels(1), nullptr) << c.message;
        EXPECT_NE(TexturePage_PagePixels(0), nullptr) << c.message;
        const int texture = TexturePage_GetTexture(Sprite_Get(1)->GetTexture(0));
        // The two lookups differ on purpose: the id must still have an entry marked valid, while
        // asking for the device texture behind it gives null. Code that draws has to handle that
        // pair.
        ASSERT_NE(GR_Texture_GetEntry(texture), nullptr) << c.message;
        EXPECT_TRUE(GR_Texture_GetEntry(texture)->valid);
        EXPECT_EQ(GR_Texture_Get(texture), nullptr) << c.message;
        // The undamaged page 0 must still get its texture, which shows that the fault stays with
        // its own page.
        EXPECT_NE(GR_Texture_Get(TexturePage_GetTexture(Sprite_Get(0)->GetTexture(0))), nullptr);
    }
}

// Holds one sprite, one background and one font, so each chunk has an entry 0 to damage. The
// sprite's two frames also fix the offsets used below: the frame count is at 56, the two frame
// slots at 60 and 64, and the mask count at 68.
const char* kAll = R"({
  "name": "damaged",
  "sprites": [{"name": "s", "frames": ["a.png", "a.png"]}],
  "backgrounds": [{"name": "b", "image": "a.png"}],
  "fonts": [{"name": "f", "image": "a.png", "glyphs": [{"char": "A", "x": 0, "y": 0, "w": 1, "h": 1}]}]
})";

TEST_F(TexturePageTest, DamagedChunksFailTheLoadNamingThem) {
    std::vector<uint8_t> good;
    ASSERT_TRUE(PackAndLoad(kAll, {{"a.png", ArtPNG({"#.", ".#"})}}, &good).load);
    const uint32_t sprite = ChunkEntry(good, "SPRT", 0), background = ChunkEntry(good, "BGND", 0);
    const uint32_t font = ChunkEntry(good, "FONT", 0), page = ChunkEntry(good, "TXTR", 0);
    // These are offsets of the chunk tags. The chunk's size follows at +4, the entry count at +8
    // and the first entry's offset at +12.
    const size_t tpag = size_t(FindChunk(good, "TPAG")), sprt = size_t(FindChunk(good, "SPRT"));
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    // Each edit changes one 32-bit value. The less obvious ones are offsets: tpag + 4 points into
    // the chunk's own header, and the TPAG case starts an entry 10 bytes before the chunk's end,
    // too few for an entry whose page field alone sits at byte 20.
    struct Case {
        const char* chunk;
        const char* message;
        Edit edit;
    } cases[] = {
        {"SPRT", "list count runs past its end", [&](auto& b) { PutU32(b, sprt + 8, 0x10000000); }},
        {"SPRT", "sprite frames run past the chunk", [&](auto& b) { PutU32(b, sprite + 56, 0x10000000); }},
        {"SPRT", "sprite frame count below -1", [&](auto& b) { PutU32(b, sprite + 56, uint32_t(-2)); }},
        {"SPRT", "outside the TPAG chunk", [&](auto& b) { PutU32(b, sprite + 60, 8); }},
        {"SPRT", "sprite masks run past the chunk", [&](auto& b) { PutU32(b, sprite + 68, 1000); }},
        {"SPRT", "sprite masks of a frame without pixels", [&](auto& b) { PutU32(b, sprite + 4, 0); }},
        {"SPRT", "string", [&](auto& b) { PutU32(b, sprite, 0x7FFFFFF0); }},
        {"SPRT", "sprite entry outside the SPRT chunk", [&](auto& b) { PutU32(b, sprt + 12, 8); }},
        {"BGND", "outside the TPAG chunk", [&](auto& b) { PutU32(b, background + 16, uint32_t(tpag + 4)); }},
        {"FONT", "font glyphs run past the chunk", [&](auto& b) { PutU32(b, font + 40, 0x01000000); }},
        {"FONT", "font glyph outside the FONT chunk", [&](auto& b) { PutU32(b, font + 44, 4); }},
        {"TPAG", "outside the TPAG chunk",
         [&](auto& b) { PutU32(b, tpag + 12, uint32_t(tpag + 8 + GetU32(b, tpag + 4) - 10)); }},
        {"TXTR", "texture page image outside the TXTR chunk", [&](auto& b) { PutU32(b, page + 4, 16); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.edit(bytes);
        const LoadResult r = LoadBytes(bytes);
        // Some faults may stop the preload and others the load proper, so it is enough that one of
        // the two fails.
        EXPECT_FALSE(r.load && r.preload) << c.message;
        EXPECT_NE(r.error.find(std::string("chunk ") + c.chunk), std::string::npos) << c.message << ": " << r.error;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    }
}

// Entries that share a record would let a small file demand far more work and memory than its size
// suggests, so overlap is refused for sprites and for page images alike.
TEST_F(TexturePageTest, EntriesSharingOneRecordCannotMultiplyTheChunk) {
    // Thirty sprites, the first with a 32 x 32 mask; every slot then names
    // the first entry, which would read its mask thirty times.
    std::string sprites;
    for (int i = 0; i < 30; ++i)
        sprites += std::string(i ? "," : "") + "{\"name\": \"s" + std::to_string(i) + "\", \"frames\": [\"" +
                   (i ? "dot" : "big") + ".png\"]}";
    std::vector<uint8_t> bytes;
    const std::vector<std::string> big(32, std::string(32, '#'));
    ASSERT_TRUE(PackAndLoad("{\"name\": \"shared\", \"sprites\": [" + sprites + "]}",
                            {{"big.png", ArtPNG(big)}, {"dot.png", ArtPNG({"#"})}}, &bytes)
                    .load);
    const size_t sprt = size_t(FindChunk(bytes, "SPRT"));
    // Slot 0 stays as it is and slots 1 to 29 are redirected to its entry. Each offset is valid
    // taken alone, so only a check across entries can catch this.
    for (uint32_t i = 1; i < 30; ++i) PutU32(bytes, sprt + 12 + 4 * i, ChunkEntry(bytes, "SPRT", 0));
    const LoadResult r = LoadBytes(bytes);
    EXPECT_FALSE(r.load);
    EXPECT_NE(r.error.find("chunk SPRT"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("sprite entries overlap"), std::string::npos) << r.error;
    // Two pages of one image.
    ASSERT_TRUE(PackAndLoad(TwoPages("png"), PageImages(), &bytes).load);
    // The second page keeps its own record; only its image offset is replaced by that of the
    // first.
    PutU32(bytes, ChunkEntry(bytes, "TXTR", 1) + 4, GetU32(bytes, ChunkEntry(bytes, "TXTR", 0) + 4));
    EXPECT_NE(LoadBytes(bytes).error.find("texture pages share one image"), std::string::npos);
}

// An entry must lie inside its page, and its untrimmed size (the size of
// a copy made of it) must not pass the largest texture: a damaged entry
// fails the load with its line instead of making a copy of gigabytes later.
TEST_F(TexturePageTest, EntriesOutsideTheirPageFailTheLoad) {
    std::vector<uint8_t> good;
    ASSERT_TRUE(PackAndLoad(kAll, {{"a.png", ArtPNG({"#.", ".#"})}}, &good).load);
    const size_t entry = GetU32(good, size_t(FindChunk(good, "TPAG")) + 12);
    // Writes a signed 16-bit field low byte first: 8193, which is 0x2001, is stored as 01 20, and
    // -1 as FF FF.
    auto put16 = [](std::vector<uint8_t>& b, size_t at, int16_t v) {
        b[at] = uint8_t(uint16_t(v));
        b[at + 1] = uint8_t(uint16_t(v) >> 8);
    };
    // The first four cases spoil the source rectangle and the last two only the full size, so each
    // reaches its own check. The value 8193 is one past the limit, the counterpart of the 8192
    // accepted at the end.
    const struct {
        size_t field;  // byte offset inside the entry
        int16_t value;
        const char* message;
    } cases[] = {
        {4, 32767, "texture-page entry outside its page"},  // source width
        {6, 32767, "texture-page entry outside its page"},  // source height
        {0, 32000, "texture-page entry outside its page"},  // source x
        {2, -1, "texture-page entry with a negative source rectangle"},
        {16, 32767, "texture-page entry larger than the largest texture"},  // full width
        {18, 8193, "texture-page entry larger than the largest texture"},   // full height
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        put16(bytes, entry + c.field, c.value);
        const LoadResult r = LoadBytes(bytes);
        EXPECT_FALSE(r.load) << c.message;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << c.field << ": " << r.error;
    }
    // The largest texture's size itself is fine.
    std::vector<uint8_t> bytes = good;
    put16(bytes, entry + 16, 8192);
    EXPECT_TRUE(LoadBytes(bytes).load);
}

}  // namespace
