// The sprite, background and font builtins of the "Resource.." group, called
// as the machine calls them, on resources made from PNG files in the save
// area, from colours, and from the screen of an offscreen device.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "builtins/Math_TestSupport.h"
#include "builtins/resources/Function_ResourceImages.h"
#include "foundation/FileTestHelpers.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "gamedata/Background_Main.h"
#include "gamedata/Font_Main.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "graphics/Bitmap32.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Draw_Shapes.h"
#include "graphics/Graphics_TestSupport.h"
#include "graphics/Image_Decode.h"
#include "graphics/Surface_Main.h"

namespace {

// Drives the sprite, background and font builtins by name and checks the results through the
// getter builtins, the C++ bitmaps, or files decoded again. The fixture gives each test an empty
// set of resources and its own game and save directories, so the first sprite, background and font
// each get index 0. Problems surface in two places, script errors read by NewErrors and console
// lines kept in log, and the tests tell them apart. Pixels here are 0xAARRGGBB, while colours
// passed to the builtins hold red in the low byte.
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

// The base fixture needs no graphics device: its images come from PNG files and colours. Tests
// that read the screen or a surface use the derived fixture further down.
class ResourceImages : public MathBuiltins {
protected:
    static constexpr int kW = 64, kH = 48;
    ResourceImages() { Resource_RegisterBuiltins(); }
    // The directories are set before the resource lists are emptied, and the log is cleared last
    // so that text printed by the set-up cannot spoil exact comparisons.
    void SetUp() override {
        LoadSave_Reset();
        LoadSave_SetGameDirectory(tmp.MakeDir("game").c_str());
        // The returned path is joined directly with file names in ReadPNG, so it has to end in a
        // separator.
        save = LoadSave_SetSaveArea("ResourceImagesGame", false);
        Sprite_Init();
        Background_Init();
        Font_Init();
        log.Clear();
    }
    void TearDown() override {
        Sprite_Init();
        Background_Init();
        Font_Init();
        LoadSave_Reset();
    }
    // A PNG of 0xAARRGGBB pixels in the save area.
    void WritePNG(const char* name, std::vector<uint32_t> pixels, int width, int height) {
        // The writer expects red first in memory, so red and blue change places. This happens in
        // the by-value copy, and the caller's vector stays as it was.
        Graphics_SwapRedBlue(pixels.data(), width, height);
        // A failed assertion leaves just this helper; the calling test goes on without the file.
        ASSERT_TRUE(write_png_file(name, reinterpret_cast<const uint8_t*>(pixels.data()), width, height));
    }
    // A PNG file of the save area decoded again; empty when it is not there.
    SDecodedImage ReadPNG(const char* name) {
        const std::string bytes = wftest::ReadFileText(save + name);
        SDecodedImage image;
        // The pixels of a decoded image belong to the caller, who releases them with MEM_FREE.
        Image_DecodePNG(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image);
        return image;
    }
    // Row by row from the top, with no range check: x and y must lie inside the bitmap.
    static uint32_t Pixel(const CBitmap32* b, int x, int y) { return b->GetPixels()[size_t(y) * b->GetWidth() + x]; }

