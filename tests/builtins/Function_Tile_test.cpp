// The tile builtins from game code on the current room: ids, the field
// getters and setters with their conversions, the layer operations, the id
// arrays, and the messages for ids and arguments that name nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Script_Builtins_Fixture.h"
#include "builtins/resources/Function_Tile.h"
#include "gamedata/Background_Main.h"
#include "script/Error_Capture.h"
#include "support/Restore.h"
#include "value/SValueArray.h"
#include "world/rooms/Room_Main.h"
#include "world/rooms/World_Room.h"

namespace {

// Scripts run against the base fixture's room and their results are compared as text, so one table
// can hold numbers and arrays alike. Background 0 is the only one that exists, and the first tile
// of a test gets id 1001.
class TileBuiltins : public ScriptBuiltins {
protected:
    // Read while the fixture is built, before SetUp moves the counter, so TearDown can give back
    // the value found.
    int32_t savedTileId_ = Room_LastTileId();
    void SetUp() override {
        ScriptBuiltins::SetUp();
        // The builtins stay registered from one test to the next, so they are registered only when
        // tile_add is not yet known.
        if (vmtest::FunctionId("tile_add") < 0) InitGraphicFunctions();
        // The list is set up afresh before the add because the scripts name background 0 by
        // number.
        Background_Init();
        Background_AddNew();  // background 0
        // The counter holds the last id given out, so the next tile becomes 1001.
        Room_SetTileIdCounter(1000);
    }
    void TearDown() override {
        room.m_tiles.clear();
        Background_Init();
        Room_SetTileIdCounter(savedTileId_);
        ScriptBuiltins::TearDown();
    }
    // The messages reported since the last call.
    std::string NewErrors() {
        // The captured output only grows, and seen_ marks how much of it has been handed out. A
        // row that skips this call would leave its messages to the next one.
        const std::string all = errors_.Output();
        const std::string fresh = all.substr(seen_);
        seen_ = all.size();
        return fresh;
    }
    // A result as text: "real <n>", "[a,b,...]" for a one-row array.
    std::string Describe(const std::string& source) {
        // The result is owned here and freed once its text is made. A kind that is neither real
        // nor array, or an array of several rows, turns into a "<kind n>" text that no table
        // expects.
        SValue v = RunSource(source);
        std::string text;
        if (v.Kind() == VALUE_REAL) {
            text = "real " + Number(v.real);
        } else if (v.Kind() == VALUE_ARRAY && v.arr != nullptr && v.arr->rowCount == 1) {
            text = "[";
            for (int i = 0; i < v.arr->rows[0].length; ++i)
                text += (i ? "," : "") + Number(v.arr->rows[0].elements[i].real);
            text += "]";
        } else {
            text = "<kind " + std::to_string(v.Kind()) + ">";
        }
        SValue_Free(&v);
        return text;
    }
    static std::string Number(double d) {
        char buffer[40];
        // Nine significant digits are enough to show that a value went through single precision:
        // 0.1 prints as 0.100000001 and 100.7 as 100.699997. Whole numbers such as ids print
        // without a fraction.
        snprintf(buffer, sizeof buffer, "%.9g", d);
        return buffer;
    }

