// The array builtins and type tests: called from compiled game code, they
// write into the caller's own array; the packed index rules; negative and
// out-of-range indices; and the kind word of the type tests.
#include "builtins/Math_TestSupport.h"
#include "script/VM_TestSupport.h"
#include "value/SValueArray.h"

namespace {

// Game code compiled and run by the virtual machine with the group registered.
class ArrayScripts : public VMTest {
protected:
    void SetUp() override {
        InitMathFunctions();
        VMTest::SetUp();
    }
    BuiltinTableEmpty table;
};

TEST_F(ArrayScripts, StoresReachTheCallersArray) {
    // A store through the builtin is seen by the variable it came from.
    EXPECT_EQ(RunReal("var a; a[0] = 1; array_set(a, 2, 7); return a[2] * 10 + array_length_1d(a)"), 73);
    // ... and by every value sharing the block, with no copy on write.
    EXPECT_EQ(RunReal("var a, b; a[0] = 1; b = a; array_set(b, 0, 5); return a[0]"), 5);
    EXPECT_EQ(RunReal("var a; a[0] = 1; array_set_2D(a, 2, 3, 9); return a[2, 3] + array_height_2d(a)"), 12);
    EXPECT_EQ(RunReal("var a; a[0] = 4; return array_set_pre(a, 0, 6) * 10 + a[0]"), 66);
    EXPECT_EQ(RunReal("var a; a[0] = 4; return array_set_post(a, 0, 6) * 10 + a[0]"), 46);
    EXPECT_EQ(RunReal("var a; a[1, 1] = 4; return array_set_2D_post(a, 1, 1, 8) * 10 + array_get_2D(a, 1, 1)"), 48);
    EXPECT_EQ(RunReal("var a; a[0] = 0; return array_set_2D_pre(a, 1, 0, 3) + a[1, 0]"), 6);
    // Strings are copied in, arrays shared.
    SValue s = RunSource("var a, b; a[0] = 0; b[0] = \"in b\"; array_set(a, 1, b); b[0] = \"changed\"; return a[1]");
    ASSERT_EQ(s.Kind(), VALUE_ARRAY);
    SValue first = SValue_Real(0);
    SValue_GetElement(&first, &s, 0);
    EXPECT_STREQ(first.str, "changed");
    SValue_Free(&first);
    SValue_Free(&s);
    EXPECT_EQ(errors.LastMessage(), "");
}

TEST_F(ArrayScripts, TypeTestsSeeTheWholeKindWord) {
    EXPECT_EQ(RunReal("return is_real(1) + is_string(\"s\") * 10 + is_undefined(1) * 100"), 11);
    EXPECT_EQ(RunReal("var a; a[0] = 1; return is_array(a) * 10 + is_real(a) + is_string(1)"), 10);
    EXPECT_EQ(RunReal("return is_int64(int64(3)) * 10 + is_ptr(ptr(\"10\"))"), 11);
}

using ArrayBuiltins = MathBuiltins;

// A one-row array of the given length (even beyond 32000), filled with its
// indices.
Value Row(int length) {
    Value a;
    a.v.kind = VALUE_ARRAY;
    a.v.arr = SValueArray_New(&a.v);
    SValueArray_EnsureRow(a.v.arr, 0, length);
    for (int i = 0; i < length; ++i) a.v.arr->rows[0].elements[i] = SValue_Real(i);
    return a;
}

TEST_F(ArrayBuiltins, PackedIndices) {
    // Index 32000 is row 1, column 0: element 32000 of a long row 0 is not
    // reachable by a one-dimensional index.
    Value wide = Row(40000);
    EXPECT_EQ(Real("array_length_1d", {wide}), 40000.0);
    EXPECT_EQ(Real("array_get", {wide, 31999.9}), 31999.0);  // truncated
    EXPECT_EQ(Real("array_get", {wide, 32000.0}), 0.0);
    EXPECT_EQ(Real("array_get_2D", {wide, 0.0, 32000.0}), 0.0);  // packed first: row 1 too
    Call("array_set", {wide, 32000.0, 5.0});
    EXPECT_EQ(Real("array_height_2d", {wide}), 2.0);
    EXPECT_EQ(Real("array_length_2d", {wide, 1.0}), 1.0);
    EXPECT_EQ(Real("array_length_2d", {wide, 2.0}), 0.0);  // the row count itself
    EXPECT_EQ(Real("array_length_2d", {wide, "1"}), 0.0);  // the row must be a real

    // A store past the end grows the row with zeros.
    Value empty = Row(1);
    Call("array_set", {empty, 5.0, "five"});
    EXPECT_EQ(Real("array_length_1d", {empty}), 6.0);
    EXPECT_EQ(Real("array_get", {empty, 3.0}), 0.0);
    EXPECT_EQ(Text("array_get", {empty, 5.0}), "five");
    EXPECT_EQ(errors.LastMessage(), "");
}

TEST_F(ArrayBuiltins, NegativeIndicesStoreNothingAndReadZero) {
    Value a = Row(3);
    const struct {
        const char* name;
        std::vector<double> indices;
    } cases[] = {
        {"array_set", {-1}},           {"array_set", {-32000}},        {"array_set_pre", {-5}},
        {"array_set_post", {-1}},      {"array_set_2D", {-1, 0}},      {"array_set_2D", {1, -1}},
        {"array_set_2D_pre", {-1, 2}}, {"array_set_2D_post", {0, -1}}, {"array_set_2D", {70000, 0}},
    };
    for (const auto& c : cases) {
        const Value r = c.indices.size() == 1 ? Call(c.name, {a, c.indices[0], 9.0})
                                              : Call(c.name, {a, c.indices[0], c.indices[1], 9.0});
        EXPECT_EQ(r.Real(), 0.0) << c.name;
        EXPECT_EQ(Real("array_height_2d", {a}), 1.0) << c.name;
        EXPECT_EQ(Real("array_length_1d", {a}), 3.0) << c.name;
    }
    EXPECT_EQ(Real("array_get", {a, -1.0}), 0.0);
    EXPECT_EQ(Real("array_get_2D", {a, -1.0, 0.0}), 0.0);
    EXPECT_EQ(Real("array_get_2D", {a, 0.0, -1.0}), 0.0);
    EXPECT_EQ(Real("array_get", {a, 2.0}), 2.0);
    EXPECT_EQ(errors.LastMessage(), "");
}

TEST_F(ArrayBuiltins, NonArraysAndWrongCounts) {
    Value a = Row(2);
    EXPECT_EQ(Real("array_length_1d", {5.0}), 0.0);
    EXPECT_EQ(Real("array_height_2d", {"abc"}), 0.0);
    EXPECT_EQ(Real("array_get", {a, 0.0, 1.0}), 0.0);  // the count is checked
    Value s("text");
    EXPECT_EQ(Real("array_set_post", {s, 0.0, 1.0}), 0.0);
    EXPECT_EQ(s.Text(), "text");
    EXPECT_EQ(Real("array_set", {a, 1.0}), 0.0);
    EXPECT_EQ(Real("array_get", {a, 1.0}), 1.0);
}

TEST_F(ArrayBuiltins, TypeTestsOnKindWords) {
    Value marked(3.0);
    marked.v.kind = VALUE_FLAG_DS_MAP;  // a nested map id: a real with the mark
    EXPECT_EQ(Real("is_real", {marked}), 0.0);
    EXPECT_EQ(Real("is_real", {3.0}), 1.0);
    Value vec;
    vec.v.kind = 7;
    EXPECT_EQ(Real("is_vec3", {vec}), 1.0);
    EXPECT_EQ(Real("is_vec4", {vec}), 1.0);
    vec.v.kind = 8;
    EXPECT_EQ(Real("is_matrix", {vec}), 1.0);
    vec.v.kind = VALUE_REAL;
    Value i32;
    i32.v = SValue_Int32(4);
    EXPECT_EQ(Real("is_int32", {i32}), 1.0);
    EXPECT_EQ(Real("is_int64", {i32}), 0.0);
    EXPECT_EQ(Real("is_real", {}), 0.0);
}

}  // namespace
