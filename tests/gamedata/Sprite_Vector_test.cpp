// Vector sprites: the data read from hand-made files (items, frames,
// masks, size, box and culling radius), gradient ramps and run-length masks,
// a table of damaged files that are refused without reading past their end,
// and drawing read back as pixels (the fringe of version 6 data, none in
// version 4, palette rows, clipping layers).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Resource_TestSupport.h"
#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"
#include "gamedata/Resource_Lists.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/Sprite_Vector.h"
#include "graphics/Graphics_TestSupport.h"
#include "graphics/Texture_Main.h"

namespace {

// Writes vector data the way the format lays it out, and remembers where
// some fields are so that damaged copies can be made.
class CVectorFile {
public:
    std::vector<uint8_t> bytes;
    struct {
        size_t itemCount, bitmapLength, rampCount, pointCount, triangleIndex, fringeIndex, frameCount, objectCount,
            maskWidth, maskLength, tablesLength;
    } at{};

    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void F(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    void Matrix(float a, float d, float tx, float ty) {
        for (float v : {a, 0.0f, tx, 0.0f, d, ty, 0.0f, 0.0f, 1.0f}) F(v);
    }
    void Patch(size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = uint8_t(v >> (8 * i));
    }
};

struct SFileOptions {
    int version = 6;
    bool masks = true;
    bool bitmap = true;
    uint32_t paletteWidth = 0;  // a palette bitmap (type 5) of this width x 2 instead of raw pixels
    uint32_t fill = 0;          // the square's fill style: 0 solid, 1 gradient, 2 bitmap
    uint32_t bitmapKind = 1;    // 0 and 2 repeat, 1 and 3 clamp
    float bitmapScale = 1;      // bitmap pixels per twip, both ways
};

// A 20 x 20 pixel red square (400 twips a side) placed at (0, 0), with a
// 2 x 2 bitmap item before it and its fringe edges from version 5 on.
CVectorFile MakeFile(const SFileOptions& o = {}) {
    CVectorFile f;
    if (o.version == 4) {
        f.at.tablesLength = 0;
        f.U32(0);
    } else {
        f.at.tablesLength = 0;
        f.U32(0x80000000u);
        f.U32(uint32_t(o.version));
    }
    f.at.itemCount = f.bytes.size();
    f.U32(o.bitmap ? 2 : 1);
    if (o.bitmap) {
        f.U32(2);  // bitmap item
        f.U32(9);  // id
        if (o.paletteWidth > 0) {
            const uint32_t stride = (o.paletteWidth + 3) & ~3u;
            f.U32(5), f.U32(o.paletteWidth), f.U32(2);
            f.at.bitmapLength = f.bytes.size();
            f.U32(stride * 2), f.U32(0), f.U32(8);
            for (uint32_t y = 0; y < 2; ++y)
                for (uint32_t x = 0; x < stride; ++x) f.bytes.push_back(x < o.paletteWidth ? uint8_t((x + y) & 1) : 7);
            for (uint8_t c : {255, 0, 0, 255, 0, 0, 255, 255}) f.bytes.push_back(c);  // red, blue
        } else {
            f.U32(7), f.U32(2), f.U32(2);
            f.at.bitmapLength = f.bytes.size();
            f.U32(16), f.U32(0), f.U32(0);
            for (int i = 0; i < 4; ++i)
                for (uint8_t c : {0, 255, 0, 255}) f.bytes.push_back(c);
        }
        while (f.bytes.size() % 4) f.bytes.push_back(0);
    }
    f.U32(1);  // shape item
    f.U32(1);
    for (int i = 0; i < 4; ++i) f.U32(0);
    f.U32(1);  // one style group
    f.U32(3), f.U32(1), f.U32(1);
    f.U32(1), f.U32(0xFF0000FFu);  // solid: bytes R, G, B, A = 255, 0, 0, 255
    f.U32(2), f.U32(0);
    f.Matrix(1, 1, 0, 0);
    f.at.rampCount = f.bytes.size();
    f.U32(2);
    f.U32(0), f.U32(0xFF0000FFu), f.U32(255), f.U32(0xFFFF0000u);
    f.U32(3), f.U32(o.bitmapKind), f.U32(9);
    f.Matrix(o.bitmapScale, o.bitmapScale, 0, 0);
    f.U32(0xFF00FF00u);  // line colour
    // The sub-shape: 4 points, 4 edges, 2 triangles, no outline.
    const bool fringe = o.version >= 5;
    f.U32(0), f.U32(o.fill), f.U32(uint32_t(-1));
    f.at.pointCount = f.bytes.size();
    f.U32(4), f.U32(4), f.U32(2), f.U32(0), f.U32(0);
    if (o.version >= 5) f.U32(4), f.U32(4);
    if (o.version >= 6) f.U32(0), f.U32(0);
    const float corners[4][2] = {{0, 0}, {400, 0}, {400, 400}, {0, 400}};
    for (const auto& c : corners) f.F(c[0]), f.F(c[1]);
    for (uint32_t e = 0; e < 4; ++e) f.U32(e), f.U32((e + 1) % 4);
    f.at.triangleIndex = f.bytes.size();
    for (uint32_t i : {0, 1, 2, 0, 2, 3}) f.U32(i);
    if (fringe) {
        f.at.fringeIndex = f.bytes.size();
        for (uint32_t e = 0; e < 4; ++e) f.U32(e), f.U32((e + 1) % 4);
        const float out[4][2] = {{-0.7071f, -0.7071f}, {0.7071f, -0.7071f}, {0.7071f, 0.7071f}, {-0.7071f, 0.7071f}};
        for (const auto& v : out) f.F(v[0]), f.F(v[1]);
    }
    // Frames: one, bounds 0..400 twips; the masks.
    f.U32(0);
    f.at.frameCount = f.bytes.size();
    f.U32(1);
    f.F(0), f.F(400), f.F(0), f.F(400);
    f.U32(o.masks ? 1 : 0);
    f.at.maskWidth = f.bytes.size();
    f.U32(o.masks ? 20 : 0), f.U32(o.masks ? 20 : 0);
    f.at.objectCount = f.bytes.size();
    f.U32(1);
    f.F(0), f.F(400), f.F(0), f.F(400);
    f.U32(1), f.U32(o.bitmap ? 1 : 0), f.U32(1), f.U32(0);
    for (int i = 0; i < 4; ++i) f.U32(256);
    for (int i = 0; i < 4; ++i) f.U32(0);
    for (int i = 0; i < 4; ++i) f.F(0);
    f.Matrix(1, 1, 0, 0);
    if (o.masks) {
        // 200 empty pixels (rows 0..9), then 200 solid ones.
        f.at.maskLength = f.bytes.size();
        f.U32(4);
        for (uint8_t b : {0x7F, 0x47, 0xFF, 0xC7}) f.bytes.push_back(b);
    }
    return f;
}

bool Load(CSprite& s, const std::vector<uint8_t>& bytes, std::string* error = nullptr, int xo = 0, int yo = 0) {
    std::string unused;
    return s.LoadVector(bytes.data(), bytes.size(), xo, yo, error != nullptr ? error : &unused);
}

TEST(VectorSprite, ReadsItemsFramesMasksAndBox) {
    CSprite s;
    const CVectorFile f = MakeFile();
    ASSERT_TRUE(Load(s, f.bytes, nullptr, 10, 5));
    const SVectorData* v = s.VectorData();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->items.size(), 2u);
    EXPECT_EQ(v->items[0].kind, eVectorItem_Bitmap);
    EXPECT_EQ(v->items[0].width, 2);
    const SVectorStyleGroup& g = v->items[1].groups.at(0);
    ASSERT_EQ(g.fills.size(), 3u);
    EXPECT_EQ(g.fills[0]->colour, 0xFFFF0000u) << "stored R, G, B, A held as ARGB";
    EXPECT_EQ(g.fills[2]->bitmapItem, 0) << "the bitmap fill finds the earlier bitmap item by id";
    EXPECT_EQ(g.lineColours.at(0), 0xFF00FF00u);
    EXPECT_EQ(g.subShapes.at(0).fillTriangles.size(), 6u);
    ASSERT_EQ(v->frames.size(), 1u);
    EXPECT_FLOAT_EQ(v->frames[0].bounds[1], 20.0f) << "bounds in pixels";
    EXPECT_EQ(s.frameCount, 1);
    // Masks make a precise sprite of the mask's size; its box is the bounds.
    EXPECT_EQ(s.width, 20);
    EXPECT_EQ(s.height, 20);
    EXPECT_TRUE(s.precise);
    EXPECT_TRUE(s.masksBuilt);
    EXPECT_EQ(s.bboxMode, 0);
    EXPECT_EQ(s.bbox.left, 0);
    EXPECT_EQ(s.bbox.right, 20);
    EXPECT_EQ(s.bbox.bottom, 20);
    EXPECT_EQ(s.xOrigin, 10);
    // The farthest box corner (20, 20) from the origin (10, 5): sqrt(100 + 225).
    EXPECT_EQ(s.cullRadius, 18);
    const uint8_t* mask = s.Mask(0);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask[9 * 20 + 19], 0);
    EXPECT_EQ(mask[10 * 20 + 0], 1);
    EXPECT_TRUE(s.transparent);
}

