// The ds_* builtins as game code calls them: nesting and id reuse, the
// reports of invalid ids, what each kind of builtin hands back, grids with
// their regions, disks and searches, and the release-mode grid routines.
#include <gtest/gtest.h>

#include "builtins/Script_Builtins_Fixture.h"
#include "ds/DS_Map.h"

namespace {

TEST_F(ScriptBuiltins, DestroyingTheOuterMapFreesNestedIdsWhichComeBackLowestFirst) {
    // The list is reached through the outer map, and the map called deep through the list, where
    // its id counts as a map because of ds_list_mark_as_map. Each surviving structure would add
    // its own decimal digit to the 0 expected, while -1 and -2 mean the nesting was wrong before
    // the destroy.
    EXPECT_EQ(RunReal(R"(
        outer = ds_map_create();
        inner = ds_list_create();          // list 0
        deep = ds_map_create();            // map 1
        ds_list_add(inner, 5);
        ds_list_add(inner, deep);
        ds_list_mark_as_map(inner, 1);
        ds_map_add_list(outer, "l", inner);
        nested = ds_map_create();          // map 2
        ds_map_add_map(outer, "m", nested);
        if (ds_map_find_value(outer, "l") != inner) return -1;
        if (!ds_exists(inner, ds_type_list) || !ds_exists(deep, ds_type_map)) return -2;
        ds_map_destroy(outer);
        return ds_exists(inner, ds_type_list) + ds_exists(deep, ds_type_map) * 10
             + ds_exists(nested, ds_type_map) * 100 + ds_exists(outer, ds_type_map) * 1000;
    )"),
              0);
    // Lists 0, 1, 2; destroy 0 and 1; then 0, 1, 3 in that order.
    EXPECT_EQ(RunReal(R"(
        a = ds_list_create(); b = ds_list_create(); c = ds_list_create();
        ds_list_destroy(a); ds_list_destroy(b);
        x = ds_list_create(); y = ds_list_create(); z = ds_list_create();
        return x * 100 + y * 10 + z;
    )"),
              13);
    // Maps were freed lowest first too: ids 0, 1, 2 come back.
    EXPECT_EQ(RunReal("return ds_map_create() * 100 + ds_map_create() * 10 + ds_map_create();"), 12);
    // No Clean runs between the three scripts, since the later ones depend on ids the first
    // released. None of the destroys may have written a report on the way.
    EXPECT_EQ(errors.LastMessage(), "");
}

TEST_F(ScriptBuiltins, InvalidIdsReportExceptWhereTheGroupPassesOverThem) {
    struct Case {
        const char* source;
        bool reported;
    };
    // The kinds differ on purpose in this table. A stack destroyed twice is reported, while a list
    // or map is not; list 40, which was not created, is. Adding no values is silent for a queue
    // but reported for a list or stack. ds_exists stays quiet even with a type or id that makes no
    // sense.
    const Case cases[] = {
        {"ds_stack_size(7)", true},
        {"s = ds_stack_create(); ds_stack_destroy(s); ds_stack_destroy(s)", true},
        {"l = ds_list_create(); ds_list_destroy(l); ds_list_destroy(l)", false},
        {"m = ds_map_create(); ds_map_destroy(m); ds_map_destroy(m)", false},
        {"ds_list_destroy(40)", true},
        {"q = ds_queue_create(); ds_queue_enqueue(q)", false},
        {"l = ds_list_create(); ds_list_add(l)", true},
        {"s = ds_stack_create(); ds_stack_push(s)", true},
        {"ds_grid_width(3)", true},
        {"ds_exists(2.5, 7); ds_exists(-1, ds_type_list)", false},
        {"m = ds_map_create(); ds_map_add_map(m, \"k\", \"0\")", true},
        {"m = ds_map_create(); l = ds_list_create(); ds_map_add_list(m, \"k\", l + 1)", true},
    };
    for (const Case& c : cases) {
        // Ids such as stack 7 and grid 3 must be free when their row runs, and each row's message
        // must be its own.
        Clean();
        Code_Error_Reset();
        RunSource(c.source);
        const std::string message = errors.LastMessage();
        // Checked in both directions: a row marked false must leave the message empty, not merely
        // lack a certain wording.
        EXPECT_EQ(!message.empty(), c.reported) << c.source << " -> " << message;
        if (c.reported)
            EXPECT_TRUE(message.find("Data structure with index does not exist.") != std::string::npos ||
                        message.find("Invalid") != std::string::npos)
                << message;
    }
}

TEST_F(ScriptBuiltins, WhatTheBuiltinsHandBack) {
    struct Case {
        const char* source;
        double want;
    };
    // Several rows pack two answers into one number. Adding a key twice gives 0 * 10 + 1, as the
    // second add is refused and the first value stays. The post forms return the old value and the
    // pre forms the new one, so 7 replaced by 8 and then 9 gives 79. Setting list index 5 extends
    // an empty list to 6 entries, while inserting there does nothing. Of two equal priorities,
    // ds_priority_find_min gives the one added first, 10.
    const Case cases[] = {
        {"s = ds_stack_create(); return ds_stack_pop(s);", 0},
        {"q = ds_queue_create(); return ds_queue_dequeue(q);", 0},
        {"q = ds_queue_create(); ds_queue_enqueue(q, 1, 2, 3); ds_queue_dequeue(q); return ds_queue_head(q) * 10 + "
         "ds_queue_tail(q);",
         23},
        {"s = ds_stack_create(); ds_stack_push(s, 4, 9); return ds_stack_top(s) * 10 + ds_stack_size(s);", 92},
        {"m = ds_map_create(); ds_map_add(m, \"a\", 1); return ds_map_add(m, \"a\", 2) * 10 + ds_map_find_value(m, "
         "\"a\");",
         1},
        {"m = ds_map_create(); r = ds_map_replace(m, \"a\", 1); return r * 10 + ds_map_replace(m, \"a\", 5) + "
         "ds_map_find_value(m, \"a\") * 100;",
         501},
        {"m = ds_map_create(); ds_map_set(m, 3, 7); return ds_map_set_post(m, 3, 8) * 10 + ds_map_set_pre(m, 3, 9);",
         79},
        {"l = ds_list_create(); ds_list_set(l, 5, 1); return ds_list_size(l);", 6},
        {"l = ds_list_create(); ds_list_insert(l, 5, 1); return ds_list_size(l);", 0},
        {"l = ds_list_create(); ds_list_add(l, 4); return ds_list_set_post(l, 0, 6) * 10 + ds_list_set_pre(l, 0, 8);",
         48},
        {"l = ds_list_create(); ds_list_add(l, 3, 1, 2); ds_list_sort(l, 0.5); return ds_list_find_value(l, 0) * 100 + "
         "ds_list_find_index(l, 3.0);",
         102},
        {"l = ds_list_create(); ds_list_add(l, 3, 1, 2); ds_list_sort(l, 0.49); return ds_list_find_value(l, 0);", 3},
        {"p = ds_priority_create(); ds_priority_add(p, 10, 1); ds_priority_add(p, 20, 1); ds_priority_add(p, 30, 5); "
         "return ds_priority_find_min(p) * 100 + ds_priority_find_max(p);",
         1030},
        {"p = ds_priority_create(); return ds_priority_delete_min(p);", 0},
        {"p = ds_priority_create(); ds_priority_add(p, \"x\", 4); return ds_priority_find_priority(p, \"x\");", 4},
    };
    // The sort direction turns at one half: 0.5 sorts upwards, so 1 comes first and 3 is at index
    // 2, giving 102; 0.49 sorts downwards and puts 3 first.
    for (const Case& c : cases) {
        Clean();
        EXPECT_EQ(RunReal(c.source), c.want) << c.source;
    }
    EXPECT_EQ(errors.LastMessage(), "");

    // Missing entries are undefined; marked entries come back plain from the finders.
    EXPECT_EQ(RunKind("l = ds_list_create(); return ds_list_find_value(l, 3);"), VALUE_UNDEFINED);
    EXPECT_EQ(RunKind("m = ds_map_create(); return ds_map_find_value(m, \"none\");"), VALUE_UNDEFINED);
    // Looking into an empty priority queue gives undefined, whereas deleting from one gives the 0
    // seen in the table above.
    EXPECT_EQ(RunKind("p = ds_priority_create(); return ds_priority_find_min(p);"), VALUE_UNDEFINED);
    EXPECT_EQ(
        RunKind("l = ds_list_create(); i = ds_list_create(); ds_list_add(l, i); return ds_list_mark_as_list(l, 0);"),
        static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(RunKind("l = ds_list_create(); i = ds_list_create(); ds_list_add(l, i); ds_list_mark_as_list(l, 0); "
                      "return ds_list_find_value(l, 0);"),
              static_cast<uint32_t>(VALUE_REAL));
    // The stack hands the value back with its mark.
    EXPECT_EQ(RunKind("l = ds_list_create(); i = ds_list_create(); ds_list_add(l, i); ds_list_mark_as_list(l, 0);"
                      "s = ds_stack_create(); ds_stack_copy(s, s); ds_stack_push(s, 0); return ds_stack_pop(s);"),
              static_cast<uint32_t>(VALUE_REAL));
    // The walk must meet both keys, but their order is not promised here, so the length of the
    // joined text is checked and not its content.
    EXPECT_EQ(RunText("m = ds_map_create(); ds_map_add(m, \"b\", 1); ds_map_add(m, \"a\", 2);"
                      "k = ds_map_find_first(m); return k + ds_map_find_next(m, k);")
                  .size(),
              2u);
}

TEST_F(ScriptBuiltins, WritingAndReadingTheTextForms) {
    // The list keeps its 3 entries, and the map value and the grid cell each compare equal: 300 +
    // 10 + 1. The receiving grid starts as 1 by 1, so cell (1, 1) can be read only if ds_grid_read
    // takes over the size as well.
    EXPECT_EQ(RunReal(R"(
        l = ds_list_create(); ds_list_add(l, 1, "two", 3);
        copy = ds_list_create(); ds_list_read(copy, ds_list_write(l));
        m = ds_map_create(); ds_map_add(m, "k", "v");
        m2 = ds_map_create(); ds_map_read(m2, ds_map_write(m));
        g = ds_grid_create(2, 2); ds_grid_set(g, 1, 1, "x");
        g2 = ds_grid_create(1, 1); ds_grid_read(g2, ds_grid_write(g));
        return ds_list_size(copy) * 100 + (ds_map_find_value(m2, "k") == "v") * 10 + (ds_grid_get(g2, 1, 1) == "x");
    )"),
              311);
}

TEST_F(ScriptBuiltins, GridRegionsDisksAndSearches) {
    // Cells (1,1) to (4,4) become 2. The disk of radius 1 misses (1,1), whose distance from the
    // centre is about 1.41, so that cell goes from 2 to 6 by the multiplication. The small grid is
    // then copied whole to (4,4), zeros included: 7 lands at (4,4) and (5,5), and 0 at (5,4) and
    // (4,5).
    RunSource(R"(
        global.g = ds_grid_create(6, 6);
        ds_grid_set_region(global.g, 4, 4, 1, 1, 2);    // corners in any order
        ds_grid_add_disk(global.g, 0, 0, 1, 10);        // (0,0), (1,0), (0,1)
        ds_grid_multiply_region(global.g, 1, 1, 1, 1, 3);
        global.s = ds_grid_create(2, 2);
        ds_grid_set(global.s, 0, 0, 7); ds_grid_set(global.s, 1, 1, 7);
        ds_grid_set_grid_region(global.g, global.s, 0, 0, 1, 1, 4, 4);
    )");
    struct Case {
        const char* expr;
        double want;
    };
    // The sum over (1,1) to (3,3) is one 6 and eight 2s. The value 7 occurs twice, and the search
    // gives the first, at (4,4). A search that finds nothing answers -1.
    const Case cases[] = {
        {"ds_grid_get(global.g, 1, 1)", 6},
        {"ds_grid_get(global.g, 0, 0)", 10},
        {"ds_grid_get(global.g, 4, 4)", 7},
        {"ds_grid_get(global.g, 5, 4)", 0},
        {"ds_grid_get_sum(global.g, 1, 1, 3, 3)", 6 + 8 * 2},
        {"ds_grid_get_mean(global.g, 0, 0, 1, 0)", 10},
        {"ds_grid_get_max(global.g, 0, 0, 5, 5)", 10},
        {"ds_grid_get_min(global.g, 1, 1, 4, 4)", 2},
        {"ds_grid_get_disk_sum(global.g, 0, 0, 1)", 30},
        {"ds_grid_value_exists(global.g, 0, 0, 5, 5, 7)", 1},
        {"ds_grid_value_x(global.g, 0, 0, 5, 5, 7)", 4},
        {"ds_grid_value_y(global.g, 0, 0, 5, 5, 7)", 4},
        {"ds_grid_value_disk_exists(global.g, 5, 5, 1.5, 7)", 1},
        {"ds_grid_value_disk_x(global.g, 0, 0, 3, 99)", -1},
        {"ds_grid_width(global.g) * 10 + ds_grid_height(global.s)", 62},
    };
    for (const Case& c : cases) EXPECT_EQ(RunReal(c.expr, true), c.want) << c.expr;

    // Column by column: (1, 5) is found before (3, 0).
    EXPECT_EQ(RunReal("g = ds_grid_create(6, 6); ds_grid_set(g, 3, 0, 1); ds_grid_set(g, 1, 5, 1); "
                      "return ds_grid_value_x(g, 0, 0, 5, 5, 1);"),
              1);
    // Only strings: the mean is 0.
    EXPECT_EQ(RunReal("g = ds_grid_create(2, 1); ds_grid_clear(g, \"a\"); return ds_grid_get_mean(g, 0, 0, 1, 0);"), 0);
    // Sorting: only with three plain reals.
    EXPECT_EQ(RunReal("g = ds_grid_create(1, 3); ds_grid_set(g, 0, 0, 3); ds_grid_set(g, 0, 2, 1);"
                      "ds_grid_sort(g, 0, \"yes\"); a = ds_grid_get(g, 0, 0);"
                      "ds_grid_sort(g, 0, 1); return a * 10 + ds_grid_get(g, 0, 0);"),
              30);
    // The sort given "yes" is passed over without a report, leaving 3 on top. The ascending sort
    // then brings up the untouched middle cell, 0, so the answer is 3 * 10 + 0.
    EXPECT_EQ(errors.LastMessage(), "");
}

TEST_F(ScriptBuiltins, GridCellsOutsideTheGridAndReleaseMode) {
    // Kept in a string because the same write is made in both modes. It ends with a semicolon, so
    // more statements can be appended to it.
    const std::string setOutside = "global.g = ds_grid_create(2, 2); ds_grid_set(global.g, -1, 0, 5);";
    RunSource(setOutside);
    EXPECT_NE(errors.Output().find("Grid 0, index out of bounds writing [-1,0] - size is [2,2]"), std::string::npos);
    // A write outside the grid gives a console line but no error report, so the two are checked
    // separately.
    EXPECT_EQ(errors.LastMessage(), "");
    // Later checks compare the length of the output with this mark to see whether another line was
    // added.
    const size_t before = errors.Output().size();
    // Unlike the write, a read outside the grid answers 0 without a line of its own.
    EXPECT_EQ(RunReal("ds_grid_get(global.g, -1, 0)", true), 0);
    EXPECT_EQ(errors.Output().size(), before);

    // Release mode: no console line, still no write outside, reads of nothing give 0.
    Main_SetReleaseMode(0);
    Clean();
    RunSource(setOutside + "ds_grid_set(global.g, 1, 1, 4); ds_grid_set(9, 0, 0, 1);");
    EXPECT_EQ(errors.Output().size(), before);
    // The valid cell still works in release mode, 4 * 10, while the cell outside and the missing
    // grid 9 each add 0.
    EXPECT_EQ(RunReal("ds_grid_get(global.g, 1, 1) * 10 + ds_grid_get(global.g, 5, 5) + ds_grid_get(9, 0, 0)", true),
              40);
    EXPECT_EQ(errors.LastMessage(), "");
    // The mode is not tied to this fixture's scripts, so it is set back here. The write that
    // follows proves that the console lines have returned.
    Main_SetReleaseMode(1);
    RunSource("ds_grid_set(global.g, 7, 0, 1);");
    EXPECT_GT(errors.Output().size(), before);
}

TEST_F(ScriptBuiltins, GridSizesBelowOneAreFatal) {
    // Both dimensions are tried, on creation and on resizing. 0.4 is above zero but still below
    // one cell, so it is refused like 0.
    const char* sources[] = {"ds_grid_create(0, 4)", "g = ds_grid_create(2, 2); ds_grid_resize(g, 0, 3)",
                             "g = ds_grid_create(2, 2); ds_grid_resize(g, 3, 0.4)"};
    for (const char* source : sources) {
        Clean();
        // Each row ends in a fatal error, so the capture is rearmed and the error state reset
        // before the next script runs.
        errors.Rearm();
        Code_Error_Reset();
        RunSource(source);
        const std::string message = errors.LastMessage();
        EXPECT_NE(message.find("FATAL"), std::string::npos) << source << " -> " << message;
        EXPECT_NE(message.find("Error: Can not"), std::string::npos) << message;
    }
    Clean();
    errors.Rearm();
    // After the fatal cases a normal resize must still work, growing one dimension while shrinking
    // the other: 3 * 10 + 1.
    EXPECT_EQ(RunReal("g = ds_grid_create(2, 2); ds_grid_set(g, 1, 1, 9); ds_grid_resize(g, 3, 1); "
                      "return ds_grid_width(g) * 10 + ds_grid_height(g);"),
              31);
}

// A grid past the cell bound is refused with one line on the debug console,
// as the runner's other bounds are, and the game goes on: creating answers
// -1, resizing keeps the grid as it was; no error report is written.
TEST_F(ScriptBuiltins, GridsPastTheCellBoundAreRefusedAndTheGameGoesOn) {
    // The bound is 8192 * 8192 = 67108864, so 8193 by 8192 is past it by a single column of cells.
    // 100000 by 100000 is ten thousand million cells, more than 32 bits can count, and must not
    // wrap round to an accepted size. The third row keeps its 2 by 3 grid and answers 23.
    const struct {
        const char* source;
        double answer;
        const char* report;
    } cases[] = {
        {"return ds_grid_create(8193, 8192);", -1,
         "ds_grid_create: refused: a grid of 8193 x 8192 cells, more than the 67108864 a grid may hold\n"},
        {"return ds_grid_create(100000, 100000);", -1,
         "ds_grid_create: refused: a grid of 100000 x 100000 cells, more than the 67108864 a grid may hold\n"},
        {"g = ds_grid_create(2, 3); ds_grid_resize(g, 8193, 8192); return ds_grid_width(g) * 10 + ds_grid_height(g);",
         23, "ds_grid_resize: refused: a grid of 8193 x 8192 cells, more than the 67108864 a grid may hold\n"},
    };
    for (const auto& c : cases) {
        Clean();
        errors.Rearm();
        Code_Error_Reset();
        const size_t before = errors.Output().size();
        // Created inside the loop so that it holds one row's text. Comparing the whole text proves
        // that exactly one line was written.
        DebugConsoleCapture debug;
        EXPECT_EQ(RunReal(c.source), c.answer) << c.source;
        EXPECT_EQ(debug.Text(), c.report) << c.source;
        // Looks only at what was added since the row began, since the output of earlier rows is
        // still there.
        EXPECT_EQ(errors.Output().substr(before), "") << c.source;
    }
    Clean();
    errors.Rearm();
    Code_Error_Reset();
}

TEST_F(ScriptBuiltins, MapBucketCountsArePowersOfTwo) {
    struct Case {
        const char* source;
        int32_t buckets;
    };
    // A missing, zero or negative count gives the default 4096. Others go up to the next power of
    // two, so 100 becomes 128 and 64 stays. The huge request would need 2 to the power 30, but is
    // capped at 2 to the power 24.
    const Case cases[] = {{"return ds_map_create();", 4096},   {"return ds_map_create(0);", 4096},
                          {"return ds_map_create(-5);", 4096}, {"return ds_map_create(100);", 128},
                          {"return ds_map_create(64);", 64},   {"return ds_map_create(1000000000);", 1 << 24}};
    for (const Case& c : cases) {
        Clean();
        const int32_t id = static_cast<int32_t>(RunReal(c.source));
        // Asserted before the pointer is used, so a failed create ends the test here instead of
        // crashing on the next line.
        ASSERT_NE(DS_GetMap(id), nullptr) << c.source;
        EXPECT_EQ(DS_GetMap(id)->BucketCount(), c.buckets) << c.source;
    }
}

}  // namespace
