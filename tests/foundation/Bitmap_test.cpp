// Bitmaps: strides and locking, copies, the loader, and the BMP reader on
// pictures written by an independent script and on damaged headers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "FoundationTestSupport.h"
#include "foundation/Bitmap.h"
#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"

namespace {

// Checks how a bitmap's stated size and its pixel block relate, and that BMP bytes end up in
// memory as the expected pixels. Setting a format, width or height allocates nothing by itself;
// Lock provides the block, a 52-byte header followed by unpadded rows. The BMP tests take a
// picture from ScriptBmp, pass it through Load, and read colours back with Pixel, which locks the
// row again. Pixel doesn't test for a null row, so those tests first assert that m_pBlock is set.
// The damaged pictures are altered copies of a good one.
std::unique_ptr<TBitmap> NewBitmap() { return std::unique_ptr<TBitmap>(TBitmap::Create()); }

// The stream is not rewound after the write, so LoadFromStream must not rely on its caller to put
// the position back to the start.
void Load(TBitmap& bmp, const std::string& bytes) {
    CStream s(0);
    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    bmp.LoadFromStream(&s);
}

// Gives the bytes in memory order, so opaque red reads "0000ffff" at 32 bits and red reads
// "0000ff" at 24. Formats other than eBitmap_32Bit are read as 3 bytes a pixel, so use it on 24
// and 32-bit pictures only.
std::string Pixel(TBitmap& bmp, int x, int y) {
    uint8_t* row = nullptr;
    int stride = 0;
    bmp.Lock(y, &row, &stride);
    const int bpp = bmp.GetFormat() == eBitmap_32Bit ? 4 : 3;
    char buf[16];
    if (bpp == 4)
        std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]);
    else
        std::snprintf(buf, sizeof buf, "%02x%02x%02x", row[x * 3], row[x * 3 + 1], row[x * 3 + 2]);
    return buf;
}

// A BMP file written by the independent script (made once per kind).
std::string ScriptBmp(const std::string& kind) {
    // The cache lasts for the whole test run, and callers get their own string, so patching one
    // leaves the cached picture intact.
    static std::map<std::string, std::string> cache;
    auto it = cache.find(kind);
    if (it != cache.end()) return it->second;
    testsupport::TempDir dir;
    int status = 0;
    testsupport::Run(testsupport::CodecTool() + " bmp " + (dir / "p.bmp") + " " + kind, &status);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns a string.
    EXPECT_EQ(status, 0);
    return cache[kind] = testsupport::ReadFile((dir / "p.bmp"));
}

}  // namespace

TEST(Bitmap, NewBitmapAndStrides) {
    auto b = NewBitmap();
    EXPECT_EQ(b->GetWidth(), 0);
    EXPECT_EQ(b->GetHeight(), 0);
    EXPECT_EQ(b->GetFormat(), eBitmap_32Bit);
    EXPECT_EQ(b->m_ChangeCount, -1);
    // Even a 0 x 0 bitmap locks to a non-null pointer: the block then holds the header alone,
    // hence the 52 below.
    EXPECT_NE(b->Lock(0, nullptr, nullptr), nullptr);
    EXPECT_EQ(b->m_BlockSize, 52);
    EXPECT_EQ(b->GetHandle(), nullptr);

    // Rows have no padding: 5 pixels in format 6 take 15 bytes, not 16. Formats 1 and 2 put
    // several pixels in a byte and round down, so 12 pixels give 1 byte and 5 give 2.
    const struct {
        int format, width, stride;
    } cases[] = {{1, 12, 1}, {2, 5, 2}, {3, 5, 5}, {4, 5, 10}, {5, 5, 10}, {6, 5, 15}, {7, 10, 40}};
    for (const auto& c : cases) {
        auto bmp = NewBitmap();
        bmp->SetFormat(c.format);
        bmp->SetWidth(c.width);
        bmp->SetHeight(4);
        uint8_t* row = nullptr;
        int stride = 0;
        // Lock returns the start of the first row whichever row is asked for; the requested row
        // comes back through the second argument.
        uint8_t* first = bmp->Lock(3, &row, &stride);
        EXPECT_EQ(stride, c.stride) << c.format;
        EXPECT_EQ(row, first + 3 * c.stride);
        EXPECT_EQ(bmp->m_BlockSize, 52 + 4 * c.stride);
        std::memset(first, 0x5A, size_t(4 * c.stride));  // the whole picture is writable
        // The count starts at -1 and the three setters raise it to 2; Lock and direct writes to
        // the pixels leave it alone.
        EXPECT_EQ(bmp->m_ChangeCount, 2);
    }
}

