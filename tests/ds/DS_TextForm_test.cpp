// Text forms: the golden texts of every kind, round trips, the map's field
// encoding and order, the older value form, and texts that must be refused
// without touching the container.
#include "ds/DS_TextForm.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DS_TestSupport.h"
#include "ds/DS_Grid.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Priority.h"
#include "ds/DS_Queue.h"
#include "ds/DS_Stack.h"
#include "foundation/Stream.h"
#include "support/Walk_Fixture.h"
#include "value/SValueArray.h"
#include "value/SValue_Walk.h"

using dstest::Describe;
using dstest::DSTest;
using dstest::Val;

namespace {

using DSTextFormTest = DSTest;

// Checks the text forms of the ds_* containers, in most cases by writing one, reading the text
// into another and comparing the two texts. Stream forms are hexadecimal: a number for the
// container kind, its counts, then its values, each led by its own kind. The hexadecimal helpers
// build such texts by hand, both as expected output and as damaged input. Maps use a separate form
// of comma-separated type:key:value entries, so they have their own tests. The last test works
// outside the fixture and limits how much nested data a writer will walk.
template <typename T>
std::string TextOf(const T& container) {
    Val out;
    container.Write(&out);
    return out.raw().str != nullptr ? out.raw().str : "<null>";
}

// Little-endian hexadecimal helpers for building texts by hand.
std::string HexInt(int32_t v) {
    // Eight digits and the terminating zero.
    char buf[9];
    // Going through unsigned keeps the shifts well defined for negative numbers: -1 becomes
    // FFFFFFFF.
    const auto u = static_cast<uint32_t>(v);
    // The lowest byte comes first, so 301, which is 0x12D, becomes 2D010000.
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF, u >> 24);
    return buf;
}
std::string HexReal(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    // The low half goes first, so the whole real is little-endian: 1.0 becomes 000000000000F03F.
    return HexInt(static_cast<int32_t>(bits & 0xFFFFFFFF)) + HexInt(static_cast<int32_t>(bits >> 32));
}
std::string HexText(const std::string& s) {
    // The length counts bytes, not digits: "ab" becomes 02000000 followed by 6162.
    std::string out = HexInt(static_cast<int32_t>(s.size()));
    char buf[3];
    // With a signed char, a byte such as 0xE9 would be widened to FFFFFFE9 and cut to FF by the
    // small buffer.
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

TEST_F(DSTextFormTest, GoldenTextsOfEveryKind) {
    CDS_List list;
    list.Add(&Val::Real(1));
    list.Add(&Val::Str("ab"));
    // In order: 301, count 2, kind 0 with the eight bytes of 1.0, then kind 1 with length 2 and
    // the bytes of "ab".
    EXPECT_EQ(TextOf(list), "2D0100000200000000000000000000000000F03F01000000020000006162");

    CDS_Queue queue;
    // After 201 come tail, head and capacity, all zero here.
    EXPECT_EQ(TextOf(queue), "C9000000000000000000000000000000");

    CDS_Stack stack;
    stack.Push(&Val::Undef());
    // Undefined is kind 5 and has nothing after its kind.
    EXPECT_EQ(TextOf(stack), "650000000100000005000000");

    CDS_Grid grid(1, 2);
    grid.SetCell(0, 1, &Val::Real(2));
    // Width 1 and height 2, then a real 0 for the untouched cell (0,0) and a real 2 for cell
    // (0,1).
    EXPECT_EQ(TextOf(grid), "590200000100000002000000000000000000000000000000000000000000000000000040");

    CDS_Priority prio;
    prio.Add(&Val::Str("v"), &Val::Real(3));
    // Each pair is written with its priority before its value.
    EXPECT_EQ(TextOf(prio), HexInt(501) + HexInt(1) + HexInt(0) + HexReal(3) + HexInt(1) + HexText("v"));

    CDS_Map map;
    map.Add(&Val::Str("a"), &Val::Real(1));
    map.Add(&Val::Real(2), &Val::Str("b"));
    // The type digit adds 1 for a string key and 2 for a string value, so 2 is a real key with a
    // string value. Entries follow the map's iteration order, which here is not the order they
    // were added in.
    EXPECT_EQ(TextOf(map), "2:40:62,1:61:3FF0");
    EXPECT_EQ(TextOf(CDS_Map()), "");
}

TEST_F(DSTextFormTest, EveryKindReadsBackWhatItWrote) {
    CDS_Stack stack;
    stack.Push(&Val::Undef());
    CDS_Stack stack2;
    ASSERT_TRUE(stack2.Read(TextOf(stack).c_str(), false));
    EXPECT_EQ(stack2.Size(), 1);
    EXPECT_EQ(Describe(stack2.Top()), "u");

    CDS_Queue queue;
    for (int i = 0; i < 20; ++i) queue.Enqueue(&Val::Str(std::to_string(i).c_str()));
    // The seventeenth dequeue compacts the queue, so the text also has to carry the leftovers
    // behind the three live values.
    for (int i = 0; i < 17; ++i) queue.Dequeue();
    CDS_Queue queue2;
    ASSERT_TRUE(queue2.Read(TextOf(queue).c_str(), false));
    EXPECT_EQ(TextOf(queue2), TextOf(queue));
    EXPECT_EQ(queue2.HeadIndex(), queue.HeadIndex());
    EXPECT_EQ(Describe(queue2.Dequeue()), "s:17");

    CDS_List list;
    const Val values[] = {Val::Real(0.1), Val::Str(""), Val::NullStr(), Val::Undef(), Val::Int32(4), Val::Real(-0.0)};
    for (const Val& v : values) list.Add(&v);
    CDS_List list2;
    ASSERT_TRUE(list2.Read(TextOf(list).c_str(), false));
    // Texts are compared instead of values, since the Int32 comes back with a different number but
    // the same text.
    EXPECT_EQ(TextOf(list2), TextOf(list));
    EXPECT_EQ(Describe(list2.GetItem(4)), "i32:0") << "integers keep their kind, not their number";

    CDS_Priority prio;
    prio.Add(&Val::Str("a"), &Val::Real(2));
    prio.Add(&Val::Real(9), &Val::Str("p"));
    CDS_Priority prio2;
    ASSERT_TRUE(prio2.Read(TextOf(prio).c_str(), false));
    EXPECT_EQ(TextOf(prio2), TextOf(prio));
    // A string priority ranks above a real one, so the value 9 is the maximum only if the priority
    // kept its kind.
    EXPECT_EQ(Describe(prio2.FindMax()), "r:9");

    CDS_Grid grid(3, 2);
    grid.SetCell(2, 1, &Val::Str("corner"));
    grid.SetCell(1, 0, &Val::Real(5));
    // The starting size is deliberately different: Read must take the dimensions from the text.
    CDS_Grid grid2(1, 1);
    ASSERT_TRUE(grid2.Read(TextOf(grid).c_str(), false));
    EXPECT_EQ(grid2.Width(), 3);
    EXPECT_EQ(Describe(grid2.GetCell(2, 1)), "s:corner");
    EXPECT_EQ(TextOf(grid2), TextOf(grid));

    // Texts read in either case.
    std::string lower = TextOf(list);
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    CDS_List list3;
    EXPECT_TRUE(list3.Read(lower.c_str(), false));
    EXPECT_EQ(TextOf(list3), TextOf(list));
}

TEST_F(DSTextFormTest, ArraysRoundTripAndCyclesStayBounded) {
    Val inner, outer;
    SValue one = SValue_Real(1), text = SValue_Real(0);
    SValue_SetString(&text, "t");
    SValue_SetElement(&inner, &one, 0);
    // An index holds the row times 32000 plus the column.
    SValue_SetElement(&inner, &text, 32000 + 2);  // row 1, column 2
    SValue_SetElement(&outer, &inner, 0);
    // This is a raw SValue that nothing frees for it. The array keeps its own copy, which is still
    // read below.
    SValue_Free(&text);
    CDS_List list;
    list.Add(&outer);
    CDS_List back;
    ASSERT_TRUE(back.Read(TextOf(list).c_str(), false));
    EXPECT_EQ(TextOf(back), TextOf(list));
    const SValue* a = back.GetItem(0);
    ASSERT_EQ(a->kind, VALUE_ARRAY);
    EXPECT_EQ(a->arr->owner, a) << "the slot owns the array it read";
    const SValue& nested = a->arr->rows[0].elements[0];
    ASSERT_EQ(nested.kind, VALUE_ARRAY);
    EXPECT_EQ(Describe(&nested.arr->rows[1].elements[2]), "s:t");

    // An array that holds itself: the written form stops at the nesting bound
    // and still reads back.
    Val cyclic;
    SValue_SetElement(&cyclic, &one, 0);
    SValue* self = &cyclic;
    // Element 1 now refers back to the array that contains it. Each level adds one real and one
    // nested array, so the text grows steadily with depth until the bound ends it.
    SValueArray_SetElement(self, self, 1);
    CDS_List holder;
    holder.Add(&cyclic);
    CDS_List read;
    EXPECT_TRUE(read.Read(TextOf(holder).c_str(), false));
    // Break the cycle so the block can be freed.
    SValue_Free(&cyclic.raw().arr->rows[0].elements[1]);
}

TEST_F(DSTextFormTest, MarkedValuesReadBackAsPlainRealsAndIntegersLoseTheirNumber) {
    // The pools were reset in SetUp, so this list has id 0, the id that a marked real 0 would
    // name.
    const int32_t nested = DS_List_Create();
    CDS_List list;
    list.Add(&Val::Marked(7, VALUE_FLAG_DS_LIST));
    list.Add(&Val::Int64(5));
    // Neither the marked real nor the int64 writes its number. Each is a bare kind, 0x40000000 and
    // 3.
    EXPECT_EQ(TextOf(list), HexInt(301) + HexInt(2) + HexInt(0x40000000) + HexInt(3));
    // The reader lives in the pool so that it can be destroyed by id. Had the mark survived the
    // read, that would take list 0 with it.
    const int32_t readerId = DS_List_Create();
    CDS_List* reader = DS_GetList(readerId);
    ASSERT_TRUE(reader->Read(TextOf(list).c_str(), false));
    EXPECT_EQ(Describe(reader->GetItem(0)), "r:0") << "never a mark naming list 0";
    EXPECT_EQ(Describe(reader->GetItem(1)), "i64:0");
    DS_List_DestroyId(readerId);
    EXPECT_NE(DS_GetList(nested), nullptr) << "destroying the reader must not destroy list 0";
    DS_List_DestroyId(nested);

    CDS_Map map;
    map.Add(&Val::Int64(5), &Val::Real(1));
    // A map key that is not a string goes out as a real field, here the raw bits of the int64 with
    // all eight bytes written.
    EXPECT_EQ(TextOf(map), "0:0000000000000005:3FF0");
    CDS_Map back;
    ASSERT_TRUE(back.Read(TextOf(map).c_str()));
    const CDS_MapEntry* e = back.FindFirst();
    // As a real those bits are a tiny denormal number, so the test compares the bits themselves.
    uint64_t bits;
    std::memcpy(&bits, &e->key.real, 8);
    EXPECT_EQ(e->key.kind, VALUE_REAL);
    EXPECT_EQ(bits, 5u);
}

TEST_F(DSTextFormTest, MapFieldsWriteTheirSignificantBytes) {
    const struct {
        double value;
        const char* digits;
    } cases[] = {{0, ""},     {1, "3FF0"},   {0.5, "3FE0"}, {2, "40"},
                 {3, "4008"}, {100, "4059"}, {-0.0, "80"},  {0.1, "3FB999999999999A"}};
    // Map fields put the highest byte first and drop trailing zero bytes. 1.0 is 3FF0000000000000
    // and shrinks to 3FF0, 2.0 shrinks to 40, and 0 leaves nothing. 0.1 has no zero bytes at the
    // end and keeps all eight.
    for (const auto& c : cases) {
        CDS_Map m;
        m.Add(&Val::Str("k"), &Val::Real(c.value));
        EXPECT_EQ(TextOf(m), std::string("1:6B:") + c.digits) << c.value;
        CDS_Map back;
        ASSERT_TRUE(back.Read(TextOf(m).c_str()));
        // Describe prints the sign of zero, so -0.0 cannot pass as 0.
        EXPECT_EQ(Describe(&back.FindFirst()->value), Describe(Val::Real(c.value)));
    }
}

TEST_F(DSTextFormTest, MapTextKeepsIterationOrderAndDuplicates) {
    CDS_Map m(16);
    for (int i = 0; i < 40; ++i) m.Add(&Val::Str(("key" + std::to_string(i)).c_str()), &Val::Real(i));
    // This entry is written as "3::". Only the type digit tells its empty fields from real zeros.
    m.Add(&Val::Str(""), &Val::Str(""));
    CDS_Map back(16);
    ASSERT_TRUE(back.Read(TextOf(m).c_str()));
    EXPECT_EQ(TextOf(back), TextOf(m));
    EXPECT_TRUE(back.Exists(&Val::Str(""))) << "an empty text field reads back as the empty string";

    // A read appends without looking for equal keys.
    CDS_Map dup;
    // A comma after the last entry is accepted, though the writer does not add one. Both entries
    // have the key "a", with values 2 and 3, and Find returns the first.
    ASSERT_TRUE(dup.Read("1:61:40,1:61:4008,"));
    EXPECT_EQ(dup.Size(), 2);
    EXPECT_EQ(Describe(&dup.Find(&Val::Str("a"))->value), "r:2");
}

TEST_F(DSTextFormTest, OlderValueFormOnRequest) {
    // In the older form every value has a kind, a real and a text, whether its kind uses them or
    // not. The string below therefore carries an unused 9.
    const std::string legacy = HexInt(301) + HexInt(4) +                        //
                               HexInt(0) + HexReal(0.1) + HexText("") +         // real
                               HexInt(1) + HexReal(9) + HexText("x") +          // string
                               HexInt(0x80000000) + HexReal(3) + HexText("") +  // marked: plain real
                               HexInt(2) + HexReal(0) + HexText("");            // no array in this form
    CDS_List l;
    ASSERT_TRUE(l.Read(legacy.c_str(), true));
    EXPECT_EQ(Describe(l.GetItem(0)), "r:0.10000000000000001");
    EXPECT_EQ(Describe(l.GetItem(1)), "s:x");
    // Unlike the current form, this one stores the number of a marked value, so 3 survives while
    // the mark is dropped.
    EXPECT_EQ(Describe(l.GetItem(2)), "r:3");
    EXPECT_EQ(Describe(l.GetItem(3)), "u");
    // Read as the current form, the empty text after the first real is taken for the next value's
    // kind, and everything after it falls out of step.
    EXPECT_FALSE(l.Read(legacy.c_str(), false)) << "not a current-form text";
    EXPECT_EQ(l.Size(), 4);
}

TEST_F(DSTextFormTest, SingleValuesThroughACallersStream) {
    CStream s;
    // Both writes draw on the same budget.
    CWalkBudget budget;
    DS_WriteValue(&s, &Val::Str("one"), budget);
    DS_WriteValue(&s, &Val::Real(2), budget);
    // Writing left the position at the end, so reading has to start again from the front.
    s.SetPosition(0);
    Val a, b, c;
    EXPECT_TRUE(DS_ReadValue(&a, &s, false));
    EXPECT_TRUE(DS_ReadValue(&b, &s, false));
    EXPECT_FALSE(DS_ReadValue(&c, &s, false)) << "nothing left";
    EXPECT_EQ(Describe(a), "s:one");
    EXPECT_EQ(Describe(b), "r:2");
    // A failed read leaves undefined in its target, not the real 0 that a new Val holds.
    EXPECT_EQ(Describe(c), "u");
}

// A rejected text answers false and leaves the container exactly as it was.
template <typename T>
void ExpectRefused(T& container, const std::string& text, bool legacy, const std::string& why) {
    // The text covers everything the container would save, so comparing it before and after
    // reveals a partial change too.
    const std::string before = TextOf(container);
    EXPECT_FALSE(container.Read(text.c_str(), legacy)) << why;
    EXPECT_EQ(TextOf(container), before) << why;
}

TEST_F(DSTextFormTest, MalformedStreamTextsAreRefusedWithoutChange) {
    CDS_Stack stack;
    // Every container starts with content, otherwise a refusal that cleared it would go unnoticed.
    stack.Push(&Val::Str("keep"));
    CDS_List list;
    list.Add(&Val::Str("keep"));
    CDS_Queue queue;
    queue.Enqueue(&Val::Str("keep"));
    CDS_Priority prio;
    prio.Add(&Val::Str("keep"), &Val::Real(1));
    CDS_Grid grid(2, 2);
    grid.SetCell(1, 1, &Val::Str("keep"));

    // One complete real value of 12 bytes, used below wherever a text needs valid data after a bad
    // count.
    const std::string value = HexInt(0) + HexReal(1);
    const struct {
        const char* why;
        std::string text;
    } listCases[] = {
        {"empty", ""},
        {"another kind's magic", HexInt(101) + HexInt(0)},
        {"odd length", HexInt(301) + HexInt(0) + "0"},
        {"not hexadecimal", HexInt(301) + "0G000000"},
        {"cut inside the count", HexInt(301) + "0100"},
        {"negative count", HexInt(301) + HexInt(-1)},
        {"count beyond the bytes", HexInt(301) + HexInt(1000000) + value},
        {"cut inside a real", HexInt(301) + HexInt(1) + HexInt(0) + "0000"},
        {"cut inside a text", HexInt(301) + HexInt(1) + HexInt(1) + HexInt(5) + "6162"},
        {"negative text length", HexInt(301) + HexInt(1) + HexInt(1) + HexInt(-3)},
        {"unknown kind", HexInt(301) + HexInt(1) + HexInt(9)},
        {"mark on a string", HexInt(301) + HexInt(1) + HexInt(0x40000001) + HexText("a")},
        {"array rows beyond the bytes", HexInt(301) + HexInt(1) + HexInt(2) + HexInt(1 << 30)},
        {"array row longer than any game array", HexInt(301) + HexInt(1) + HexInt(2) + HexInt(1) + HexInt(40000)},
    };
    // Stacks and lists share one layout after the first number, so each list text also serves as a
    // stack text once that number is changed. 301 and 101 are exchanged both ways, which keeps the
    // wrong-kind case wrong for the stack as well.
    for (const auto& c : listCases) {
        ExpectRefused(list, c.text, false, c.why);
        std::string asStack = c.text;
        if (asStack.size() >= 8 && asStack.compare(0, 8, HexInt(301)) == 0)
            asStack.replace(0, 8, HexInt(101));
        else if (asStack.size() >= 8 && asStack.compare(0, 8, HexInt(101)) == 0)
            asStack.replace(0, 8, HexInt(301));
        ExpectRefused(stack, asStack, false, c.why);
    }

    // Arrays nested past the bound.
    std::string deep = HexInt(301) + HexInt(1);
    // Each turn opens an array of one row with one element, and the innermost element is
    // undefined. Apart from being one level too deep the text is well formed, so depth is the only
    // reason to refuse it.
    for (int i = 0; i < kDSMaxArrayDepth + 1; ++i) deep += HexInt(2) + HexInt(1) + HexInt(1);
    deep += HexInt(5);
    ExpectRefused(list, deep, false, "nesting too deep");

    // The kind and the real are there, but the text part that each older value needs is missing.
    ExpectRefused(list, HexInt(301) + HexInt(1) + HexInt(0) + HexReal(1), true, "legacy value cut short");
    // One complete value where the count promises two.
    ExpectRefused(list, HexInt(301) + HexInt(2) + HexInt(0) + HexReal(1) + HexText(""), true, "legacy count");

    const struct {
        const char* why;
        int32_t tail, head, capacity;
    } queueCases[] = {{"head past tail", 1, 2, 2},
                      {"tail past capacity", 3, 0, 2},
                      {"negative head", 1, -1, 2},
                      {"capacity beyond the bytes", 0, 0, 3}};
    for (const auto& c : queueCases) {
        // The numbers must satisfy 0 <= head <= tail <= capacity, and every slot up to capacity
        // must be present. Each text holds two slots, so the first three cases break only the
        // ordering, and the last asks for a third slot.
        std::string text = HexInt(201) + HexInt(c.tail) + HexInt(c.head) + HexInt(c.capacity);
        for (int i = 0; i < 2; ++i) text += HexInt(5);
        ExpectRefused(queue, text, false, c.why);
    }

    // The single real is taken as the priority, which leaves no bytes for the value.
    ExpectRefused(prio, HexInt(501) + HexInt(1) + value, false, "priority without its value");
    ExpectRefused(prio, HexInt(501) + HexInt(-2), false, "negative priority count");

    const struct {
        const char* why;
        int32_t width, height;
    } gridCases[] = {{"negative width", -1, 2},
                     {"negative height", 2, -1},
                     {"cells beyond the bytes", 2, 2},
                     {"product overflows", 65536, 65536}};
    // Two cells follow the dimensions, while 2 by 2 needs four. 65536 times 65536 is 2 to the
    // power 32, which wraps to 0 in 32 bits and would pass for a grid without cells.
    for (const auto& c : gridCases)
        ExpectRefused(grid, HexInt(601) + HexInt(c.width) + HexInt(c.height) + value + value, false, c.why);

    // An empty grid of any width is a valid text.
    CDS_Grid empty(1, 1);
    EXPECT_TRUE(empty.Read((HexInt(601) + HexInt(9) + HexInt(0)).c_str(), false));
    EXPECT_EQ(empty.Width(), 9);

    // A grid without cells costs nothing, however wide: writing, reading,
    // clearing and regions never walk its empty columns.
    const std::string wide = HexInt(601) + HexInt(INT32_MAX) + HexInt(0);
    ASSERT_TRUE(empty.Read(wide.c_str(), false));
    EXPECT_EQ(TextOf(empty), wide);
    empty.Clear(&Val::Real(1));
    // The corners lie far outside the int32 range, so the region has to be limited to the grid
    // before they can serve as indices.
    empty.ApplyToRegion(GRID_OP_SET, -1e300, -1e300, 1e300, 1e300, &Val::Real(1));
    EXPECT_EQ(empty.GetSum(0, 0, 1e300, 1e300), 0);
}

TEST_F(DSTextFormTest, MalformedMapTextsAreRefusedWithoutChange) {
    CDS_Map map;
    map.Add(&Val::Str("keep"), &Val::Real(1));
    // The text is "1:6B656570:3FF0". It serves as the expected value after each refusal and
    // restores the map after the one case that succeeds.
    const std::string before = TextOf(map);
    const char* cases[] = {
        "4:61:40",                  // type beyond 3
        "1:61",                     // ends inside the entry
        "1:61:",                    // missing value is an empty real field? no: value field empty is real 0
        "1:6:40",                   // odd field
        "1:6Z:40",                  // not hexadecimal
        "0:3FF000000000000000:40",  // real field of nine bytes
        "1:61:40;1:62:40",          // wrong separator
        "1-61:40",                  // missing ':'
        "x",                        // no entry at all
    };
    for (const char* text : cases) {
        const bool ok = map.Read(text);
        if (std::strcmp(text, "1:61:") == 0) {
            // An empty real field is real 0: the text is well formed.
            EXPECT_TRUE(ok);
            EXPECT_EQ(TextOf(map), "1:61:");
            // That read replaced the contents, so the original entry is put back for the remaining
            // cases.
            ASSERT_TRUE(map.Read(before.c_str()));
            continue;
        }
        EXPECT_FALSE(ok) << text;
        EXPECT_EQ(TextOf(map), before) << text;
    }
    // An empty text is a valid empty map, unlike "x", so it clears the map instead of being
    // refused.
    EXPECT_TRUE(map.Read(""));
    EXPECT_EQ(map.Size(), 0);
}

TEST_F(DSTextFormTest, ReadingAListDestroysItsNestedContainersButAMapReadDoesNot) {
    const int32_t nestedList = DS_List_Create(), nestedMap = DS_Map_Create();
    CDS_List list;
    list.Add(&Val::Marked(nestedList, VALUE_FLAG_DS_LIST));
    // The text is 301 with a count of 0, a valid empty list. Replacing the old contents releases
    // the marked value, and the list it names goes with it.
    ASSERT_TRUE(list.Read("2D01000000000000", false));
    EXPECT_EQ(DS_GetList(nestedList), nullptr);
    CDS_Map map;
    map.Add(&Val::Str("m"), &Val::Marked(nestedMap, VALUE_FLAG_DS_MAP));
    ASSERT_TRUE(map.Read(""));
    EXPECT_NE(DS_GetMap(nestedMap), nullptr);
    // The map read left this one alive, so the test must destroy it or the fixture's pool check
    // fails.
    DS_Map_DestroyId(nestedMap);
}

}  // namespace

