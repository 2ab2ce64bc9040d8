// Buffer range operations: fill, copy, byte blocks, base64, digests of
// ranges (against Python) and surface pixel exchange through a fake surface.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "FoundationTestSupport.h"
#include "builtins/files/Buffer_Values.h"
#include "foundation/Buffer.h"
#include "foundation/MemoryManager.h"
#include "foundation/Surface_Services.h"
#include "value/SValue.h"

namespace {

std::string Hex(const IBuffer& b) {
    std::string s;
    char tmp[4];
    for (int i = 0; i < b.GetSize(); ++i) {
        std::snprintf(tmp, sizeof tmp, i ? " %02x" : "%02x", b.GetData()[i]);
        s += tmp;
    }
    return s;
}

void Set(IBuffer& b, const std::vector<uint8_t>& bytes) {
    ASSERT_LE(bytes.size(), size_t(b.GetSize()));
    std::memcpy(b.GetData(), bytes.data(), bytes.size());
}

std::string TakeString(SValue& v) {
    if (v.Kind() != VALUE_STRING) return "<not a string>";
    std::string s = v.str;
    MEM_FREE(v.str);
    v.kind = VALUE_REAL;
    return s;
}

}  // namespace

TEST(BufferFill, AlignedMode) {
    // Alignment 1, 32-bit value over 10 bytes: two values, the last 2 bytes kept.
    Buffer_Standard a(10, eBuffer_Fixed, 1);
    std::memset(a.GetData(), 0xEE, 10);
    double v = 0x04030201;
    a.Fill(0, 10, eBuffer_U32, &v, 0, true);
    EXPECT_EQ(Hex(a), "01 02 03 04 01 02 03 04 ee ee");

    // Alignment 4, unsigned byte: every fourth offset, the three after cleared.
    Buffer_Standard b(10, eBuffer_Fixed, 4);
    std::memset(b.GetData(), 0xEE, 10);
    v = 7;
    b.Fill(0, -1, eBuffer_U8, &v, 0, true);
    EXPECT_EQ(Hex(b), "07 00 00 00 07 00 00 00 07 00");

    // Without the clear flag the skipped bytes stay; an unaligned start is skipped to.
    Buffer_Standard c(10, eBuffer_Fixed, 4);
    std::memset(c.GetData(), 0xEE, 10);
    c.m_UsedSize = 0;
    c.Fill(1, 8, eBuffer_U8, &v, 0, false);
    EXPECT_EQ(Hex(c), "ee ee ee ee 07 ee ee ee 07 ee");
    EXPECT_EQ(c.GetUsedSize(), 9);
}

TEST(BufferFill, StridedTextsAndWrap) {
    Buffer_Standard s(12, eBuffer_Fixed, 1);
    double v = 0x0201;
    s.Fill(1, 11, eBuffer_U16, &v, 5, true);  // elements at 1 and 6; at 11 only one byte remains
    EXPECT_EQ(Hex(s), "00 01 02 00 00 00 01 02 00 00 00 00");

    Buffer_Standard t(7, eBuffer_Fixed, 1);
    const char* text = "ab";
    t.Fill(0, 7, eBuffer_String, &text, 0, false);  // "ab\0" twice, one byte left
    EXPECT_EQ(Hex(t), "61 62 00 61 62 00 00");

    Buffer_Standard w(6, eBuffer_Wrap, 1);
    v = 0x04030201;
    w.Fill(4, 6, eBuffer_U32, &v, 0, false);  // from 4 across the end
    EXPECT_EQ(Hex(w), "03 04 00 00 01 02");

    // Types that cannot fill, and empty texts, do nothing.
    Buffer_Standard n(4, eBuffer_Fixed, 1);
    const char* empty = "";
    n.Fill(0, 4, eBuffer_Text, &empty, 0, true);
    n.Fill(0, 4, eBuffer_F16, &v, 0, true);
    n.Fill(0, 4, eBuffer_U64, &v, 0, true);
    n.Fill(0, 4, 77, &v, 0, true);
    n.Fill(4, 4, eBuffer_U8, &v, 0, true);
    EXPECT_EQ(Hex(n), "00 00 00 00");
}

