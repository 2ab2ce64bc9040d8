// Sprites, backgrounds and fonts of a packed game: what the loader reads
// (names, boxes, origins, frames, masks, culling radii, page entries) and
// the list operations.
#include <gtest/gtest.h>

#include "Resource_TestSupport.h"
#include "gamedata/Background_Main.h"
#include "gamedata/Font_Main.h"
#include "gamedata/Resource_Lists.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/TexturePage_Main.h"
#include "graphics/Bitmap32.h"

namespace {

// Packs a small JSON project and text-art images into a game, loads it, and checks the sprite,
// background and font records against values worked out by hand. Project() and Images() supply the
// input, and the fixture packs and loads it afresh before a test body runs, so a test may delete,
// add or reshape records freely. Expected indices follow the order of the arrays below, where a
// null still takes up a slot, so inserting or removing an entry shifts them. In the art a dot is a
// transparent pixel; MaskArt prints masks in the same style for comparison.
const char* kProject = R"({
  "name": "sprites",
  "texture_page_size": 64,
  "sprites": [
    {"name": "spr_a", "frames": ["a0.png", "a1.png"], "origin": [1, 2]},
    {"name": "spr_wide", "frames": ["w0.png", "w1.png"], "separate_masks": false, "bbox_mode": 1},
    null,
    {"name": "dup", "frames": ["a0.png"], "precise": false},
    {"name": "dup", "frames": ["a1.png"], "bbox_mode": 2, "bbox": [-5, 1, 40, 2]}
  ],
  "backgrounds": [
    {"name": "bg_trim", "image": "bg.png"},
    {"name": "bg_full", "image": "bg.png", "trim": false, "transparent": true},
    null
  ],
  "fonts": [
    {"name": "fnt_main", "face": "Mono", "size": 9, "bold": true, "first": 32, "last": 90,
     "image": "font.png",
     "glyphs": [{"char": "B", "x": 2, "y": 0, "w": 2, "h": 3, "shift": 4, "offset": 1},
                {"char": "A", "x": 0, "y": 0, "w": 2, "h": 2, "shift": 3},
                {"char": " ", "x": 4, "y": 0, "w": 1, "h": 1, "shift": 2}]},
    null
  ],
  "character_table": [CHARS]
})";

// Fills the CHARS placeholder with a 256-entry character table. Codes below 65 map to themselves
// and the rest to 1000 + code, so 65 becomes 1065: a glyph found under 1065 must have gone through
// the table, while one found under 65 did not.
std::string Project() {
    std::string chars;
    for (int i = 0; i < 256; ++i) chars += (i ? "," : "") + std::to_string(i < 65 ? i : 1000 + i);
    std::string p = kProject;
    p.replace(p.find("CHARS"), 5, chars);
    return p;
}

// The empty margins are deliberate, because trimming and automatic boxes are worked out from them.
// In a0.png the opaque pixels are (1,1), (2,1) and (1,2), and in a1.png (2,1) and (2,2), so the
// two frames trim to different sizes.
std::map<std::string, std::string> Images() {
    return {
        {"a0.png", ArtPNG({"....", ".##.", ".#..", "...."})},
        {"a1.png", ArtPNG({"....", "..#.", "..#.", "...."})},
        {"w0.png", ArtPNG({"#.......#", ".........", "........."})},
        {"w1.png", ArtPNG({".........", "....#....", "........#"})},
        {"bg.png", ArtPNG({"......", "..##..", "..#g..", "......"})},
        {"font.png", ArtPNG({"#####", "#####", "#####"})},
    };
}

// Holds one freshly loaded game per test. The resource lists are global, so they are reset both
// before the load and after the test; otherwise added or deleted slots would carry over and change
// the indices the next test expects.
class SpriteTest : public testing::Test {
protected:
    void SetUp() override {
        ResetGameData();
        Resources_Install();
        loaded = PackAndLoad(Project(), Images(), &bytes);
        // A failed load ends the set-up here, and googletest then skips the test body, so the
        // tests can use slots such as Sprite_Get(0) without checking the load again.
        ASSERT_TRUE(loaded.load) << loaded.error;
    }
    void TearDown() override { ResetGameData(); }
    LoadResult loaded;
    std::vector<uint8_t> bytes;
};

