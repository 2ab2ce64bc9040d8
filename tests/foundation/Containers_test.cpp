/*
 * Checks the hash table, the pointer and linked lists and the growable arrays, above all who
 * releases the stored pointers and when. Two measures show this: a counter of live objects for
 * values released with delete, and the memory manager's count of blocks in use for values it
 * allocated. The block checks compare with a count taken at their start, whereas the object checks
 * expect exact numbers, so each test has to leave the counter at zero.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/Hash.h"
#include "foundation/List.h"
#include "foundation/MemoryManager.h"
#include "foundation/cArray.h"

namespace {

// Only default construction counts up, while every destruction counts down. Copying one would
// therefore push live below the true number, so the tests handle these objects by pointer.
struct Counted {
    static int live;
    Counted() { ++live; }
    ~Counted() { --live; }
};
int Counted::live = 0;

TEST(HashTable, KeysShareBucketsByLowBits) {
    Hash<int> h(128);
    int a = 1, b = 2;
    h.Insert(5, &a);
    h.Insert(133, &b);
    EXPECT_EQ(h.BucketFirst(5)->value, &a);
    EXPECT_EQ(h.BucketFirst(5)->next->value, &b);  // 133 & 127 == 5
    EXPECT_EQ(h.Find(133), &b);
    EXPECT_EQ(h.Find(5), &a);
    EXPECT_EQ(h.Find(6), nullptr);
    EXPECT_EQ(h.Count(), 2);
}

TEST(HashTable, DuplicateKeysFindAndDeleteTheFirst) {
    Hash<int> h(16);
    int a = 1, b = 2;
    h.Insert(7, &a);
    h.Insert(7, &b);
    EXPECT_EQ(h.Find(7), &a);
    // HASH_KEEP is required here: the values are local variables and must not be released by the
    // table. Each call removes one entry, so two are needed before the third finds nothing.
    EXPECT_TRUE(h.Delete(7, HASH_KEEP));
    EXPECT_EQ(h.Find(7), &b);
    EXPECT_TRUE(h.Delete(7, HASH_KEEP));
    EXPECT_FALSE(h.Delete(7, HASH_KEEP));
    EXPECT_EQ(h.Count(), 0);
}

TEST(HashTable, ReleaseModes) {
    Hash<Counted> objects(8);
    objects.Insert(1, new Counted);
    objects.Insert(2, new Counted);
    // Key 10 shares bucket 2 with key 2 (10 & 7 == 2), so deleting 2 below must leave the rest of
    // its chain in place.
    objects.Insert(10, new Counted);
    EXPECT_EQ(Counted::live, 3);
    objects.Delete(2, HASH_DELETE);
    EXPECT_EQ(Counted::live, 2);
    objects.Clear(HASH_DELETE);
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(objects.Count(), 0);

    // Taken while the objects table still exists, so whatever that table holds is already part of
    // the baseline.
    const auto blocks = MemoryManager::BlocksInUse();
    Hash<char> blocksTable(8);
    blocksTable.Insert(3, static_cast<char*>(MEM_ALLOC(10)));
    blocksTable.Clear(HASH_FREE);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks + 1);  // only the bucket array is left
}

TEST(HashTable, IteratorWalksBucketsThenChains) {
    Hash<int> h(8);
    std::vector<int> values = {0, 1, 2, 3};
    h.Insert(9, &values[0]);  // bucket 1
    h.Insert(3, &values[1]);  // bucket 3
    h.Insert(1, &values[2]);  // bucket 1, after 9
    h.Insert(7, &values[3]);  // bucket 7
    std::vector<int*> seen;
    HashIterator<int> it(&h);
    // Null marks the end of the walk, so a stored null value would stop this loop early.
    for (int* v = it.First(); v != nullptr; v = it.Next()) seen.push_back(v);
    EXPECT_EQ(seen, (std::vector<int*>{&values[0], &values[2], &values[1], &values[3]}));
    // Once the walk is over the index is -1, the same as for a table that never had an entry.
    EXPECT_EQ(it.index, -1);

    Hash<int> empty(4);
    HashIterator<int> none(&empty);
    EXPECT_EQ(none.First(), nullptr);
    EXPECT_EQ(none.index, -1);
}

TEST(PointerList, GrowsBeforeSearchingAndKeepsIndexes) {
    List list;
    std::vector<int> items(33);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(list.Add(&items[i]), i);
    EXPECT_EQ(list.Capacity(), 32);
    EXPECT_EQ(list.Add(&items[4]), 4);  // already present, but the full list grew
    EXPECT_EQ(list.Capacity(), 64);
    EXPECT_EQ(list.Count(), 32);
    // Index 32 lies inside the grown capacity of 64 but past the count of 32, and the count is
    // what decides.
    EXPECT_EQ(list.Get(32), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(LinkedLists, AppendAndWalk) {
    SLinkedList<int> links;
    int a = 1, b = 2, c = 3;
    links.Add(&a);
    links.Add(&b);
    links.Add(&c);
    EXPECT_TRUE(links.Remove(&b));
    EXPECT_FALSE(links.Remove(&b));
    std::vector<int> order;
    for (auto* n = links.First(); n != nullptr; n = n->next) order.push_back(*n->data);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    // Removing the middle node must leave the tail pointer on c.
    EXPECT_EQ(links.Last()->data, &c);

    TStringList lines;
    lines.Add("one");
    lines.Add("two");
    EXPECT_STREQ(lines.Get(1), "two");
    EXPECT_EQ(lines.Get(2), nullptr);
    EXPECT_EQ(lines.Count(), 2);
}

TEST(GrowableArrays, ShrinkingReleasesNothing) {
    {
        cARRAY_CLASS<Counted> objects;
        objects.SetLength(4);
        for (int i = 0; i < 4; ++i) objects[i] = new Counted;
        objects.SetLength(2);
        // Only the length went down: the objects in slots 2 and 3 are alive although Get no longer
        // reaches them.
        EXPECT_EQ(Counted::live, 4);
        EXPECT_EQ(objects.GetLength(), 2);
        EXPECT_EQ(objects.Get(3), nullptr);
        objects.SetLength(4);  // grows back into the kept block
        // The regrown length covers the old pointers in slots 2 and 3 again, so all four objects
        // are deleted.
        objects.Clear();
        EXPECT_EQ(Counted::live, 0);
        EXPECT_EQ(objects.items, nullptr);
    }
}

TEST(GrowableArrays, MemoryArrayFreesOnlyManagerBlocks) {
    const auto blocks = MemoryManager::BlocksInUse();
    cARRAY_MEMORY<char> texts;
    texts.SetLength(2);
    texts[0] = static_cast<char*>(MEM_ALLOC(8));
    // A literal was never allocated by the manager, so Clear has to tell it apart from the block
    // in slot 0 and leave it alone.
    texts[1] = const_cast<char*>("literal");
    texts.Clear();
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

TEST(GrowableArrays, InsertMovesTheTail) {
    cARRAY_STRUCTURE<int> values;
    values.SetLength(3);
    values[0] = 10;
    values[1] = 11;
    values[2] = 12;
    values.Insert(0, 9);
    ASSERT_EQ(values.GetLength(), 4);
    EXPECT_EQ(values[0], 9);
    EXPECT_EQ(values[1], 10);
    EXPECT_EQ(values[3], 12);
    // An index equal to the length is allowed and appends.
    values.Insert(4, 13);
    EXPECT_EQ(values[4], 13);

    cARRAY_CLASS_NO_DELETE<Counted> borrowed;
    Counted owner;
    borrowed.SetLength(1);
    borrowed[0] = &owner;
    // owner lives on the stack, so deleting it here would be an error; the count of 1 is owner
    // itself.
    borrowed.Clear();
    EXPECT_EQ(Counted::live, 1);
}

}  // namespace