    ErrorCapture errors_;
    size_t seen_ = 0;
};

constexpr const char* kNoTile = "Tile does not exist.";

// Ids come from the run's counter; every getter reads the record the add
// made; an id that names no tile is reported by all but tile_exists.
TEST_F(TileBuiltins, AddFindAndReadBack) {
    // The region is rounded with halves to even, so left 1.5 and top 2.5 both become 2, and 2 *
    // 1000 + 2 * 100 + 3 * 10 + 4 is 2234. Position and depth are kept in single precision
    // instead. A new tile has scale, alpha and visible at 1, which adds up to 1111, and its blend
    // is white, 16777215. The id given to tile_exists is rounded too, so t + 0.4 still names t.
    const struct {
        const char* source;
        const char* want;
        const char* message;  // "" when nothing is reported
    } table[] = {
        {"return tile_add(0, 1, 2, 3, 4, 5.25, 6.5, 7);", "real 1001", ""},
        {"var a; a = tile_add(0, 0, 0, 8, 8, 0, 0, 0); return tile_add(0, 0, 0, 8, 8, 0, 0, 0) - a;", "real 1", ""},
        {"return tile_add(3, 0, 0, 8, 8, 0, 0, 0);", "real -1", "Background does not exist."},
        {"return tile_add(-1, 0, 0, 8, 8, 0, 0, 0);", "real -1", "Background does not exist."},
        {"return tile_add(0.5, 0, 0, 8, 8, 0, 0, 0);", "real 1001", ""},  // halves to even: background 0
        {"var t; t = tile_add(0, 1.5, 2.5, 3, 4, 0.1, -6, 100.7);"
         " return tile_get_left(t) * 1000 + tile_get_top(t) * 100 + tile_get_width(t) * 10 + tile_get_height(t);",
         "real 2234", ""},
        {"var t; t = tile_add(0, 0, 0, 8, 8, 0.1, -6, 100.7); return tile_get_x(t);", "real 0.100000001", ""},
        {"var t; t = tile_add(0, 0, 0, 8, 8, 0.1, -6, 100.7); return tile_get_y(t);", "real -6", ""},
        {"var t; t = tile_add(0, 0, 0, 8, 8, 0.1, -6, 100.7); return tile_get_depth(t);", "real 100.699997", ""},
        {"var t; t = tile_add(0, 0, 0, 8, 8, 0, 0, 0);"
         " return tile_get_xscale(t) + tile_get_yscale(t) * 10 + tile_get_alpha(t) * 100 + tile_get_visible(t) * 1000;",
         "real 1111", ""},
        {"var t; t = tile_add(0, 0, 0, 8, 8, 0, 0, 0); return tile_get_blend(t);", "real 16777215", ""},
        {"var t; t = tile_add(0, 0, 0, 8, 8, 0, 0, 0); return tile_get_background(t);", "real 0", ""},
        {"return tile_get_count();", "real 0", ""},
        {"tile_add(0, 0, 0, 8, 8, 0, 0, 0); tile_add(0, 0, 0, 8, 8, 0, 0, 0); return tile_get_count();", "real 2", ""},
        {"var t; t = tile_add(0, 0, 0, 8, 8, 0, 0, 0); return tile_exists(t) * 10 + tile_exists(t + 1);", "real 10",
         ""},
        {"var t; t = tile_add(0, 0, 0, 8, 8, 0, 0, 0); return tile_exists(t + 0.4);", "real 1", ""},
        {"return tile_get_x(999);", "real 0", kNoTile},
        {"return tile_get_blend(999);", "real 0", kNoTile},
        {"tile_delete(999); return 5;", "real 5", kNoTile},
        {"var t; t = tile_add(0, 0, 0, 8, 8, 0, 0, 0); tile_delete(t); return tile_exists(t) + tile_get_count();",
         "real 0", ""},
    };
    for (const auto& row : table) {
        // Both resets are needed in each row: the rows that call tile_get_count expect an empty
        // room, and several expect 1001 as the first id.
        room.m_tiles.clear();
        Room_SetTileIdCounter(1000);
        EXPECT_EQ(Describe(row.source), row.want) << row.source;
        const std::string reported = NewErrors();
        if (*row.message == '\0')
            EXPECT_EQ(reported, "") << row.source;
        else
            EXPECT_NE(reported.find(row.message), std::string::npos) << row.source << "\n" << reported;
    }
}

// Setters change the record in place with their conversions; an id that
// names no tile changes nothing and is reported.
TEST_F(TileBuiltins, SettersConvertTheirArguments) {
    // Region and blend round halves to even: 0.5, 1.5, 2.5 and 3.5 become 0, 2, 2 and 4, which
    // reads as 224, while 255.5 becomes 256 and 254.5 becomes 254. Visible is a threshold at 0.5,
    // not a rounding to even, since 0.5 counts as true. Position keeps its fractions: 1.5 * 100 -
    // 2.25 is 147.75.
    const struct {
        const char* change;
        const char* read;
        const char* want;
    } table[] = {
        {"tile_set_position(t, 1.5, -2.25)", "tile_get_x(t) * 100 + tile_get_y(t)", "real 147.75"},
        {"tile_set_visible(t, 0.49)", "tile_get_visible(t)", "real 0"},
        {"tile_set_visible(t, 0.5)", "tile_get_visible(t)", "real 1"},
        {"tile_set_background(t, 99)", "tile_get_background(t)", "real 99"},  // any index is taken
        {"tile_set_background(t, 2.5)", "tile_get_background(t)", "real 2"},
        {"tile_set_region(t, 0.5, 1.5, 2.5, 3.5)",
         "tile_get_left(t) * 1000 + tile_get_top(t) * 100 + tile_get_width(t) * 10 + tile_get_height(t)", "real 224"},
        {"tile_set_depth(t, 100.7)", "tile_get_depth(t)", "real 100.699997"},
        {"tile_set_scale(t, -2, 0.5)", "tile_get_xscale(t) * 10 + tile_get_yscale(t)", "real -19.5"},
        {"tile_set_blend(t, 255.5)", "tile_get_blend(t)", "real 256"},
        {"tile_set_blend(t, 254.5)", "tile_get_blend(t)", "real 254"},
        {"tile_set_alpha(t, 0.3)", "tile_get_alpha(t)", "real 0.300000012"},
    };
    for (const auto& row : table) {
        // The counter can run on here, because these scripts reach their tile through t and never
        // by a fixed number.
        room.m_tiles.clear();
        const std::string source =
            std::string("var t; t = tile_add(0, 0, 0, 8, 8, 0, 0, 0); ") + row.change + "; return " + row.read + ";";
        EXPECT_EQ(Describe(source), row.want) << source;
        EXPECT_EQ(NewErrors(), "") << source;
    }
    room.m_tiles.clear();
    // t + 1 was never given out, so both setters miss. The tile keeps x 3 and alpha 1, and 3 * 10
    // + 1 is 31.
    EXPECT_EQ(Describe("var t; t = tile_add(0, 0, 0, 8, 8, 3, 4, 0); tile_set_position(t + 1, 9, 9);"
                       " tile_set_alpha(t + 1, 0); return tile_get_x(t) * 10 + tile_get_alpha(t);"),
              "real 31");
    const std::string reported = NewErrors();
    EXPECT_NE(reported.find(kNoTile), std::string::npos);
    // The second search starts one character after the first hit, so it succeeds only if the
    // message was reported twice.
    EXPECT_NE(reported.find(kNoTile, reported.find(kNoTile) + 1), std::string::npos) << "each setter reports";
}

// tile_get_id walks the array by index; the id arrays follow array order.
TEST_F(TileBuiltins, IdsByIndexAndAsArrays) {
    // Deleting closes the gap, so index 0 is 1002 once 1001 is gone. The index is truncated: 1.9
    // finds the second tile, where rounding to 2 would find none. An index out of range answers -1
    // silently, but a string answers 0 with a message. In an empty room the id arrays answer a
    // plain 0 before looking at their arguments. With tiles present but none at the depth, the
    // answer is an array holding a single 0.
    const struct {
        const char* source;
        const char* want;
        const char* message;
    } table[] = {
        {"tile_add(0, 0, 0, 8, 8, 0, 0, 5); tile_add(0, 0, 0, 8, 8, 0, 0, 6); tile_delete(1001);"
         " return tile_get_id(0);",
         "real 1002", ""},
        {"tile_add(0, 0, 0, 8, 8, 0, 0, 5); tile_add(0, 0, 0, 8, 8, 0, 0, 6); return tile_get_id(1.9);", "real 1002",
         ""},
        {"tile_add(0, 0, 0, 8, 8, 0, 0, 5); return tile_get_id(1);", "real -1", ""},
        {"tile_add(0, 0, 0, 8, 8, 0, 0, 5); return tile_get_id(-1);", "real -1", ""},
        {"tile_add(0, 0, 0, 8, 8, 0, 0, 5); return tile_get_id(\"0\");", "real 0", "Incorrect argument type"},
        {"return tile_get_ids();", "real 0", ""},
        {"return tile_get_ids_at_depth(5);", "real 0", ""},
        {"return tile_get_ids_at_depth(\"no tiles, not looked at\");", "real 0", ""},
        {"tile_add(0, 0, 0, 8, 8, 0, 0, 5); tile_add(0, 0, 0, 8, 8, 0, 0, 6); tile_add(0, 0, 0, 8, 8, 0, 0, 5);"
         " return tile_get_ids();",
         "[1001,1002,1003]", ""},
        {"tile_add(0, 0, 0, 8, 8, 0, 0, 5); tile_add(0, 0, 0, 8, 8, 0, 0, 6); tile_add(0, 0, 0, 8, 8, 0, 0, 5);"
         " return tile_get_ids_at_depth(5);",
         "[1001,1003]", ""},
        {"tile_add(0, 0, 0, 8, 8, 0, 0, 5); return tile_get_ids_at_depth(55);", "[0]", ""},
        {"tile_add(0, 0, 0, 8, 8, 0, 0, 5); return tile_get_ids_at_depth(\"5\");", "real 0", "Incorrect arguments"},
    };
    for (const auto& row : table) {
        room.m_tiles.clear();
        // The expected texts name ids by number, so each row has to start counting at 1001 again.
        Room_SetTileIdCounter(1000);
        EXPECT_EQ(Describe(row.source), row.want) << row.source;
        const std::string reported = NewErrors();
        if (*row.message == '\0')
            EXPECT_EQ(reported, "") << row.source;
        else
            EXPECT_NE(reported.find(row.message), std::string::npos) << row.source << "\n" << reported;
    }
}

// The run-time count checks, which compiled calls cannot reach: the routines
// called directly with the wrong number of arguments.
TEST_F(TileBuiltins, RunTimeArgumentCounts) {
    SValue args[2] = {SValue_Real(0), SValue_Real(0)};
    SValue result = SValue_Real(0);
    F_TileGetIds(&result, nullptr, nullptr, 1, args);  // no tiles: not looked at
    EXPECT_EQ(NewErrors(), "");
    STile tile;
    // The room must hold a tile before the table runs, since an empty one makes tile_get_ids
    // return before it checks the count. Default values will do, because no row gets as far as
    // reading the tile.
    room.AddTile(tile);
    const struct {
        // One array of two arguments serves all the rows; argc alone tells the routine how many it
        // was given.
        BuiltinFn routine;
        int argc;
        const char* message;
    } table[] = {
        {F_TileGetIds, 1, "Incorrect argument count"},   {F_TileGetIdsAtDepth, 0, "Incorrect arguments"},
        {F_TileGetIdsAtDepth, 2, "Incorrect arguments"}, {F_TileGetId, 0, "Incorrect argument type"},
        {F_TileGetId, 2, "Incorrect argument type"},
    };
    for (const auto& row : table) {
        // Starting from a real 0 keeps the outcome of one row from showing up in the next.
        result = SValue_Real(0);
        row.routine(&result, nullptr, nullptr, row.argc, args);
        EXPECT_EQ(result.Kind(), VALUE_REAL) << row.message;
        EXPECT_EQ(result.real, 0) << row.message;
        EXPECT_NE(NewErrors().find(row.message), std::string::npos) << row.message << " " << row.argc;
    }
}

// Layers are compared exactly in single precision; the point test takes
// left and top in and right and bottom out, and prefers the nearest centre.
TEST_F(TileBuiltins, Layers) {
    // Row one: hiding 100 misses the tile at 100.7, so a is 1, and hiding 100.7 then matches,
    // giving 10. For (9, 7) the squared distances to the two centres are 20 and 5, so tile 1002
    // wins; for (7, 7) they are 8 and 13, so 1001 wins, and together they read 10021001. At x 10
    // the point is on the right edge and outside, so -1 * 10 + 1001 is 991. A scale of -1 puts the
    // right edge left of the left one, so no point lies inside.
    const struct {
        const char* source;
        const char* want;
    } table[] = {
        {"var t; t = tile_add(0, 0, 0, 8, 8, 0, 0, 100); tile_set_depth(t, 100.7); tile_layer_hide(100);"
         " var a; a = tile_get_visible(t); tile_layer_hide(100.7); return a * 10 + tile_get_visible(t);",
         "real 10"},
        {"var t; t = tile_add(0, 0, 0, 8, 8, 0, 0, 3); tile_layer_hide(3); tile_layer_show(3);"
         " return tile_get_visible(t);",
         "real 1"},
        // Centres (5, 5) and (10, 5): (9, 7) is nearer the second, (7, 7) the first.
        {"tile_add(0, 0, 0, 10, 10, 0, 0, 5); tile_add(0, 0, 0, 10, 10, 5, 0, 5); tile_add(0, 0, 0, 10, 10, 5, 0, 4);"
         " return tile_layer_find(5, 9, 7) * 10000 + tile_layer_find(5, 7, 7);",
         "real 10021001"},
        {"tile_add(0, 0, 0, 10, 10, 0, 0, 5); return tile_layer_find(5, 10, 5) * 10 + tile_layer_find(5, 0, 0);",
         "real 991"},
        // Equally near both centres: the earlier tile.
        {"tile_add(0, 0, 0, 10, 10, 0, 0, 5); tile_add(0, 0, 0, 10, 10, 4, 0, 5); return tile_layer_find(5, 7, 5);",
         "real 1001"},
        {"var t; t = tile_add(0, 0, 0, 10, 10, 20, 0, 5); tile_set_scale(t, -1, 1); return tile_layer_find(5, 15, 5);",
         "real -1"},
        {"var t; t = tile_add(0, 0, 0, 10, 10, 0, 0, 5); tile_set_scale(t, 2, 1); return tile_layer_find(5, 19, 5);",
         "real 1001"},
        {"tile_add(0, 0, 0, 8, 8, 0, 0, 1); tile_add(0, 0, 0, 8, 8, 0, 0, 2); tile_add(0, 0, 0, 8, 8, 0, 0, 1);"
         " tile_add(0, 0, 0, 8, 8, 0, 0, 3); tile_layer_delete(1); return tile_get_ids();",
         "[1002,1004]"},
        {"tile_add(0, 0, 0, 8, 8, 0, 0, 1); tile_add(0, 0, 0, 8, 8, 8, 0, 1); tile_add(0, 0, 0, 8, 8, 0, 0, 2);"
         " tile_add(0, 0, 0, 8, 8, 4, 0, 1); tile_layer_delete_at(1, 6, 2); return tile_get_ids();",
         "[1002,1003]"},
        {"var t; t = tile_add(0, 0, 0, 8, 8, 1, 2, 1); var u; u = tile_add(0, 0, 0, 8, 8, 1, 2, 2);"
         " tile_layer_shift(1, 10.5, -2); return tile_get_x(t) * 1000 + tile_get_y(t) * 100 + tile_get_x(u);",
         "real 11501"},
        {"tile_add(0, 0, 0, 8, 8, 0, 0, 1); tile_add(0, 0, 0, 8, 8, 0, 0, 2); tile_layer_depth(1, 2);"
         " return tile_get_ids_at_depth(2);",
         "[1001,1002]"},
        {"tile_layer_hide(1); tile_layer_show(1); tile_layer_delete(1); tile_layer_shift(1, 1, 1);"
         " tile_layer_delete_at(1, 0, 0); tile_layer_depth(1, 2); return tile_layer_find(1, 0, 0);",
         "real -1"},
    };
    // tile_layer_delete_at removes all the tiles of the layer under the point, not just the
    // nearest: at (6, 2) both 1001 and 1004 go, while 1002 starts at x 8 and 1003 is on another
    // layer. Shifting adds to the position, so x 1 + 10.5 and y 2 - 2 read as 11500, and the tile
    // of the other layer adds its unchanged 1.
    for (const auto& row : table) {
        room.m_tiles.clear();
        Room_SetTileIdCounter(1000);
        EXPECT_EQ(Describe(row.source), row.want) << row.source;
        // Layer calls that match no tile are silent, unlike the calls that take a tile id, so no
        // row here may report anything.
        EXPECT_EQ(NewErrors(), "") << row.source;
    }
}

// Ids past 2^24 are not exact in single precision: tile_get_x and tile_get_y
// still find their tile.
TEST_F(TileBuiltins, LargeIdsStayExact) {
    // The counter stands at 2^24, so the ids are 16777217 and 16777218. In single precision the
    // first would become 16777216, which names no tile. The second tile has other coordinates, so
    // finding it instead would give 56 rather than 3 * 10 + 4 = 34.
    Room_SetTileIdCounter(16777216);
    EXPECT_EQ(Describe("var t; t = tile_add(0, 0, 0, 8, 8, 3, 4, 0); tile_add(0, 0, 0, 8, 8, 5, 6, 0);"
                       " return (t - 16777217) * 100 + tile_get_x(t) * 10 + tile_get_y(t);"),
              "real 34");
    EXPECT_EQ(NewErrors(), "");
}

// Without a current room the tile builtins find nothing and change nothing.
TEST_F(TileBuiltins, NoRoom) {
    // The room pointer comes back when this object goes out of scope at the end of the test body,
    // so TearDown runs with the room in place.
    Restore<CGameRoom*> noRoom(Game().room, nullptr);
    EXPECT_EQ(Describe("return tile_add(0, 0, 0, 8, 8, 0, 0, 0);"), "real -1");
    // The two answers are added, so a 0 shows that no tile is counted and that 1001 does not
    // exist.
    EXPECT_EQ(Describe("tile_layer_hide(0); tile_layer_delete(0); return tile_get_count() + tile_exists(1001);"),
              "real 0");
    EXPECT_EQ(Describe("return tile_layer_find(0, 0, 0);"), "real -1");
    EXPECT_EQ(Describe("return tile_get_ids();"), "real 0");
    // Checked before the last call on purpose: adding, layer calls and queries are silent without
    // a room, while a getter by id still reports that its tile does not exist.
    EXPECT_EQ(NewErrors(), "");
    EXPECT_EQ(Describe("return tile_get_x(1001);"), "real 0");
    EXPECT_NE(NewErrors().find(kNoTile), std::string::npos);
}

}  // namespace
