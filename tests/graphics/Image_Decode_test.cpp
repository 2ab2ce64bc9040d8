// Image decoding: PNG, JPEG and GIF fixtures made at test time by
// tests/support/image_tool.py, compared with what Python and libjpeg's
// djpeg read from the same files; damaged and truncated files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/FileTestHelpers.h"
#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"

namespace {

// A file that is missing or cannot be opened gives an empty vector, not an error. ReadExpected and
// Check both depend on that to tell an absent file from a present one.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// What a decode should produce. When present stays false the decoder must return null.
struct SExpected {
    bool present = false;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// Reads a .bgra file: a text line with width and height, then four bytes per pixel. "3 1" and a
// newline, for example, are followed by 12 bytes. No file means the fixture must be refused, so
// the default result with present false goes back.
SExpected ReadExpected(const std::string& path) {
    SExpected e;
    const std::vector<uint8_t> bytes = ReadFile(path);
    if (bytes.empty()) return e;
    const auto newline = std::find(bytes.begin(), bytes.end(), uint8_t('\n'));
    const std::string header(bytes.begin(), newline);
    std::sscanf(header.c_str(), "%d %d", &e.width, &e.height);
    e.pixels.resize(size_t(e.width) * e.height);
    std::memcpy(e.pixels.data(), &*(newline + 1), e.pixels.size() * 4);
    e.present = true;
    return e;
}

class ImageDecode : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the tests share one set of fixtures and must not change
    // the files.
    static void SetUpTestSuite() {
        dir_ = new wftest::TempDir();
        const std::string command =
            std::string("python3 ") + WF_SOURCE_DIR + "/tests/support/image_tool.py make " + dir_->path();
        made_ = std::system(command.c_str()) == 0;
    }
    // The shared PNG decoder keeps its image between calls, so it is emptied here in case a test
    // stopped early while one was held.
    static void TearDownTestSuite() {
        PNG_FreeDecoded();
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(made_) << "image_tool.py could not make the fixtures"; }
    static std::string Path(const std::string& name) { return (*dir_) / name; }

    // Decodes a fixture and compares it with its .bgra (or expects failure).
    template <typename Decode>
    void Check(const std::string& name, const std::string& extension, Decode decode) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = ReadFile(Path(name + extension));
        // Without this, a fixture that was never made would decode to null and pass as an expected
        // refusal.
        ASSERT_FALSE(file.empty());
        const SExpected e = ReadExpected(Path(name + ".bgra"));
        int w = 0, h = 0;
        uint32_t* pixels = decode(file, &w, &h);
        if (!e.present) {
            EXPECT_EQ(pixels, nullptr);
            return;
        }
        ASSERT_NE(pixels, nullptr);
        // Both sizes must match before the loop, which indexes the decoded pixels by the expected
        // count and could otherwise run past their end.
        ASSERT_EQ(w, e.width);
        ASSERT_EQ(h, e.height);
        for (size_t i = 0; i < e.pixels.size(); ++i)
            EXPECT_EQ(pixels[i], e.pixels[i]) << "pixel " << i % size_t(w) << "," << i / size_t(w);
        MEM_FREE(pixels);
    }

    static wftest::TempDir* dir_;
    static bool made_;
};
wftest::TempDir* ImageDecode::dir_ = nullptr;
bool ImageDecode::made_ = false;

// The decoders in one shape for the checks below: the pixels, or null.
template <bool (*Decode)(const uint8_t*, size_t, SDecodedImage&)>
uint32_t* Decoded(const std::vector<uint8_t>& f, int* w, int* h) {
    SDecodedImage image;
    // On failure w and h are left untouched, so callers may read them only after a non-null
    // result.
    if (!Decode(f.data(), f.size(), image)) return nullptr;
    *w = image.width;
    *h = image.height;
    // Ownership passes to the caller, who releases the pixels with MEM_FREE.
    return image.pixels;
}
// Gives the PNG decoder exactly the three-parameter signature that Decoded takes as its template
// argument.
bool DecodePNGFile(const uint8_t* data, size_t size, SDecodedImage& out) { return Image_DecodePNG(data, size, out); }
constexpr auto DecodePNG = Decoded<DecodePNGFile>;
constexpr auto DecodeJPEG = Decoded<JPEG_Decode>;
constexpr auto DecodeGIF = Decoded<GIF_Decode>;