TEST(VectorSprite, WithoutMasksTheSpriteIsNotPreciseAndSizedFromItsBounds) {
    SFileOptions o;
    o.masks = false;
    o.version = 4;
    CSprite s;
    s.bboxMode = 2;
    ASSERT_TRUE(Load(s, MakeFile(o).bytes));
    EXPECT_FALSE(s.precise);
    EXPECT_FALSE(s.masksBuilt);
    EXPECT_EQ(s.bboxMode, 0);
    EXPECT_EQ(s.width, 20);
    EXPECT_EQ(s.height, 20);
    EXPECT_TRUE(s.VectorData()->items[1].groups[0].subShapes[0].fillFringeEdges.empty()) << "version 4: no fringe";
}

TEST(VectorSprite, GradientRampColours) {
    const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    const struct {
        std::vector<SVectorRampRecord> ramp;
        int p;
        uint32_t want;
        const char* what;
    } cases[] = {
        {{}, 100, 0, "no records"},
        {{{10, red}, {255, blue}}, 5, red, "below the first ratio"},
        {{{0, red}, {255, blue}}, 128, 0xFE7F007Fu, "ratios 0 and 255 mix with f = 128"},
        {{{0, red}, {255, blue}}, 255, 0xFF0000FFu, "the last ratio"},
        {{{0, red}, {100, red}, {100, blue}}, 100, red, "two records at one ratio: f = 0"},
        {{{0, red}, {50, blue}}, 200, blue, "past the last ratio"},
        {{{0, red}, {255, blue}}, 400, blue, "positions clamp to 255"},
        {{{int32_t(0x80000000u), red}, {0x7FFFFFFF, blue}}, 0, 0xFE7F007Fu, "extreme ratios do not overflow"},
    };
    for (const auto& c : cases) EXPECT_EQ(Vector_RampColour(c.ramp, c.p), c.want) << c.what;
    int w = 0, h = 0;
    const std::vector<SVectorRampRecord> ramp = {{0, red}, {255, blue}};
    EXPECT_EQ(Vector_RampPixels(ramp, 0, &w, &h).size(), 256u);
    EXPECT_EQ(w * 1000 + h, 256001);
    const std::vector<uint32_t> radial = Vector_RampPixels(ramp, 1, &w, &h);
    ASSERT_EQ(radial.size(), 64u * 64u);
    EXPECT_EQ(radial[31 * 64 + 31], red) << "the centre texel";
    EXPECT_EQ(radial[0], blue) << "the corner, beyond the radius";
    EXPECT_TRUE(Vector_RampPixels(ramp, 2, &w, &h).empty());
}