TEST_F(SpriteTest, ListNamesAndLookups) {
    // Five counts the null slot too; Sprite_Exists tells an empty slot from a filled one.
    EXPECT_EQ(Sprite_Count(), 5);
    EXPECT_STREQ(Sprite_GetName(0), "spr_a");
    EXPECT_FALSE(Sprite_Exists(2));
    EXPECT_STREQ(Sprite_GetName(2), "<undefined>");
    EXPECT_EQ(Sprite_Get(-1), nullptr);
    EXPECT_EQ(Sprite_Get(5), nullptr);
    EXPECT_EQ(Sprite_Find("dup"), 3);  // the lower of two equal names
    EXPECT_EQ(Sprite_Find("DUP"), -1);
    EXPECT_EQ(Sprite_Get(1)->index, 1);
    EXPECT_STREQ(Sprite_Get(1)->name, "spr_wide");
}

TEST_F(SpriteTest, RecordFromTheEntry) {
    const CSprite* a = Sprite_Get(0);
    EXPECT_EQ(a->frameCount, 2);
    EXPECT_EQ(a->width, 4);
    EXPECT_EQ(a->height, 4);
    EXPECT_EQ(a->xOrigin, 1);
    EXPECT_EQ(a->yOrigin, 2);
    // Automatic box: the union of both frames' opaque pixels.
    EXPECT_EQ(a->bbox.left, 1);
    EXPECT_EQ(a->bbox.top, 1);
    EXPECT_EQ(a->bbox.right, 2);
    EXPECT_EQ(a->bbox.bottom, 2);
    // Corners at (1,2), (3,2), (1,2), (3,2) from the origin: ceil(sqrt(13)).
    EXPECT_EQ(a->cullRadius, 4);
    const CSprite* wide = Sprite_Get(1);
    // The edges of a box are inclusive: an image 9 x 3 pixels gives right 8 and bottom 2, while
    // the radius below is measured with the full 9 and 3.
    EXPECT_EQ(wide->bbox.right, 8);
    EXPECT_EQ(wide->bbox.bottom, 2);
    EXPECT_EQ(wide->cullRadius, 10);  // sqrt(81 + 9)
    // A manual box is kept as stored, unclamped.
    EXPECT_EQ(Sprite_Get(4)->bbox.left, -5);
    EXPECT_EQ(Sprite_Get(4)->bbox.right, 40);
}

TEST_F(SpriteTest, MasksAsTextArt) {
    const CSprite* a = Sprite_Get(0);
    ASSERT_TRUE(a->masksBuilt);
    ASSERT_EQ(a->masks.size(), 2u);
    EXPECT_EQ(MaskArt(*a, 0), "....\n.##.\n.#..\n....");
    EXPECT_EQ(MaskArt(*a, 1), "....\n..#.\n..#.\n....");
    // One mask joined from both frames; rows of 9 pixels take two bytes, and
    // pixel 8 is bit 7 of the second byte.
    const CSprite* wide = Sprite_Get(1);
    ASSERT_EQ(wide->masks.size(), 1u);
    EXPECT_EQ(MaskArt(*wide, 0), "#.......#\n....#....\n........#");
    // Compares pointers, not contents: with a single joined mask, asking for frame 1 gives back
    // the very mask of frame 0.
    EXPECT_EQ(wide->Mask(1), wide->Mask(0));
    // Not precise: no masks, and the precise tests stand by the box.
    const CSprite* plain = Sprite_Get(3);
    EXPECT_FALSE(plain->masksBuilt);
    EXPECT_TRUE(plain->CollidePoint(0, SRect{}, 0, 0, 1, 1, 0, 100, 100));
}

