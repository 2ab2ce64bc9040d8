// The achievement cache: its file round trip, the entry limit, records cut
// short, and the state machine's order of posts, retries and drops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/FileTestHelpers.h"
#include "foundation/LoadSave.h"
#include "world/saves/Achievement_Cache.h"

namespace {

// Records each call as text, with "=" for PostAchievement and "~" for PostValue, so a test sees
// order, name, value and which method was used. The kind is not recorded, and a float value loses
// its fraction: 2.9 gives "~2".
struct RecordingService : IAchievementService {
    std::vector<std::string> posts;
    void PostAchievement(int32_t kind, const char* name, int32_t value) override {
        posts.push_back(std::string(name) + "=" + std::to_string(value));
    }
    void PostValue(int32_t kind, const char* name, float value) override {
        posts.push_back(std::string(name) + "~" + std::to_string(static_cast<int>(value)));
    }
};

class AchievementCache : public ::testing::Test {
protected:
    void SetUp() override {
        LoadSave_Reset();
        LoadSave_SetGameDirectory(tmp.MakeDir("game").c_str());
        save = LoadSave_SetSaveArea("CacheGame", false);
        AchievementCache_Clear();
        AchievementCache_SetService(&service);
    }
    // The cache and the availability flag outlive a test. The service pointer is cleared here
    // because the recorder is a member of the fixture and dies with it.
    void TearDown() override {
        AchievementCache_Clear();
        AchievementCache_SetService(nullptr);
        Achievements_SetAvailable(false);
        LoadSave_Reset();
    }
    // Joins the two parts without a separator, so one of them has to bring it.
    std::string FileBytes() { return wftest::ReadFileText(save + AchievementCache_FileName()); }
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (const SAchievementEntry& e : AchievementCache_Entries()) out.push_back(e.name);
        return out;
    }

    wftest::TempDir tmp;
    // Must stay below tmp: members are initialised in declaration order, and this one needs the
    // folder's path. It is in place before SetUp asks for the save area.
    wftest::ScopedEnv xdg{"XDG_DATA_HOME", (tmp / "data").c_str()};
    std::string save;
    RecordingService service;
};

TEST_F(AchievementCache, FileRoundTrip) {
    // One record of kind 1, a five-letter name and value 5: 4 + 5 + 1 + 4 bytes
    // (9 plus the name's length).
    const std::string record(
        "\x01\x00\x00\x00"
        "hello\x00"
        "\x05\x00\x00\x00",
        14);
    tmp.WriteFile("data/CacheGame/playerachievementcache.dat", record);
    AchievementCache_Load();
    ASSERT_EQ(AchievementCache_Entries().size(), 1u);
    EXPECT_EQ(AchievementCache_Entries()[0].kind, 1);
    EXPECT_EQ(AchievementCache_Entries()[0].name, "hello");
    EXPECT_EQ(AchievementCache_Entries()[0].value, 5u);
    // With the loaded file gone, the bytes compared below can only come from what Close writes.
    std::remove((save + AchievementCache_FileName()).c_str());
    AchievementCache_Close();
    EXPECT_EQ(FileBytes(), record);
}

TEST_F(AchievementCache, RecordsCutShortAndTheLimit) {
    // 4 + 2 + 1 + 4 = 11 bytes. The length is given because the text holds zero bytes, and the
    // literal is split because "\x00ab" would read the letters as further hex digits.
    const std::string one(
        "\x02\x00\x00\x00"
        "ab\x00"
        "\x00\x00\x80\x3f",
        11);
    EXPECT_EQ(AchievementCache_Parse(reinterpret_cast<const uint8_t*>(one.data()), one.size()).size(), 1u);
    for (size_t cut = 0; cut < one.size(); ++cut)
        EXPECT_TRUE(AchievementCache_Parse(reinterpret_cast<const uint8_t*>(one.data()), cut).empty()) << cut;
    // 11 + 7 bytes: the second record has its kind, name and terminator but no value, and the
    // whole record before it still counts.
    const std::string two = one + one.substr(0, 7);
    EXPECT_EQ(AchievementCache_Parse(reinterpret_cast<const uint8_t*>(two.data()), two.size()).size(), 1u);

    std::string many;
    for (int i = 0; i < 2100; ++i) many += one;
    tmp.WriteFile("data/CacheGame/playerachievementcache.dat", many);
    AchievementCache_Load();
    // Of 2100 records 51 are left out; equal names are not merged.
    EXPECT_EQ(AchievementCache_Entries().size(), 2049u);
}

TEST_F(AchievementCache, StateMachinePostsRetriesAndDrops) {
    AchievementCache_Add(1, "first", 10);
    // Stands second, so it comes to the front once "first" is moved back.
    AchievementCache_Add(7, "odd", 0);
    AchievementCache_Add(1, "last", 30);
    // Without services the step does nothing.
    AchievementCache_Step();
    EXPECT_TRUE(service.posts.empty());

    Achievements_SetAvailable(true);
    AchievementCache_Step();
    EXPECT_EQ(service.posts, std::vector<std::string>{"first=10"});
    // Refused: to the back, the file rewritten in the new order, 600 steps.
    AchievementCache_SetState(ACHIEVEMENT_REFUSED);
    AchievementCache_Step();
    EXPECT_EQ(Names(), (std::vector<std::string>{"odd", "last", "first"}));
    EXPECT_EQ(AchievementCache_Parse(reinterpret_cast<const uint8_t*>(FileBytes().data()), FileBytes().size()).size(),
              3u);
    for (int i = 0; i < kAchievementRetrySteps + 1; ++i) AchievementCache_Step();
    EXPECT_EQ(AchievementCache_State(), ACHIEVEMENT_IDLE);
    // The unknown kind is dropped at once, and the next taken 602 steps later.
    AchievementCache_Step();
    EXPECT_EQ(Names(), (std::vector<std::string>{"last", "first"}));
    for (int i = 0; i < kAchievementRetrySteps + 1; ++i) AchievementCache_Step();
    // 601 steps after the drop nothing new is posted, and "odd" never reached the service; the
    // next step posts "last".
    EXPECT_EQ(service.posts.size(), 1u);
    AchievementCache_Step();
    EXPECT_EQ(service.posts.back(), "last=30");
    // Confirmed: dropped.
    AchievementCache_SetState(ACHIEVEMENT_CONFIRMED);
    AchievementCache_Step();
    // The refused entry is still waiting for its second try.
    EXPECT_EQ(Names(), std::vector<std::string>{"first"});
}

}  // namespace