TEST(BufferCopy, BetweenKinds) {
    Buffer_Standard wrap(10, eBuffer_Wrap, 1);
    for (int i = 0; i < 10; ++i) wrap.GetData()[i] = uint8_t(i);
    Buffer_Standard fixed(6, eBuffer_Fixed, 1);
    wrap.Copy(8, 4, &fixed, 1);
    EXPECT_EQ(Hex(fixed), "00 08 09 00 01 00");

    // Into a fixed buffer beyond its size: nothing; into a grow one: enlarged first.
    Buffer_Standard src(3, eBuffer_Fixed, 1);
    Set(src, {1, 2, 3});
    wrap.Copy(0, 3, &fixed, 6);
    EXPECT_EQ(Hex(fixed), "00 08 09 00 01 00");
    EXPECT_EQ(Buffer_CopyMemoryToBuffer(&fixed, src.GetData(), 3, 0, 3, 6, false, false, false), -1);
    Buffer_Standard grow(2, eBuffer_Grow, 1);
    src.Copy(0, -1, &grow, 5);
    EXPECT_EQ(Hex(grow), "00 00 00 00 00 01 02 03");
    EXPECT_EQ(grow.GetUsedSize(), 8);

    // Into a wrap buffer: the destination wraps.
    Buffer_Standard dw(4, eBuffer_Wrap, 1);
    src.Copy(0, 3, &dw, 3);
    EXPECT_EQ(Hex(dw), "02 03 00 01");

    // A negative offset is taken as 0 unless that side wraps.
    Buffer_Standard g2(2, eBuffer_Grow, 1);
    src.Copy(-1, 3, &g2, 0);
    EXPECT_EQ(Hex(g2), "01 02 03");
    Buffer_Standard g3(2, eBuffer_Grow, 1);
    src.Copy(1, 2, &g3, -1);
    EXPECT_EQ(Hex(g3), "02 03");
    wrap.Copy(-2, 2, &g2, 0);  // 8 and 9
    EXPECT_EQ(Hex(g2), "08 09 03");
    Buffer_Standard f2(4, eBuffer_Fixed, 1);
    src.Copy(-5, 2, &f2, -9);
    EXPECT_EQ(Hex(f2), "01 02 00 00");

    // A buffer copied into itself, overlapping and growing.
    Buffer_Standard self(4, eBuffer_Grow, 1);
    Set(self, {1, 2, 3, 4});
    self.Copy(0, 4, &self, 2);
    EXPECT_EQ(Hex(self), "01 02 01 02 03 04");
}

TEST(BufferCopy, MemoryRules) {
    const uint8_t src[5] = {1, 2, 3, 4, 5};
    uint8_t dst[4] = {};
    const struct {
        int64_t srcOff, count, dstOff;
        bool dstWrap, srcWrap;
        int64_t result;
        const char* bytes;
    } cases[] = {
        {0, -1, 0, false, false, 4, "01020304"},  // count cut to the destination
        {3, 9, 0, false, false, 2, "04050000"},   // count cut to the source
        {-7, 2, 1, false, false, 3, "00010200"},  // negative source offset: from 0
        {0, 2, -1, false, false, 2, "01020000"},  // negative destination offset: at 0
        {4, 3, 0, false, true, 3, "05010200"},    // source wraps
        {-1, 2, 0, false, true, 2, "05010000"},   // folded from below
        {0, 3, 3, true, false, 2, "02030001"},    // destination wraps
        {0, 5, -1, true, false, 4, "02030405"},   // longer than the destination: last bytes win
        {0, 2, 4, false, false, -1, "00000000"},  // destination offset past the end
    };
    for (const auto& c : cases) {
        std::memset(dst, 0, sizeof dst);
        const int64_t r = Buffer_CopyMemoryToMemory(dst, 4, src, 5, c.srcOff, c.count, c.dstOff, c.dstWrap, c.srcWrap);
        char hex[9];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", dst[0], dst[1], dst[2], dst[3]);
        EXPECT_EQ(r, c.result) << c.srcOff << "," << c.count << "," << c.dstOff;
        EXPECT_STREQ(hex, c.bytes) << c.srcOff << "," << c.count << "," << c.dstOff;
    }
    EXPECT_EQ(Buffer_CopyMemoryToMemory(dst, 4, nullptr, 5, 0, 1, 0, false, false), -1);
    EXPECT_EQ(Buffer_CopyMemoryToMemory(dst, 4, src, 0, 0, 1, 0, false, false), -1);
}

