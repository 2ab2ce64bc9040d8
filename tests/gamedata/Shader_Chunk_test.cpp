// The SHDR chunk: plain and extended entries read into the shader table, and
// damaged entries refused with the view's error, never read past the end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamedata/Shader_Chunk.h"
#include "graphics/Shader_Main.h"

namespace {

// Builds small file images in memory and passes them to Shader_LoadChunk, so a test controls each
// word of an entry. Texts and blobs go in first because entries refer to them by file offset;
// Chunk then appends the list and its entries, and a CDataView over the finished bytes feeds the
// loader. The shader table outlives a single load, so it is freed between loads.
const char* const kVertex = "float4 main(float4 p : POSITION) : POSITION { return p; }";
const char* const kPixel = "float4 main() : COLOR0 { return float4(1, 0, 0, 1); }";

// A file image: strings (u32 length, text, NUL), then the chunk's list and entries.
class ShdrFile {
public:
    // Returns the offset of the characters, not of the length word before them; zero padding keeps
    // the next item on a 4-byte boundary.
    uint32_t Text(const std::string& s) {
        Word(uint32_t(s.size()));
        const uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        while (bytes.size() % 4) bytes.push_back(0);
        return at;
    }
    uint32_t Word(uint32_t w) {
        const uint32_t at = uint32_t(bytes.size());
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
        return at;
    }
    // The list of entries (each a word list) as the chunk's payload.
    SChunk Chunk(const std::vector<std::vector<uint32_t>>& entries) {
        const uint32_t start = Word(uint32_t(entries.size()));
        std::vector<uint32_t> slots;
        // Entry offsets are not known yet, so zero words hold their places. Offsets are kept
        // rather than pointers, since growing bytes may move its storage.
        for (size_t i = 0; i < entries.size(); ++i) slots.push_back(Word(0));
        for (size_t i = 0; i < entries.size(); ++i) {
            const uint32_t at = uint32_t(bytes.size());
            for (uint32_t w : entries[i]) Word(w);
            std::memcpy(&bytes[slots[i]], &at, 4);
        }
        return SChunk{0, start, uint32_t(bytes.size()) - start};
    }
    // The eight leading bytes keep texts and blobs off offset 0, which the entries use for fields
    // left empty.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0);
};

class ShaderChunk : public ::testing::Test {
protected:
    void TearDown() override { Shader_Free(); }
};

TEST_F(ShaderChunk, PlainAndExtendedEntries) {
    ShdrFile f;
    const uint32_t name = f.Text("sh_plain"), ext = f.Text("sh_ext"), vs = f.Text(kVertex), ps = f.Text(kPixel);
    const uint32_t attr = f.Text("in_Position"), blob = f.Word(0xDEADBEEF);
    const SChunk chunk = f.Chunk({
        {name, 3, 0, 0, 0, 0, vs, ps, 0, 0, 1, attr},
        {ext, 0x80000003u, 0, 0, 0, 0, vs, ps, 0, 0, 0, 2, blob, 4, 0, 0, 0, 0, 0, 0, blob, 0, blob, 0},
    });
    // Taken only after the last append, as further growth could leave the view's pointer dangling.
    CDataView view(f.bytes.data(), f.bytes.size());
    ASSERT_TRUE(Shader_LoadChunk(view, chunk)) << view.Error();
    ASSERT_EQ(Shader_Count(), 2);
    const CShader* plain = Shader_Get(0);
    EXPECT_EQ(plain->name, "sh_plain");
    EXPECT_EQ(plain->type, 3);
    ASSERT_EQ(plain->attributes.size(), 1u);
    EXPECT_STREQ(plain->attributes[0], "in_Position");
    EXPECT_FALSE(plain->hasError) << plain->error;
    const CShader* extended = Shader_Get(1);
    EXPECT_EQ(extended->type, 3);  // without the extended form's bit
    EXPECT_EQ(extended->blobSizes[0], 4u);
    // The blob is not copied: the shader points into the file image, so f must outlive its use.
    EXPECT_EQ(extended->blobs[0], f.bytes.data() + blob);
    EXPECT_NE(extended->further[0], nullptr);
    EXPECT_EQ(Shader_FindByName("sh_ext"), 1);
    EXPECT_EQ(Shader_FindByName("sh_none"), -1);
}

TEST_F(ShaderChunk, DamagedEntriesAreRefused) {
    // 8 + 4 is the valid name offset: the first text's length word sits at 8, its characters at
    // 12. Each later case thus fails on its own damage, not on the name.
    const struct {
        const char* what;
        std::vector<uint32_t> entry;
    } cases[] = {
        {"name past the end", {0x7FFFFF00u, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"source past the end", {8 + 4, 3, 0, 0, 0, 0, 0xFFFFFFF0u, 0, 0, 0, 0}},
        {"huge attribute count", {8 + 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu}},
        {"blob past the end", {8 + 4, 0x80000003u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 8, 0x10000000u}},
        {"entry cut short", {8 + 4, 3, 0}},
    };
    for (const auto& c : cases) {
        ShdrFile f;
        f.Text("sh");
        const SChunk chunk = f.Chunk({c.entry});
        CDataView view(f.bytes.data(), f.bytes.size());
        EXPECT_FALSE(Shader_LoadChunk(view, chunk)) << c.what;
        EXPECT_TRUE(view.Failed()) << c.what;
        Shader_Free();
    }
}

}  // namespace
