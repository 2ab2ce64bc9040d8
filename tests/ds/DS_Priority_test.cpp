// Priorities: extremes found by scan with the lower index winning ties,
// removal moving the last pair into place, kinds that never match, and the
// container against a plain model under random operations.
#include "ds/DS_Priority.h"

#include <random>
#include <vector>

#include "DS_TestSupport.h"

using dstest::Describe;
using dstest::DSTest;
using dstest::Val;

namespace {

using DSPriorityTest = DSTest;

// Checks CDS_Priority by describing its parallel value and priority arrays in storage order and
// comparing them with lists worked out by hand. Order matters because a removal fills the gap with
// the last pair, and that decides which of several tied pairs is found next. The final test
// repeats the checks over random operations, using a plain vector that follows the same tie and
// removal rules. Arguments are temporary Val objects freed at the end of each statement, so the
// container has to hold its own copies.
std::vector<std::string> Pairs(const CDS_Priority& p) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < p.Size(); ++i) out.push_back(Describe(&p.Values()[i]) + "@" + Describe(&p.Priorities()[i]));
    return out;
}

TEST_F(DSPriorityTest, DeleteMinMovesTheLastPairIntoItsPlace) {
    CDS_Priority p;
    p.Add(&Val::Str("a"), &Val::Real(5));
    p.Add(&Val::Str("b"), &Val::Real(1));
    p.Add(&Val::Str("c"), &Val::Real(1));
    // b and c tie at priority 1, and b wins because it sits at index 1 against index 2. Deleting
    // it then moves c from index 2 into slot 1.
    EXPECT_EQ(Describe(p.FindMin()), "s:b");
    Val out;
    p.DeleteMin(&out);
    EXPECT_EQ(Describe(out), "s:b");
    EXPECT_EQ(Pairs(p), (std::vector<std::string>{"s:a@r:5", "s:c@r:1"}));
    EXPECT_EQ(Describe(p.FindMin()), "s:c");

    CDS_Priority q;
    const char* names[] = {"a", "b", "c", "d"};
    const double prios[] = {1, 2, 3, 1};
    for (int i = 0; i < 4; ++i) q.Add(&Val::Str(names[i]), &Val::Real(prios[i]));
    // Priority 3 at index 2 is the maximum, so d drops into slot 2. That leaves a and d tied at 1
    // in slots 0 and 2, and the next DeleteMin takes a and moves d to the front.
    q.DeleteMax(&out);
    EXPECT_EQ(Describe(out), "s:c");
    EXPECT_EQ(Pairs(q), (std::vector<std::string>{"s:a@r:1", "s:b@r:2", "s:d@r:1"}));
    q.DeleteMin(&out);
    EXPECT_EQ(Describe(out), "s:a");
    EXPECT_EQ(Pairs(q), (std::vector<std::string>{"s:d@r:1", "s:b@r:2"}));
}

TEST_F(DSPriorityTest, KindsRankByTheSharedComparison) {
    CDS_Priority p;
    p.Add(&Val::Str("five"), &Val::Real(5));
    p.Add(&Val::Str("x"), &Val::Str("x"));
    // A real priority ranks below a string one, whatever the number is.
    EXPECT_EQ(Describe(p.FindMin()), "s:five");
    EXPECT_EQ(Describe(p.FindMax()), "s:x");

    CDS_Priority e;
    e.Add(&Val::Str("first"), &Val::Real(1));
    // The two priorities differ by 1e-9, inside the 1e-8 precision set by the fixture, so they
    // count as equal and index 0 wins both scans.
    e.Add(&Val::Str("second"), &Val::Real(1.000000001));
    EXPECT_EQ(Describe(e.FindMin()), "s:first");
    EXPECT_EQ(Describe(e.FindMax()), "s:first");

    CDS_Priority i;
    i.Add(&Val::Int64(5), &Val::Real(1));
    // An int64 never matches, even against an equal int64. The change and the delete therefore
    // find no pair and leave this one as it was.
    EXPECT_EQ(i.FindPriority(&Val::Int64(5)), nullptr);
    i.ChangePriority(&Val::Int64(5), &Val::Real(9));
    i.DeleteValue(&Val::Int64(5));
    EXPECT_EQ(Pairs(i), (std::vector<std::string>{"i64:5@r:1"}));
}

