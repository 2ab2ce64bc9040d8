// Arrays: packed indexes, growth of ragged rows, reads out of range with the
// index-error record, copy-on-write by a non-owner and in-place writes by the
// owner, clones and the release of nested arrays.
#include <gtest/gtest.h>

#include <string>

#include "Error_Capture.h"
#include "Value_TextForm.h"
#include "foundation/MemoryManager.h"
#include "value/SValue.h"
#include "value/SValueArray.h"

namespace {

constexpr int32_t Index(int32_t row, int32_t column) { return row * kArrayRowStride + column; }

void Set(SValue* variable, int32_t index, double d) {
    SValue v = SValue_Real(d);
    SValue_SetElement(variable, &v, index);
}

double Get(SValue* variable, int32_t index) {
    SValue r = SValue_Real(0);
    EXPECT_TRUE(SValue_GetElement(&r, variable, index));
    const double d = r.real;
    SValue_Free(&r);
    return d;
}

class ArrayTest : public ::testing::Test {
protected:
    // The error reporter's kept texts (an earlier test's last message) go
    // first: a report frees them, which is not this test's to count.
    void SetUp() override {
        Code_Error_Reset();
        m_blocks = MemoryManager::BlocksInUse();
    }
    // Every block the test made is gone again.
    void TearDown() override { EXPECT_EQ(MemoryManager::BlocksInUse(), m_blocks); }
    int64_t m_blocks = 0;
};

}  // namespace

TEST_F(ArrayTest, WritingGrowsRaggedRowsExactly) {
    SValue a = SValue_Real(0);
    Set(&a, Index(2, 5), 7);
    ASSERT_EQ(a.Kind(), VALUE_ARRAY);
    ASSERT_EQ(a.arr->rowCount, 3);
    EXPECT_EQ(a.arr->rows[0].length, 0);
    EXPECT_EQ(a.arr->rows[1].length, 0);
    EXPECT_EQ(a.arr->rows[2].length, 6);
    for (int c = 0; c < 5; ++c) EXPECT_EQ(Get(&a, Index(2, c)), 0.0);
    EXPECT_EQ(Get(&a, Index(2, 5)), 7.0);

    // A shorter write to another row keeps rows ragged; rows never shrink.
    Set(&a, Index(0, 1), 3);
    EXPECT_EQ(a.arr->rows[0].length, 2);
    EXPECT_EQ(a.arr->rows[2].length, 6);

    // The one-dimensional index 32000 is row 1, column 0.
    Set(&a, 32000, 4);
    EXPECT_EQ(a.arr->rows[1].length, 1);
    EXPECT_EQ(Get(&a, Index(1, 0)), 4.0);
    SValue_Free(&a);
}

TEST_F(ArrayTest, OutOfRangeReadsFillTheIndexRecord) {
    SValue a = SValue_Real(0);
    Set(&a, Index(0, 2), 1);
    Set(&a, Index(2, 0), 1);
    const struct {
        int32_t index;
        int32_t row, column, rowCount, rowLength;
    } cases[] = {
        {-1, 0, -1, 3, 3},           // -1 splits into row 0, column -1
        {Index(7, 0), 7, 0, 3, -1},  // no such row
        {Index(1, 0), 1, 0, 3, 0},   // an empty row
        {Index(0, 3), 0, 3, 3, 3},   // past the row's end
        {-32000, -1, 0, 3, -1},      // a negative row
    };
    for (const auto& c : cases) {
        g_ValueState.indexError = {};
        SValue r = SValue_Real(0);
        SValue_SetString(&r, "previous");  // released, not leaked
        EXPECT_FALSE(SValue_GetElement(&r, &a, c.index));
        EXPECT_EQ(r.kind, VALUE_REAL);
        EXPECT_EQ(r.real, 0.0);
        EXPECT_TRUE(g_ValueState.indexError.failed);
        EXPECT_EQ(g_ValueState.indexError.row, c.row);
        EXPECT_EQ(g_ValueState.indexError.column, c.column);
        EXPECT_EQ(g_ValueState.indexError.rowCount, c.rowCount);
        EXPECT_EQ(g_ValueState.indexError.rowLength, c.rowLength);
    }
    // An array value without block counts as having no rows.
    SValue none = SValue_Undefined();
    none.kind = VALUE_ARRAY;
    none.arr = nullptr;
    SValue r = SValue_Real(0);
    EXPECT_FALSE(SValue_GetElement(&r, &none, 0));
    EXPECT_EQ(g_ValueState.indexError.rowCount, 0);
    EXPECT_EQ(g_ValueState.indexError.rowLength, -1);
    SValue_Free(&a);
}