TEST(VectorSprite, RunLengthMasks) {
    const struct {
        std::vector<uint8_t> runs;
        int width, height;
        std::vector<uint8_t> want;
    } cases[] = {
        {{0x81, 0x00, 0x80}, 2, 2, {1, 1, 0, 1}},
        {{0xFF}, 3, 1, {1, 1, 1}},     // a run longer than the mask is cut
        {{0x80}, 2, 2, {1, 0, 0, 0}},  // pixels no run reaches stay empty
        {{}, 1, 1, {0}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> mask;
        Vector_DecodeMaskRLE(c.runs.data(), c.runs.size(), c.width, c.height, mask);
        EXPECT_EQ(mask, c.want);
    }
}

// Damaged or hostile data is refused with its reason, whatever field lies.
TEST(VectorSprite, DamagedDataIsRefused) {
    const CVectorFile good = MakeFile();
    const struct {
        size_t offset;
        uint32_t value;
        const char* reason;
    } cases[] = {
        {good.at.itemCount, 0x7FFFFFFF, "items runs past"},
        {good.at.bitmapLength, 0xFFFFFFF0u, "bitmap data runs past"},
        {good.at.rampCount, 0x10000000, "gradient records runs past"},
        {good.at.pointCount, 0x20000000, "fill points runs past"},
        {good.at.triangleIndex + 8, 4, "fill triangles name a point that does not exist"},
        {good.at.fringeIndex + 4, 0x10004, "fill fringe edges name a point"},
        {good.at.frameCount, 0xFFFFFFFFu, "frames runs past"},
        {good.at.objectCount, 1000, "display objects runs past"},
        {good.at.maskWidth, 100000, "too large"},
        {good.at.maskLength, 0x7FFFFFFF, "a collision mask runs past"},
        {0, 0xFFFFFFF0u, "JPEG tables runs past"},  // the header word's low bits
    };
    for (const auto& c : cases) {
        CVectorFile bad = good;
        bad.Patch(c.offset, c.value);
        CSprite s;
        std::string error;
        EXPECT_FALSE(Load(s, bad.bytes, &error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(s.VectorData(), nullptr);
    }
    // Every truncation is refused too (the sanitizers see any read past the end).
    for (size_t n = 1; n < good.bytes.size(); ++n) {
        const std::vector<uint8_t> cut(good.bytes.begin(), good.bytes.begin() + std::ptrdiff_t(n));
        CSprite s;
        std::string error;
        EXPECT_FALSE(Load(s, cut, &error)) << "cut at " << n;
        EXPECT_NE(error.find("runs past the end"), std::string::npos) << "cut at " << n << ": " << error;
    }
    CSprite s;
    std::string error;
    EXPECT_FALSE(s.LoadVector(nullptr, 0, 0, 0, &error));
}

// ---- in the data file ----

// A 410 x 400 vector sprite with two collision masks: run-length coded they
// take a few hundred bytes where bit masks would take 41,600, and the entry
// still loads. The
// same entry with a damaged count fails the load, naming the sprite data.
TEST(VectorSpriteData, EntriesLoadAndDamagedOnesFailTheLoad) {
    const std::string project = R"({"name": "vec", "sprites": [
      {"name": "spr_big", "origin": [200, 200], "vector": {"masks": true, "shapes": [
        {"fills": [{"solid": "#00FF00"}], "polygons": [{"fill": 0, "points": [[0, 0], [400, 0], [400, 400], [0, 400]]}]}],
        "frames": [{"placements": [{"shape": 0}]}, {"placements": [{"shape": 0, "x": 10}]}]}},
      {"name": "spr_after", "frames": ["a.png"]}]})";
    const std::map<std::string, std::string> files = {{"a.png", ArtPNG({"#"})}};
    ResetGameData();
    Resources_Install();
    std::vector<uint8_t> bytes;
    const LoadResult loaded = PackAndLoad(project, files, &bytes);
    ASSERT_TRUE(loaded.load) << loaded.error;
    const CSprite* s = Sprite_Get(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, eSpriteKind_Vector);
    EXPECT_TRUE(s->vectorFromDataFile);
    EXPECT_EQ(s->frameCount, 2);
    EXPECT_EQ(s->width, 410) << "the bounds of both frames";
    EXPECT_TRUE(s->masksBuilt);
    EXPECT_EQ(s->masks.size(), 2u);
    EXPECT_EQ(s->Mask(1)[0], 0) << "frame 1's square starts at x = 10";
    EXPECT_EQ(s->Mask(1)[10], 1);
    EXPECT_EQ(s->xOrigin, 200);
    EXPECT_EQ(s->cullRadius, 290) << "from (200, 200) to the corner (410, 400)";
    const SRect frame = s->GetFrameRect(1);
    EXPECT_EQ(frame.right, 410);
    ASSERT_NE(Sprite_Get(1), nullptr);
    EXPECT_STREQ(Sprite_Get(1)->name, "spr_after");

    // The item count of the vector data (entry + 72 + 8: after the header and version).
    std::vector<uint8_t> damaged = bytes;
    const uint32_t at = ChunkEntry(bytes, "SPRT", 0) + 72 + 8;
    damaged[at + 3] = 0x7F;
    const LoadResult refused = LoadBytes(damaged);
    EXPECT_FALSE(refused.load);
    EXPECT_NE(refused.error.find("vector sprite refused: items runs past the end of the data"), std::string::npos)
        << refused.error;

    // Two list slots naming the one vector entry would read its data twice.
    std::vector<uint8_t> shared = bytes;
    const uint32_t first = ChunkEntry(bytes, "SPRT", 0), second = ChunkEntry(bytes, "SPRT", 1);
    for (size_t p = 0; p + 8 <= shared.size(); ++p)
        if (std::memcmp(&shared[p], &first, 4) == 0 && std::memcmp(&shared[p + 4], &second, 4) == 0) {
            std::memcpy(&shared[p + 4], &first, 4);
            break;
        }
    const LoadResult overlapping = LoadBytes(shared);
    EXPECT_FALSE(overlapping.load);
    EXPECT_NE(overlapping.error.find("sprite entries overlap"), std::string::npos) << overlapping.error;
    ResetGameData();
}