TEST_F(SpriteTest, FramesAreTrimmedEntriesOnThePage) {
    const CSprite* a = Sprite_Get(0);
    const TPEHandle h = a->GetTexture(0);
    ASSERT_TRUE(TexturePage_IsHandle(h));
    const STexturePageEntry* e = TexturePage_Get(h);
    // Only the opaque 2 x 2 part is on the page. The offset (1, 1) and the original size 4 x 4 are
    // what allow the full frame to be rebuilt.
    EXPECT_EQ(e->width, 2);
    EXPECT_EQ(e->height, 2);
    EXPECT_EQ(e->xOffset, 1);
    EXPECT_EQ(e->yOffset, 1);
    EXPECT_EQ(e->originalWidth, 4);
    EXPECT_EQ(e->originalHeight, 4);
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(TexturePage_ReadPixels(h, pixels));
    // The last value is 0 because trimming keeps a rectangle: (2,2) is transparent in a0.png but
    // lies inside the rectangle around the three red pixels.
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0}));
    // Frame -1 is the last frame; the rectangle of a frame is its entry's.
    EXPECT_EQ(a->GetTexture(-1), a->GetTexture(1));
    EXPECT_NE(a->GetTexture(0), a->GetTexture(1));
    const SRect r = a->GetFrameRect(1);
    EXPECT_EQ(r.left, 2);
    // Here the right edge is exclusive, unlike in the bounding box: frame 1 is a single column at
    // x = 2, so right is 2 + 1 = 3.
    EXPECT_EQ(r.right, 3);
    // An index past the last frame gives an empty rectangle and does not wrap round to frame 0,
    // whose right edge would be 1 + 2 = 3.
    EXPECT_EQ(a->GetFrameRect(2).right, 0);
    // No device yet: the page has no texture, but keeps its pixels.
    EXPECT_EQ(TexturePage_GetTexture(h), -1);
    EXPECT_NE(TexturePage_PagePixels(e->page), nullptr);
}

TEST_F(SpriteTest, HandlesRefuseEverythingElse) {
    // The value h + 2^32 has the same low 32 bits as a valid handle, so it is refused only if the
    // check looks at all 64 bits. The tag plus 100000 carries the handle tag but names an entry
    // far beyond those loaded.
    const TPEHandle h = Sprite_Get(0)->GetTexture(0);
    for (int64_t v : {int64_t(-1), int64_t(0), int64_t(5), int64_t(kTexturePageHandleTag) + 100000,
                      int64_t(h) + (int64_t(1) << 32), int64_t(0x7FFFFFFF), int64_t(1) << 40})
        EXPECT_FALSE(TexturePage_IsHandle(v)) << v;
    EXPECT_EQ(TexturePage_Get(-1), nullptr);
    EXPECT_EQ(TexturePage_GetTexture(12345), -1);
}

TEST_F(SpriteTest, DeleteAddAndFind) {
    EXPECT_EQ(Sprite_Find("dup"), 3);  // asked before the change: the answer must follow it
    EXPECT_TRUE(Sprite_Delete(3));
    EXPECT_FALSE(Sprite_Delete(3));
    EXPECT_FALSE(Sprite_Delete(99));
    // Deleting empties the slot without closing the gap, so the indices of later sprites stay
    // valid.
    EXPECT_EQ(Sprite_Count(), 5);
    EXPECT_EQ(Sprite_Find("dup"), 4);  // the deleted slot is skipped
    const int added = Sprite_AddNew();
    // The new sprite goes at the end although slot 3 is free, and its default name is built from
    // its index.
    EXPECT_EQ(added, 5);
    EXPECT_STREQ(Sprite_GetName(5), "__newsprite5");
    EXPECT_STREQ(Sprite_GetName(3), "<undefined>");
}

TEST_F(SpriteTest, DuplicateReadsFramesBackFromThePage) {
    // Sprite 0 draws from the texture page and has no frames of its own, so the copy has to
    // rebuild them as bitmaps. Compare Sprite_Assign, tested below, which shares the page entries
    // instead.
    const int copy = Sprite_Duplicate(0);
    ASSERT_EQ(copy, 5);
    EXPECT_STREQ(Sprite_GetName(copy), "__newsprite5");
    const CSprite* c = Sprite_Get(copy);
    EXPECT_EQ(c->frameCount, 2);
    EXPECT_EQ(c->xOrigin, 1);
    ASSERT_EQ(c->bitmaps.size(), 2u);
    // The untrimmed frame: the entry's pixels at its offset.
    const CBitmap32* f0 = c->bitmaps[0];
    ASSERT_EQ(f0->GetWidth(), 4);
    std::string art;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) art += (f0->GetPixels()[y * 4 + x] >> 24) ? '#' : '.';
    EXPECT_EQ(art,
              "...."
              ".##."
              ".#.."
              "....");
    EXPECT_TRUE(c->ownsLocalEntries);
    ASSERT_TRUE(c->masksBuilt);
    EXPECT_EQ(MaskArt(*c, 1), MaskArt(*Sprite_Get(0), 1));
    EXPECT_EQ(Sprite_Duplicate(2), -1);
    // Deleting the copy retires its entries' handles.
    const TPEHandle local = c->entries[0];
    EXPECT_TRUE(TexturePage_IsHandle(local));
    // The handle was copied out beforehand because c must not be used once its sprite has been
    // deleted.
    Sprite_Delete(copy);
    EXPECT_FALSE(TexturePage_IsHandle(local));
}