TEST(BufferBytes, GetAndSet) {
    Buffer_Standard b(5, eBuffer_Fixed, 1);
    Set(b, {1, 2, 3, 4, 5});
    uint8_t* block = nullptr;
    int64_t n = 0;
    b.GetBytes(&block, &n, 3, -1);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(block[0], 4);
    MEM_FREE(block);
    b.GetBytes(&block, &n, 99, 5);  // offset clamped to the last byte
    ASSERT_EQ(n, 1);
    EXPECT_EQ(block[0], 5);
    MEM_FREE(block);
    Buffer_Standard empty(0, eBuffer_Grow, 1);
    empty.GetBytes(&block, &n, 0, -1);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(n, 0);

    EXPECT_FALSE(b.SetBytes(nullptr, 3, 0, -1, 0));
    const uint8_t in[3] = {9, 8, 7};
    EXPECT_TRUE(b.SetBytes(in, 3, 1, -1, 3));  // bytes 8 7 at 3
    EXPECT_EQ(Hex(b), "01 02 03 08 07");
    EXPECT_TRUE(empty.SetBytes(in, 3, 0, -1, 2));  // size 0 grows
    EXPECT_EQ(Hex(empty), "00 00 09 08 07");
    EXPECT_TRUE(b.SetBytes(in, 3, -2, 2, -4));  // negative offsets count as 0
    EXPECT_EQ(Hex(b), "09 08 03 08 07");
    EXPECT_TRUE(empty.SetBytes(in, 3, -1, -1, -1));
    EXPECT_EQ(Hex(empty), "09 08 07 08 07");
    EXPECT_EQ(b.GetPosition(), 0);
}

TEST(BufferBase64, EncodeAndDecodeRanges) {
    Buffer_Standard b(5, eBuffer_Fixed, 1);
    Set(b, {'M', 'a', 'n', 'M', 'a'});
    SValue out{};
    Buffer_Base64Encode(&b, &out, 0, -1);
    EXPECT_EQ(TakeString(out), "TWFuTWE=");
    Buffer_Base64Encode(&b, &out, 3, 1);
    EXPECT_EQ(TakeString(out), "TQ==");

    // Four characters into an empty grow buffer: 3 bytes and 4 zero bytes.
    Buffer_Standard g(0, eBuffer_Grow, 1);
    EXPECT_TRUE(g.Base64Decode("TWFu", 0, -1));
    EXPECT_EQ(Hex(g), "4d 61 6e 00 00 00 00");
    EXPECT_FALSE(g.Base64Decode(nullptr, 0, -1));
    Buffer_Standard f(4, eBuffer_Fixed, 1);
    EXPECT_TRUE(f.Base64Decode("TWFu", 1, 2));
    EXPECT_EQ(Hex(f), "00 4d 61 00");
}