TEST(Bitmap, GrowingAfterLockTakesAFreshBlock) {
    auto b = NewBitmap();
    b->SetWidth(2);
    b->SetHeight(2);
    // This block is 52 + 2 * 8 = 68 bytes, while 100 rows need 852, so the next Lock cannot reuse
    // it.
    b->Lock(0, nullptr, nullptr);
    b->SetHeight(100);  // the old block is too small for 100 rows
    uint8_t* row = nullptr;
    b->Lock(99, &row, nullptr);
    ASSERT_NE(row, nullptr);
    // Row 99 starts 792 bytes into the pixels, so these 8 bytes are the very last of the 800.
    std::memset(row, 1, 8);
    EXPECT_EQ(b->m_BlockSize, 52 + 100 * 8);

    auto huge = NewBitmap();
    huge->SetWidth(1 << 20);
    huge->SetHeight(1 << 20);
    // The pixels would take 2^20 * 2^20 * 4 = 2^42 bytes, and Lock reports that it cannot provide
    // them by returning null.
    EXPECT_EQ(huge->Lock(0, &row, nullptr), nullptr);
    huge->SetWidth(-5);
    EXPECT_EQ(huge->GetWidth(), 0);
}

TEST(Bitmap, AssignCopiesPixelsOrTheirAbsence) {
    auto a = NewBitmap();
    a->SetFormat(eBitmap_24Bit);
    a->SetWidth(2);
    a->SetHeight(1);
    uint8_t* p = a->Lock(0, nullptr, nullptr);
    for (int i = 0; i < 6; ++i) p[i] = uint8_t(i + 1);
    auto b = NewBitmap();
    b->Assign(a.get());
    EXPECT_EQ(b->GetFormat(), eBitmap_24Bit);
    EXPECT_EQ(b->GetWidth(), 2);
    ASSERT_NE(b->m_pBlock, nullptr);
    EXPECT_NE(b->m_pBlock, a->m_pBlock);
    // Pixel 1 starts at byte 3 of the row, where the loop stored 4, 5 and 6.
    EXPECT_EQ(Pixel(*b, 1, 0), "040506");

    auto empty = NewBitmap();
    // This bitmap has a width but was never locked, so it has no block. Assigning it must drop the
    // pixels b already holds, not merely change b's width.
    empty->SetWidth(3);
    b->Assign(empty.get());
    EXPECT_EQ(b->m_pBlock, nullptr);
    EXPECT_EQ(b->GetWidth(), 3);
}