// ---- drawing, read back from an offscreen OpenGL device ----

class VectorDraw : public ::testing::Test {
protected:
    static constexpr int kW = 64, kH = 64;
    wftest::LeakCheckPause pause_;
    wftest::GraphicsDevice dev_{ED3DBackend::OpenGL, kW, kH};
    SVectorAntiAlias savedAA_ = g_VectorAntiAlias;
    void SetUp() override {
        ASSERT_TRUE(dev_.ok()) << "no OpenGL 3.3 device under the offscreen driver";
        GR_Start_Frame();
        GR_D3D_Clear(0x000000, 1, 0, 7);
    }
    void TearDown() override {
        g_VectorAntiAlias = savedAA_;
        GR_End_Frame(true);
    }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kW + x] & 0xFFFFFF; }
};

// With the fringe switched on, version 6 data adds six vertices an edge;
// version 4 data has no fringe to add.
TEST_F(VectorDraw, FringeOnlyFromDataThatHasIt) {
    g_VectorAntiAlias.on = true;
    for (const int version : {4, 6}) {
        SFileOptions o;
        o.version = version;
        CSprite s;
        ASSERT_TRUE(Load(s, MakeFile(o).bytes));
        s.kind = eSpriteKind_Vector;
        const int before = wftest::VerticesUsed();
        s.Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(wftest::VerticesUsed() - before, version == 4 ? 6 : 6 + 4 * 6) << "version " << version;
    }
    const std::vector<uint32_t> pixels = wftest::ReadBackBuffer();
    // The square at its colour times the draw colour: 255 * 255 >> 8 (and
    // blended at that alpha).
    EXPECT_GE(At(pixels, 20, 20), 0xFD0000u);
    EXPECT_LE(At(pixels, 20, 20), 0xFE0000u);
    EXPECT_EQ(At(pixels, 5, 20), 0u);
}

