// Fonts from font files: read through the file areas, measured from the
// face's metrics, drawn from the glyph cache at two sizes inside the box
// they measure, the least recently used cells reused, and files that cannot
// be read refused with their messages.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/FileTestHelpers.h"
#include "foundation/LoadSave.h"
#include "gamedata/Font_File.h"
#include "gamedata/Font_Main.h"
#include "gamedata/Text_Draw.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Graphics_TestSupport.h"

namespace {

constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontFile : public ::testing::Test {
protected:
    static constexpr int kW = 320, kH = 160;
    wftest::TempDir tmp_;
    wftest::ScopedEnv xdg_{"XDG_DATA_HOME", (tmp_ / "data").c_str()};
    wftest::ScopedCwd cwd_{tmp_.MakeDir("game")};
    wftest::LeakCheckPause pause_;
    wftest::GraphicsDevice dev_{ED3DBackend::OpenGL, kW, kH};

    void SetUp() override {
        ASSERT_TRUE(dev_.ok()) << "no OpenGL 3.3 device under the offscreen driver";
        LoadSave_Reset();
        LoadSave_SetGameDirectory((tmp_ / "game").c_str());
        LoadSave_SetSaveArea("FontGame", false);
        if (!std::filesystem::exists(kSystemFont)) GTEST_SKIP() << "no DejaVu font on this machine";
        std::filesystem::copy_file(kSystemFont, tmp_ / "game/sans.ttf");
        Font_Init();
        GR_Text_Reset();
        GR_SetColour(0xFFFFFF);
    }
    void TearDown() override {
        GR_Text_Shutdown();
        Font_Init();
        LoadSave_Reset();
    }
    int Add(int size) {
        auto* font = new CFontWF();
        font->CreateFromFile("sans.ttf", size, false, false, 32, 127);
        return Font_AddLoaded(font);
    }
    // The lit pixels' box {left, top, right + 1, bottom + 1}.
    static std::vector<int> Ink() {
        const auto p = wftest::ReadBackBuffer();
        int l = kW, t = kH, r = -1, b = -1;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if ((p[size_t(y) * kW + x] & 0xFFFFFF) != 0)
                    l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
        return {l, t, r + 1, b + 1};
    }
};

TEST_F(FontFile, TwoSizesDrawInsideWhatTheyMeasure) {
    int widths[2], heights[2];
    const int sizes[2] = {12, 24};
    for (int i = 0; i < 2; ++i) {
        GR_Text_SetFont(Add(sizes[i]));
        ASSERT_FALSE(Font_Get(g_Text.font)->Glyphs().empty());
        widths[i] = GR_Text_Width("HIH", -1, -1);
        heights[i] = GR_Text_Height("HIH", -1, -1);
        GR_Start_Frame();
        GR_D3D_Clear(0x000000, 1, 0, 7);
        GR_Text_Draw(20, 30, "HIH", -1, -1);
        const auto ink = Ink();
        GR_End_Frame(true);
        // "H" and "I" have small side bearings and no descenders: the ink
        // fills the measured box but for a couple of pixels at the sides
        // and the space below the baseline.
        EXPECT_GE(ink[0], 20);
        EXPECT_LE(ink[0], 20 + 3);
        EXPECT_LE(ink[2], 20 + widths[i]);
        EXPECT_GE(ink[2], 20 + widths[i] - 3);
        EXPECT_GE(ink[1], 30);
        EXPECT_LE(ink[3], 30 + heights[i]);
        EXPECT_GE(ink[3], 30 + heights[i] * 2 / 3);
    }
    EXPECT_NEAR(widths[1], 2 * widths[0], 3);
    EXPECT_NEAR(heights[1], 2 * heights[0], 3);
}

TEST_F(FontFile, CacheReusesTheLeastRecentCell) {
    GR_Text_SetFont(Add(200));  // a few dozen cells on the cache texture
    const CFontWF* font = Font_Get(g_Text.font);
    ASSERT_NE(font, nullptr);
    const SFontGlyph* a = font->FindGlyph(u'A');
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->x, -1);
    for (char16_t c = u'B'; c <= u'z'; ++c) font->FindGlyph(c);
    EXPECT_EQ(a->x, -1) << "the first glyph's cell went to a later one";
    font->FindGlyph(u'A');
    EXPECT_NE(a->x, -1);
    // Drawing after many evictions still draws.
    GR_Start_Frame();
    GR_D3D_Clear(0x000000, 1, 0, 7);
    GR_Text_Draw(0, 0, "A", -1, -1);
    EXPECT_LT(Ink()[0], kW);
    GR_End_Frame(true);
}

