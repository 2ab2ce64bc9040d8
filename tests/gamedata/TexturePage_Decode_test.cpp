// Texture pages decoded ahead on worker threads: the load that takes them
// must see and log exactly what a load that decodes every page itself does,
// for good files, pages that cannot be decoded and damaged TXTR chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "Resource_TestSupport.h"
#include "foundation/MemoryManager.h"
#include "gamedata/GameData_File.h"
#include "gamedata/Resource_Lists.h"
#include "gamedata/TexturePage_Decode.h"
#include "gamedata/TexturePage_Main.h"
#include "graphics/Graphics_TestSupport.h"

namespace {

const char* kPages = R"({
  "name": "pages", "texture_page_size": 8, "texture_page_format": "FORMAT",
  "sprites": [{"name": "s0", "frames": ["big.png"]}, {"name": "s1", "frames": ["dot.png"]},
              {"name": "s2", "frames": ["big.png"]}]
})";

std::string Project(const char* format) {
    std::string p = kPages;
    p.replace(p.find("FORMAT"), 6, format);
    return p;
}

std::map<std::string, std::string> Images() {
    return {{"big.png",
             ArtPNG({"########", "#.######", "########", "########", "########", "########", "########", "#######g"})},
            {"dot.png", ArtPNG({"b"})}};
}

// What a load leaves behind: its result, its log and every page's pixels.
struct SOutcome {
    LoadResult result;
    std::vector<std::vector<uint32_t>> pages;
};

SOutcome Load(const std::vector<uint8_t>& bytes, bool ahead) {
    ResetGameData();
    Resources_Install();
    SOutcome out;
    if (ahead) {
        // As the start-up does: the file in memory, then the workers start.
        uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC_RAW(bytes.size() + 1));
        std::memcpy(block, bytes.data(), bytes.size());
        GameData_SetFile(block, bytes.size(), "test.win");
        TexturePage_StartDecode(block, bytes.size());
        testing::internal::CaptureStdout();
        out.result.preload = Runner_PreloadChunks(block, bytes.size());
        if (out.result.preload) out.result.load = Runner_LoadChunks(block, bytes.size());
        TexturePage_DropDecoded();
        out.result.log = testing::internal::GetCapturedStdout();
        out.result.error = GameData_LoadError();
    } else {
        out.result = LoadBytes(bytes);
    }
    for (int page = 0; page < TexturePage_PageCount(); ++page) {
        const SDecodedImage* image = TexturePage_PagePixels(page);
        out.pages.push_back(image == nullptr
                                ? std::vector<uint32_t>()
                                : std::vector<uint32_t>(image->pixels, image->pixels + image->width * image->height));
    }
    return out;
}

void ExpectSame(const std::vector<uint8_t>& bytes, const std::string& what) {
    const SOutcome plain = Load(bytes, false);
    const SOutcome ahead = Load(bytes, true);
    EXPECT_EQ(ahead.result.preload, plain.result.preload) << what;
    EXPECT_EQ(ahead.result.load, plain.result.load) << what;
    EXPECT_EQ(ahead.result.error, plain.result.error) << what;
    EXPECT_EQ(ahead.result.log, plain.result.log) << what;
    EXPECT_EQ(ahead.pages, plain.pages) << what;
}

class TexturePageDecodeTest : public testing::Test {
protected:
    void SetUp() override {
        ResetGameData();
        Resources_Install();
    }
    void TearDown() override {
        TexturePage_DropDecoded();
        ResetGameData();
    }
};

TEST_F(TexturePageDecodeTest, PagesDecodedAheadLoadAsPagesDecodedInPlace) {
    wftest::GraphicsDevice device(ED3DBackend::Null, 64, 64);
    ASSERT_TRUE(device.ok());
    for (const char* format : {"png", "raw"}) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(PackAndLoad(Project(format), Images(), &bytes).load) << format;
        const SOutcome ahead = Load(bytes, true);
        ASSERT_TRUE(ahead.result.load) << ahead.result.error;
        ASSERT_GE(ahead.pages.size(), 2u);
        EXPECT_EQ(ahead.pages[0][63], 0xFF00FF00u) << format;
        EXPECT_EQ(ahead.pages[0][9], 0u) << format;
        // Every page has its device texture.
        for (int page = 0; page < TexturePage_PageCount(); ++page)
            EXPECT_NE(GR_Texture_Get(TexturePage_PageTexture(page)), nullptr) << format << " page " << page;
        ExpectSame(bytes, format);
    }
}

