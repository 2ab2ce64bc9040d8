// Lists: adding, inserting, setting and deleting with the slots they leave,
// sorting (the fast path must give the insertion sort's order), shuffling
// with the game's generator, nested containers, and the list against a
// plain model under random operations.
#include "ds/DS_List.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "DS_TestSupport.h"
#include "value/SValueArray.h"

using dstest::Describe;
using dstest::DSTest;
using dstest::Val;

namespace {

using DSListTest = DSTest;

// The kind prefix stays in each description, so real 1 and the string "1" never pass for each
// other.
std::vector<std::string> Items(const CDS_List& l) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < l.Size(); ++i) out.push_back(Describe(l.GetItem(i)));
    return out;
}

void Fill(CDS_List& l, const std::vector<Val>& values) {
    for (const Val& v : values) l.Add(&v);
}

TEST_F(DSListTest, SortPutsRealsBeforeStringsAndHandlesEqualValuesByDirection) {
    CDS_List l;
    Fill(l, {Val::Real(3), Val::Str("b"), Val::Real(1), Val::Str("a")});
    l.Sort(true);
    EXPECT_EQ(Items(l), (std::vector<std::string>{"r:1", "r:3", "s:a", "s:b"}));

    CDS_List e;
    Fill(e, {Val::Real(1), Val::Real(1.000000001)});
    e.Sort(true);
    EXPECT_EQ(Items(e), (std::vector<std::string>{"r:1", "r:1.0000000010000001"}));
    // The pair lies 1e-9 apart. Ascending left it as it stood; descending, applied to that result,
    // turns it round.
    e.Sort(false);
    EXPECT_EQ(Items(e), (std::vector<std::string>{"r:1.0000000010000001", "r:1"}));
}

// The insertion sort that defines the order, applied to descriptions.
std::vector<std::string> ReferenceSort(std::vector<Val> v, bool ascending) {
    // The comparison is not transitive once values lie within the precision of each other, so the
    // result depends on which neighbours are compared and when. Changing this loop would change
    // the order the tests demand. The vector is taken by value, so the caller can sort the same
    // input again in the other direction.
    for (size_t i = 1; i < v.size(); ++i)
        for (size_t j = i; j >= 1; --j) {
            // A result of 0 stops the walk when ascending, so equal values keep their order. When
            // descending it does not, so an equal value moves ahead of the earlier one and equal
            // values end up reversed.
            if ((DS_CompareValues(&v[j - 1], &v[j]) > 0) != ascending) break;
            std::swap(v[j - 1], v[j]);
        }
    std::vector<std::string> out;
    for (const Val& x : v) out.push_back(Describe(x));
    return out;
}

TEST_F(DSListTest, SortMatchesTheInsertionSortForEveryKindAndPrecision) {
    std::mt19937 rng(99);
    const double precisions[] = {1e-8, 0.5, 0, 3};
    for (int round = 0; round < 300; ++round) {
        // The precision is a global setting read by both the list's sort and the reference, so it
        // must be set before either runs.
        DS_SetPrecision(precisions[round % 4]);
        std::vector<Val> values;
        // Lengths run from 0 to 39, so the empty list and the single item are covered too.
        const int n = static_cast<int>(rng() % 40);
        // Precisions repeat every four rounds and kinds every three, so each precision meets both
        // plain and mixed lists.
        const bool plain = round % 3 != 0;  // reals and strings only: the fast path
        for (int i = 0; i < n; ++i) {
            const unsigned k = rng() % (plain ? 2 : 7);
            switch (k) {
                // Steps of a quarter from 0 to 2.75 give many duplicates. At precision 0.5, 0
                // equals 0.25 while 0 and 1 differ; at precision 3, all these reals are equal.
                case 0: values.push_back(Val::Real(static_cast<double>(rng() % 12) / 4)); break;
                case 1: values.push_back(Val::Str(std::string(1, static_cast<char>('a' + rng() % 5)).c_str())); break;
                case 2: values.push_back(Val::Int64(rng() % 3)); break;
                case 3: values.push_back(Val::NullStr()); break;
                case 4: values.push_back(Val::Real(std::nan(""))); break;
                case 5: values.push_back(Val::Undef()); break;
                default: values.push_back(Val::Real(1e300)); break;
            }
        }
        // Each direction starts from a fresh list in the original order. Sorting the first result
        // again would be a different input.
        for (bool ascending : {true, false}) {
            CDS_List l;
            Fill(l, values);
            l.Sort(ascending);
            ASSERT_EQ(Items(l), ReferenceSort(values, ascending)) << "round " << round << " ascending " << ascending;
        }
    }
}