TEST_F(SpriteTest, AssignSharesThePagesAndKeepsMasks) {
    EXPECT_TRUE(Sprite_Assign(2, 0));  // into the empty slot
    const CSprite* c = Sprite_Get(2);
    ASSERT_NE(c, nullptr);
    // Equal handles show that both sprites use the same page entry; nothing was copied on the
    // page.
    EXPECT_EQ(c->GetTexture(0), Sprite_Get(0)->GetTexture(0));
    EXPECT_TRUE(c->masksBuilt);
    EXPECT_EQ(c->index, 2);
    EXPECT_TRUE(Sprite_Assign(0, 0));  // onto itself: unchanged
    EXPECT_EQ(Sprite_Get(0)->frameCount, 2);
    EXPECT_FALSE(Sprite_Assign(9, 0));
    // The source index 12 is past the end of the list, as the target index 9 is in the line above;
    // both calls are refused.
    EXPECT_FALSE(Sprite_Assign(0, 2 + 10));
}

TEST_F(SpriteTest, BoundingBoxModesAndPrecise) {
    CSprite* a = Sprite_Get(0);
    a->SetBoundingBox({0, 0, 9, 9});  // not manual: nothing
    EXPECT_EQ(a->bbox.right, 2);
    // Modes 3 and -1 are outside 0 to 2 and are ignored, leaving the mode at 0.
    a->SetBoundingBoxMode(3);
    a->SetBoundingBoxMode(-1);
    EXPECT_EQ(a->bboxMode, 0);
    a->SetBoundingBoxMode(1);
    EXPECT_EQ(a->bbox.right, 3);
    a->SetBoundingBoxMode(0);  // automatic again, from the page pixels
    EXPECT_EQ(a->bbox.left, 1);
    EXPECT_EQ(a->bbox.right, 2);
    // Manual mode has to be set first, since SetBoundingBox does nothing in the other modes. The
    // box is then stored as given, even though 60 lies far below an image 4 pixels high.
    a->SetBoundingBoxMode(2);
    a->SetBoundingBox({-1, -2, 50, 60});
    EXPECT_EQ(a->bbox.bottom, 60);
}

TEST_F(SpriteTest, CollisionMaskShapesOnOwnFrames) {
    const int copy = Sprite_Duplicate(1);  // 9 x 3, frames of its own
    CSprite* c = Sprite_Get(copy);
    // Unlike SetBoundingBox, this call clamps a manual box to the image: -5 to 1000 becomes 0 to 8
    // across and 0 to 2 down. Shape 1 then fills the whole box.
    c->SetCollisionMask(true, 2, {-5, -5, 1000, 1000}, 1, 0);
    EXPECT_EQ(c->bbox.left, 0);
    EXPECT_EQ(c->bbox.right, 8);
    EXPECT_EQ(c->bbox.bottom, 2);
    EXPECT_EQ(MaskArt(*c, 0), "#########\n#########\n#########");
    c->SetCollisionMask(true, 2, {0, 0, 8, 2}, 2, 0);
    // Shape 2 is an ellipse. The art fits half-axes of 4.5 and 1.5 around the centre (4,1): in row
    // 0, column 1 gives (3/4.5)^2 + (1/1.5)^2 = 0.89 and is inside, while column 0 gives 1.23 and
    // is outside.
    EXPECT_EQ(MaskArt(*c, 0), ".#######.\n#########\n.#######.");
    c->SetCollisionMask(true, 2, {0, 0, 8, 2}, 3, 0);
    // Shape 3 is a diamond. With the same half-axes, column 3 of row 0 gives 1/4.5 + 1/1.5 = 0.89
    // and is inside, while column 2 gives 1.11 and is outside.
    EXPECT_EQ(MaskArt(*c, 0), "...###...\n#########\n...###...");
    // Not separate: later frames add frame 0's pixels to their own.
    c->SetCollisionMask(false, 0, {}, 0, 0);
    // Mask 0 holds frame 0 alone, whereas the mask loaded from the data file for the same sprite
    // joins both frames.
    EXPECT_EQ(MaskArt(*c, 0), "#.......#\n.........\n.........");
    EXPECT_EQ(MaskArt(*c, 1), "#.......#\n....#....\n........#");
    // A data-file sprite's frames are not its own: no masks.
    Sprite_Get(0)->SetCollisionMask(true, 0, {}, 1, 0);
    EXPECT_FALSE(Sprite_Get(0)->masksBuilt);
}