// Pages the workers cannot decode are decoded again by the reader, which
// logs the fault in its place; damaged lists are left to the reader too.
TEST_F(TexturePageDecodeTest, FaultsAreReportedAsWithoutTheWorkers) {
    std::vector<uint8_t> good;
    ASSERT_TRUE(PackAndLoad(Project("png"), Images(), &good).load);
    const long chunk = FindChunk(good, "TXTR");
    ASSERT_GT(chunk, 0);
    const uint32_t record = ChunkEntry(good, "TXTR", 1);
    const uint32_t image = GetU32(good, record + 4);
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* what;
        Edit edit;
    } cases[] = {
        {"image of an unknown kind", [&](auto& b) { std::memcpy(&b[image], "WHAT", 4); }},
        {"damaged PNG", [&](auto& b) { b[image + 20] ^= 0xFF; }},
        {"image offset past the chunk", [&](auto& b) { PutU32(b, record + 4, uint32_t(b.size() + 100)); }},
        {"record offset before the chunk", [&](auto& b) { PutU32(b, size_t(chunk) + 8 + 8, 4); }},
        {"huge page count", [&](auto& b) { PutU32(b, size_t(chunk) + 8, 0x7FFFFFFF); }},
        {"two records, one image", [&](auto& b) { PutU32(b, record + 4, GetU32(b, ChunkEntry(b, "TXTR", 0) + 4)); }},
        {"chunk size past the end", [&](auto& b) { PutU32(b, size_t(chunk) + 4, 0xFFFFFFF0u); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.edit(bytes);
        ExpectSame(bytes, c.what);
    }
    // Seeded random damage anywhere in the chunk.
    std::mt19937 random(38);
    const size_t start = size_t(chunk) + 8, size = GetU32(good, size_t(chunk) + 4);
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> bytes = good;
        for (int k = 0; k < 3; ++k) bytes[start + random() % size] = uint8_t(random());
        ExpectSame(bytes, "random damage, round " + std::to_string(round));
    }
}

// A load that never reaches its pages (or a second file) leaves nothing behind.
TEST_F(TexturePageDecodeTest, UntakenPagesAreFreedAndOtherFilesIgnoreThem) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(PackAndLoad(Project("png"), Images(), &bytes).load);
    std::vector<uint8_t> copy = bytes;
    TexturePage_StartDecode(copy.data(), copy.size());
    SDecodedImage image;
    const uint32_t data = GetU32(copy, ChunkEntry(copy, "TXTR", 0) + 4);
    // Another file at another address takes nothing.
    std::vector<uint8_t> other = bytes;
    EXPECT_FALSE(TexturePage_TakeDecoded(other.data(), data, image));
    ASSERT_TRUE(TexturePage_TakeDecoded(copy.data(), data, image));
    EXPECT_EQ(image.width, 8);
    MEM_FREE(image.pixels);
    // Taken once only.
    EXPECT_FALSE(TexturePage_TakeDecoded(copy.data(), data, image));
    TexturePage_DropDecoded();
    EXPECT_FALSE(TexturePage_TakeDecoded(copy.data(), GetU32(copy, ChunkEntry(copy, "TXTR", 1) + 4), image));
}

// A file of one TXTR page whose image is only a PNG header of that size.
std::vector<uint8_t> OneHeaderPage(uint32_t width, uint32_t height) {
    std::vector<uint8_t> b;
    const auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    const auto be32 = [&b](uint32_t v) {
        for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
    };
    b = {'F', 'O', 'R', 'M'};
    u32(0);
    b.insert(b.end(), {'T', 'X', 'T', 'R'});
    u32(0);
    u32(1);   // one page,
    u32(24);  // its record at 24,
    u32(0);
    u32(32);  // its image at 32
    b.insert(b.end(), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    be32(13);
    b.insert(b.end(), {'I', 'H', 'D', 'R'});
    be32(width);
    be32(height);
    b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    const uint32_t chunk = uint32_t(b.size() - 16), form = uint32_t(b.size() - 8);
    std::memcpy(&b[4], &form, 4);
    std::memcpy(&b[12], &chunk, 4);
    return b;
}

// While the workers run, a page of a few megabytes holds a block of the
// heap the size of its texture storage; it is given back when the page is
// taken (its texture is made next) or with the untaken pages.
TEST_F(TexturePageDecodeTest, PagesOfAFewMegabytesHoldAHeapReserveUntilTaken) {
    struct Case {
        uint32_t width, height;
        int64_t reserve;  // at least
    };
    const Case cases[] = {{1000, 600, int64_t(4) << 20}, {2048, 2048, int64_t(16) << 20}, {16, 16, 0}, {8192, 8192, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const std::vector<uint8_t> bytes = OneHeaderPage(c.width, c.height);
        for (const bool take : {true, false}) {
            const int64_t before = MemoryManager::BytesInUse();
            TexturePage_StartDecode(bytes.data(), bytes.size());
            const int64_t held = MemoryManager::BytesInUse() - before;
            EXPECT_GE(held, c.reserve);
            EXPECT_LT(held, c.reserve + (int64_t(1) << 20));
            if (take) {
                SDecodedImage image;
                EXPECT_FALSE(TexturePage_TakeDecoded(bytes.data(), 32, image));  // a header only: the reader's
                EXPECT_EQ(MemoryManager::BytesInUse(), before);
            }
            TexturePage_DropDecoded();
            EXPECT_EQ(MemoryManager::BytesInUse(), before);
        }
    }
}

}  // namespace