// Tiling covers the area with whole frames both ways (the tile flags are not
// used): columns = ceil(area width / tile width) + 1, rows likewise; a
// stretched draw is one frame. Each frame of this sprite is six vertices.
TEST_F(VectorDraw, TiledAndStretchedFrames) {
    SFileOptions o;
    o.version = 4;
    CSprite s;
    ASSERT_TRUE(Load(s, MakeFile(o).bytes));  // 20 x 20
    s.kind = eSpriteKind_Vector;
    const struct {
        float xscale, yscale, areaWidth, areaHeight;
        int frames;
    } cases[] = {
        {-1, 1, 100, 20, 6 * 2},
        {1, 1, 30, 30, 3 * 3},
        {0.5f, 2, 20, 40, 3 * 2},
        {0, 1, 100, 100, 0},
    };
    for (const auto& c : cases) {
        const int before = wftest::VerticesUsed();
        s.DrawTiled(0, 3, 3, c.xscale, c.yscale, false, false, 0, 0, c.areaWidth, c.areaHeight, 0xFFFFFF, 1);
        EXPECT_EQ(wftest::VerticesUsed() - before, c.frames * 6) << c.xscale << " x " << c.yscale;
    }
    GR_D3D_Clear(0x000000, 1, 0, 7);
    s.DrawStretched(0, 8, 8, 40, 10, 0xFFFFFF, 1);
    const std::vector<uint32_t> pixels = wftest::ReadBackBuffer();
    EXPECT_GE(At(pixels, 46, 16), 0xFD0000u) << "40 pixels wide, in the square's red (blended at alpha 254)";
    EXPECT_LE(At(pixels, 46, 16), 0xFE0000u);
    EXPECT_EQ(At(pixels, 46, 20), 0u) << "10 pixels high";
}