TEST_F(SpriteTest, PreciseMasksHonourTheTolerance) {
    // A new sprite has no frames or size, so the test fills in the fields that SetCollisionMask
    // works from: width, height, frame count and one bitmap.
    CSprite* s = Sprite_Get(Sprite_AddNew());
    s->width = 3;
    s->height = 1;
    s->frameCount = 1;
    const uint32_t pixels[3] = {0x10FF0000, 0x80FF0000, 0xFFFF0000};
    s->bitmaps.push_back(new CBitmap32(3, 1, pixels));
    // A pixel is solid when its alpha is greater than the tolerance, not equal to it. The alphas
    // are 16, 128 and 255, so tolerance 16 already drops the first pixel and 255 drops even the
    // opaque one. Naming std::pair in the first element gives the other braced elements their
    // type.
    for (auto [tolerance, art] : {std::pair{0, "###"}, {16, ".##"}, {200, "..#"}, {255, "..."}}) {
        s->SetCollisionMask(true, 1, {}, 0, tolerance);
        EXPECT_EQ(MaskArt(*s, 0), art) << tolerance;
    }
}

TEST_F(SpriteTest, BackgroundsKeepTheirFullSize) {
    EXPECT_EQ(Background_Count(), 3);
    EXPECT_FALSE(Background_Exists(2));
    EXPECT_STREQ(Background_GetName(2), "<undefined>");
    EXPECT_EQ(Background_Find("bg_full"), 1);
    const CBackground* trimmed = Background_Get(0);
    EXPECT_EQ(trimmed->GetWidth(), 6);
    EXPECT_EQ(trimmed->GetHeight(), 4);
    EXPECT_FALSE(trimmed->GetTransparent());
    EXPECT_TRUE(Background_Get(1)->GetTransparent());
    const STexturePageEntry* e = TexturePage_Get(trimmed->GetTexture());
    ASSERT_NE(e, nullptr);
    // The art has its opaque block at columns 2 and 3, so the entry is 2 wide at offset 2, while
    // GetWidth above still reports the full 6.
    EXPECT_EQ(e->width, 2);
    EXPECT_EQ(e->xOffset, 2);
    EXPECT_EQ(TexturePage_Get(Background_Get(1)->GetTexture())->width, 6);
    // Alpha from another background needs bitmaps: duplicates have them.
    testing::internal::CaptureStdout();
    // The refusal is also reported on standard output, which is captured so that the message can
    // be checked.
    EXPECT_FALSE(Background_Get(0)->SetAlphaFromBackground(*Background_Get(1)));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Both bitmaps need to be duplicated first"),
              std::string::npos);
    const int d0 = Background_Duplicate(0), d1 = Background_Duplicate(1);
    EXPECT_EQ(d0, 3);
    EXPECT_STREQ(Background_GetName(d0), "__newbackground3");
    ASSERT_NE(Background_Get(d0)->GetBitmap(), nullptr);
    // A duplicated background keeps the trimmed width of 2, whereas a duplicated sprite gets its
    // frames back at full size.
    EXPECT_EQ(Background_Get(d0)->GetBitmap()->GetWidth(), 2);
    // Index 3 is the lower right pixel of the 2 x 2 bitmap, the green g of the art.
    EXPECT_EQ(Background_Get(d0)->GetBitmap()->GetPixels()[3], 0xFF00FF00u);
    EXPECT_TRUE(Background_Get(d0)->SetAlphaFromBackground(*Background_Get(d1)));
    // Assign keeps drawing from the page.
    EXPECT_TRUE(Background_Assign(2, 0));
    EXPECT_EQ(Background_Get(2)->GetTexture(), trimmed->GetTexture());
    EXPECT_TRUE(Background_Delete(2));
    // Three loaded slots plus two duplicates; the slot just deleted still counts.
    EXPECT_EQ(Background_Count(), 5);
    EXPECT_FALSE(Background_Assign(2, 9));
}

