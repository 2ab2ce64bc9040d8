// The resource builtins for rooms, objects, scripts and asset names where a
// packed game cannot show them: the stored tile blend words, slots outside
// the room's eight, creation code that does not compile, the fatal argument
// errors, and the sound and shader names that asset lookups meet.
#include <gtest/gtest.h>

#include <cmath>

#include "Script_Builtins_Fixture.h"
#include "builtins/resources/Function_AssetResource.h"
#include "gamedata/Background_Main.h"
#include "script/Code_ResourceFinders.h"
#include "script/Error_Capture.h"
#include "world/objects/Object_Main.h"
#include "world/objects/World_Object.h"
#include "world/rooms/Room_Main.h"
#include "world/rooms/World_Room.h"

namespace {

class AssetResourceBuiltins : public ScriptBuiltins {
protected:
    void SetUp() override {
        // The base set-up runs first, since vmtest::FunctionId and the registration below work on
        // the builtin table. The three resource tables are then emptied, because the scripts name
        // room 0, background 0 and object 0 literally.
        ScriptBuiltins::SetUp();
        // Registers only when room_add cannot be found by name, so a later test in the same
        // process does not add the builtins a second time.
        if (vmtest::FunctionId("room_add") < 0) Resource_RegisterBuiltins();
        Room_Free();
        Background_Init();
        Object_Shutdown();
    }
    void TearDown() override {
        Room_Free();
        Background_Init();
        Object_Shutdown();
        ScriptBuiltins::TearDown();
    }
};

TEST_F(AssetResourceBuiltins, StoredTilesCarryTheirAlphaInTheTopByteOverWhite) {
    Background_AddNew();
    const int room = Room_Add();
    const struct {
        const char* call;
        uint32_t colour;
    } table[] = {
        {"room_tile_add(0, 0, 1, 2, 16, 8, 30, 40, 100)", 0xFFFFFFFFu},
        {"room_tile_add_ext(0, 0, 1, 2, 16, 8, 30, 40, 100, 2, 3, 2)", 0xFFFFFFFFu},
        {"room_tile_add_ext(0, 0, 1, 2, 16, 8, 30, 40, 100, 2, 3, -1)", 0x00FFFFFFu},
        {"room_tile_add_ext(0, 0, 1, 2, 16, 8, 30, 40, 100, 2, 3, 0.5)", 0x7FFFFFFFu},
    };
    // Each row adds one more tile to the same room, so the record to check is the last in the
    // list. The alpha is held to 0..1 and scaled to a byte: 2 gives 0xFF, -1 gives 0x00, and 0.5
    // gives 127.5, cut down to 0x7F.
    for (const auto& row : table) {
        const double id = RunReal(std::string("return ") + row.call + ";");
        const SRoomTileRecord& tile = Room_Get(room)->m_tileRecords->back();
        EXPECT_EQ(tile.id, int32_t(id)) << row.call;
        EXPECT_EQ(tile.colour, row.colour) << row.call;
        EXPECT_EQ(tile.width, 16);
        EXPECT_EQ(tile.depth, 100);
    }
    EXPECT_EQ(Room_Get(room)->m_tileRecords->back().xscale, 2.0f);
    // A NaN alpha (from native code, say) stores a transparent blend.
    SValue args[12];
    for (int i = 0; i < 12; ++i) args[i] = SValue_Real(i == 11 ? std::nan("") : 1);
    // Arguments 0 and 1 are the room and the background, which must exist or no tile is added. The
    // others stay 1 apart from the alpha, the last of the twelve.
    args[0] = args[1] = SValue_Real(0);
    SValue result = SValue_Real(0);
    F_RoomTileAddExt(&result, nullptr, nullptr, 12, args);
    EXPECT_EQ(Room_Get(room)->m_tileRecords->back().colour, 0x00FFFFFFu);
    // The background is checked first; a missing room then answers -1 quietly.
    ErrorCapture errors;
    EXPECT_EQ(RunReal("return room_tile_add(7, 0, 0, 0, 1, 1, 0, 0, 0);"), -1);
    EXPECT_EQ(errors.LastMessage(), "");
    // Room 7 is missing here too, yet the report names the background, which shows the order of
    // the two checks.
    EXPECT_EQ(RunReal("return room_tile_add(7, 5, 0, 0, 1, 1, 0, 0, 0);"), -1);
    EXPECT_NE(errors.LastMessage().find("Background does not exist."), std::string::npos);
    RunSource("room_tile_clear(0);");
    EXPECT_TRUE(Room_Get(room)->m_tileRecords->empty());
}

TEST_F(AssetResourceBuiltins, SlotsOutsideTheEightAreIgnored) {
    const int room = Room_Add();
    RunSource(
        "room_set_background(0, 8, 1, 1, 3, 5, 5, 0, 0, 1, 1, 0.5); room_set_view(0, -1, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9, "
        "9, 9, 9, 9);");
    // Both calls ask for a visible slot, with 8 just past the last index and -1 just before the
    // first, so a write landing in a neighbouring slot would show as visible.
    for (const SRoomBackground& b : Room_Get(room)->m_backgrounds) EXPECT_FALSE(b.visible);
    for (const SRoomView& v : Room_Get(room)->m_views) EXPECT_FALSE(v.visible);
    // Slot 7 is the last valid one. The flags turn at one half: 0.5 makes the slot visible, while
    // 0.4 leaves foreground off. The speed 1.5 and alpha 0.25 have exact float forms, so they can
    // be compared with equality.
    RunSource("room_set_background(0, 7, 0.5, 0.4, 3, 5, 6, 0, 1, 1.5, 2, 0.25);");
    const SRoomBackground& b = Room_Get(room)->m_backgrounds[7];
    EXPECT_TRUE(b.visible);
    EXPECT_FALSE(b.foreground);
    EXPECT_EQ(b.index, 3);
    EXPECT_FALSE(b.htiled);
    EXPECT_TRUE(b.vtiled);
    EXPECT_EQ(b.hspeed, 1.5f);
    EXPECT_EQ(b.alpha, 0.25f);
}

TEST_F(AssetResourceBuiltins, CreationCodeThatDoesNotCompileLeavesTheRoomWithout) {
    const int room = Room_Add();
    ErrorCapture errors;
    RunSource("room_set_code(0, 'x = ');");
    EXPECT_EQ(Room_Get(room)->m_code, nullptr);
    EXPECT_NE(errors.Output().find("COMPILATION ERROR in room script"), std::string::npos) << errors.Output();
    // A failed compile must not block the slot: the next text that compiles is taken, and both the
    // code and its source are stored.
    RunSource("room_set_code(0, 'x = 1;');");
    ASSERT_NE(Room_Get(room)->m_code, nullptr);
    EXPECT_STREQ(Room_Get(room)->m_pCodeText, "x = 1;");
    // A number in place of the text removes the code. The stored text then becomes an empty string
    // rather than null, which EXPECT_STREQ tells apart.
    RunSource("room_set_code(0, 0);");
    EXPECT_EQ(Room_Get(room)->m_code, nullptr);
    EXPECT_STREQ(Room_Get(room)->m_pCodeText, "");
}

TEST_F(AssetResourceBuiltins, WrongArgumentsToScriptsAndEventsAreFatal) {
    const int object = Object_Add();
    const struct {
        const char* call;
        const char* message;
    } table[] = {
        {"script_exists('a');", "script_exists argument 1 incorrect type expecting a Number"},
        {"object_event_clear(0, 12, 0);", "Invalid event argument"},
        {"object_event_clear(0, 0, -1);", "Invalid event argument"},
    };
    for (const auto& row : table) {
        // A fresh capture for each row keeps one row's report from satisfying the next row's
        // check.
        ErrorCapture errors;
        RunSource(row.call);
        EXPECT_NE(errors.Output().find("FATAL ERROR"), std::string::npos) << row.call;
        EXPECT_NE(errors.Output().find(row.message), std::string::npos) << errors.Output();
    }
    ErrorCapture errors;
    // An id of -1 has the right type, so script_exists answers 0 instead of failing, and the sum 0
    // + 1 comes from the object alone.
    EXPECT_EQ(RunReal("return script_exists(-1) + object_exists(0);"), 1);
    RunSource("object_event_clear(0, 0, 0);");
    // Compiled calls of script_execute go to the script directly; the table's
    // routine answers callers by name.
    SValue args[2] = {SValue_Real(3), SValue_Real(1)};
    // The result starts at 7 so that a routine which leaves it untouched can be told from one that
    // writes 0. Script 3 does not exist, which is reported without being fatal.
    SValue result = SValue_Real(7);
    F_ScriptExecute(&result, nullptr, nullptr, 2, args);
    EXPECT_EQ(result.real, 7);
    EXPECT_EQ(errors.Output().find("FATAL"), std::string::npos) << errors.Output();
    EXPECT_NE(errors.Output().find("Trying to execute non-existing script."), std::string::npos);
    EXPECT_TRUE(Object_Exists(object));
}

// The three finders each know one name and answer -1 otherwise. Their ids 4, 2 and 6 differ, so a
// lookup's answer shows which finder supplied it.
int32_t FindAudio(const char* name) { return std::string(name) == "snd_new" ? 4 : -1; }
int32_t FindSound(const char* name) { return std::string(name) == "snd_old" ? 2 : -1; }
int32_t FindShader(const char* name) { return std::string(name) == "sh_glow" ? 6 : -1; }

TEST_F(AssetResourceBuiltins, SoundsOfBothSystemsAreSoundsAndShadersHaveNoType) {
    // Installs a finder and keeps the one it replaces, then puts that back on destruction. The
    // finders are shared state, so they must be restored even when the test ends early.
    struct SFinderGuard {
        ECodeResourceKind kind;
        CodeResourceFinder saved;
        SFinderGuard(ECodeResourceKind k, CodeResourceFinder f)
            : kind(k), saved(Code_Constant_SetResourceFinder(k, f)) {}
        ~SFinderGuard() { Code_Constant_SetResourceFinder(kind, saved); }
    } audio{CODE_RESOURCE_AUDIO, FindAudio}, sound{CODE_RESOURCE_SOUND, FindSound},
        shader{CODE_RESOURCE_SHADER, FindShader};
    // Both names must give type 2, hence 2 * 10 + 2. The audio and sound finders are separate, but
    // scripts see one kind of asset.
    EXPECT_EQ(RunReal("return asset_get_type('snd_new') * 10 + asset_get_type('snd_old');"), 22);
    EXPECT_EQ(RunReal("return asset_get_type('sh_glow');"), -1);
    // Index lookups do reach shaders: 6 * 10 + 4 gives 64. They also answer for the constant
    // c_red, which has a value but no asset type.
    EXPECT_EQ(RunReal("return asset_get_index('sh_glow') * 10 + asset_get_index('snd_new');"), 64);
    EXPECT_EQ(RunReal("return asset_get_index('c_red');"), 255);
    EXPECT_EQ(RunReal("return asset_get_type('c_red');"), -1);
}

}  // namespace