// A palette bitmap 3 pixels wide reads rows of 4 bytes; the colours come
// from the palette's R, G, B, A entries.
TEST_F(VectorDraw, PaletteRowsArePaddedToFourBytes) {
    SFileOptions o;
    o.paletteWidth = 3;
    CSprite s;
    ASSERT_TRUE(Load(s, MakeFile(o).bytes));
    const SVectorItem& item = s.VectorData()->items[0];
    ASSERT_EQ(item.width, 3);
    ASSERT_EQ(item.height, 2);
    // The texture has the image's own size.
    CDeviceTexture* t = GR_Texture_Get(item.texture);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Width(), 3);
    EXPECT_EQ(t->Height(), 2);
    auto* texels = static_cast<uint32_t*>(GR_D3D_ReadTexturePixels(t, 0, 0, 3, 2));
    ASSERT_NE(texels, nullptr);
    const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    const std::vector<uint32_t> want = {red, blue, red, blue, red, blue};
    EXPECT_EQ(std::vector<uint32_t>(texels, texels + 6), want);
    MEM_FREE(texels);
}

// A bitmap fill of an image 3 pixels wide, each image pixel 8 screen pixels
// wide, draws bands of 8 in every column of the image, and a repeating fill
// starts again at the image's own edge. Rows of the image: red, blue, red and
// blue, red, blue; the sprite is drawn twice its size, at a quarter pixel
// so that no pixel centre falls on a band's edge.
TEST_F(VectorDraw, BitmapFillsOfAnySizeDrawUndistorted) {
    auto bands = [](const std::vector<uint32_t>& pixels, int y) {
        std::string runs;
        char last = 0;
        int length = 0;
        for (int x = 0; x < kW; ++x) {
            const uint32_t c = At(pixels, x, y);
            const char k = c == 0                               ? '.'
                           : (c >> 16) > 200 && (c & 0xFF) < 50 ? 'R'
                           : (c & 0xFF) > 200 && (c >> 16) < 50 ? 'B'
                                                                : '?';
            if (k != last && length > 0) runs += last + std::to_string(length);
            length = k == last ? length + 1 : 1;
            last = k;
        }
        return runs + last + std::to_string(length);
    };
    const struct {
        uint32_t kind;
        const char* row0;
        const char* row1;
    } cases[] = {
        {0, ".4R8B8R16B8.20", ".4B8R8B16R8.20"},  // repeating: the image again after 24 pixels
        {1, ".4R8B8R24.20", ".4B8R8B24.20"},      // clamped: the last column goes on
    };
    for (const auto& c : cases) {
        SFileOptions o;
        o.paletteWidth = 3;
        o.fill = 2;
        o.bitmapKind = c.kind;
        o.bitmapScale = 1.0f / 80;  // 4 pixels a bitmap pixel at scale 1
        CSprite s;
        ASSERT_TRUE(Load(s, MakeFile(o).bytes));
        s.kind = eSpriteKind_Vector;
        GR_D3D_Clear(0x000000, 1, 0, 7);
        s.Draw(0, 4.25f, 4.25f, 2, 2, 0, 0xFFFFFF, 1);
        const std::vector<uint32_t> pixels = wftest::ReadBackBuffer();
        EXPECT_EQ(bands(pixels, 8), c.row0) << "kind " << c.kind;
        EXPECT_EQ(bands(pixels, 16), c.row1) << "kind " << c.kind;
    }
}

// ---- bitmap items of JPEG data ----

struct SBitmapItem {
    uint32_t type;
    std::vector<uint8_t> data, alpha;
};

// Vector data holding only bitmap items (and the JPEG tables), no frames.
std::vector<uint8_t> BitmapFile(const std::vector<uint8_t>& tables, const std::vector<SBitmapItem>& items) {
    CVectorFile f;
    f.U32(0x80000000u | uint32_t(tables.size()));
    f.U32(6);
    f.bytes.insert(f.bytes.end(), tables.begin(), tables.end());
    while (f.bytes.size() % 4) f.bytes.push_back(0);
    f.U32(uint32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        const SBitmapItem& b = items[i];
        f.U32(2), f.U32(uint32_t(i)), f.U32(b.type), f.U32(0), f.U32(0);
        f.U32(uint32_t(b.data.size())), f.U32(uint32_t(b.alpha.size())), f.U32(0);
        f.bytes.insert(f.bytes.end(), b.data.begin(), b.data.end());
        f.bytes.insert(f.bytes.end(), b.alpha.begin(), b.alpha.end());
        while (f.bytes.size() % 4) f.bytes.push_back(0);
    }
    f.U32(0), f.U32(0);
    for (int i = 0; i < 4; ++i) f.F(0);
    f.U32(0), f.U32(0), f.U32(0);
    return f.bytes;
}