TEST_F(SpriteTest, FontGlyphsAndTextWidth) {
    ASSERT_EQ(Font_Count(), 2);
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_STREQ(Font_GetName(1), "<undefined>");
    EXPECT_EQ(Font_Find("fnt_main"), 0);
    const CFontWF* f = Font_Get(0);
    EXPECT_STREQ(f->GetName(), "Mono");
    EXPECT_EQ(f->GetSize(), 9);
    EXPECT_TRUE(f->GetBold());
    EXPECT_FALSE(f->GetItalic());
    EXPECT_EQ(f->GetFirst(), 32);
    EXPECT_EQ(f->GetLast(), 90);
    EXPECT_EQ(f->GetTextureWidth(), 5);
    EXPECT_EQ(f->TextHeight(), 3);
    // The project lists the glyphs as B, A, space, so finding one by its code does not depend on
    // their order there.
    ASSERT_NE(f->FindGlyph('B'), nullptr);
    EXPECT_EQ(f->FindGlyph('B')->offset, 1);
    // Z is code 90, inside the font's range of 32 to 90, yet it has no glyph: being in range does
    // not guarantee a result, so callers must check for null.
    EXPECT_EQ(f->FindGlyph('Z'), nullptr);
    // The terms are A 3, B 4, space 2 and A 3; the question mark has no glyph and adds 0.
    EXPECT_EQ(f->TextWidth(u"AB A?"), 3 + 4 + 2 + 3);
    EXPECT_EQ(f->TextWidth(u""), 0);
    EXPECT_EQ(f->GetShift('?'), 0);
    EXPECT_TRUE(TexturePage_IsHandle(f->GetTexture()));
}

TEST_F(SpriteTest, SpriteFonts) {
    // A, B, C on a 2-frame sprite: A, B and an appended space as wide as the
    // widest of them.
    const int font = Font_AddSpriteExt(0, "ABC", true, 1);
    const CFontWF* f = Font_Get(font);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(Font_GetName(font), "__newfont2");
    ASSERT_EQ(f->Glyphs().size(), 3u);
    // The sprite has only two frames, so the third character has no image to draw and is left out.
    EXPECT_EQ(f->FindGlyph('C'), nullptr);
    EXPECT_EQ(f->FindGlyph('A')->shift, 1 + 2);  // separation + trimmed width
    EXPECT_EQ(f->FindGlyph('A')->offset, -1);
    EXPECT_EQ(f->FindGlyph('B')->width, 1);  // draws frame 1
    // The widest trimmed frame is 2 pixels, plus the separation of 1.
    EXPECT_EQ(f->FindGlyph(' ')->shift, 3);
    // The first code is the lowest one, not the first character of the string: the appended space
    // comes before A.
    EXPECT_EQ(f->GetFirst(), ' ');
    const CFontWF* empty = Font_Get(Font_AddSpriteExt(0, "", false, 0));
    ASSERT_EQ(empty->Glyphs().size(), 1u);
    EXPECT_EQ(empty->Glyphs()[0].shift, -999);
    // Through the character table, and the codes themselves on replace.
    const int tabled = Font_AddSprite(0, 65, false, 0);
    // Frame 0 takes code 65 and frame 1 code 66, which the table turns into 1065 and 1066.
    EXPECT_NE(Font_Get(tabled)->FindGlyph(1065), nullptr);
    EXPECT_NE(Font_Get(tabled)->FindGlyph(1066), nullptr);
    EXPECT_TRUE(Font_ReplaceSprite(tabled, 0, 65, false, 0));
    EXPECT_NE(Font_Get(tabled)->FindGlyph('B'), nullptr);
    // Sprite slot 2 is empty, so no font is made; in the next line font slot 1 is empty, so there
    // is nothing to replace.
    EXPECT_EQ(Font_AddSprite(2, 65, false, 0), -1);
    EXPECT_FALSE(Font_ReplaceSprite(1, 0, 65, false, 0));
    EXPECT_TRUE(Font_Delete(tabled));
    EXPECT_FALSE(Font_Delete(tabled));
}

}  // namespace
