// The bound on one walk over nested values: arrays that hold one child many
// times are refused past the budget by every walk of the value layer (the
// text form, the debug form, the saved form), with the refusal reported;
// values within it are written whole; a stop request ends a walk.
#include <gtest/gtest.h>

#include <string>

#include "foundation/Buffer.h"
#include "foundation/MemoryManager.h"
#include "platform/os/OS_Signals.h"
#include "script/Code_Error.h"
#include "support/Walk_Fixture.h"
#include "value/SValue.h"
#include "value/SValueArray.h"

namespace {

using walktest::CRefusals;
using walktest::CWalkLimit;
using walktest::SharedChildren;

struct SWalkOutcome {
    bool whole;
    std::string text;
};

// Each walk of the value layer over one value: whether it finished, and what
// it wrote.
struct SWalkCase {
    const char* name;
    SWalkOutcome (*walk)(const SValue&);
};

const SWalkCase kWalks[] = {
    {"text form",
     [](const SValue& v) {
         char* text = SValue_ToNewString(&v);
         SWalkOutcome o{*text != '\0', text};
         MEM_FREE(text);
         return o;
     }},
    {"debug form",
     [](const SValue& v) {
         TErrStreamConsole console;
         SValue_Print(&console, &v);
         const std::string text = console.Text();
         return SWalkOutcome{text.find(" ... ") == std::string::npos, text};
     }},
    {"saved form",
     [](const SValue& v) {
         Buffer_Standard buffer(64, eBuffer_Grow, 1);
         const bool whole = SValue_Serialise(&v, &buffer);
         return SWalkOutcome{whole, std::to_string(buffer.GetPosition())};
     }},
};

TEST(ValueWalks, SharedChildrenPastTheBudgetAreRefusedByEveryWalk) {
    const CWalkLimit limit(1 << 14);
    // 2^16 paths through 16 blocks: far past 16384 units, though small.
    SValue deep = SharedChildren(16);
    // 2^4 paths: 31 elements and 16 texts of 4 bytes, within it.
    SValue shallow = SharedChildren(4);
    for (const SWalkCase& c : kWalks) {
        CRefusals reported;
        const SWalkOutcome within = c.walk(shallow);
        EXPECT_TRUE(within.whole) << c.name << ": " << within.text;
        EXPECT_TRUE(reported.refusals.empty()) << c.name;
        const SWalkOutcome past = c.walk(deep);
        EXPECT_FALSE(past.whole) << c.name;
        EXPECT_TRUE(reported.errors.empty()) << c.name;
        // The text form reports; the debug form is cut (error reports use
        // it), and the saved form's caller reports.
        if (c.walk == kWalks[0].walk) {
            ASSERT_EQ(reported.refusals.size(), 1u) << c.name;
            EXPECT_NE(reported.refusals[0].find("refused: the nested values take more than 16384 units"),
                      std::string::npos)
                << reported.refusals[0];
        }
    }
    const std::string pair = "{ { leaf,leaf },  }", two = "{ { " + pair + "," + pair + " },  }";
    const std::string four = "{ { " + two + "," + two + " },  }";
    EXPECT_EQ(kWalks[0].walk(shallow).text, "{ { " + four + "," + four + " },  }");
    SValue_Free(&deep);
    SValue_Free(&shallow);
}

// A plain text is never refused, however long: only what containers hold
// spends the budget. The same text in an array is refused past it.
TEST(ValueWalks, APlainTextIsNeverRefusedOnlyANestedOne) {
    const CWalkLimit limit(1 << 14);
    const std::string long_(size_t{1} << 16, 'x');  // four times the limit
    SValue plain = SValue_Undefined();
    SValue_SetString(&plain, long_.c_str());
    SValue nested;
    nested.arr = SValueArray_New(nullptr);
    nested.kind = VALUE_ARRAY;
    SValueArray_EnsureRow(nested.arr, 0, 1);
    SValue_Copy(&nested.arr->rows[0].elements[0], &plain);
    for (const SWalkCase& walk : {kWalks[0], kWalks[2]}) {
        CRefusals reported;
        const SWalkOutcome whole = walk.walk(plain);
        EXPECT_TRUE(whole.whole) << walk.name;
        if (walk.walk == kWalks[0].walk) EXPECT_EQ(whole.text, long_);
        EXPECT_FALSE(walk.walk(nested).whole) << walk.name;
    }
    CWalkBudget budget;
    EXPECT_TRUE(budget.Text(uint64_t{1} << 40, false)) << "a plain text costs nothing";
    EXPECT_FALSE(budget.Text(uint64_t{1} << 15, true));
    EXPECT_FALSE(budget.Text(1, false)) << "a spent budget stays spent";
    SValue_Free(&nested);
    SValue_Free(&plain);
}

// One budget serves a whole request: walks that share it stop together.
TEST(ValueWalks, OneBudgetSpansEveryValueOfARequest) {
    const CWalkLimit limit(1 << 12);
    SValue part = SharedChildren(6);  // 127 elements: 2032 units and 256 bytes of text
    CWalkBudget budget;
    Buffer_Standard buffer(64, eBuffer_Grow, 1);
    EXPECT_TRUE(SValue_Serialise(&part, &buffer, &budget));
    EXPECT_FALSE(SValue_Serialise(&part, &buffer, &budget));
    EXPECT_EQ(budget.Reason(), EWalkStop::Limit);
    EXPECT_FALSE(SValue_Serialise(&part, &buffer, &budget)) << "a spent budget stays spent";
    SValue_Free(&part);
}

// A stop request ends a long walk (a save in progress must not keep the
// process alive), and is reported as such; a short one finishes as ever.
TEST(ValueWalks, AStopRequestEndsALongWalk) {
    SValue small = SharedChildren(3);
    OS_SetStopRequested(true);
    char* text = SValue_ToNewString(&small);
    OS_SetStopRequested(false);
    EXPECT_NE(*text, '\0');
    MEM_FREE(text);
    SValue_Free(&small);
    // 2^17 paths: past the first look at the request.
    SValue value = SharedChildren(17);
    OS_SetStopRequested(true);
    CRefusals reported;
    CWalkBudget budget;
    Buffer_Standard buffer(64, eBuffer_Grow, 1);
    const bool whole = SValue_Serialise(&value, &buffer, &budget);
    OS_SetStopRequested(false);
    EXPECT_FALSE(whole);
    EXPECT_EQ(budget.Reason(), EWalkStop::Stop);
    budget.Refuse("game_save");
    budget.Refuse("game_save");
    ASSERT_EQ(reported.refusals.size(), 1u) << "reported once";
    EXPECT_EQ(reported.refusals[0], "game_save: refused: the game was asked to stop while it ran");
    SValue_Free(&value);
}

}  // namespace