// A 4 x 2 blue JPEG made by libjpeg's cjpeg; empty when the tool is missing.
std::vector<uint8_t> BlueJPEG() {
    const std::string base = testing::TempDir() + "/vector_blue_" + std::to_string(::getpid());
    {
        std::ofstream ppm(base + ".ppm", std::ios::binary);
        ppm << "P6 4 2 255\n";
        for (int i = 0; i < 8; ++i) ppm.write("\0\0\xff", 3);
    }
    const std::string command = "cjpeg -quality 100 '" + base + ".ppm' > '" + base + ".jpg' 2>/dev/null";
    std::vector<uint8_t> out;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(base + ".jpg", std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove((base + ".ppm").c_str());
    std::remove((base + ".jpg").c_str());
    return out;
}

// The JPEG as shared tables (start, quantisation and Huffman tables, end)
// and the image without them (start, the other segments and the scan).
void SplitJPEG(const std::vector<uint8_t>& jpg, std::vector<uint8_t>& tables, std::vector<uint8_t>& image) {
    tables = {0xFF, 0xD8};
    image = {0xFF, 0xD8};
    size_t p = 2;
    while (p + 4 <= jpg.size()) {
        const uint8_t marker = jpg[p + 1];
        if (marker == 0xDA) {
            image.insert(image.end(), jpg.begin() + std::ptrdiff_t(p), jpg.end());
            break;
        }
        const size_t length = size_t(jpg[p + 2]) << 8 | jpg[p + 3];
        std::vector<uint8_t>& out = marker == 0xDB || marker == 0xC4 ? tables : image;
        out.insert(out.end(), jpg.begin() + std::ptrdiff_t(p), jpg.begin() + std::ptrdiff_t(p + 2 + length));
        p += 2 + length;
    }
    tables.push_back(0xFF);
    tables.push_back(0xD9);
}

// JPEG items: plain (type 1), with a zlib alpha block (type 2, whose bytes
// become the pixels' alpha, a short block leaving the rest), and split from
// the shared tables (type 0).
TEST_F(VectorDraw, JpegBitmapsWithAlphaAndSharedTables) {
    const std::vector<uint8_t> jpg = BlueJPEG();
    if (jpg.empty()) GTEST_SKIP() << "cjpeg is not installed";
    std::vector<uint8_t> tables, image;
    SplitJPEG(jpg, tables, image);
    // An alpha block for 6 of the 8 pixels.
    CStream raw(0), packed(0);
    const uint8_t alphas[6] = {0, 40, 80, 120, 160, 200};
    raw.WriteBuffer(alphas, 6);
    raw.m_Size = raw.GetPosition();
    packed.ZCompressStream(&raw);
    const auto* block = static_cast<const uint8_t*>(packed.GetMemory());
    const std::vector<uint8_t> zlib(block + 4, block + packed.GetPosition());

    CSprite s;
    ASSERT_TRUE(Load(s, BitmapFile(tables, {{1, jpg, {}}, {2, jpg, zlib}, {0, image, {}}, {0, {0xFF, 0xD8}, {}}})));
    const SVectorData* v = s.VectorData();
    ASSERT_EQ(v->items.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SVectorItem& item = v->items[i];
        ASSERT_EQ(item.width, 4);
        ASSERT_EQ(item.height, 2);
        auto* texels = static_cast<uint32_t*>(GR_D3D_ReadTexturePixels(GR_Texture_Get(item.texture), 0, 0, 4, 2));
        ASSERT_NE(texels, nullptr);
        for (int p = 0; p < 8; ++p) {
            EXPECT_LE((texels[p] >> 16) & 0xFF, 3u) << "pixel " << p;
            EXPECT_LE((texels[p] >> 8) & 0xFF, 3u) << "pixel " << p;
            EXPECT_GE(texels[p] & 0xFF, 0xFCu) << "pixel " << p;
            const uint32_t alpha = texels[p] >> 24;
            EXPECT_EQ(alpha, i == 1 && p < 6 ? alphas[p] : 255u) << "pixel " << p;
        }
        MEM_FREE(texels);
    }
    EXPECT_EQ(v->items[3].texture, -1) << "data that does not decode leaves the item without a texture";
}

}  // namespace