// Reals in clusters closer than the precision (which the comparison calls
// equal while their neighbours are not), with every other kind the
// comparison meets: pointers (equal ones compare equal), marked reals,
// infinities, negative zero, NaN. The sort gives the insertion sort's order.
TEST_F(DSListTest, NearEqualClustersAndMixedKindsSortAsTheInsertionSortDoes) {
    std::mt19937 rng(7);
    // Only the addresses are used. With three of them to choose from, equal pointers turn up
    // often.
    int cells[3];
    // Reals are a cluster number from 0 to 4 plus up to six spreads. With 1e-8 and 4e-9, values
    // one or two steps apart are within the precision and three steps, 1.2e-8, are not. Where the
    // spread equals the precision, neighbours sit right on the limit. With 0.5 and 0.3, a cluster
    // reaches 1.8 past its start and runs into the next ones.
    const struct {
        double precision;
        double spread;  // clusters of reals this far apart inside
    } cases[] = {{1e-8, 4e-9}, {1e-6, 1e-6}, {0.5, 0.3}, {0.5, 2.0}, {0, 1e-3}, {1e-3, 1e-3}};
    for (const auto& c : cases) {
        DS_SetPrecision(c.precision);
        for (int round = 0; round < 60; ++round) {
            std::vector<Val> values;
            const int n = 1 + static_cast<int>(rng() % 200);
            const bool realsOnly = round % 2 == 0;
            for (int i = 0; i < n; ++i) {
                // Even rounds hold reals alone; odd rounds mix the kinds, with three in ten being
                // clustered reals.
                const unsigned k = realsOnly ? 0 : rng() % 10;
                const double cluster = static_cast<double>(rng() % 5);
                switch (k) {
                    case 0:
                    case 1:
                    case 2: values.push_back(Val::Real(cluster + c.spread * static_cast<double>(rng() % 7))); break;
                    case 3:
                        values.push_back(Val::Str(std::string(1, static_cast<char>('a' + rng() % 4)).c_str()));
                        break;
                    case 4: values.push_back(Val::Ptr(&cells[rng() % 3])); break;
                    case 5: values.push_back(Val::Marked(static_cast<double>(rng() % 3), VALUE_FLAG_DS_LIST)); break;
                    case 6: values.push_back(Val::NullStr()); break;
                    case 7:
                        values.push_back(Val::Real(rng() % 2 ? std::numeric_limits<double>::infinity()
                                                             : -std::numeric_limits<double>::infinity()));
                        break;
                    case 8: values.push_back(Val::Real(rng() % 2 ? -0.0 : std::nan(""))); break;
                    default: values.push_back(Val::Undef()); break;
                }
            }
            for (bool ascending : {true, false}) {
                CDS_List l;
                Fill(l, values);
                l.Sort(ascending);
                ASSERT_EQ(Items(l), ReferenceSort(values, ascending))
                    << "precision " << c.precision << " round " << round << " ascending " << ascending;
            }
        }
    }
}

// Random reals hold some closer than the precision (many, among thousands
// below 0.001): the sort still makes O(n log n) comparisons, counted at two
// sizes, for each direction and for mixed kinds.
TEST_F(DSListTest, SortingCostsNLogNComparisonsWhateverTheValues) {
    // Divides the comparisons by n log2 n, which stays about constant for a sort of that order. An
    // insertion sort on random input needs about n * n / 4, giving roughly 46 here at 2000 items
    // and 286 at 16000. The fixed seed makes the counts repeatable.
    auto perElement = [](int n, bool ascending, bool mixed) {
        std::mt19937 rng(3);
        // With reals alone, about 40 pairs lie that close at 2000 items and about 2,500 at 16000,
        // so the larger list is also the harder one.
        std::uniform_real_distribution<double> unit(0.0, 1e-3);  // pairs closer than 1e-8 at either size
        CDS_List l;
        for (int i = 0; i < n; ++i) {
            if (mixed && i % 3 == 0)
                l.Add(&Val::Undef());
            else
                l.Add(&Val::Real(unit(rng)));
        }
        uint64_t comparisons = 0;
        l.Sort(ascending, &comparisons);
        return static_cast<double>(comparisons) / (n * std::log2(static_cast<double>(n)));
    };
    for (bool ascending : {true, false})
        for (bool mixed : {false, true}) {
            const double small = perElement(2000, ascending, mixed);
            const double large = perElement(16000, ascending, mixed);
            // One bound limits the cost itself, the other its growth: eight times the items may
            // raise the cost per n log n by less than half.
            EXPECT_LT(large, 12.0) << "ascending " << ascending << " mixed " << mixed;
            EXPECT_LT(large, small * 1.5) << "ascending " << ascending << " mixed " << mixed << ": " << small
                                          << " comparisons per n log n at 2000, " << large << " at 16000";
        }
}

