// Saved values and variable lists: every kind survives a save and load
// (integers as reals, pointers as null), the
// global scope comes back by name with its globalvar flags, a name the game
// no longer has is skipped with a warning, and a cut-off save is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Error_Capture.h"
#include "Value_TextForm.h"
#include "foundation/Buffer.h"
#include "foundation/MemoryManager.h"
#include "script/Variable_Main.h"
#include "value/SValueArray.h"
#include "value/SValue_SaveForm.h"

namespace {

// Writes the value and reads it back from the start of the buffer.
void RoundTrip(const SValue& value, SValue* back) {
    Buffer_Standard buffer(16, eBuffer_Grow, 1);
    SValue_Serialise(&value, &buffer);
    const int written = buffer.GetPosition();
    buffer.Seek(0, 0);
    EXPECT_TRUE(SValue_Deserialise(back, &buffer));
    EXPECT_EQ(buffer.GetPosition(), written);  // read exactly what was written
}

std::string Text(const SValue& v) { return ValueText(v); }

}  // namespace

TEST(ValueSave, EveryKindRoundTrips) {
    const int64_t blocks = MemoryManager::BlocksInUse();
    SValue text = SValue_Undefined();
    SValue_SetString(&text, "saved text");
    SValue nullText = SValue_Undefined();
    nullText.kind = VALUE_STRING;
    nullText.str = nullptr;
    SValue markedList = SValue_Real(3);
    markedList.kind |= VALUE_FLAG_DS_LIST;
    SValue markedMap = SValue_Real(4);
    markedMap.kind |= VALUE_FLAG_DS_MAP;
    int target = 0;

    SValue back;
    RoundTrip(SValue_Real(-2.75), &back);
    EXPECT_EQ(back.kind, VALUE_REAL);
    EXPECT_EQ(back.real, -2.75);

    // Integers and reals marked as ds references are saved as plain reals,
    // so their numbers come back; undefined is the kind word alone.
    const struct {
        SValue value;
        double number;
    } numbers[] = {{markedList, 3},
                   {markedMap, 4},
                   {SValue_Int64(-(int64_t{1} << 40)), -1099511627776.0},
                   {SValue_Int32(-123456), -123456}};
    for (const auto& n : numbers) {
        RoundTrip(n.value, &back);
        EXPECT_EQ(back.kind, VALUE_REAL) << Text(n.value);
        EXPECT_EQ(back.real, n.number) << Text(n.value);
    }
    {
        Buffer_Standard buffer(16, eBuffer_Grow, 1);
        const SValue undefined = SValue_Undefined();
        SValue_Serialise(&undefined, &buffer);
        EXPECT_EQ(buffer.GetPosition(), 4);  // the kind word alone
        RoundTrip(undefined, &back);
        EXPECT_EQ(back.Kind(), VALUE_UNDEFINED);
    }

    RoundTrip(text, &back);
    EXPECT_STREQ(back.str, "saved text");
    SValue_Free(&back);
    RoundTrip(nullText, &back);
    EXPECT_EQ(back.Kind(), VALUE_STRING);
    EXPECT_EQ(back.str, nullptr);

    // A pointer means nothing in another run: it comes back null.
    RoundTrip(SValue_Pointer(&target), &back);
    EXPECT_EQ(back.Kind(), VALUE_PTR);
    EXPECT_EQ(back.ptr, nullptr);

    SValue_Free(&text);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

TEST(ValueSave, ArraysOfAnyShapeRoundTrip) {
    const int64_t blocks = MemoryManager::BlocksInUse();
    SValue inner = SValue_Real(0);
    SValue s = SValue_Undefined();
    SValue_SetString(&s, "in");
    SValue_SetElement(&inner, &s, 1);
    SValue outer = SValue_Real(0);
    const SValue one = SValue_Real(1);
    SValue_SetElement(&outer, &one, 0);
    SValue_SetElement(&outer, &inner, 2);                      // row 0: 1, 0, [ 0, "in" ]
    SValue_SetElement(&outer, &one, 3 * kArrayRowStride + 4);  // rows 1 and 2 empty, row 3 ragged
    SValue_Free(&s);

    SValue back;
    RoundTrip(outer, &back);
    ASSERT_EQ(back.Kind(), VALUE_ARRAY);
    EXPECT_EQ(Text(back), Text(outer));
    EXPECT_EQ(back.arr->rowCount, 4);
    EXPECT_EQ(back.arr->rows[1].length, 0);
    EXPECT_EQ(back.arr->owner, &back);
    SValue& nested = back.arr->rows[0].elements[2];
    ASSERT_EQ(nested.Kind(), VALUE_ARRAY);
    EXPECT_NE(nested.arr, inner.arr);  // a new block, owned where it stands
    EXPECT_EQ(nested.arr->owner, &nested);

    // An array value without block reads back as an empty array.
    SValue none = SValue_Undefined();
    none.kind = VALUE_ARRAY;
    none.arr = nullptr;
    SValue emptyBack;
    RoundTrip(none, &emptyBack);
    EXPECT_EQ(emptyBack.Kind(), VALUE_ARRAY);
    EXPECT_EQ(Text(emptyBack), "{  }");

    for (SValue* v : {&inner, &outer, &back, &emptyBack}) SValue_Free(v);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

TEST(ValueSave, CutOffAndCorruptFormsAreRefused) {
    const int64_t blocks = MemoryManager::BlocksInUse();
    {
        SValue a = SValue_Real(0);
        SValue s = SValue_Undefined();
        SValue_SetString(&s, "abc");
        for (int i = 0; i < 5; ++i) SValue_SetElement(&a, &s, i * kArrayRowStride + i);
        SValue_Free(&s);
        Buffer_Standard full(16, eBuffer_Grow, 1);
        SValue_Serialise(&a, &full);
        const int size = full.GetUsedSize();

        // Every proper prefix of the form is refused without reading past it.
        for (int cut = 0; cut < size; ++cut) {
            Buffer_Standard part(cut, eBuffer_Fixed, 1);
            part.SetBytes(full.GetData(), size, 0, cut, 0);
            SValue v;
            EXPECT_FALSE(SValue_Deserialise(&v, &part)) << cut;
            EXPECT_EQ(v.kind, VALUE_UNDEFINED);
        }

        const struct {
            std::vector<int32_t> words;
            const char* what;
        } corrupt[] = {
            {{99}, "an unknown kind"},
            {{VALUE_ARRAY, -1}, "a negative row count"},
            {{VALUE_ARRAY, 1, 2000000000}, "a row longer than the buffer"},
            {{VALUE_ARRAY, 1000000, 0}, "more rows than the buffer holds"},
        };
        for (const auto& c : corrupt) {
            Buffer_Standard buffer(16, eBuffer_Grow, 1);
            for (int32_t w : c.words) {
                const double d = w;
                buffer.Write(eBuffer_S32, &d);
            }
            buffer.Seek(0, 0);
            SValue v;
            EXPECT_FALSE(SValue_Deserialise(&v, &buffer)) << c.what;
        }

        // Arrays nested deeper than any game makes them are refused, not recursed into.
        Buffer_Standard deep(16, eBuffer_Grow, 1);
        for (int i = 0; i < 100000; ++i) {
            for (double d : {double(VALUE_ARRAY), 1.0, 1.0}) deep.Write(eBuffer_S32, &d);
        }
        deep.Seek(0, 0);
        SValue v;
        EXPECT_FALSE(SValue_Deserialise(&v, &deep));
        SValue_Free(&a);
    }
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);  // nothing a refused read made is left
}

TEST(VariableSave, GlobalsComeBackByNameWithTheirFlags) {
    Variable_Global_Init();
    const int score = Code_Variable_Find("save_test_score");
    const int name = Code_Variable_Find("save_test_name");
    const int grid = Code_Variable_Find("save_test_grid");
    const SValue ten = SValue_Real(10);
    Variable_Global_Set(score, kArrayNoIndex, &ten);
    SValue text = SValue_Undefined();
    SValue_SetString(&text, "player");
    Variable_Global_Set(name, kArrayNoIndex, &text);
    SValue_Free(&text);
    Variable_Global_Set(grid, 1 * kArrayRowStride + 2, &ten);
    Variable_Global_Declare(name);

    Buffer_Standard buffer(16, eBuffer_Grow, 1);
    Variable_Global_Save(&buffer);

    Variable_Global_Init();
    // The game now knows one more name, which moves no saved variable.
    Code_Variable_Find("save_test_added_later");
    buffer.Seek(0, 0);
    ASSERT_TRUE(Variable_Global_Load(&buffer));
    SValue r = SValue_Real(0);
    ASSERT_TRUE(Variable_Global_Get(score, kArrayNoIndex, &r));
    EXPECT_EQ(r.real, 10);
    ASSERT_TRUE(Variable_Global_Get(name, kArrayNoIndex, &r));
    EXPECT_STREQ(r.str, "player");
    ASSERT_TRUE(Variable_Global_Get(grid, 1 * kArrayRowStride + 2, &r));
    EXPECT_EQ(r.real, 10);
    SValue_Free(&r);
    EXPECT_TRUE(Variable_Global_IsDeclared(name));
    EXPECT_FALSE(Variable_Global_IsDeclared(score));
    EXPECT_EQ(Variable_Global_FlagCount(), 10000);
    Variable_FreeGlobals();
}

TEST(VariableSave, ANameTheGameNoLongerHasIsSkippedWithAWarning) {
    const int before = Code_Variable_Find("save_test_before");
    const int after = Code_Variable_Find("save_test_after");
    // A saved list as an older version of the game wrote it: its middle entry
    // (an array, so skipping it means reading past a whole nested value)
    // names a variable this game never registers.
    Buffer_Standard buffer(16, eBuffer_Grow, 1);
    const double three = 3;
    buffer.Write(eBuffer_S32, &three);
    const SValue one = SValue_Real(1), two = SValue_Real(2);
    buffer.WriteString("save_test_before");
    SValue_Serialise(&one, &buffer);
    buffer.WriteString("save_test_name_nobody_registers");
    SValue dropped = SValue_Real(0);
    SValue_SetElement(&dropped, &one, 4);
    SValue_Serialise(&dropped, &buffer);
    SValue_Free(&dropped);
    buffer.WriteString("save_test_after");
    SValue_Serialise(&two, &buffer);

    DebugConsoleCapture debug;
    CVariableList list;
    buffer.Seek(0, 0);
    ASSERT_TRUE(list.Deserialise(&buffer));
    EXPECT_EQ(debug.Text(), "WARNING: Load game failed to find variable \"save_test_name_nobody_registers\"\n");
    EXPECT_EQ(Code_Variable_FindUser("save_test_name_nobody_registers"), -1);  // loading registers nothing
    EXPECT_EQ(list.Count(), 2);
    SValue r = SValue_Real(0);
    ASSERT_TRUE(list.Get(before, kArrayNoIndex, &r));
    EXPECT_EQ(r.real, 1);
    ASSERT_TRUE(list.Get(after, kArrayNoIndex, &r));
    EXPECT_EQ(r.real, 2);
}

TEST(VariableSave, ACutOffListIsRefusedAndLeavesNoLeak) {
    const int id = Code_Variable_Find("save_test_cut");
    const int64_t blocks = MemoryManager::BlocksInUse();
    {
        CVariableList list;
        SValue s = SValue_Undefined();
        SValue_SetString(&s, "some text");
        list.Set(id, 3, &s);
        SValue_Free(&s);
        Buffer_Standard full(16, eBuffer_Grow, 1);
        list.Serialise(&full);
        const int size = full.GetUsedSize();
        DebugConsoleCapture debug;
        for (int cut = 0; cut < size; ++cut) {
            Buffer_Standard part(cut, eBuffer_Fixed, 1);
            part.SetBytes(full.GetData(), size, 0, cut, 0);
            CVariableList back;
            EXPECT_FALSE(back.Deserialise(&part)) << cut;
        }
        EXPECT_NE(debug.Text().find("ERROR: Load game found a malformed"), std::string::npos);
    }
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

TEST(ValueSave, CyclesAndVeryDeepNestingAreCutWithAWarning) {
    DebugConsoleCapture debug;
    // a[0] = a: the inner reference is saved as undefined.
    SValue a = SValue_Real(0);
    const SValue five = SValue_Real(5);
    SValue_SetElement(&a, &five, 1);
    SValue_SetElement(&a, &a, 0);
    SValue back;
    RoundTrip(a, &back);
    EXPECT_EQ(Text(back), "{ { undefined,5 },  }");
    EXPECT_NE(debug.Text().find("WARNING: Save game wrote an array nested too deeply or inside itself"),
              std::string::npos);
    SValue_Free(&back);
    SValue_SetElement(&a, &five, 0);  // break the cycle
    SValue_Free(&a);

    // A chain 1500 arrays deep keeps its first 1000 levels.
    SValue chain = SValue_Real(0);
    for (int i = 0; i < 1500; ++i) {
        SValue node = SValue_Real(0);
        SValue_SetElement(&node, &chain, 0);
        SValue_Free(&chain);
        chain = node;
        chain.arr->owner = &chain;
    }
    RoundTrip(chain, &back);
    int depth = 0;
    const SValue* v = &back;
    while (v->Kind() == VALUE_ARRAY) {
        ++depth;
        v = &v->arr->rows[0].elements[0];
    }
    EXPECT_EQ(depth, 1000);
    EXPECT_EQ(v->Kind(), VALUE_UNDEFINED);
    SValue_Free(&back);
    SValue_Free(&chain);
}

// A list grown well past its first table: every variable keeps its value, an
// array keeps its owner (so element writes stay in place), the saved form
// lists the variables in the order they were added, and a value of the list
// itself can be stored under a new name while the table grows.
TEST(VariableList, GrowsKeepingValuesOwnersAndOrder) {
    std::vector<int> ids;  // the registry keeps its names for good
    for (int k = 0; k < 150; ++k) ids.push_back(Code_Variable_AddUser(("grow_test_" + std::to_string(k)).c_str()));
    std::reverse(ids.begin(), ids.end());  // added from the highest id down
    const int64_t blocks = MemoryManager::BlocksInUse();
    {
        CVariableList list;
        const SValue seven = SValue_Real(7);
        list.Set(ids[0], 3, &seven);  // an array
        const SValueArray* block = list.Find(ids[0])->value.arr;
        for (size_t k = 1; k < ids.size(); ++k) {
            if (k % 3 == 0) {
                // The stored value is another variable of the same list.
                list.Set(ids[k], kArrayNoIndex, &list.Find(ids[k - 1])->value);
            } else {
                const SValue v = SValue_Real(static_cast<double>(k));
                list.Set(ids[k], kArrayNoIndex, &v);
            }
        }
        ASSERT_EQ(list.Count(), 150);
        const SVariableSlot* arraySlot = list.Find(ids[0]);
        ASSERT_EQ(arraySlot->value.arr, block);
        EXPECT_EQ(block->owner, &arraySlot->value);
        list.Set(ids[0], 4, &seven);
        EXPECT_EQ(list.Find(ids[0])->value.arr, block) << "the owner writes its array in place";
        for (size_t k = 1; k < ids.size(); ++k) {
            SValue r = SValue_Real(-1);
            ASSERT_TRUE(list.Get(ids[k], kArrayNoIndex, &r));
            EXPECT_EQ(r.real, static_cast<double>(k % 3 == 0 ? k - 1 : k)) << k;
        }

        Buffer_Standard saved(64, eBuffer_Grow, 1);
        list.Serialise(&saved);
        saved.Seek(0, 0);
        int32_t count = 0;
        ASSERT_TRUE(SaveForm::ReadS32(&saved, &count));
        ASSERT_EQ(count, 150);
        for (size_t k = 0; k < ids.size(); ++k) {
            char* name = saved.ReadString();
            EXPECT_STREQ(name, Code_Variable_GetName(ids[k])) << k;
            MEM_FREE(name);
            SValue skipped;
            ASSERT_TRUE(SValue_Deserialise(&skipped, &saved));
            SValue_Free(&skipped);
        }
        saved.Seek(0, 0);
        CVariableList back;
        ASSERT_TRUE(back.Deserialise(&saved));
        EXPECT_EQ(back.Count(), 150);
        SValue r = SValue_Real(0);
        ASSERT_TRUE(back.Get(ids[0], 4, &r));
        EXPECT_EQ(r.real, 7);
    }
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}