    // The directory is declared before the environment variable that points into it, so it is made
    // first and removed last.
    wftest::TempDir tmp;
    wftest::ScopedEnv data{"XDG_DATA_HOME", tmp.MakeDir("data").c_str()};
    std::string save;
    wftest::ConsoleRecorder log;
};

// Nothing has been added yet, so every index is a missing one: a negative, the first and a later
// index must all answer alike.
TEST_F(ResourceImages, MissingResourcesGiveTheirDefaultsSilently) {
    for (const char* getter :
         {"sprite_get_number", "sprite_get_width", "sprite_get_height", "sprite_get_xoffset", "sprite_get_precise",
          "sprite_get_bbox_mode", "sprite_get_bbox_right", "background_get_width", "background_get_preload",
          "font_get_size", "font_get_bold", "font_get_first", "font_get_last"})
        for (double index : {-1.0, 0.0, 7.0}) EXPECT_EQ(Real(getter, {index}), -1) << getter << " " << index;
    for (const char* name : {"sprite_get_name", "sprite_name", "background_get_name", "font_name"})
        EXPECT_EQ(Text(name, {-1}), "<undefined>") << name;
    EXPECT_EQ(Text("font_get_fontname", {3}), "");
    EXPECT_EQ(Real("sprite_exists", {0}), 0);
    // Setters on a missing sprite do nothing and raise no error.
    Call("sprite_set_offset", {0, 4, 4});
    Call("sprite_set_alpha_from_sprite", {0, 1});
    EXPECT_EQ(NewErrors(), "");
    EXPECT_EQ(Real("sprite_add_sprite", {0}), -1);
    EXPECT_EQ(Real("background_replace_background", {0, 1}), -1);
    // The whole log is compared, so besides the two unsupported calls none of the calls above may
    // print.
    EXPECT_EQ(log.text, "unsupported function\nunsupported function\n");
}

TEST_F(ResourceImages, SpriteAddCutsTheStripAndReadsItsFlags) {
    // 10 x 2: three frames of 3 columns (the last column dropped); the
    // bottom-left pixel's colour is the background.
    std::vector<uint32_t> strip(20, kRed);
    // Pixel 10 is row 1, column 0 (1 * 10 + 0), the bottom-left corner that removeback takes its
    // colour from.
    strip[10] = kGreen;
    strip[1] = kBlue;
    WritePNG("strip.png", strip, 10, 2);
    // The arguments are file, frame count, removeback, smooth and the origin. 10 / 3 gives frames
    // 3 wide, so 9 of the 10 columns are used.
    const int index = int(Real("sprite_add", {"strip.png", 3, 0.5, 0.5, 1, 2}));
    ASSERT_EQ(index, 0);
    EXPECT_EQ(Text("sprite_get_name", {index}), "__newsprite0");
    EXPECT_EQ(Real("sprite_get_number", {index}), 3);
    EXPECT_EQ(Real("sprite_get_width", {index}), 3);
    EXPECT_EQ(Real("sprite_get_height", {index}), 2);
    EXPECT_EQ(Real("sprite_get_xoffset", {index}), 1);
    EXPECT_EQ(Real("sprite_get_yoffset", {index}), 2);
    EXPECT_EQ(Real("sprite_get_transparent", {index}), 1);  // removeback at exactly 0.5
    EXPECT_EQ(Real("sprite_get_smooth", {index}), 0);       // smooth needs more than 0.5
    EXPECT_EQ(Real("sprite_get_precise", {index}), 0);
    const CSprite* s = Sprite_Get(index);
    ASSERT_NE(s->GetFrameBitmap(0), nullptr);
    EXPECT_EQ(Pixel(s->GetFrameBitmap(0), 1, 0), kBlue);
    EXPECT_EQ(Pixel(s->GetFrameBitmap(0), 0, 1) >> 24, 0u);  // the bottom-left colour removed
    // Red differs from the removed green, so this pixel keeps its full alpha.
    EXPECT_EQ(Pixel(s->GetFrameBitmap(0), 0, 0), kRed);

    // Without removeback the image's own pixels stay.
    const int kept = int(Real("sprite_add", {"strip.png", 1, 0, 0, 0, 0}));
    // This pixel was made transparent in the first sprite, which shows that loading never changes
    // the file's own picture.
    EXPECT_EQ(Pixel(Sprite_Get(kept)->GetFrameBitmap(0), 0, 1), kGreen);
    EXPECT_EQ(Real("sprite_get_width", {kept}), 10);

    // The older eight-argument form takes precise and preload too.
    const int older = int(Real("sprite_add", {"strip.png", 2, 1, 0, 0, 0, 3, 4}));
    // Here the third argument is precise and the fourth removeback, so the same position means
    // something else than in the six-argument form. The origin moves to the last two places.
    EXPECT_EQ(Real("sprite_get_precise", {older}), 1);
    EXPECT_EQ(Real("sprite_get_transparent", {older}), 0);
    EXPECT_EQ(Real("sprite_get_yoffset", {older}), 4);
    EXPECT_EQ(NewErrors(), "");
}

// A picture is decoded once, into the block the sprite's frame is made from
// with no copies between: adding a sprite of 1024 x 512 pixels (2 MiB) peaks
// at the decoded block and the frame's bitmap, not at a copy per step. The
// texture budget counts twice the pixels for it.
TEST_F(ResourceImages, SpriteAddDecodesOnceIntoItsFrame) {
    constexpr int kWide = 1024, kHigh = 512;
    // 1024 * 512 * 4 = 2097152 bytes, one full copy of the picture.
    constexpr int64_t kPixels = int64_t{kWide} * kHigh * 4;
    WritePNG("big.png", std::vector<uint32_t>(size_t(kWide) * kHigh, 0), kWide, kHigh);
    // Removing the background edits pixels, which is where an extra copy could slip in, so both
    // ways are measured.
    for (const double removeBack : {0.0, 1.0}) {
        // The reset comes after WritePNG, so that the buffers used for writing the file do not
        // count.
        MemoryManager::ResetThreadPeak();
        const int index = int(Real("sprite_add", {"big.png", 1, removeBack, 0, 0, 0}));
        const int64_t peak = MemoryManager::ThreadPeakBytes();
        ASSERT_GE(index, 0);
        EXPECT_EQ(Real("sprite_get_width", {index}), kWide);
        // Two copies plus 256 KiB of room for small allocations make 4456448 bytes. A third copy
        // would need at least 6291456 and fail.
        EXPECT_LE(peak, 2 * kPixels + (int64_t{256} << 10)) << "removeback " << removeBack;
        // The lower bound shows that the counter saw the pixel block at all; a counter stuck at 0
        // would pass the upper bound.
        EXPECT_GE(peak, kPixels);
    }
    EXPECT_EQ(NewErrors(), "");
}

// A file that is missing and one that is found but is no image end alike: -1, and no half-made
// sprite left in the list.
TEST_F(ResourceImages, SpriteAddThatFailsAppendsNothing) {
    tmp.WriteFile("game/notes.png", "not an image at all");
    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        {"missing.png", ""},
        {"notes.png", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Real("sprite_add", {c.name, 1, 0, 0, 0, 0}), -1) << c.name;
        EXPECT_EQ(Sprite_Count(), 0) << c.name;
        EXPECT_NE(NewErrors().find(c.error), std::string::npos) << c.name;
    }
    EXPECT_EQ(Real("sprite_exists", {0}), 0);
}