TEST_F(DSListTest, CapacityGrowsBySixteenThenByAnEighth) {
    CDS_List l;
    // Capacity is noted only when an add changes it. The step is 16 until an eighth of the
    // capacity is more: 144 + 18 = 162, 162 + 20 = 182 and 182 + 22 = 204, with the eighth rounded
    // down. The 204 adds fill the last size exactly.
    std::vector<int32_t> capacities;
    for (int i = 0; i < 204; ++i) {
        const int32_t before = l.Capacity();
        l.Add(&Val::Real(i));
        if (l.Capacity() != before) capacities.push_back(l.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182, 204}));
}

TEST_F(DSListTest, SetBeyondTheEndBringsInSlotsAsTheyAre) {
    CDS_List fresh;
    // Setting index 5 of an empty list makes its size 6, and slots 0 to 4 come in with what they
    // hold: real 0 in a new array.
    fresh.Set(5, &Val::Str("x"));
    EXPECT_EQ(Items(fresh), (std::vector<std::string>{"r:0", "r:0", "r:0", "r:0", "r:0", "s:x"}));

    CDS_List cleared;
    for (int i = 0; i < 10; ++i) cleared.Add(&Val::Real(i));
    // Clearing leaves the used slots undefined, not zero, so the same call now brings in five
    // undefined values.
    cleared.Clear();
    cleared.Set(5, &Val::Str("x"));
    EXPECT_EQ(Items(cleared), (std::vector<std::string>{"u", "u", "u", "u", "u", "s:x"}));

    CDS_List l;
    Fill(l, {Val::Real(10), Val::Real(20), Val::Real(30)});
    Val previous;
    // The third argument receives the value that was replaced.
    l.Set(2, &Val::Str("new"), &previous);
    EXPECT_EQ(Describe(previous), "r:30");
    EXPECT_EQ(Items(l), (std::vector<std::string>{"r:10", "r:20", "s:new"}));
    EXPECT_FALSE(l.Set(-1, &Val::Real(1)));
    EXPECT_FALSE(l.Set(INT32_MAX, &Val::Real(1))) << "an index past the largest list is refused";
    EXPECT_EQ(l.Size(), 3);
}

TEST_F(DSListTest, InsertDeleteReplaceAndFind) {
    CDS_List l;
    Fill(l, {Val::Real(1), Val::Real(2)});
    EXPECT_TRUE(l.Insert(2, &Val::Real(3)));  // at count: appends
    // Four is one past the count of 3; inserting may append but must not leave a gap.
    EXPECT_FALSE(l.Insert(4, &Val::Real(9)));
    EXPECT_FALSE(l.Insert(-1, &Val::Real(9)));
    EXPECT_TRUE(l.Insert(0, &Val::Str("first")));
    EXPECT_EQ(Items(l), (std::vector<std::string>{"s:first", "r:1", "r:2", "r:3"}));
    l.Delete(1);
    // An index past the end deletes nothing.
    l.Delete(7);
    EXPECT_EQ(Items(l), (std::vector<std::string>{"s:first", "r:2", "r:3"}));
    // Reads the raw array just past the size, which is still within the capacity. Deleting leaves
    // real 0 there, where clearing leaves undefined.
    EXPECT_EQ(Describe(&l.Slots()[3]), "r:0") << "the vacated slot reads real 0";
    l.Replace(1, &Val::Real(0.1));
    // Index 3 equals the size. Replacing does not extend the list as Set does, so the search for 5
    // below finds nothing.
    l.Replace(3, &Val::Real(5));
    EXPECT_EQ(l.FindIndex(&Val::Real(0.1)), 1);
    EXPECT_EQ(l.FindIndex(&Val::Str("first")), 0);
    EXPECT_EQ(l.FindIndex(&Val::Real(5)), -1);
    l.Add(&Val::Int64(7));
    EXPECT_EQ(l.FindIndex(&Val::Int64(7)), -1) << "64-bit integers never compare equal";
}