TEST(Bitmap, LoaderGivesIndependentCopies) {
    const uint32_t pixels[6] = {1, 2, 3, 4, 5, 6};
    std::unique_ptr<BitmapLoader> loader(BitmapLoader::Create(pixels, 3, 2));
    ASSERT_NE(loader, nullptr);
    EXPECT_FALSE(loader->HasFrames());
    EXPECT_EQ(loader->GetCount(), 1);
    EXPECT_EQ(loader->GetBitmap(1), nullptr);
    std::unique_ptr<IBitmap> one(loader->GetBitmap(0));
    // A negative index still yields a bitmap, whereas index 1, just past the only picture, yields
    // null.
    std::unique_ptr<IBitmap> two(loader->GetBitmap(-4));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(one->GetWidth(), 3);
    EXPECT_EQ(one->GetHeight(), 2);
    EXPECT_EQ(one->GetFormat(), eBitmap_32Bit);
    int stride = 0;
    uint32_t* a = reinterpret_cast<uint32_t*>(one->Lock(0, nullptr, &stride));
    uint32_t* b = reinterpret_cast<uint32_t*>(two->Lock(0, nullptr, nullptr));
    EXPECT_EQ(stride, 12);
    // Index 5 is column 2 of row 1, as 1 * 3 + 2; it follows row 0 directly because the stride of
    // 12 is exactly three pixels.
    EXPECT_EQ(a[5], 6u);
    a[5] = 99;
    EXPECT_EQ(b[5], 6u);
}

TEST(Bitmap, AttachRefusesABlockSmallerThanItsHeader) {
    const uint32_t pixels[4] = {1, 2, 3, 4};
    std::unique_ptr<BitmapLoader> loader(BitmapLoader::Create(pixels, 2, 2));
    // The copied header describes 52 + 2 * 2 * 4 = 68 bytes, 8 more than the 60 passed to
    // AttachDIB.
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(60));
    std::memcpy(block, loader->m_pBlock, 60);  // claims 2 x 2 pixels, holds 2
    auto bmp = NewBitmap();
    bmp->AttachDIB(block, 60);
    EXPECT_EQ(bmp->m_pBlock, nullptr);
}

TEST(BitmapBmp, PaletteImageBecomes32BitTopRowFirst) {
    auto bmp = NewBitmap();
    Load(*bmp, ScriptBmp("pal8"));
    ASSERT_NE(bmp->m_pBlock, nullptr);
    EXPECT_EQ(bmp->GetWidth(), 3);
    EXPECT_EQ(bmp->GetHeight(), 2);
    EXPECT_EQ(bmp->GetFormat(), eBitmap_32Bit);
    // Top row indexes 0 1 2 (red, green, blue); bytes are blue, green, red, alpha.
    EXPECT_EQ(Pixel(*bmp, 0, 0), "0000ffff");
    EXPECT_EQ(Pixel(*bmp, 1, 0), "00ff00ff");
    EXPECT_EQ(Pixel(*bmp, 2, 0), "ff0000ff");
    // The second row runs blue to red, the reverse of the first, so swapped rows would show up
    // here.
    EXPECT_EQ(Pixel(*bmp, 0, 1), "ff0000ff");
    EXPECT_EQ(Pixel(*bmp, 2, 1), "0000ffff");
}

TEST(BitmapBmp, SmallPaletteImagesUnpackHighBitsFirst) {
    auto four = NewBitmap();
    Load(*four, ScriptBmp("pal4"));
    ASSERT_NE(four->m_pBlock, nullptr);
    EXPECT_EQ(four->GetFormat(), eBitmap_32Bit);
    // Pixels 0 and 1 share a byte with the first in its high half; reading the low half first
    // would swap red and green.
    EXPECT_EQ(Pixel(*four, 0, 0), "0000ffff");
    EXPECT_EQ(Pixel(*four, 1, 0), "00ff00ff");
    EXPECT_EQ(Pixel(*four, 2, 0), "ff0000ff");
    EXPECT_EQ(Pixel(*four, 0, 1), "ff0000ff");

    auto one = NewBitmap();
    Load(*one, ScriptBmp("pal1"));
    ASSERT_NE(one->m_pBlock, nullptr);
    EXPECT_EQ(Pixel(*one, 0, 0), "000000ff");
    EXPECT_EQ(Pixel(*one, 1, 0), "ffffffff");
    EXPECT_EQ(Pixel(*one, 0, 1), "ffffffff");
    EXPECT_EQ(Pixel(*one, 1, 1), "000000ff");
}