TEST(BufferDigest, RangesMatchPython) {
    Buffer_Standard wrap(10, eBuffer_Wrap, 1);
    for (int i = 0; i < 10; ++i) wrap.GetData()[i] = uint8_t('a' + i);
    Buffer_Standard fixed(10, eBuffer_Fixed, 1);
    std::memcpy(fixed.GetData(), wrap.GetData(), 10);

    struct Case {
        IBuffer* buffer;
        int64_t offset, size;
        std::string bytes;  // what the range covers
    };
    const Case cases[] = {
        {&wrap, 7, 6, "hijabc"},  // runs past the end and continues at the start
        {&wrap, -3, 4, "hija"},   // folded from below
        {&wrap, 2, 25, "cdefghijabcdefghijabcdefg"},
        {&fixed, 7, 6, "hij"},  // cut at the end
        {&fixed, -5, 2, "ab"},  // clamped to the start
        {&fixed, 0, -1, "abcdefghij"},
    };
    testsupport::TempDir dir;
    std::string paths;
    for (size_t i = 0; i < std::size(cases); ++i) {
        testsupport::WriteFile((dir / "r" + std::to_string(i)), cases[i].bytes);
        paths += " " + (dir / "r" + std::to_string(i));
    }
    int status = 0;
    std::istringstream lines(testsupport::Run(testsupport::CodecTool() + " digests" + paths, &status));
    ASSERT_EQ(status, 0);
    for (const auto& c : cases) {
        std::string md5, sha1, b64;
        std::getline(lines, md5);
        std::getline(lines, sha1);
        std::getline(lines, b64);
        SValue out{};
        Buffer_MD5(c.buffer, &out, c.offset, c.size);
        EXPECT_EQ(TakeString(out), md5) << c.bytes;
        Buffer_SHA1(c.buffer, &out, c.offset, c.size);
        EXPECT_EQ(TakeString(out), sha1) << c.bytes;
        if (c.buffer == &fixed) {
            Buffer_Base64Encode(c.buffer, &out, c.offset, c.size);
            EXPECT_EQ(TakeString(out), b64) << c.bytes;
        }
    }

    // An empty buffer leaves the out value unchanged.
    Buffer_Standard empty(0, eBuffer_Grow, 1);
    SValue out{};
    out.real = 5;
    out.kind = VALUE_REAL;
    Buffer_MD5(&empty, &out, 0, -1);
    Buffer_SHA1(&empty, &out, 0, -1);
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    EXPECT_EQ(out.real, 5);
}

namespace {

// A fake 2 x 2 surface with id 3 whose pixels are 4-byte words.
struct FakeSurface : ISurfacePixels {
    static inline int width = 2, height = 2;
    static inline std::vector<uint8_t> pixels;
    bool Exists(int id) override { return id == 3; }
    int GetWidth(int) override { return width; }
    int GetHeight(int) override { return height; }
    void* ReadPixels(int) override {
        auto* p = static_cast<uint8_t*>(MEM_ALLOC(pixels.size()));
        std::memcpy(p, pixels.data(), pixels.size());
        return p;
    }
    bool WritePixels(int, const void* p) override {
        std::memcpy(pixels.data(), p, pixels.size());
        return true;
    }
};

class BufferSurface : public ::testing::Test {
protected:
    void SetUp() override {
        FakeSurface::width = FakeSurface::height = 2;
        FakeSurface::pixels.resize(16);
        for (int i = 0; i < 16; ++i) FakeSurface::pixels[i] = uint8_t(0xA0 + i);
    }
    FakeSurface surface_;
    TServiceGuard<ISurfacePixels> installed_{g_SurfacePixels, &surface_};
};

}  // namespace

TEST_F(BufferSurface, GetSurfaceLeavesRowGaps) {
    // Offset 4, row gap 8: needs 4 + 2 * 16 - 8 = 28 bytes; bytes 12..19 untouched.
    Buffer_Standard b(28, eBuffer_Fixed, 1);
    std::memset(b.GetData(), 0xEE, 28);
    b.GetSurface(3, 0, 4, 8);
    EXPECT_EQ(Hex(b), "ee ee ee ee a0 a1 a2 a3 a4 a5 a6 a7 ee ee ee ee ee ee ee ee a8 a9 aa ab ac ad ae af");

    Buffer_Standard small(27, eBuffer_Fixed, 1);
    small.GetSurface(3, 0, 4, 8);
    EXPECT_EQ(small.GetData()[4], 0);
    b.GetSurface(4, 0, 0, 0);  // no such surface
}