// An array that holds one child twice at each of 16 levels is 16 blocks but
// 65536 paths: every container's writer refuses it past the walk's budget
// (its text "", the refusal reported once), and writes it within one.
TEST(DSTextFormWalks, SharedChildrenPastTheBudgetAreRefusedByEveryWriter) {
    // This lowers the walk limit to 16384 units, the figure the refusal message is expected to
    // quote.
    const walktest::CWalkLimit limit(1 << 14);
    // Sixteen levels give 65536 paths, four times the limit, while the four levels below give only
    // 16.
    SValue deep = walktest::SharedChildren(16);
    SValue shallow = walktest::SharedChildren(4);
    const struct {
        const char* name;
        // A plain function pointer is enough, because none of the lambdas captures anything.
        std::string (*write)(const SValue*);
    } writers[] = {
        {"stack",
         [](const SValue* v) {
             CDS_Stack c;
             c.Push(v);
             return TextOf(c);
         }},
        {"queue",
         [](const SValue* v) {
             CDS_Queue c;
             c.Enqueue(v);
             return TextOf(c);
         }},
        {"list",
         [](const SValue* v) {
             CDS_List c;
             c.Add(v);
             return TextOf(c);
         }},
        {"priority",
         [](const SValue* v) {
             CDS_Priority c;
             const SValue p = SValue_Real(1);
             c.Add(v, &p);
             return TextOf(c);
         }},
        {"grid",
         [](const SValue* v) {
             CDS_Grid c(2, 1);
             c.SetCell(1, 0, v);
             return TextOf(c);
         }},
    };
    for (const auto& w : writers) {
        // A new recorder for each writer keeps the counts apart, so the single refusal expected
        // below belongs to this writer alone.
        walktest::CRefusals reported;
        // Each of the 16 paths writes at least one kind of eight digits. From the second writer
        // on, this also shows that an earlier refusal does not use up the budget of later writes.
        EXPECT_GT(w.write(&shallow).size(), 16u * 8) << w.name;
        EXPECT_TRUE(reported.refusals.empty()) << w.name;
        // TextOf turns a null string into "<null>", so this confirms that the refused writer
        // returned a real empty string.
        EXPECT_EQ(w.write(&deep), "") << w.name;
        ASSERT_EQ(reported.refusals.size(), 1u) << w.name;
        EXPECT_NE(reported.refusals[0].find("refused: the nested values take more than 16384 units"), std::string::npos)
            << reported.refusals[0];
    }
    // These are raw values with no owner to free them.
    SValue_Free(&deep);
    SValue_Free(&shallow);
}