TEST_F(DSListTest, AddingAValueOfTheListItselfSurvivesGrowth) {
    CDS_List l;
    l.Add(&Val::Str("seed"));
    // The argument points into the list's own array, so its value must be secured before growth
    // moves that array.
    for (int i = 0; i < 100; ++i) l.Add(l.GetItem(0));  // growth moves the array
    // Inserting at the front shifts the very slot the argument points to, even when nothing grows.
    for (int i = 0; i < 20; ++i) l.Insert(0, l.GetItem(l.Size() - 1));
    // Each call extends the list by 41 slots, reading item 0 from the array that may have to grow.
    for (int i = 0; i < 3; ++i) l.Set(l.Size() + 40, l.GetItem(0));
    EXPECT_EQ(Describe(l.GetItem(l.Size() - 1)), "s:seed");
    EXPECT_EQ(Describe(l.GetItem(50)), "s:seed");
}

TEST_F(DSListTest, ShuffleDrawsTwoIntegersPerSwapFromTheGamesGenerator) {
    // Counts draws by position: it notes the number that follows the shuffle, restarts from the
    // same seed and counts how many come before that number. It gives up with -1 after 1000.
    auto drawsOf = [](int count) {
        CDS_List l;
        for (int i = 0; i < count; ++i) l.Add(&Val::Real(i));
        Common_RandomSeed(42);
        l.Shuffle();
        const uint32_t next = Common_RandomNext();
        Common_RandomSeed(42);
        for (int n = 0; n < 1000; ++n)
            if (Common_RandomNext() == next) return n;
        return -1;
    };
    EXPECT_EQ(drawsOf(0), 0);
    // Each item costs 16 draws, eight swaps of two, so a single item still moves the generator on.
    // Five items cost 80, an empty list none.
    EXPECT_EQ(drawsOf(1), 16);
    EXPECT_EQ(drawsOf(5), 80);

    CDS_List l;
    for (int i = 0; i < 50; ++i) l.Add(&Val::Real(i));
    l.Shuffle();
    std::vector<std::string> items = Items(l);
    // Sorting descriptions puts "r:10" before "r:2", which does no harm as both sides are sorted
    // the same way.
    std::sort(items.begin(), items.end());
    CDS_List ordered;
    for (int i = 0; i < 50; ++i) ordered.Add(&Val::Real(i));
    std::vector<std::string> expected = Items(ordered);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(items, expected) << "a shuffle is a permutation";
}

TEST_F(DSListTest, DeleteKeepsNestedContainersAliveAndClearDestroysThem) {
    const int32_t nested = DS_List_Create();
    const int32_t id = DS_List_Create();
    CDS_List* l = DS_GetList(id);
    l->Add(&Val::Marked(nested, VALUE_FLAG_DS_LIST));
    // Deleting an item drops only the mark. The nested list lives on and can be added again under
    // the same id.
    l->Delete(0);
    EXPECT_NE(DS_GetList(nested), nullptr);
    l->Add(&Val::Marked(nested, VALUE_FLAG_DS_LIST));

    // A copy names the same nested list; copying over it destroys nothing.
    const int32_t copyId = DS_List_Create();
    DS_GetList(copyId)->Copy(l);
    EXPECT_EQ(Describe(DS_GetList(copyId)->GetItem(0)), "L|r:" + std::to_string(nested));
    // Copying a list onto itself must not clear it first, as that would destroy the nested list
    // and lose the item.
    DS_GetList(copyId)->Copy(DS_GetList(copyId));
    EXPECT_EQ(DS_GetList(copyId)->Size(), 1);
    DS_List_DestroyId(copyId);
    EXPECT_EQ(DS_GetList(nested), nullptr) << "the first holder to be cleared destroys the nested list";

    // The other holder's mark now names a free id, which its clear ignores.
    l->Clear();
    // A new list takes the freed id, so the clear above has to come first: a stale mark cleared
    // after this point would name the new list.
    const int32_t reused = DS_List_Create();
    EXPECT_EQ(reused, nested);
    DS_List_DestroyId(reused);
    DS_List_DestroyId(id);
}