TEST_F(FontFile, UnreadableFilesGiveEmptyFonts) {
    tmp_.WriteFile("game/broken.ttf", "not a font at all");
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"missing.ttf", "FreeType :: unable to find font file missing.ttf\n"},
        {"broken.ttf", "Unable to open font file broken.ttf\n"},
    };
    for (const Case& c : cases) {
        wftest::ConsoleRecorder log;
        CFontWF font;
        EXPECT_FALSE(font.CreateFromFile(c.name, 12, false, false, 32, 127)) << c.name;
        EXPECT_TRUE(font.Glyphs().empty());
        EXPECT_EQ(font.TextWidth(u"abc"), 0);
        EXPECT_NE(log.text.find(c.message), std::string::npos) << log.text;
    }
}

// A face whose units per em were damaged from 2048 to 16 has every metric
// 128 times too large: its cells stay within the size's limit and its
// glyphs, far larger than their cells, are left clear instead of rendering
// millions of pixels each frame. The sound face renders as before.
TEST_F(FontFile, ADamagedFaceStaysWithinItsCells) {
    std::string bytes = wftest::ReadFileText(tmp_ / "game/sans.ttf");
    const auto u16 = [&](size_t at) { return size_t(uint8_t(bytes[at])) << 8 | uint8_t(bytes[at + 1]); };
    size_t head = 0;
    for (size_t i = 0, n = u16(4); i < n; ++i)
        if (bytes.compare(12 + 16 * i, 4, "head") == 0)
            head = size_t(uint8_t(bytes[12 + 16 * i + 8])) << 24 | u16(12 + 16 * i + 9) << 8 |
                   uint8_t(bytes[12 + 16 * i + 11]);
    ASSERT_NE(head, 0u) << "no head table";
    ASSERT_EQ(u16(head + 18), 2048u) << "units per em";
    bytes[head + 18] = 0, bytes[head + 19] = 16;
    tmp_.WriteFile("game/damaged.ttf", bytes);

    const struct {
        const char* file;
        bool rendersGlyphs;
    } cases[] = {{"damaged.ttf", false}, {"sans.ttf", true}};
    for (const auto& c : cases) {
        auto* font = new CFontWF();
        ASSERT_TRUE(font->CreateFromFile(c.file, 24, false, false, 32, 127)) << c.file;
        GR_Text_SetFont(Font_AddLoaded(font));
        const uint64_t before = FontFile_RenderedPixels();
        for (int frame = 0; frame < 3; ++frame) {
            GR_Start_Frame();
            GR_D3D_Clear(0x000000, 1, 0, 7);
            GR_Text_Draw(0, 0, "The quick brown fox jumps", -1, -1);
            GR_End_Frame(true);
        }
        const uint64_t rendered = FontFile_RenderedPixels() - before;
        // At most a cell's worth (4 x 24 + 16 pixels square) per character.
        EXPECT_LE(rendered, uint64_t(25) * 112 * 112) << c.file;
        EXPECT_EQ(rendered > 0, c.rendersGlyphs) << c.file << ": " << rendered;
        EXPECT_LE(GR_Text_Width("W", -1, -1), 112) << c.file;
        EXPECT_LE(GR_Text_Height("W", -1, -1), 112) << c.file;
    }
}

}  // namespace
