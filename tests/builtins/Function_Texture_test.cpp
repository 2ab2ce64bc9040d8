// The texture and UV builtins: sprite frames placed on a 256 x 256 page
// (untrimmed and trimmed), the frame rules of the texture and UV forms,
// resources with textures of their own, refused sprites, and the texture
// queries by id.
#include <string>
#include <vector>

#include "builtins/Builtin_Registrars.h"
#include "builtins/Math_TestSupport.h"
#include "builtins/draw/Function_Texture.h"
#include "builtins/draw/Graphics_RealArray.h"
#include "gamedata/Background_Main.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/TexturePage_Main.h"
#include "graphics/Graphics_TestSupport.h"
#include "graphics/RenderState_Workers.h"
#include "value/SValueArray.h"
#include "world/instances/World_Instance.h"

namespace {

// The tests share one sprite whose four frames lie on a single page texture. entries_[i] is the
// handle of frame i, which lets a test compare a builtin's answer with the entry it should have
// picked.
class TextureBuiltins : public MathBuiltins {
protected:
    wftest::LeakCheckPause pause_;
    wftest::GraphicsDevice dev_{ED3DBackend::OpenGL, 32, 32};
    int page_ = -1;
    int sprite_ = -1;
    std::vector<TPEHandle> entries_;
    void SetUp() override {
        ASSERT_TRUE(dev_.ok()) << "no OpenGL 3.3 device under the offscreen driver";
        InitGraphicFunctions();
        // With a page side of 256 the UV values are exact binary fractions, so the tests can
        // compare doubles for equality.
        page_ = GR_Texture_Create(256, 256, false);
        // Frame 0: 32 x 32 untrimmed at (64, 0). Frame 1: a 32 x 32 image
        // trimmed to 24 x 28 at offset (4, 2), packed at (0, 128). Frame 2:
        // like frame 0 at (96, 32); frame 3 at (128, 64).
        entries_.push_back(Entry(64, 0, 0, 0, 32, 32));
        entries_.push_back(Entry(0, 128, 4, 2, 24, 28));
        entries_.push_back(Entry(96, 32, 0, 0, 32, 32));
        entries_.push_back(Entry(128, 64, 0, 0, 32, 32));
        sprite_ = Sprite_AddNew();
        CSprite* s = Sprite_Get(sprite_);
        s->entries = entries_;
        s->frameCount = int(entries_.size());
        // This is the untrimmed size. The trimmed frame covers only 24 / 32 = 0.75 of it across
        // and 28 / 32 = 0.875 down.
        s->width = s->height = 32;
    }
    // The order follows the references: the sprite names the entries, and the entries name the
    // page.
    void TearDown() override {
        Sprite_Delete(sprite_);
        for (TPEHandle h : entries_) TexturePage_FreeLocal(h);
        GR_Texture_Free(page_);
    }
    // The original size stays 32 x 32 for every entry, so a smaller width or height together with
    // the offsets describes the trimming.
    TPEHandle Entry(int x, int y, int xOffset, int yOffset, int width, int height) {
        STexturePageEntry e;
        e.x = int16_t(x), e.y = int16_t(y);
        e.width = e.cropWidth = int16_t(width);
        e.height = e.cropHeight = int16_t(height);
        e.xOffset = int16_t(xOffset), e.yOffset = int16_t(yOffset);
        e.originalWidth = e.originalHeight = 32;
        e.local = true;
        e.texture = page_;
        return TexturePage_AddLocal(e);
    }
    // Anything but an array gives an empty list, so a comparison with expected numbers fails
    // instead of reading through a wrong pointer. Only the first row is read.
    static std::vector<double> Reals(const Value& v) {
        std::vector<double> out;
        if (v.v.Kind() != VALUE_ARRAY || v.v.arr == nullptr) return out;
        const SValueArray* a = v.v.arr;
        for (int i = 0; i < a->rows[0].length; ++i) out.push_back(a->rows[0].elements[i].real);
        return out;
    }
    // The handle is the pointer's bits. -99 marks a result that is no pointer at all, because -1
    // is an answer a builtin can give inside a pointer.
    static int64_t Handle(const Value& v) { return v.v.Kind() == VALUE_PTR ? int64_t(intptr_t(v.v.ptr)) : -99; }
};

TEST_F(TextureBuiltins, SpriteUVsPlaceTheFrameOnItsPage) {
    // Edges are divided by the page side: 64 / 256 = 0.25 and (64 + 32) / 256 = 0.375. Then come
    // the trim offset and the shares of the untrimmed size.
    EXPECT_EQ(Reals(Call("sprite_get_uvs", {sprite_, 0})), (std::vector<double>{0.25, 0, 0.375, 0.125, 0, 0, 1, 1}));
    // The bottom edge is (128 + 28) / 256 = 0.609375 and the right one 24 / 256 = 0.09375. The
    // offset 4, 2 stays in pixels.
    EXPECT_EQ(Reals(Call("sprite_get_uvs", {sprite_, 1})),
              (std::vector<double>{0, 0.5, 0.09375, 0.609375, 4, 2, 0.75, 0.875}));
    // With four frames, 5 wraps to 1.
    EXPECT_EQ(Reals(Call("sprite_get_uvs", {sprite_, 5})), Reals(Call("sprite_get_uvs", {sprite_, 1})));  // wraps
    EXPECT_EQ(NewErrors(), "");
}

TEST_F(TextureBuiltins, FrameRulesOfTheTextureAndUVForms) {
    const struct {
        double frame;
        // The texture form rounds halves to even, so 2.5 gives 2 and 2.7 gives 3. The UV form
        // truncates, so 2.7 gives 2. A frame of -1 takes the instance's image index, and there
        // both forms truncate: 1.6 gives 1, where rounding would give 2.
        int textureFrame, uvFrame;
    } cases[] = {{2.5, 2, 2}, {2.7, 3, 2}, {3.5, 0, 3}, {-1, 1, 1}};  // 3.5 halves to 4, which wraps to 0
    CGameInstance self;
    self.i_imageindex = 1.6f;
    int id = -1;
    for (const auto& c : cases) {
        ASSERT_TRUE(Code_Function_Find("sprite_get_texture", &id));
        Value frame(c.frame), sprite(sprite_), texture, uvs;
        SValue args[2] = {sprite.v, frame.v};
        // The routine is called directly so that self is passed as the instance whose image index
        // the -1 row reads.
        Code_Function_Get(id)->routine(&texture.v, &self, &self, 2, args);
        // The answer is the handle of the frame's page entry, not the id of the page texture.
        EXPECT_EQ(Handle(texture), entries_[size_t(c.textureFrame)]) << c.frame;
        ASSERT_TRUE(Code_Function_Find("sprite_get_uvs", &id));
        Code_Function_Get(id)->routine(&uvs.v, &self, &self, 2, args);
        // The expected values come from the same builtin with a whole frame number, whose results
        // the previous test compares with fixed numbers.
        const std::vector<double> expected = Reals(Call("sprite_get_uvs", {sprite_, c.uvFrame}));
        EXPECT_EQ(Reals(uvs), expected) << c.frame;
    }
}

TEST_F(TextureBuiltins, OwnTexturesAndRefusedResources) {
    const int background = Background_AddNew();
    // Without a page entry the answer has only four values, the full range of the texture, and no
    // offset or share values.
    EXPECT_EQ(Reals(Call("background_get_uvs", {background, 0})), (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(Handle(Call("background_get_texture", {background + 0.7})), -1);  // floored: the same one
    Background_Delete(background);
    EXPECT_EQ(NewErrors(), "");

    // Only the kind changes, so the refusals depend on nothing else in the sprite. It is set back
    // to bitmap before the loop and before TearDown deletes the sprite.
    Sprite_Get(sprite_)->kind = eSpriteKind_Vector;
    EXPECT_EQ(Real("sprite_get_texture", {sprite_, 0}), -1);
    EXPECT_NE(NewErrors().find("sprite_get_texture: not supported for vector sprites"), std::string::npos);
    EXPECT_EQ(Real("sprite_get_uvs", {sprite_, 0}), 0);
    EXPECT_NE(NewErrors().find("sprite_get_uvs: not supported for vector sprites"), std::string::npos);
    Sprite_Get(sprite_)->kind = eSpriteKind_Skeleton;
    EXPECT_EQ(Real("sprite_get_texture", {sprite_, 0}), -1);
    EXPECT_NE(NewErrors().find("sprite_get_texture: not supported for skeleton based sprites"), std::string::npos);
    Sprite_Get(sprite_)->kind = eSpriteKind_Bitmap;

    // A missing resource answers 0 from all six builtins, while a refused sprite kind answers -1
    // from sprite_get_texture.
    const struct {
        const char* builtin;
        const char* error;
    } missing[] = {
        {"sprite_get_texture", "Trying to get texture from non-existing sprite."},
        {"sprite_get_uvs", "Trying to get texture from non-existing sprite."},
        {"background_get_texture", "Trying to get texture from non-existing background."},
        {"background_get_uvs", "Trying to get texture from non-existing background."},
        {"font_get_texture", "trying to get texture from non-existing font"},
        {"font_get_uvs", "trying to get texture from non-existing font"},
    };
    for (const auto& m : missing) {
        EXPECT_EQ(Real(m.builtin, {9999, 0}), 0) << m.builtin;
        EXPECT_NE(NewErrors().find(m.error), std::string::npos) << m.builtin;
    }
}

TEST_F(TextureBuiltins, TexturesById) {
    const int surfaceLike = GR_Texture_Create(16, 8, true);
    EXPECT_EQ(Real("texture_exists", {surfaceLike}), 1);
    EXPECT_EQ(Real("texture_exists", {surfaceLike + 0.9}), 1);  // rounded down
    EXPECT_EQ(Real("texture_exists", {4000}), 0);
    // The width is the used share of the texture, not its 16 pixels. An id that names no texture
    // answers 1 as well.
    EXPECT_EQ(Real("texture_get_width", {surfaceLike}), 1);  // the whole texture is used
    EXPECT_EQ(Real("texture_get_width", {4000}), 1);
    EXPECT_EQ(Real("texture_get_height", {-1}), 1);
    // A pointer value as the texture builtins hand it out.
    Value pointer;
    pointer.v = SValue_Pointer(reinterpret_cast<void*>(intptr_t(surfaceLike)));
    EXPECT_EQ(Real("texture_exists", {pointer}), 1);
    // Neither call has a result to compare; the empty error check near the end covers both.
    Call("texture_preload", {surfaceLike});
    Call("texture_set_priority", {surfaceLike, 3});

    // The setting is put back at the end, since the switching below changes it for good.
    const bool interpolation = GR_Texture_GetInterpolation();
    Call("texture_set_interpolation", {0.49});
    EXPECT_FALSE(GR_Texture_GetInterpolation());
    Call("texture_set_interpolation", {0.5});
    EXPECT_TRUE(GR_Texture_GetInterpolation());
    // The stage is still 0 after flooring 0.7, so this turns off what the line before turned on.
    // The next call would turn it on again if stage 8 were accepted.
    Call("texture_set_interpolation_ext", {0.7, 0});  // stage 0, floored
    EXPECT_FALSE(GR_Texture_GetInterpolation());
    Call("texture_set_interpolation_ext", {8, 1});  // no such stage
    EXPECT_FALSE(GR_Texture_GetInterpolation());
    GR_Texture_SetInterpolation(interpolation);
    EXPECT_EQ(NewErrors(), "");
    GR_Texture_Free(surfaceLike);
}

// This needs no fixture, because building the array takes no graphics device.
TEST(GraphicsRealArray, OneRowOfTheRealsInOrder) {
    const double values[3] = {1.5, -2, 7};
    Value result;
    Graphics_MakeRealArray(&result.v, values, 3);
    // Both checks are fatal, because the lines after them read through the array pointer and up to
    // three elements.
    ASSERT_EQ(result.v.Kind(), VALUE_ARRAY);
    ASSERT_EQ(result.v.arr->rows[0].length, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(result.v.arr->rows[0].elements[i].real, values[i]);
}

}  // namespace