TEST_F(DSListTest, ArraysHeldInAListKeepTheirOwnerAcrossMoves) {
    CDS_List l;
    Val array;
    SValue element = SValue_Real(1);
    // Turns the empty value into an array holding one element.
    SValue_SetElement(&array, &element, 0);
    l.Add(&array);
    // An array block records the address of the value that owns it. The pointer here lets the test
    // see that adding to the list leaves the first holder as owner.
    const SValueArray* block = array.raw().arr;
    ASSERT_EQ(block->owner, &array) << "the first holder owns the block";
    SValue_Free(&array);  // the list now holds the only reference
    // Source and target are the same slot and hold the last reference, so releasing the old value
    // before taking the new one would free the block.
    l.Set(0, l.GetItem(0));
    // The size goes from 1 to 41, past the capacities of 16 and 32, so the array value is shifted
    // by each insert and moved by two regrowths.
    for (int i = 0; i < 40; ++i) l.Insert(0, &Val::Real(i));  // shifts and regrows
    l.Sort(true);
    l.Shuffle();
    for (int32_t i = 0; i < l.Size(); ++i) {
        const SValue* v = l.GetItem(i);
        // The mask strips the flag bits before the kind is compared. Wherever the value ended up,
        // its block must name that slot or nobody; any other address is a slot it has left.
        if ((v->kind & kValueKindMask) == VALUE_ARRAY)
            EXPECT_TRUE(v->arr->owner == nullptr || v->arr->owner == v) << "owner left behind at " << i;
    }
}

TEST_F(DSListTest, ListAgreesWithAPlainModel) {
    std::mt19937 rng(7);
    CDS_List l;
    std::vector<std::string> model;
    for (int step = 0; step < 8000; ++step) {
        // Of twelve numbers, four add, two insert, two delete, and one each replaces, searches and
        // sets. Adds outweigh deletes so that the list grows between clears.
        const unsigned op = rng() % 12;
        const Val v =
            rng() % 2 ? Val::Real(static_cast<double>(rng() % 50)) : Val::Str(std::to_string(rng() % 50).c_str());
        const int32_t size = l.Size();
        // Runs from -1 to size + 1, so each operation also meets an index before the start, at the
        // end and past it.
        const int32_t index = static_cast<int32_t>(rng() % (size + 3)) - 1;
        if (op < 4) {
            l.Add(&v);
            model.push_back(Describe(v));
        } else if (op < 6) {
            const bool ok = l.Insert(index, &v);
            ASSERT_EQ(ok, index >= 0 && index <= size);
            if (ok) model.insert(model.begin() + index, Describe(v));
        } else if (op < 8) {
            l.Delete(index);
            if (index >= 0 && index < size) model.erase(model.begin() + index);
        } else if (op < 9) {
            l.Replace(index, &v);
            if (index >= 0 && index < size) model[static_cast<size_t>(index)] = Describe(v);
        } else if (op < 10) {
            const int32_t found = l.FindIndex(&v);
            // Matching by description suits the list's comparison here because the reals are whole
            // numbers, too far apart to count as equal, and the kind prefix keeps 7 and "7" apart.
            const auto it = std::find(model.begin(), model.end(), Describe(v));
            ASSERT_EQ(found, it == model.end() ? -1 : static_cast<int32_t>(it - model.begin()));
        } else if (op < 11 && index >= 0 && index < size) {
            // Only indexes inside the list reach this call, so the model needs no rule for the
            // slots that Set brings in beyond the end.
            l.Set(index, &v);
            model[static_cast<size_t>(index)] = Describe(v);
        } else if (rng() % 50 == 0) {
            l.Clear();
            model.clear();
        }
        ASSERT_EQ(l.Size(), static_cast<int32_t>(model.size()));
        // The size is checked at each step, the full contents only every 64 steps to keep the run
        // short.
        if (step % 64 == 0) ASSERT_EQ(Items(l), model) << "step " << step;
    }
}

}  // namespace