TEST_F(ArrayTest, NegativeWritesStoreNothing) {
    // Packed -1 into a real: an array with one empty row, nothing stored.
    SValue a = SValue_Real(5);
    g_ValueState.indexError = {};
    Set(&a, -1, 9);
    ASSERT_EQ(a.Kind(), VALUE_ARRAY);
    EXPECT_EQ(a.arr->rowCount, 1);
    EXPECT_EQ(a.arr->rows[0].length, 0);
    EXPECT_TRUE(g_ValueState.indexError.failed);
    EXPECT_EQ(g_ValueState.indexError.column, -1);

    // A negative row stores nothing and adds no row.
    Set(&a, -32000, 9);
    EXPECT_EQ(a.arr->rowCount, 1);
    EXPECT_EQ(g_ValueState.indexError.row, -1);
    SValue_Free(&a);
}

TEST_F(ArrayTest, ANonOwnerCopiesBeforeWritingTheOwnerWritesInPlace) {
    SValue a = SValue_Real(0);
    Set(&a, 0, 1);
    SValue b = SValue_Real(0);
    SValue_SetElement(&b, &a, kArrayNoIndex);  // b = a
    ASSERT_EQ(b.arr, a.arr);
    EXPECT_EQ(a.arr->refCount, 2);
    EXPECT_EQ(a.arr->owner, &a);

    // The owner writes in place: b sees it.
    Set(&a, 0, 2);
    EXPECT_EQ(Get(&b, 0), 2.0);

    // b writes: it takes its own copy first; a is unchanged.
    SValueArray* shared = a.arr;
    Set(&b, 0, 3);
    EXPECT_NE(b.arr, shared);
    EXPECT_EQ(b.arr->owner, &b);
    EXPECT_EQ(shared->refCount, 1);
    EXPECT_EQ(Get(&a, 0), 2.0);
    EXPECT_EQ(Get(&b, 0), 3.0);

    // From now on the two are independent.
    Set(&a, 0, 4);
    EXPECT_EQ(Get(&b, 0), 3.0);
    SValue_Free(&a);
    SValue_Free(&b);
}

TEST_F(ArrayTest, ReadingAnOwnerlessBlockMakesTheVariableItsOwner) {
    SValue a = SValue_Undefined();
    a.kind = VALUE_ARRAY;
    a.arr = SValueArray_New(nullptr);
    SValue r = SValue_Real(0);
    SValue_GetElement(&r, &a, kArrayNoIndex);
    EXPECT_EQ(a.arr->owner, &a);
    EXPECT_EQ(r.arr, a.arr);
    SValue_Free(&r);
    SValue_Free(&a);
}

TEST_F(ArrayTest, AssigningAnOwnerlessArrayToAnArrayVariableLeavesOwnershipWithTheValue) {
    SValue variable = SValue_Real(0);
    Set(&variable, 0, 1);
    SValue value = SValue_Undefined();
    value.kind = VALUE_ARRAY;
    value.arr = SValueArray_New(nullptr);
    SValue_SetElement(&variable, &value, kArrayNoIndex);
    EXPECT_EQ(variable.arr, value.arr);
    EXPECT_EQ(value.arr->owner, &value);
    SValue_Free(&variable);
    SValue_Free(&value);
}

TEST_F(ArrayTest, ClonesShareNestedArraysAndTheLastReleaseFreesEverything) {
    SValue inner = SValue_Real(0);
    Set(&inner, 0, 1);
    SValue outer = SValue_Real(0);
    SValue_SetElement(&outer, &inner, 0);
    SValue text = SValue_Undefined();
    SValue_SetString(&text, "kept");
    SValue_SetElement(&outer, &text, Index(1, 3));
    EXPECT_EQ(inner.arr->refCount, 2);

    SValue clone = SValue_Undefined();
    clone.kind = VALUE_ARRAY;
    clone.arr = SValueArray_Clone(outer.arr, &clone);
    EXPECT_EQ(inner.arr->refCount, 3);  // the clone's element shares it
    // ... and so does its text, which the clone's element holds too.
    EXPECT_EQ(clone.arr->rows[1].elements[3].str, outer.arr->rows[1].elements[3].str);
    EXPECT_TRUE(MemoryManager::IsShared(clone.arr->rows[1].elements[3].str));
    EXPECT_EQ(SValueArray_Clone(nullptr, &clone), nullptr);

    SValue_Free(&clone);
    EXPECT_EQ(inner.arr->refCount, 2);
    SValue_Free(&outer);
    EXPECT_EQ(inner.arr->refCount, 1);
    SValue_Free(&inner);
    SValue_Free(&text);
}