TEST_F(DSPriorityTest, EmptyContainerHandsOutNothingAndDeletesGiveRealZero) {
    CDS_Priority p;
    // The stale string shows that a delete on an empty container overwrites its output.
    Val out = Val::Str("stale");
    p.DeleteMin(&out);
    EXPECT_EQ(Describe(out), "r:0");
    out = Val::Str("stale");
    p.DeleteMax(&out);
    EXPECT_EQ(Describe(out), "r:0");
    EXPECT_EQ(p.FindMin(), nullptr);
    EXPECT_EQ(p.FindMax(), nullptr);
    EXPECT_EQ(p.FindPriority(&Val::Real(1)), nullptr);
}

TEST_F(DSPriorityTest, ChangeFindDeleteValueAndCopy) {
    CDS_Priority p;
    p.Add(&Val::Str("a"), &Val::Real(1));
    p.Add(&Val::Str("b"), &Val::Real(2));
    p.Add(&Val::Str("c"), &Val::Real(3));
    p.ChangePriority(&Val::Str("a"), &Val::Real(10));
    EXPECT_EQ(Describe(p.FindPriority(&Val::Str("a"))), "r:10");
    p.DeleteValue(&Val::Str("c"));  // the last pair itself
    // a is at index 0, so b moves down from index 1.
    p.DeleteValue(&Val::Str("a"));
    EXPECT_EQ(Pairs(p), (std::vector<std::string>{"s:b@r:2"}));
    CDS_Priority c;
    c.Copy(&p);
    // Copying onto itself must not clear the source first.
    c.Copy(&c);
    EXPECT_EQ(Pairs(c), Pairs(p));
    c.Copy(nullptr);
    EXPECT_TRUE(c.Empty());
}

TEST_F(DSPriorityTest, PriorityAgreesWithAPlainModel) {
    // A fixed seed makes a failing step repeatable.
    std::mt19937 rng(11);
    CDS_Priority p;
    struct SPair {
        std::string value;
        double priority;
    };
    std::vector<SPair> model;
    auto extreme = [&](bool max) {
        // The scan starts from index 0 and replaces it only on a strict improvement, so the lower
        // index keeps a tie, as in the container.
        int best = model.empty() ? -1 : 0;
        for (size_t i = 1; i < model.size(); ++i)
            if (max ? model[i].priority > model[static_cast<size_t>(best)].priority
                    : model[i].priority < model[static_cast<size_t>(best)].priority)
                best = static_cast<int>(i);
        return best;
    };
    for (int step = 0; step < 10000; ++step) {
        // Thirty values and twenty whole priorities make duplicates and ties frequent. Whole
        // numbers also keep the model's exact comparison in step with the container's tolerant
        // one.
        const Val value = Val::Str(std::to_string(rng() % 30).c_str());
        const double prio = static_cast<double>(rng() % 20);
        const unsigned op = rng() % 6;
        if (op < 3) {
            p.Add(&value, &Val::Real(prio));
            model.push_back({Describe(value), prio});
        } else if (op < 5) {
            const bool max = op == 4;
            const int best = extreme(max);
            Val out;
            if (max)
                p.DeleteMax(&out);
            else
                p.DeleteMin(&out);
            ASSERT_EQ(Describe(out), best < 0 ? "r:0" : model[static_cast<size_t>(best)].value);
            if (best >= 0) {
                model[static_cast<size_t>(best)] = model.back();
                model.pop_back();
            }
        } else {
            p.DeleteValue(&value);
            // Only the first pair holding the value goes, even when the value was added several
            // times.
            for (size_t i = 0; i < model.size(); ++i)
                if (model[i].value == Describe(value)) {
                    model[i] = model.back();
                    model.pop_back();
                    break;
                }
        }
        ASSERT_EQ(p.Size(), static_cast<int32_t>(model.size()));
        const int lo = extreme(false), hi = extreme(true);
        ASSERT_EQ(Describe(p.FindMin()), lo < 0 ? "<none>" : model[static_cast<size_t>(lo)].value);
        ASSERT_EQ(Describe(p.FindMax()), hi < 0 ? "<none>" : model[static_cast<size_t>(hi)].value);
    }
}

}  // namespace