// An image past the bound of 8192 pixels a side, or one that no decoder
// reads, is refused with one line naming the file and the reason; an image
// at the bound loads.
TEST_F(ResourceImages, SpriteAddOfAnImageItCannotUseSaysWhy) {
    tmp.WriteFile("game/notes.png", "not an image at all");
    // The bound is inclusive and holds for each side on its own: 8192 x 1 loads, while 8193 x 1
    // and 1 x 8193 do not.
    const struct {
        const char* name;
        int width, height;  // 0: the file is written above
        const char* line;   // "" when the sprite loads
    } cases[] = {
        {"wide.png", 8193, 1, "Sprite image wide.png not loaded: a PNG image of 8193 x 1 pixels, larger than 8192"},
        {"tall.png", 1, 8193, "Sprite image tall.png not loaded: a PNG image of 1 x 8193 pixels, larger than 8192"},
        {"huge.png", 60000, 1, "Sprite image huge.png not loaded: a PNG image of 60000 x 1 pixels, larger than 8192"},
        {"notes.png", 0, 0, "Sprite image notes.png not loaded: not a PNG image"},
        {"edge.png", 8192, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.width > 0) WritePNG(c.name, std::vector<uint32_t>(size_t(c.width) * c.height, kGreen), c.width, c.height);
        // Cleared after the file is written, so that the log holds just what the load prints.
        log.Clear();
        const int count = Sprite_Count();
        const double index = Real("sprite_add", {c.name, 1, 0, 0, 0, 0});
        if (*c.line == '\0') {
            EXPECT_GE(index, 0);
            EXPECT_EQ(Real("sprite_get_width", {index}), c.width);
            EXPECT_EQ(log.text.find("not loaded"), std::string::npos) << log.text;
            continue;
        }
        EXPECT_EQ(index, -1);
        EXPECT_EQ(Sprite_Count(), count);
        // Position 0 means that the reason is the first text printed, and the count below makes it
        // the only line.
        EXPECT_EQ(log.text.find(c.line), 0u) << log.text;
        EXPECT_EQ(std::count(log.text.begin(), log.text.end(), '\n'), 1) << log.text;
    }
    EXPECT_EQ(NewErrors(), "");
}

// The checks run in the order sprite, argument count, argument type, file. Each call gets past the
// earlier checks and fails at the next one, and none of the failures may change the sprite.
TEST_F(ResourceImages, SpriteReplaceChecksInOrder) {
    WritePNG("a.png", std::vector<uint32_t>(8, kGreen), 4, 2);
    const int index = int(Real("sprite_add", {"a.png", 1, 0, 0, 0, 0}));
    EXPECT_EQ(Real("sprite_replace", {5, "a.png", 1, 0, 0, 0, 0}), 0);
    EXPECT_NE(NewErrors().find("Trying to replace non-existing sprite."), std::string::npos);
    EXPECT_EQ(Real("sprite_replace", {index, "a.png", 1, 0, 0}), 0);
    EXPECT_NE(NewErrors().find("sprite_replace: illegal argument count"), std::string::npos);
    EXPECT_EQ(Real("sprite_replace", {index, 7, 1, 0, 0, 0, 0}), 0);
    EXPECT_NE(NewErrors().find("sprite_replace: illegal argument type"), std::string::npos);
    // A missing file answers 0 without an error; the empty NewErrors at the end of the test covers
    // this call too.
    EXPECT_EQ(Real("sprite_replace", {index, "gone.png", 1, 0, 0, 0, 0}), 0);
    EXPECT_EQ(Real("sprite_get_width", {index}), 4);  // left as it was

    WritePNG("b.png", std::vector<uint32_t>(12, kBlue), 6, 2);
    // Two frames from 6 columns give a width of 3. This form carries no precise or preload
    // argument, and both come out on, whereas the short form of sprite_add leaves precise off.
    EXPECT_EQ(Real("sprite_replace", {index, "b.png", 2, 0, 0, 1, 1}), 1);
    EXPECT_EQ(Real("sprite_get_width", {index}), 3);
    EXPECT_EQ(Real("sprite_get_number", {index}), 2);
    EXPECT_EQ(Real("sprite_get_precise", {index}), 1);
    EXPECT_EQ(Real("sprite_get_preload", {index}), 1);
    // Replacing changes the pictures and settings but keeps the name and index.
    EXPECT_EQ(Text("sprite_get_name", {index}), "__newsprite0");
    EXPECT_EQ(NewErrors(), "");
}