TEST_F(ImageDecode, PngColourTypesDepthsAndDamage) {
    for (const char* name : {"png_rgba", "png_rgb", "png_grey", "png_grey2", "png_greyalpha", "png_rgba16",
                             "png_palette", "png_palette_trns", "png_truncated", "png_not"})
        Check(name, ".png", DecodePNG);
}

TEST_F(ImageDecode, JpegMatchesDjpegAlsoWhenCutShort) {
    for (const char* name :
         {"jpeg_rgb", "jpeg_grey", "jpeg_progressive", "jpeg_red", "jpeg_truncated", "jpeg_header_only"})
        Check(name, ".jpg", DecodeJPEG);
    // Garbage and a damaged scan come back as null instead of ending the process.
    std::vector<uint8_t> bad = ReadFile(Path("jpeg_rgb.jpg"));
    // Bytes 20, 27, 34 and so on are changed; the first 20 stay intact, so the data still starts
    // as a JPEG and decoding gets past the signature.
    for (size_t i = 20; i < bad.size(); i += 7) bad[i] ^= 0x5A;
    SDecodedImage image;
    if (JPEG_Decode(bad.data(), bad.size(), image)) MEM_FREE(image.pixels);  // either outcome is fine; no crash
    // A start-of-image marker, then a frame header whose length of 2 covers only the length field
    // itself, leaving no frame data.
    const uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02};
    EXPECT_FALSE(JPEG_Decode(junk, sizeof junk, image));
    EXPECT_EQ(image.pixels, nullptr);
}

TEST_F(ImageDecode, GifFirstImageTablesAndTransparency) {
    for (const char* name : {"gif_basic", "gif_transparent", "gif_local", "gif_no_table", "gif_truncated",
                             "gif_interlaced", "gif_huge_frame", "gif_frame_too_large_for_file"})
        Check(name, ".gif", DecodeGIF);
}

TEST_F(ImageDecode, SharedPngDecoderHoldsItsImageUntilFreed) {
    const std::vector<uint8_t> first = ReadFile(Path("png_rgba.png")), second = ReadFile(Path("png_grey.png"));
    const std::vector<uint8_t> bad = ReadFile(Path("png_not.png"));
    int w, h;
    // An image still held would be returned in place of the null expected from the bad file.
    PNG_FreeDecoded();
    EXPECT_EQ(PNG_Decode(bad.data(), bad.size(), false, &w, &h), nullptr);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    uint32_t* a = PNG_Decode(first.data(), first.size(), false, &w, &h);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(w, 3);
    // Still held: the second file is not decoded.
    EXPECT_EQ(PNG_Decode(second.data(), second.size(), true, &w, &h), a);
    // Both files are 3 wide, so the pointer comparison above is what proves the first image was
    // kept.
    EXPECT_EQ(w, 3);
    PNG_FreeDecoded();
    ASSERT_NE(PNG_Decode(second.data(), second.size(), false, &w, &h), nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 1);
    PNG_FreeDecoded();
}

TEST_F(ImageDecode, EveryPrefixOfAFileIsSafe) {
    // Reads never go past the bytes given, whatever the cut.
    const struct {
        const char* name;
        uint32_t* (*decode)(const std::vector<uint8_t>&, int*, int*);
    } files[] = {
        {"png_palette_trns.png", DecodePNG}, {"jpeg_progressive.jpg", DecodeJPEG}, {"gif_local.gif", DecodeGIF}};
    for (const auto& f : files) {
        const std::vector<uint8_t> file = ReadFile(Path(f.name));
        // Starts with no bytes at all and stops one short of the whole file.
        for (size_t n = 0; n < file.size(); ++n) {
            const std::vector<uint8_t> cut(file.begin(),
                                           file.begin() + ptrdiff_t(n));  // own block: ASan sees overreads
            int w, h;
            // The result may be pixels or null, and both go straight to MEM_FREE; only the reads
            // made while decoding matter here, so w and h are not looked at.
            MEM_FREE(f.decode(cut, &w, &h));
        }
    }
}

}  // namespace
