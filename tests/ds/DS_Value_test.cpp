// Value comparison, nested-container destruction and the id pools shared by
// every ds_* container.
#include <cmath>
#include <limits>

#include "DS_TestSupport.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"

using dstest::Describe;
using dstest::DSTest;
using dstest::Val;

namespace {

using DSValueTest = DSTest;

// One row of the table: two operands, the result DS_CompareValues must give for them in that
// order, and a label printed when the row fails.
struct SCompareCase {
    const char* what;
    Val a, b;
    int expected;
};

TEST_F(DSValueTest, CompareValuesFollowsKindsPrecisionAndBytes) {
    int dummy = 0, other = 0;
    // A result of 1 means either "greater" or "not comparable", so a string and an undefined value
    // give 1 in both orders, and an int64 gives 1 even against an equal one. Reals are compared as
    // floats: 1.00000001 rounds to 1 and is equal, while 1.0000002 stays a distinct float and is
    // not. 1e300 lies beyond the float range and, like NaN, does not equal itself. Read as a
    // signed char, "\xff" would sort below "a"; the expected 1 requires unsigned bytes.
    const SCompareCase cases[] = {
        {"equal in single precision", Val::Real(1), Val::Real(1.00000001), 0},
        {"neighbouring floats differ", Val::Real(1), Val::Real(1.0000002), -1},
        {"greater real", Val::Real(2), Val::Real(1), 1},
        {"real below string", Val::Real(5), Val::Str("a"), -1},
        {"string above real", Val::Str("a"), Val::Real(5), 1},
        {"int64s never equal", Val::Int64(5), Val::Int64(5), 1},
        {"int32s never equal", Val::Int32(5), Val::Int32(5), 1},
        {"same pointer", Val::Ptr(&dummy), Val::Ptr(&dummy), 0},
        {"other pointer", Val::Ptr(&dummy), Val::Ptr(&other), 1},
        {"undefined vs string", Val::Undef(), Val::Str("a"), 1},
        {"string vs undefined", Val::Str("a"), Val::Undef(), 1},
        {"marked vs same mark", Val::Marked(3, VALUE_FLAG_DS_LIST), Val::Marked(3, VALUE_FLAG_DS_LIST), 1},
        {"real vs marked", Val::Real(3), Val::Marked(3, VALUE_FLAG_DS_MAP), -1},
        {"null texts", Val::NullStr(), Val::NullStr(), 1},
        {"null text vs text", Val::Str("a"), Val::NullStr(), 1},
        {"prefix first", Val::Str("a"), Val::Str("ab"), -1},
        {"prefix second", Val::Str("ab"), Val::Str("b"), -1},
        {"no case folding", Val::Str("Z"), Val::Str("a"), -1},
        {"unsigned bytes", Val::Str("\xff"), Val::Str("a"), 1},
        {"equal texts", Val::Str("abc"), Val::Str("abc"), 0},
        {"beyond single precision", Val::Real(1e300), Val::Real(1e300), 1},
        {"NaN", Val::Real(std::nan("")), Val::Real(std::nan("")), 1},
    };
    for (const SCompareCase& c : cases) EXPECT_EQ(DS_CompareValues(&c.a, &c.b), c.expected) << c.what;
}

TEST_F(DSValueTest, PrecisionIsAbsoluteAndZeroMakesNothingEqual) {
    const Val one = Val::Real(1), alsoOne = Val::Real(1), oneAndABit = Val::Real(1.4);
    // With precision 0 even a difference of 0 is not small enough, so two identical reals compare
    // as 1.
    DS_SetPrecision(0);
    EXPECT_EQ(DS_CompareValues(&one, &alsoOne), 1);
    // The sign is dropped: -0.5 is kept as 0.5, and 1 and 1.4, being 0.4 apart, then count as
    // equal.
    DS_SetPrecision(-0.5);
    EXPECT_EQ(DS_GetPrecision(), 0.5);
    EXPECT_EQ(DS_CompareValues(&one, &oneAndABit), 0);
}

TEST_F(DSValueTest, RealToIndexRoundsHalvesToEvenAndSaturates) {
    // Halves go to the even neighbour, so 1.5 and 2.5 both give 2, where rounding up would turn
    // 2.5 into 3. Values outside int32 clamp to the nearer limit, and NaN gives INT32_MIN.
    const struct {
        double in;
        int32_t out;
    } cases[] = {{1.5, 2},
                 {2.5, 2},
                 {-0.5, 0},
                 {-1.5, -2},
                 {1e300, INT32_MAX},
                 {-1e300, INT32_MIN},
                 {std::numeric_limits<double>::infinity(), INT32_MAX},
                 {std::nan(""), INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(DS_RealToIndex(c.in), c.out) << c.in;
}

TEST_F(DSValueTest, PoolsReuseTheLowestFreeIdAndGrowBySixteen) {
    // The exact ids below rely on the list and map pools being empty when the test starts.
    // Declarators in one declaration run left to right, so a, b and c are created in that order.
    const int32_t a = DS_List_Create(), b = DS_List_Create(), c = DS_List_Create();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    const int32_t map0 = DS_Map_Create();
    EXPECT_EQ(map0, 0) << "ids are per kind";
    EXPECT_EQ(DS_Exists(0, DS_TYPE_LIST), 1);
    // Id 0 is live both as a list and as a map here, yet asking with kind 7 answers 0.
    EXPECT_EQ(DS_Exists(0, 7), 0);
    // Id 2 stays live while 0 and 1 are freed, so the next three lists get 0, 1 and then 3.
    DS_List_DestroyId(0);
    DS_List_DestroyId(1);
    EXPECT_EQ(DS_Exists(0, DS_TYPE_LIST), 0);
    EXPECT_EQ(DS_Exists(0, DS_TYPE_MAP), 1);
    EXPECT_EQ(DS_List_Create(), 0);
    EXPECT_EQ(DS_List_Create(), 1);
    EXPECT_EQ(DS_List_Create(), 3);

    // The 17th id grows the slot array; earlier ids keep their containers.
    std::vector<int32_t> more;
    while (DS_GetList(15) == nullptr) more.push_back(DS_List_Create());
    // Lists 0 to 3 were live before the loop, which added 4 to 15, so sixteen ids are now taken
    // and the next create needs a new slot. Comparing the pointer afterwards shows that growth
    // leaves the container itself where it was.
    CDS_List* fifteen = DS_GetList(15);
    EXPECT_EQ(DS_List_Create(), 16);
    EXPECT_EQ(DS_GetList(15), fifteen);
    for (int32_t id = 0; id <= 16; ++id) EXPECT_TRUE(DS_List_DestroyId(id)) << id;
    DS_Map_DestroyId(map0);
}

TEST_F(DSValueTest, ClearingDestroysMarkedContainersAndIgnoresDanglingMarks) {
    const int32_t outer = DS_List_Create();
    const int32_t nestedMap = DS_Map_Create();
    const int32_t nestedList = DS_List_Create();
    CDS_List* list = DS_GetList(outer);
    list->Add(&Val::Marked(nestedMap, VALUE_FLAG_DS_MAP));
    list->Add(&Val::Marked(nestedList, VALUE_FLAG_DS_LIST));
    list->Add(&Val::Marked(40, VALUE_FLAG_DS_MAP));  // names nothing
    list->Add(&Val::Marked(-1, VALUE_FLAG_DS_LIST));
    list->Add(&Val::Marked(std::nan(""), VALUE_FLAG_DS_MAP | VALUE_FLAG_DS_LIST));
    list->Clear();
    EXPECT_EQ(DS_GetMap(nestedMap), nullptr);
    EXPECT_EQ(DS_GetList(nestedList), nullptr);
    EXPECT_EQ(list->Size(), 0);
    // Clear empties the list but keeps its id and container, so the outer list still has to be
    // destroyed explicitly.
    EXPECT_EQ(DS_GetList(outer), list);
    DS_List_DestroyId(outer);
}

TEST_F(DSValueTest, SelfReferenceAndCyclesAreDestroyedOnce) {
    // A list that names itself survives its own clear.
    const int32_t self = DS_List_Create();
    // The mark leads back to the list being cleared; following it blindly would free the list in
    // the middle of its own Clear.
    DS_GetList(self)->Add(&Val::Marked(self, VALUE_FLAG_DS_LIST));
    DS_GetList(self)->Clear();
    ASSERT_NE(DS_GetList(self), nullptr);

    // Two maps naming each other: destroying one destroys both, once each.
    const int32_t a = DS_Map_Create(), b = DS_Map_Create();
    DS_Map_AddMap(a, "b", b);
    DS_Map_AddMap(b, "a", a);
    // Destruction goes from a to b, whose mark names a again. That second visit must find nothing
    // left to free.
    DS_DestroyMap(a);
    EXPECT_EQ(DS_GetMap(a), nullptr);
    EXPECT_EQ(DS_GetMap(b), nullptr);

    // A list naming itself, destroyed through its pool.
    DS_GetList(self)->Add(&Val::Marked(self, VALUE_FLAG_DS_LIST));
    DS_List_DestroyId(self);
    EXPECT_EQ(DS_GetList(self), nullptr);
}

TEST_F(DSValueTest, DeepNestingIsDestroyedWithoutRecursion) {
    // 100000 levels would overflow the machine stack if each level recursed.
    const int32_t levels = 100000;
    const int32_t root = DS_List_Create();
    int32_t current = root;
    // Each list holds only the next one, so the chain has 100001 lists and a single destroy call
    // at the root must reach them all.
    for (int32_t i = 0; i < levels; ++i) {
        const int32_t next = DS_List_Create();
        DS_GetList(current)->Add(&Val::Marked(next, VALUE_FLAG_DS_LIST));
        current = next;
    }
    DS_List_DestroyId(root);
    int32_t count = 0;
    // A free slot is null, so scanning the whole pool finds any level left behind. ASSERT stops at
    // the first one instead of printing thousands of failures.
    CDS_List* const* slots = DS_GetListPool(&count);
    for (int32_t i = 0; i < count; ++i) ASSERT_EQ(slots[i], nullptr) << i;
}

TEST_F(DSValueTest, ByIdFunctionsReportIdsThatNameNothing) {
    DS_Map_Clear(3);
    DS_List_Clear(-1);
    // Neither list 5 nor map 0 exists, but the call adds a single report, which keeps the total at
    // four for four calls.
    DS_List_AddMap(5, 0);
    DS_DestroyMap(9);
    EXPECT_EQ(dstest::Reports().size(), 4u);
    for (const std::string& r : dstest::Reports()) EXPECT_EQ(r, kDSNoSuchIndex);

    const int32_t m = DS_Map_Create();
    dstest::Reports().clear();
    // The target map exists and only the value 77 names nothing, which has a message of its own.
    DS_Map_AddMap(m, "x", 77);
    ASSERT_EQ(dstest::Reports().size(), 1u);
    EXPECT_EQ(dstest::Reports()[0], "Invalid map index for value");
    DS_DestroyMap(m);
    DS_DestroyMap(m);  // a free id inside the pool is left alone, unreported
    EXPECT_EQ(dstest::Reports().size(), 1u);
}

TEST_F(DSValueTest, ByIdMapAndListFunctionsStoreTheirKinds) {
    const int32_t m = DS_Map_Create();
    const int32_t nested = DS_Map_Create();
    DS_Map_AddInt(m, "int", 7);
    DS_Map_AddReal(m, "real", 2.5);
    DS_Map_AddReal(m, "real", 9);  // present: unchanged
    // 2^40 does not fit in 32 bits, so a truncated store would show up in the text checked below.
    DS_Map_AddInt64(m, "big", int64_t{1} << 40);
    DS_Map_AddString(m, "text", "hello");
    DS_Map_AddMap(m, "map", nested);
    DS_Map_PutReal(m, "put", -1);
    DS_Map_PutString(m, "puts", "x");
    CDS_Map* map = DS_GetMap(m);
    // The lookup result is dereferenced unchecked, so use this only for keys that are present.
    auto find = [&](const char* key) { return Describe(&map->Find(&Val::Str(key))->value); };
    // AddInt stores a real, whereas AddInt64 keeps its own kind.
    EXPECT_EQ(find("int"), "r:7");
    EXPECT_EQ(find("real"), "r:2.5");
    EXPECT_EQ(find("big"), "i64:1099511627776");
    EXPECT_EQ(find("text"), "s:hello");
    EXPECT_EQ(find("map"), "M|r:" + std::to_string(nested));
    EXPECT_EQ(find("put"), "r:-1");
    EXPECT_EQ(find("puts"), "s:x");

    const int32_t l = DS_List_Create();
    DS_List_AddInt64(l, 5);
    DS_List_AddMap(l, nested);
    EXPECT_EQ(Describe(DS_GetList(l)->GetItem(0)), "i64:5");
    EXPECT_EQ(Describe(DS_GetList(l)->GetItem(1)), "M|r:" + std::to_string(nested));
    // The list and the map both name the nested map: the first clear
    // destroys it, the second finds its id free.
    DS_List_Clear(l);
    EXPECT_EQ(DS_GetMap(nested), nullptr);
    DS_Map_Clear(m);
    // This pointer was fetched before the clear and is still good, because clearing keeps the map;
    // it must not be used after the destroy below.
    EXPECT_EQ(map->Size(), 0);
    DS_List_DestroyId(l);
    DS_DestroyMap(m);
}

TEST_F(DSValueTest, ResetDestroysEveryContainerAndRestartsIds) {
    const int32_t outer = DS_List_Create();
    const int32_t inner = DS_Map_Create();
    DS_List_AddMap(outer, inner);
    // Together with the inner map this makes 21 maps, more than sixteen slots, so the reset also
    // has to handle a pool that has grown.
    for (int i = 0; i < 20; ++i) DS_Map_Create();
    DS_Pools_Reset();  // the sanitizer's leak check sees what it misses
    // Starting at -1 proves that the call writes the count, since an untouched 0 would pass
    // unnoticed.
    int32_t count = -1;
    DS_GetMapPool(&count);
    EXPECT_EQ(count, 0);
    DS_GetListPool(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(DS_Map_Create(), 0);
    DS_DestroyMap(0);
}

}  // namespace