TEST(BitmapBmp, PaddedTrueColourRows) {
    for (const char* kind : {"rgb24", "topdown24"}) {
        auto bmp = NewBitmap();
        Load(*bmp, ScriptBmp(kind));
        ASSERT_NE(bmp->m_pBlock, nullptr) << kind;
        EXPECT_EQ(bmp->GetFormat(), eBitmap_24Bit);
        int stride = 0;
        bmp->Lock(0, nullptr, &stride);
        // Three pixels take 9 bytes, which BMP pads to 12 in the file. Keeping the padding would
        // shift the second row.
        EXPECT_EQ(stride, 9);  // rows of 9 bytes, the file's padding dropped
        EXPECT_EQ(Pixel(*bmp, 0, 0), "0000ff") << kind;
        EXPECT_EQ(Pixel(*bmp, 2, 0), "ff0000") << kind;
        EXPECT_EQ(Pixel(*bmp, 0, 1), "ffffff") << kind;
        EXPECT_EQ(Pixel(*bmp, 2, 1), "808080") << kind;
    }
}

TEST(BitmapBmp, DamagedHeadersLeaveNoPixels) {
    const std::string good = ScriptBmp("pal8");
    // Overwrites four bytes in little-endian order, as BMP stores them, in a fresh copy of the
    // good picture.
    auto patch32 = [&](size_t at, uint32_t v) {
        std::string s = good;
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
        return s;
    };
    auto patch16 = [&](size_t at, uint16_t v) {
        std::string s = good;
        s[at] = static_cast<char>(v);
        s[at + 1] = static_cast<char>(v >> 8);
        return s;
    };
    // The file header takes 14 bytes, so offset 14 is the information header's size, 18 the width,
    // 22 the height, 28 the bit count, 30 the compression and 46 the number of palette colours.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"not a BMP", "PK" + good.substr(2)},
        {"empty", ""},
        {"only the magic", "BM"},
        {"headers cut short", good.substr(0, 40)},
        {"pixel rows cut short", good.substr(0, good.size() - 1)},
        {"data offset past the end", patch32(10, 0xFFFFFFF0u)},
        {"data offset inside the palette", patch32(10, 60)},
        {"zero width", patch32(18, 0)},
        {"negative width", patch32(18, 0xFFFFFFFFu)},
        {"huge width", patch32(18, 0x7FFFFFFFu)},
        {"zero height", patch32(22, 0)},
        {"most negative height", patch32(22, 0x80000000u)},
        {"huge height", patch32(22, 0x7FFFFFFFu)},
        // 32-bit rows of the widest image times the tallest overflow 64 bits.
        {"huge 32-bit width and height",
         [&] {
             std::string s = patch16(28, 32);
             for (size_t at : {size_t(18), size_t(22)})
                 for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(0x7FFFFFFFu >> (8 * i));
             // Zeroes the palette colour count, so a leftover palette size does not decide this
             // case instead of the dimensions.
             s[46] = s[47] = s[48] = s[49] = 0;
             return s;
         }()},
        {"bit count 7", patch16(28, 7)},
        {"compressed", patch32(30, 1)},
        {"palette larger than 8 bits allow", patch32(46, 257)},
        {"information header larger than the file", patch32(14, 0x10000)},
        {"information header too small", patch32(14, 12)},
    };
    for (const auto& c : cases) {
        auto bmp = NewBitmap();
        Load(*bmp, c.bytes);
        EXPECT_EQ(bmp->m_pBlock, nullptr) << c.name;
    }

    // Indexes beyond a short palette read as black.
    auto bmp = NewBitmap();
    // Only the colour count changes; the data offset still points at the same rows. Index 0 finds
    // its red entry, while index 1 has none and turns into opaque black.
    Load(*bmp, patch32(46, 1));
    ASSERT_NE(bmp->m_pBlock, nullptr);
    EXPECT_EQ(Pixel(*bmp, 0, 0), "0000ffff");
    EXPECT_EQ(Pixel(*bmp, 1, 0), "000000ff");
}
