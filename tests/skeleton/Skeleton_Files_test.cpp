// Skeleton sprites loaded by name from the game's file areas: a ".json"
// file with its ".atlas" and page image beside it becomes a skeleton
// sprite; a ".json" that is not skeleton data is read as an image and fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/FileTestHelpers.h"
#include "foundation/LoadSave.h"
#include "gamedata/Skeleton_Sprite.h"
#include "gamedata/Sprite_Class.h"

namespace {

class SkeletonFiles : public ::testing::Test {
protected:
    wftest::TempDir tmp_;
    wftest::ScopedEnv xdg_{"XDG_DATA_HOME", (tmp_ / "data").c_str()};
    wftest::ScopedCwd cwd_{tmp_.MakeDir("game")};

    void SetUp() override {
        LoadSave_Reset();
        LoadSave_SetGameDirectory((tmp_ / "game").c_str());
        LoadSave_SetSaveArea("SkeletonFiles", false);
        const std::string data = std::string(WF_SOURCE_DIR) + "/tests/skeleton/data/";
        tmp_.MakeDir("game/anim");
        for (const char* f : {"hero.json", "hero.atlas", "hero.png"})
            std::filesystem::copy_file(data + f, tmp_ / (std::string("game/anim/") + f));
    }
    void TearDown() override { LoadSave_Reset(); }
};

TEST_F(SkeletonFiles, AJsonFileWithItsAtlasBecomesASkeletonSprite) {
    CSprite sprite;
    ASSERT_TRUE(sprite.LoadFromFile("anim/hero.json", 1, true, false, false, 3, 4, true));
    EXPECT_EQ(sprite.kind, eSpriteKind_Skeleton);
    EXPECT_TRUE(sprite.precise);
    EXPECT_EQ(sprite.frameCount, 0x7FFFFFFF);
    ASSERT_NE(sprite.skeleton, nullptr);
    EXPECT_EQ(sprite.skeleton->Atlas()->pages.front().width, 32);
    EXPECT_EQ(sprite.skeleton->Data()->animations.size(), 2u);
    EXPECT_EQ(sprite.xOrigin, 3);
}

// sprite_add passes precise false; a skeleton sprite is precise all the
// same (its collisions are its polygons), as a loaded one is.
// A file named ".json" alone is skeleton data too, with ".atlas" beside it,
// in the game folder or below it.
TEST_F(SkeletonFiles, AFileNamedJsonAloneIsSkeletonData) {
    const std::string data = std::string(WF_SOURCE_DIR) + "/tests/skeleton/data/";
    for (const std::string folder : {"", "anim/"}) {
        std::filesystem::copy_file(data + "hero.json", tmp_ / ("game/" + folder + ".json"));
        std::filesystem::copy_file(data + "hero.atlas", tmp_ / ("game/" + folder + ".atlas"));
        if (folder.empty()) std::filesystem::copy_file(data + "hero.png", tmp_ / "game/hero.png");
        CSprite sprite;
        ASSERT_TRUE(sprite.LoadFromFile((folder + ".json").c_str(), 1, true, false, false, 0, 0, true)) << folder;
        EXPECT_EQ(sprite.kind, eSpriteKind_Skeleton) << folder;
        EXPECT_NE(sprite.skeleton, nullptr) << folder;
    }
}

TEST_F(SkeletonFiles, ASkeletonSpriteIsPreciseWhateverTheCallerAsks) {
    for (const bool precise : {false, true}) {
        CSprite sprite;
        sprite.precise = !precise;
        ASSERT_TRUE(sprite.LoadFromFile("anim/hero.json", 1, precise, false, false, 0, 0, true));
        EXPECT_TRUE(sprite.precise) << precise;
        EXPECT_EQ(sprite.frameCount, 0x7FFFFFFF);
    }
}

TEST_F(SkeletonFiles, AJsonFileThatIsNotSkeletonDataFailsAsAnImage) {
    std::filesystem::copy_file(tmp_ / "game/anim/hero.png", tmp_ / "game/anim/other.atlas");
    {
        std::FILE* f = std::fopen((tmp_ / "game/anim/other.json").c_str(), "w");
        std::fputs("{\"bones\": [{\"name\": \"a\", \"parent\": \"b\"}]}", f);
        std::fclose(f);
    }
    CSprite sprite;
    EXPECT_FALSE(sprite.LoadFromFile("anim/other.json", 1, true, false, false, 0, 0, true));
    EXPECT_EQ(sprite.kind, eSpriteKind_Bitmap);
    EXPECT_EQ(sprite.skeleton, nullptr);
    CSprite missing;
    EXPECT_FALSE(missing.LoadFromFile("anim/none.json", 1, true, false, false, 0, 0, true));
}

}  // namespace