TEST_F(BufferSurface, SetSurfaceWritesPackedRows) {
    Buffer_Standard b(20, eBuffer_Fixed, 1);
    for (int i = 0; i < 20; ++i) b.GetData()[i] = uint8_t(i);
    b.SetSurface(3, 4, 99);
    EXPECT_EQ(FakeSurface::pixels[0], 4);
    EXPECT_EQ(FakeSurface::pixels[15], 19);
    b.SetSurface(3, 5, 0);  // one byte short
    EXPECT_EQ(FakeSurface::pixels[0], 4);
}

TEST_F(BufferSurface, HostileOffsetsGapsAndSizes) {
    Buffer_Standard b(64, eBuffer_Fixed, 1);
    const int64_t values[] = {-1, INT64_MIN, INT32_MAX, INT64_MAX, int64_t(1) << 40};
    for (int64_t off : values) {
        for (int64_t gap : values) {
            b.GetSurface(3, 0, off, gap);
            b.SetSurface(3, off, gap);
        }
        b.GetSurface(3, 0, off, 0);
        b.GetSurface(3, 0, 0, off);
        b.SetSurface(3, off, 0);
    }
    // A surface whose size would overflow a naive product.
    FakeSurface::width = INT32_MAX;
    FakeSurface::height = INT32_MAX;
    b.GetSurface(3, 0, 0, 0);
    b.SetSurface(3, 0, 0);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(b.GetData()[i], 0);

    // With the graphics layer absent nothing happens.
    g_SurfacePixels.Install(nullptr);
    EXPECT_FALSE(Surface_Exists(3));
    EXPECT_EQ(Surface_GetWidth(3), -1);
    EXPECT_EQ(Surface_ReadPixels(3), nullptr);
}

// Range operations given hostile offsets, sizes and strides neither hang
// nor reach outside their buffers.
TEST(BufferRange, HostileArguments) {
    const uint32_t kinds[] = {eBuffer_Fixed, eBuffer_Grow, eBuffer_Wrap};
    const int64_t values[] = {INT64_MIN, -(int64_t(1) << 40), -2147483648LL,    -1,       0,
                              3,         2147483647LL,        int64_t(1) << 40, INT64_MAX};
    for (uint32_t kind : kinds) {
        for (int64_t size : {0, 5}) {
            for (int64_t a : values) {
                for (int64_t b : values) {
                    Buffer_Standard buf(size, kind, 4);
                    Buffer_Standard other(3, kind, 1);
                    double v = 1;
                    buf.Fill(a, b, eBuffer_U16, &v, a, true);
                    buf.Fill(b, a, eBuffer_U8, &v, 0, false);
                    if (b < (int64_t(1) << 20)) {
                        SValue out{};
                        Buffer_MD5(&buf, &out, a, b);
                        if (out.Kind() == VALUE_STRING) MEM_FREE(out.str);
                    }
                    buf.Copy(a, b, &other, a);
                    if (kind != eBuffer_Grow) other.Copy(b, a, &buf, b);
                    uint8_t* block = nullptr;
                    int64_t n = 0;
                    buf.GetBytes(&block, &n, a, b);
                    MEM_FREE(block);
                    const uint8_t bytes[4] = {1, 2, 3, 4};
                    if (kind != eBuffer_Grow && size != 0) buf.SetBytes(bytes, 4, a, b, a);
                    ASSERT_LE(buf.GetUsedSize(), buf.GetSize());
                    ASSERT_LE(other.GetSize(), 16);
                }
            }
        }
    }
}