TEST_F(ResourceImages, BoxesMasksAndPrecision) {
    std::vector<uint32_t> art(16, 0);
    // In a 4 x 4 picture, index 5 is 1 * 4 + 1 and index 6 is 1 * 4 + 2.
    art[5] = art[6] = kRed;  // (1, 1) and (2, 1)
    WritePNG("dot.png", art, 4, 4);
    const int s = int(Real("sprite_add", {"dot.png", 1, 1, 0, 0, 0}));
    // The transparent border is left out, so the box spans columns 1 to 2.
    EXPECT_EQ(Real("sprite_get_bbox_left", {s}), 1);
    EXPECT_EQ(Real("sprite_get_bbox_right", {s}), 2);
    Call("sprite_set_bbox", {s, 0, 0, 3, 3});  // mode 0: no effect
    EXPECT_EQ(Real("sprite_get_bbox_right", {s}), 2);
    // Mode 2 takes the box from the caller, so the same sprite_set_bbox call that was ignored
    // before now has effect.
    Call("sprite_set_bbox_mode", {s, 2});
    Call("sprite_set_bbox", {s, 0, 0, 3, 3});
    EXPECT_EQ(Real("sprite_get_bbox_mode", {s}), 2);
    EXPECT_EQ(Real("sprite_get_bbox_right", {s}), 3);
    Call("sprite_set_bbox_mode", {s, 7});  // outside 0..2: ignored
    EXPECT_EQ(Real("sprite_get_bbox_mode", {s}), 2);

    EXPECT_EQ(Real("sprite_get_precise", {s}), 0);
    // The box mode is 2 again, with a left edge of -5 and a right edge of 9. In a picture 4 wide
    // they end up at 0 and 3.
    Call("sprite_collision_mask", {s, 0, 2, -5, 1, 9, 2, 1, 0});
    EXPECT_EQ(Real("sprite_get_precise", {s}), 1);
    EXPECT_EQ(Real("sprite_get_bbox_left", {s}), 0);  // clamped into the image
    EXPECT_EQ(Real("sprite_get_bbox_right", {s}), 3);
    Call("sprite_set_precise", {s, 0.5});  // (>=): on
    EXPECT_EQ(Real("sprite_get_precise", {s}), 1);
    Call("sprite_set_precise", {s, 0.49});
    EXPECT_EQ(Real("sprite_get_precise", {s}), 0);
    // There is no sprite 9. The test asks for some error and leaves the wording open.
    Call("sprite_collision_mask", {9, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_NE(NewErrors(), "");

    // A far origin widens the radius that drawing culls by.
    Call("sprite_set_offset", {s, 100, 0});
    EXPECT_EQ(Real("sprite_get_xoffset", {s}), 100);
    // With the origin at x = 100 the picture's far corner is a little over 100 pixels away. A
    // radius taken from the size of 4 alone would cull the sprite while it is still visible.
    EXPECT_GE(Sprite_Get(s)->cullRadius, 100);
}

TEST_F(ResourceImages, CopiesMergesAndAlpha) {
    WritePNG("five.png", std::vector<uint32_t>(20, 0xFFFFFFFFu), 10, 2);  // 5 white frames of 2 x 2
    constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;
    // Each row of the 4 x 2 picture is two black pixels followed by two white ones, so cutting it
    // in two gives one plain frame of each.
    std::vector<uint32_t> two = {kBlack, kBlack, kWhite, kWhite, kBlack, kBlack, kWhite, kWhite};
    WritePNG("two.png", two, 4, 2);  // frame 0 black, frame 1 white
    const int five = int(Real("sprite_add", {"five.png", 5, 0, 0, 0, 0}));
    const int pair = int(Real("sprite_add", {"two.png", 2, 0, 0, 0, 0}));
    Call("sprite_set_alpha_from_sprite", {five, pair});
    const CSprite* s = Sprite_Get(five);
    // The source has fewer frames than the target, so they are used in turn: frames 0, 2 and 4
    // take black as alpha 0, and frames 1 and 3 take white as 255.
    for (int f = 0; f < 5; ++f) EXPECT_EQ(Pixel(s->GetFrameBitmap(f), 0, 0) >> 24, f % 2 == 0 ? 0u : 255u) << f;

    const int copy = int(Real("sprite_duplicate", {pair}));
    EXPECT_EQ(Real("sprite_get_number", {copy}), 2);
    // Merging appends the frames of the second sprite to the first: 2 + 5 = 7.
    Call("sprite_merge", {copy, five});
    EXPECT_EQ(Real("sprite_get_number", {copy}), 7);
    Call("sprite_merge", {copy, 40});
    EXPECT_NE(NewErrors().find("Trying to merge from non-existing sprite."), std::string::npos);

    // Assigning replaces the frames instead of appending, so the 2 frames give way to 5.
    Call("sprite_assign", {pair, five});
    EXPECT_EQ(Real("sprite_get_number", {pair}), 5);
    Call("sprite_assign", {40, five});
    EXPECT_NE(NewErrors().find("Cannot assign to non-existing sprite"), std::string::npos);
    Call("sprite_assign", {pair, 40});
    EXPECT_NE(NewErrors().find("Cannot assign from non-existing sprite"), std::string::npos);

    EXPECT_EQ(Real("sprite_delete", {pair}), 1);
    EXPECT_EQ(Real("sprite_exists", {pair}), 0);
    // The index is now an empty place: deleting it again answers 0 with an error.
    EXPECT_EQ(Real("sprite_delete", {pair}), 0);
    EXPECT_NE(NewErrors().find("Trying to delete non-existing sprite."), std::string::npos);
    EXPECT_EQ(Real("sprite_duplicate", {pair}), -1);
    EXPECT_NE(NewErrors().find("Trying to duplicate non-existing sprite."), std::string::npos);
    EXPECT_EQ(Real("sprite_exists", {copy}), 1);  // indices never move
}

TEST_F(ResourceImages, SavingFramesAndStrips) {
    std::vector<uint32_t> art = {kRed, kGreen, kBlue, 0x80FFFFFFu};
    WritePNG("four.png", art, 4, 1);
    // Four pixels cut in two: frame 0 is red and green, frame 1 is blue and half-transparent
    // white.
    const int s = int(Real("sprite_add", {"four.png", 2, 0, 0, 0, 0}));
    Call("sprite_save", {s, 1, "frame.png"});
    SDecodedImage frame = ReadPNG("frame.png");
    ASSERT_EQ(frame.width, 2);
    EXPECT_EQ(frame.pixels[0], kBlue);
    // The alpha of 0x80 and the full white both survive, so colours are not multiplied by alpha on
    // the way.
    EXPECT_EQ(frame.pixels[1], 0x80FFFFFFu);
    MEM_FREE(frame.pixels);
    // The strip puts the frames side by side again, so 2 frames of width 2 give 4 columns and
    // pixel 1 is green from frame 0.
    Call("sprite_save_strip", {s, "strip.png"});
    SDecodedImage strip = ReadPNG("strip.png");
    ASSERT_EQ(strip.width, 4);
    EXPECT_EQ(strip.pixels[1], kGreen);
    MEM_FREE(strip.pixels);
    EXPECT_EQ(NewErrors(), "");

    Call("sprite_save", {s, 5, "none.png"});  // no such frame
    // Comparing the whole log also shows that the two successful saves printed nothing.
    EXPECT_EQ(log.text, "sprite_save() failed - no bitmap data available\n");
    // An empty name is a script error, while a missing frame above just gives a console line.
    Call("sprite_save", {s, 0, ""});
    EXPECT_NE(NewErrors().find("Trying to save sprite bitmap to empty image file name."), std::string::npos);
    Call("sprite_save_strip", {9, "x.png"});
    EXPECT_NE(NewErrors().find("Trying to save non-existing sprite bitmap."), std::string::npos);
}

TEST_F(ResourceImages, BackgroundsFromColoursFilesAndCopies) {
    // 0x0000FF is red for the builtin, and the bitmap pixel checked below is kRed. The
    // three-argument form turns preload on.
    const int b = int(Real("background_create_colour", {8, 4, 0x0000FF}));
    EXPECT_EQ(Text("background_get_name", {b}), "__newbackground0");
    EXPECT_EQ(Real("background_get_width", {b}), 8);
    EXPECT_EQ(Real("background_get_preload", {b}), 1);
    EXPECT_EQ(Real("background_get_transparent", {b}), 0);
    EXPECT_EQ(Pixel(Background_Get(b)->GetBitmap(), 7, 3), kRed);
    // The four-argument form takes preload as its last argument, here 0.
    const int older = int(Real("background_create_color", {2, 2, 0, 0}));
    EXPECT_EQ(Real("background_get_preload", {older}), 0);
    const int gradient = int(Real("background_create_gradient", {4, 1, 0x000000, 0xFFFFFF, 0}));
    EXPECT_EQ(Real("background_get_height", {gradient}), 1);

    Call("background_save", {b, "bg.png"});
    SDecodedImage saved = ReadPNG("bg.png");
    EXPECT_EQ(saved.width, 8);
    MEM_FREE(saved.pixels);

    // A background without a bitmap of its own is not saved; its duplicate can be.
    const int empty = Background_AddNew();
    Call("background_save", {empty, "empty.png"});
    EXPECT_EQ(log.text, "background_save() failed - no bitmap data available\n");
    // The target has no bitmap to receive an alpha, so the call prints a line and changes nothing.
    Call("background_set_alpha_from_background", {empty, b});
    EXPECT_NE(log.text.find("Both bitmaps need to be duplicated first\n"), std::string::npos);

    const int copy = int(Real("background_duplicate", {b}));
    EXPECT_EQ(Real("background_get_width", {copy}), 8);
    const int count = Background_Count();
    // An index beyond the list is refused; the list is not stretched to reach it.
    Call("background_assign", {count + 3, b});
    EXPECT_NE(NewErrors().find("Error assigning a background."), std::string::npos);
    EXPECT_EQ(Background_Count(), count);
    // An index that exists but is empty is a valid target and takes over the picture.
    Call("background_assign", {empty, b});
    EXPECT_EQ(Real("background_get_width", {empty}), 8);

    WritePNG("pic.png", std::vector<uint32_t>(6, kGreen), 3, 2);
    const int file = int(Real("background_add", {"pic.png", 0, 0}));
    EXPECT_EQ(Real("background_get_width", {file}), 3);
    EXPECT_EQ(Real("background_add", {"nothing.png", 0, 0}), -1);
    // One more than before: pic.png was added, and the missing file appended nothing.
    EXPECT_EQ(Background_Count(), count + 1);
    tmp.WriteFile("game/junk.png", "junk");
    const int junk = int(Real("background_add", {"junk.png", 0, 0}));  // found: a new index, left empty
    // The index is valid, but a width of 0 shows that no picture came with it.
    EXPECT_EQ(Real("background_get_width", {junk}), 0);
    EXPECT_NE(log.text.find("Failed to decode background data in junk.png\n"), std::string::npos);
    // Found but unreadable (too large to read; sparse, so it costs no disk):
    // refused as a missing file is, nothing appended.
    const std::string huge = tmp.WriteFile("game/huge.png", "");
    // One byte over the limit is the smallest size that must be refused.
    std::filesystem::resize_file(huge, uint64_t(kLoadSaveMaxFileSize) + 1);
    const int before = Background_Count();
    EXPECT_EQ(Real("background_add", {"huge.png", 0, 0}), -1);
    // A replace that cannot read its file answers 0, as it does for a missing file.
    EXPECT_EQ(Real("background_replace", {b, "huge.png", 0, 0}), 0);
    EXPECT_EQ(Background_Count(), before);
    std::filesystem::remove(huge);
    EXPECT_EQ(Real("background_replace", {b, "pic.png", 0, 0}), 1);
    EXPECT_EQ(Real("background_get_width", {b}), 3);
    // A failed replace comes after a good one here, and the background still exists for the delete
    // below.
    EXPECT_EQ(Real("background_replace", {b, "nothing.png", 0, 0}), 0);
    EXPECT_EQ(Real("background_replace", {99, "pic.png", 0, 0}), 0);
    EXPECT_NE(NewErrors().find("Trying to replace non-existing background."), std::string::npos);

    EXPECT_EQ(Real("background_delete", {b}), 1);
    EXPECT_EQ(Real("background_exists", {b}), 0);
    Call("background_delete", {b});
    EXPECT_NE(NewErrors().find("Trying to delete non-existing background."), std::string::npos);
}

TEST_F(ResourceImages, FontsFromSpritesAndFiles) {
    WritePNG("glyphs.png", std::vector<uint32_t>(12, kRed), 6, 2);
    // Three frames of 2 x 2, one for each character of "abc".
    const int s = int(Real("sprite_add", {"glyphs.png", 3, 0, 0, 0, 0}));
    const int f = int(Real("font_add_sprite_ext", {s, "abc", 1, 1}));
    EXPECT_EQ(Text("font_get_name", {f}), "__newfont0");
    EXPECT_EQ(Text("font_get_fontname", {f}), "");
    EXPECT_EQ(Real("font_get_first", {f}), ' ');  // the space added to characters without one sorts first
    EXPECT_NE(Font_Get(f)->FindGlyph('c'), nullptr);
    // The first character is given as a number, and the three frames become 'A', 'B' and 'C'. The
    // glyphs of the earlier map are gone, while the font's index and name stay.
    EXPECT_EQ(Real("font_replace_sprite", {f, s, 'A', 0, 0}), 1);
    EXPECT_NE(Font_Get(f)->FindGlyph('C'), nullptr);
    EXPECT_EQ(Font_Get(f)->FindGlyph('c'), nullptr);
    EXPECT_EQ(Text("font_get_name", {f}), "__newfont0");
    EXPECT_EQ(NewErrors(), "");

    EXPECT_EQ(Real("font_add_sprite", {7, 0, 0, 0}), -1);
    EXPECT_NE(NewErrors().find("Trying to create font from non-existing sprite."), std::string::npos);
    // Font f exists here, so the missing sprite is what gets reported. In the font_replace call
    // after it the font itself is missing.
    Call("font_replace_sprite_ext", {f, 7, "x", 0, 0});
    EXPECT_NE(NewErrors().find("Trying to replace font from non-existing sprite."), std::string::npos);
    Call("font_replace", {4, "a.ttf", 12, 0, 0, 32, 127});
    EXPECT_NE(NewErrors().find("Trying to replace non-existing font."), std::string::npos);

    // A font file that is not there still makes a font (without glyphs).
    const int file = int(Real("font_add", {"absent.ttf", 14, 0.5, 0, 32, 127}));
    EXPECT_EQ(Text("font_get_fontname", {file}), "absent.ttf");
    // The settings are kept as they were asked for, with bold on at exactly 0.5, although no
    // glyphs could be made.
    EXPECT_EQ(Real("font_get_size", {file}), 14);
    EXPECT_EQ(Real("font_get_bold", {file}), 1);
    EXPECT_EQ(Real("font_get_last", {file}), 127);
    EXPECT_EQ(Real("font_delete", {file}), 1);
    EXPECT_EQ(Real("font_exists", {file}), 0);
    Call("font_delete", {file});
    EXPECT_NE(NewErrors().find("Trying to delete non-existing font."), std::string::npos);
}

// Captures read the screen of an offscreen device.
class ResourceCaptures : public ResourceImages {
protected:
    // Declared before the device, so the pause starts before the device is made and ends after it
    // is gone.
    wftest::LeakCheckPause pause_;
    wftest::GraphicsDevice dev_{ED3DBackend::OpenGL, kW, kH};
    void SetUp() override {
        ResourceImages::SetUp();
        // When there is no device, this assertion ends SetUp and the test body is not run, but
        // TearDown still is.
        ASSERT_TRUE(dev_.ok()) << "no OpenGL 3.3 device under the offscreen driver";
        // The frame stays open through the whole test, so captures read what was drawn here;
        // TearDown closes it.
        GR_Start_Frame();
        GR_SetViewRegion(0, 0, kW, kH, 0);
        // Clears to black, so pixels outside the rectangle have a known colour.
        GR_D3D_Clear(0x000000, 1, 0, 7);
        GR_SetColour(0x0000FF);  // red
        // Both corners are included: the square covers columns and rows 4 to 11, 8 pixels each
        // way.
        GR_Draw_Rectangle(4, 4, 11, 11, false);
    }
    void TearDown() override {
        GR_End_Frame(true);
        Sprite_Init();  // the textures go before the device
        Background_Init();
        ResourceImages::TearDown();
    }
};

TEST_F(ResourceCaptures, SpritesAndBackgroundsFromTheScreen) {
    // Captured from (2, 2), the square lies at 2 to 9 inside the frame, so (5, 5) is red and (0,
    // 0) black.
    const int s = int(Real("sprite_create_from_screen", {2, 2, 12, 12, 0, 0, 1, 1}));
    EXPECT_EQ(Real("sprite_get_width", {s}), 12);
    EXPECT_EQ(Real("sprite_get_precise", {s}), 1);
    const CBitmap32* frame = Sprite_Get(s)->GetFrameBitmap(0);
    ASSERT_NE(frame, nullptr);
    // Alpha is masked off here, so just the colour of the screen is compared.
    EXPECT_EQ(Pixel(frame, 5, 5) & 0xFFFFFF, kRed & 0xFFFFFF);
    EXPECT_EQ(Pixel(frame, 0, 0) & 0xFFFFFF, 0u);

    // removeback: the bottom-left (black) goes transparent.
    const int cut = int(Real("sprite_create_from_screen", {2, 2, 12, 12, 1, 0, 0, 0}));
    EXPECT_EQ(Pixel(Sprite_Get(cut)->GetFrameBitmap(0), 0, 0) >> 24, 0u);
    // With black made transparent the box starts at the square's edge, 4 - 2 = 2.
    EXPECT_EQ(Real("sprite_get_bbox_left", {cut}), 2);

    // The seven-argument call appends a frame from a 6 x 6 area. Frames of one sprite share a
    // size, so it is stretched to 12.
    Call("sprite_add_from_screen", {s, 0, 0, 6, 6, 0, 0});
    EXPECT_EQ(Real("sprite_get_number", {s}), 2);
    EXPECT_EQ(Sprite_Get(s)->GetFrameBitmap(1)->GetWidth(), 12);  // resampled to the sprite's size
    Call("sprite_add_from_screen", {30, 0, 0, 6, 6, 0, 0});
    EXPECT_NE(NewErrors().find("Trying to add to non-existing sprite."), std::string::npos);

    // Nothing left to capture: still a new, empty sprite.
    const int none = int(Real("sprite_create_from_screen", {kW + 5, 0, 4, 4, 0, 0, 0, 0}));
    EXPECT_EQ(Real("sprite_exists", {none}), 1);
    // The area starts 5 pixels past the right edge, so no frame is made, but the index is still
    // used up.
    EXPECT_EQ(Real("sprite_get_number", {none}), 0);

    // This area is exactly the red square, so even its corner pixel is red.
    const int b = int(Real("background_create_from_screen", {4, 4, 8, 8, 0, 0}));
    EXPECT_EQ(Real("background_get_width", {b}), 8);
    EXPECT_EQ(Real("background_get_preload", {b}), 0);
    EXPECT_EQ(Pixel(Background_Get(b)->GetBitmap(), 0, 0) & 0xFFFFFF, kRed & 0xFFFFFF);
    const int odd = int(Real("background_create_from_screen", {4, 4, 8, 8, 0}));  // a count of neither form
    // Five arguments fit neither form, so a background is made but nothing is captured into it.
    EXPECT_EQ(Real("background_get_width", {odd}), 0);
}

TEST_F(ResourceCaptures, SpritesAndBackgroundsFromASurface) {
    const int surface = GR_Surface_Create(16, 16, -1);
    ASSERT_GE(surface, 0);
    // Drawing goes to the surface from here until the target is reset; the screen keeps the
    // picture from SetUp.
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface));
    GR_D3D_Clear(0x000000, 1, 0, 7);
    GR_SetColour(0xFF0000);  // blue
    // Fills columns 8 to 15 from top to bottom, leaving the left half black.
    GR_Draw_Rectangle(8, 0, 15, 15, false);
    ASSERT_TRUE(GR_Surface_ResetTarget());

    // The area starts at column 4, so blue begins at frame column 8 - 4 = 4. Column 0 is still
    // black and column 6 is blue.
    const int s = int(Real("sprite_create_from_surface", {surface, 4, 0, 8, 4, 0, 0, 2, 2}));
    EXPECT_EQ(Real("sprite_get_width", {s}), 8);
    EXPECT_EQ(Real("sprite_get_preload", {s}), 0);
    const CBitmap32* frame = Sprite_Get(s)->GetFrameBitmap(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Pixel(frame, 0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(Pixel(frame, 6, 0) & 0xFFFFFF, kBlue & 0xFFFFFF);
    // Starting at column 8 the whole area is blue, which shows that the x offset is used for added
    // frames too.
    Call("sprite_add_from_surface", {s, surface, 8, 0, 8, 4, 0, 0});
    EXPECT_EQ(Pixel(Sprite_Get(s)->GetFrameBitmap(1), 0, 0) & 0xFFFFFF, kBlue & 0xFFFFFF);

    const int b = int(Real("background_create_from_surface", {surface, 8, 8, 4, 4, 0, 0}));
    EXPECT_EQ(Real("background_get_width", {b}), 4);
    EXPECT_EQ(Pixel(Background_Get(b)->GetBitmap(), 0, 0) & 0xFFFFFF, kBlue & 0xFFFFFF);

    // A missing surface or a silly size leaves the new resources empty.
    const int missing = int(Real("sprite_create_from_surface", {surface + 50, 0, 0, 4, 4, 0, 0, 0, 0}));
    EXPECT_EQ(Real("sprite_get_number", {missing}), 0);
    const int huge = int(Real("background_create_from_surface", {surface, 0, 0, 1e9, 1, 0, 0}));
    // A requested width of 1e9 must not become an allocation of that size.
    EXPECT_LE(Real("background_get_width", {huge}), 8192);
    // Neither the missing surface nor the huge width counts as a script error.
    EXPECT_EQ(NewErrors(), "");
    GR_Surface_Free(surface, true);
}

// The replace actions reload a file with the settings the resource has now.
TEST_F(ResourceImages, ReplaceActionsKeepTheSettings) {
    // Calls an action routine directly with a plain argument array and no instances. The values
    // are taken out of their wrappers, which live until the call ends, so texts stay valid while
    // the routine runs.
    auto act = [](auto routine, std::initializer_list<Value> arguments) {
        std::vector<SValue> args;
        for (const Value& a : arguments) args.push_back(a.v);
        Value result;
        routine(&result.v, nullptr, nullptr, int(args.size()), args.data());
    };
    WritePNG("a.png", std::vector<uint32_t>(8, kGreen), 4, 2);
    WritePNG("b.png", std::vector<uint32_t>(24, kBlue), 12, 2);
    const int s = int(Real("sprite_add", {"a.png", 1, 1, 0, 3, 1}));
    // Precise is turned off by hand so that a reload which falls back to its own default would
    // show.
    Call("sprite_set_precise", {s, 0});
    // The action gives just the file and the frame count: 12 / 3 = 4 wide. Origin, transparency
    // and precision come from the sprite, where the seven-argument sprite_replace turned precise
    // on.
    act(F_ActionReplaceSprite, {s, "b.png", 3});
    EXPECT_EQ(Real("sprite_get_number", {s}), 3);
    EXPECT_EQ(Real("sprite_get_width", {s}), 4);
    EXPECT_EQ(Real("sprite_get_xoffset", {s}), 3);
    EXPECT_EQ(Real("sprite_get_transparent", {s}), 1);
    EXPECT_EQ(Real("sprite_get_precise", {s}), 0);
    // A missing file is reported by the action, whereas sprite_replace answers 0 quietly.
    act(F_ActionReplaceSprite, {s, "nowhere.png", 1});
    EXPECT_NE(NewErrors().find("File does not exist."), std::string::npos);
    act(F_ActionReplaceSprite, {s + 1, "b.png", 1});
    EXPECT_NE(NewErrors().find("Trying to replace non-existing resource."), std::string::npos);

    const int b = int(Real("background_create_colour", {2, 2, 0}));
    act(F_ActionReplaceBackground, {b, "b.png"});
    EXPECT_EQ(Real("background_get_width", {b}), 12);
    // Preload was turned on by the three-argument create and must outlast the reload.
    EXPECT_EQ(Real("background_get_preload", {b}), 1);
    act(F_ActionReplaceBackground, {b + 1, "b.png"});
    EXPECT_NE(NewErrors().find("Trying to replace non-existing resource."), std::string::npos);
}

// Sizes and counts out of all proportion are cut to what a picture can hold.
TEST_F(ResourceImages, HostileSizesAreBounded) {
    WritePNG("four.png", std::vector<uint32_t>(8, kRed), 4, 2);
    // A picture 4 pixels wide can give at most 4 frames of 1 column, so the count of 1e9 is cut to
    // 4.
    const int s = int(Real("sprite_add", {"four.png", 1e9, 0, 0, 0, 0}));
    EXPECT_EQ(Real("sprite_get_number", {s}), 4);
    EXPECT_EQ(Real("sprite_get_width", {s}), 1);
    const int b = int(Real("background_create_colour", {1e9, -3, 0}));
    // The width the script reads back and the size of the bitmap are separate: the first stays
    // 1e9, while the second is held to 8192 at most, and the height of -3 becomes 1.
    EXPECT_EQ(Real("background_get_width", {b}), 1e9);  // kept as given
    EXPECT_LE(Background_Get(b)->GetBitmap()->GetWidth(), 8192);
    EXPECT_EQ(Background_Get(b)->GetBitmap()->GetHeight(), 1);
    // The gradient has its own size argument path and must keep to the same bound.
    const int g = int(Real("background_create_gradient", {20000, 2, 0, 0xFFFFFF, 0}));
    EXPECT_LE(Background_Get(g)->GetBitmap()->GetWidth(), 8192);
}

}  // namespace