TEST_F(ArrayTest, AnElementCanReceiveItsOwnArrayOrItsNeighbour) {
    // a[5] = a[0] where growing the row moves the element being copied.
    SValue a = SValue_Real(0);
    SValue s = SValue_Undefined();
    SValue_SetString(&s, "first");
    SValue_SetElement(&a, &s, 0);
    SValue_SetElement(&a, &a.arr->rows[0].elements[0], 500);
    EXPECT_STREQ(a.arr->rows[0].elements[500].str, "first");
    SValue_Free(&s);
    SValue_Free(&a);
}

TEST_F(ArrayTest, NestedOwnersFollowTheirElementWhenTheRowMoves) {
    SValue a = SValue_Real(0);
    SValue ownerless = SValue_Undefined();
    ownerless.kind = VALUE_ARRAY;
    ownerless.arr = SValueArray_New(nullptr);
    SValue_SetElement(&a, &ownerless, 0);  // the element becomes the owner
    SValue_Release(&ownerless);
    ASSERT_EQ(a.arr->rows[0].elements[0].arr->owner, &a.arr->rows[0].elements[0]);
    for (int c = 1; c < 1000; ++c) Set(&a, c, c);  // the row moves several times
    SValue& element = a.arr->rows[0].elements[0];
    EXPECT_EQ(element.arr->owner, &element);
    SValue_Free(&a);
}

TEST_F(ArrayTest, IndexingANonArrayIsFatalAndThenReadsTheWholeValue) {
    ErrorCapture errors;
    SValue v = SValue_Real(4);
    SValue r = SValue_Real(0);
    EXPECT_TRUE(SValue_GetElement(&r, &v, 3));
    EXPECT_EQ(r.real, 4.0);
    EXPECT_NE(errors.LastMessage().find("trying to index a variable which is not an array"), std::string::npos);
    ASSERT_EQ(errors.exitCodes.size(), 1u);
    EXPECT_EQ(errors.exitCodes[0], -1);
}

TEST_F(ArrayTest, CapacityGrowsGeometricallyWhileCountsStayExact) {
    SValue a = SValue_Real(0);
    int reallocations = 0;
    const SValue* last = nullptr;
    for (int c = 0; c < 20000; ++c) {
        Set(&a, c, c);
        if (a.arr->rows[0].elements != last) {
            ++reallocations;
            last = a.arr->rows[0].elements;
        }
        ASSERT_EQ(a.arr->rows[0].length, c + 1);
    }
    EXPECT_LT(reallocations, 20);  // doubling: about log2(20000)
    SValue_Free(&a);
}

namespace {

// A chain of arrays, each holding the next in its element 0, `length` deep.
SValue MakeChain(int length) {
    SValue chain = SValue_Real(0);
    for (int i = 0; i < length; ++i) {
        SValue node = SValue_Real(0);
        SValue_SetElement(&node, &chain, 0);
        SValue_Free(&chain);
        chain = node;
        chain.arr->owner = &chain;  // it moved
    }
    return chain;
}

std::string TextOf(const SValue& v) { return ValueText(v); }

}  // namespace

TEST_F(ArrayTest, AnArrayInsideItselfPrintsWithoutEndlessRecursion) {
    SValue a = SValue_Real(0);
    Set(&a, 1, 5);
    SValue_SetElement(&a, &a, 0);  // a[0] = a
    EXPECT_EQ(a.arr->refCount, 2);
    EXPECT_EQ(TextOf(a), "{ { { ... },5 },  }");
    TErrStreamConsole console;
    SValue_Print(&console, &a);
    EXPECT_STREQ(console.Text(), "{ { { ... } ,5},   }");
    Set(&a, 0, 0);  // break the cycle so the block can go
    SValue_Free(&a);
}

TEST_F(ArrayTest, LongChainsOfNestedArraysPrintAndFreeWithoutDeepRecursion) {
    SValue chain = MakeChain(200000);
    const std::string text = TextOf(chain);
    EXPECT_EQ(text.find("{ { { ... }"), 63u * 4);  // cut after 64 levels
    SValue_Free(&chain);                           // freeing 200000 levels must not exhaust the stack
}
