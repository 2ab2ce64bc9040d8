// The contact stack finds a pair's record through an index: the results must
// be those of a search from the first record, whatever the mix of reports,
// cleared fixtures and records taken back.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "physics/Physics_Contacts.h"

namespace {

// The search as written: from the first record, the pair in either order.
struct SLinearStack {
    // Kept in order of first report, so the back is the record that Pop must hand out next.
    std::vector<SPhysicsContact> records;
    void Record(SFixtureLink* a, SFixtureLink* b, const b2Manifold& m) {
        for (SPhysicsContact& c : records)
            if ((c.fixtureA == a && c.fixtureB == b) || (c.fixtureA == b && c.fixtureB == a)) {
                // A full record drops the manifold but still ends the search, so the pair never
                // gets a second record through overflow.
                if (c.count < kPhysicsContactManifolds) c.manifolds[c.count++] = m;
                return;
            }
        SPhysicsContact& c = records.emplace_back();
        c.count = 1;
        c.fixtureA = a;
        c.fixtureB = b;
        c.manifolds[0] = m;
    }
};

void ExpectSame(const CPhysicsContactStack& indexed, const SLinearStack& linear, int op) {
    // Sizes are compared first because the loop below indexes both sides by the linear model's
    // count.
    ASSERT_EQ(indexed.Size(), linear.records.size()) << "after operation " << op;
    for (size_t i = 0; i < linear.records.size(); ++i) {
        const SPhysicsContact& x = indexed.At(i);
        const SPhysicsContact& y = linear.records[i];
        ASSERT_EQ(x.fixtureA, y.fixtureA) << "record " << i << " after operation " << op;
        ASSERT_EQ(x.fixtureB, y.fixtureB) << "record " << i << " after operation " << op;
        ASSERT_EQ(x.count, y.count) << "record " << i << " after operation " << op;
        // The counts already match here, so k stays within both records; manifolds are told apart
        // by their point count alone.
        for (int k = 0; k < x.count; ++k) ASSERT_EQ(x.manifolds[k].pointCount, y.manifolds[k].pointCount);
    }
}

TEST(PhysicsContactStackTest, IndexedLookupMatchesTheSearchFromTheFirstRecord) {
    SFixtureLink links[6];
    // Fixed seeds make each sequence repeatable, so the operation number in a failure message
    // leads back to the same state.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        CPhysicsContactStack indexed;
        SLinearStack linear;
        for (int op = 0; op < 400; ++op) {
            const int what = int(random() % 20);
            // Of 20 draws, 16 report a contact, 2 clear a fixture and 2 pop, so records pile up
            // between removals.
            if (what < 16) {
                // The offset of 1 to 5 modulo 6 keeps b different from a: a = 4 with a draw of 3
                // gives 8 % 6 = 2.
                const int a = int(random() % 6), b = (a + 1 + int(random() % 5)) % 6;
                b2Manifold m{};
                m.pointCount = op % 3;
                indexed.Record(&links[a], &links[b], nullptr, nullptr, m, b2WorldManifold{});
                linear.Record(&links[a], &links[b], m);
            } else if (what < 18) {
                const SFixtureLink* gone = &links[random() % 6];
                indexed.ClearFixture(gone);
                // A cleared record keeps its place with a null side. It can no longer match its
                // old pair, so the next report of that pair opens a new record.
                for (SPhysicsContact& c : linear.records) {
                    if (c.fixtureA == gone) c.fixtureA = nullptr;
                    if (c.fixtureB == gone) c.fixtureB = nullptr;
                }
            } else {
                SPhysicsContact popped;
                const bool any = indexed.Pop(&popped);
                ASSERT_EQ(any, !linear.records.empty());
                if (any) {
                    EXPECT_EQ(popped.fixtureA, linear.records.back().fixtureA);
                    linear.records.pop_back();
                }
            }
            ExpectSame(indexed, linear, op);
        }
    }
}

TEST(PhysicsContactStackTest, APairKeepsEightManifoldsAndRecordsComeBackLastFirst) {
    SFixtureLink a, b, c;
    CPhysicsContactStack stack;
    b2Manifold m{};
    // These ten reports and the reversed one below overfill a single record, whose count must stop
    // at the limit.
    for (int k = 0; k < 10; ++k) {
        m.pointCount = k % 2 + 1;
        stack.Record(&a, &b, nullptr, nullptr, m, b2WorldManifold{});
    }
    stack.Record(&c, &a, nullptr, nullptr, m, b2WorldManifold{});
    stack.Record(&b, &a, nullptr, nullptr, m, b2WorldManifold{});  // the first pair, either order
    ASSERT_EQ(stack.Size(), 2u);
    EXPECT_EQ(stack.At(0).count, kPhysicsContactManifolds);
    SPhysicsContact out;
    ASSERT_TRUE(stack.Pop(&out));
    EXPECT_EQ(out.fixtureA, &c);
    ASSERT_TRUE(stack.Pop(&out));
    // Still a, not b: the later report in reverse order left the record's sides as first stored.
    EXPECT_EQ(out.fixtureA, &a);
    EXPECT_FALSE(stack.Pop(&out));
}

}  // namespace
