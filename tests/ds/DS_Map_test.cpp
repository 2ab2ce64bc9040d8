// Maps: iteration order by bucket then by arrival, keys that share a hash,
// add/set/replace/delete, find-next and find-previous walks, copying,
// nested containers, maps from pairs, and the map against a plain model
// under random operations.
#include "ds/DS_Map.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
// Two nested checks rather than one joined by &&: a preprocessor that lacks __has_feature cannot
// parse its call form, so that call must sit inside the defined() test. Without the sanitizer the
// macro stays undefined and the heap test below is left out of the build.
#define DS_TEST_HEAP_BYTES() __sanitizer_get_current_allocated_bytes()
#endif
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "DS_TestSupport.h"
#include "foundation/MemoryManager.h"
#include "support/Crc_Collisions.h"
#include "support/Restore.h"

using dstest::Describe;
using dstest::DSTest;
using dstest::Val;

namespace {

using DSMapTest = DSTest;

// Walks the map through FindFirst and Next, so the result shows the iteration order itself.
// Describe puts the kind in front ("s:" for text, "r:" for real, "i64:" for integer), so comparing
// the strings checks kind and value at once.
std::vector<std::string> Keys(const CDS_Map& m) {
    std::vector<std::string> out;
    for (const CDS_MapEntry* e = m.FindFirst(); e != nullptr; e = m.Next(e)) out.push_back(Describe(&e->key));
    return out;
}

std::string ValueOf(const CDS_Map& m, const Val& key) {
    const CDS_MapEntry* e = m.Find(&key);
    return e == nullptr ? "<none>" : Describe(&e->value);
}

TEST_F(DSMapTest, IterationFollowsBucketsThenArrival) {
    const std::vector<std::vector<const char*>> orders = {{"a", "b", "c"}, {"c", "a", "b"}, {"b", "c", "a"}};
    // With the default bucket count these three keys land in different buckets, so every arrival
    // order must give the same walk.
    for (const auto& order : orders) {
        CDS_Map m;
        // The key and value temporaries die at the end of the statement, so whatever the map holds
        // on to must be its own.
        for (const char* k : order) m.Add(&Val::Str(k), &Val::Real(0));
        EXPECT_EQ(Keys(m), (std::vector<std::string>{"s:b", "s:c", "s:a"}));
    }
    CDS_Map reals;
    for (double k : {1.0, 2.0, 3.0}) reals.Add(&Val::Real(k), &Val::Real(0));
    EXPECT_EQ(Keys(reals), (std::vector<std::string>{"r:2", "r:3", "r:1"}));

    // The bucket is the hash masked by the bucket count less one. Sixteen buckets look at just the
    // low four bits, so the same hashes sort differently here than above.
    CDS_Map small(16);
    for (const char* k : {"a", "b", "c"}) small.Add(&Val::Str(k), &Val::Real(0));
    EXPECT_EQ(Keys(small), (std::vector<std::string>{"s:c", "s:b", "s:a"}));

    // Deleting a key and adding it again moves it to the end of its bucket.
    CDS_Map one(1);
    for (const char* k : {"x", "y", "z"}) one.Add(&Val::Str(k), &Val::Real(0));
    one.Delete(&Val::Str("x"));
    one.Add(&Val::Str("x"), &Val::Real(0));
    // Replacing an existing key changes its value in place, so y stays ahead of z while the x
    // added again goes last.
    one.Replace(&Val::Str("y"), &Val::Real(5));
    EXPECT_EQ(Keys(one), (std::vector<std::string>{"s:y", "s:z", "s:x"}));
}

TEST_F(DSMapTest, BucketCountsBelowOneTakeTheDefaultAndHugeOnesCostNothing) {
    EXPECT_EQ(CDS_Map(0).BucketCount(), 4096);
    EXPECT_EQ(CDS_Map(-7).BucketCount(), 4096);
    // A billion buckets: only the buckets in use take memory.
    CDS_Map huge(1 << 30);
    // The walk must visit these keys in ascending bucket order even when the buckets lie far apart
    // among a billion.
    for (const char* k : {"a", "b", "c"}) huge.Add(&Val::Str(k), &Val::Real(1));
    EXPECT_EQ(huge.Size(), 3);
    std::vector<uint32_t> buckets;
    for (const CDS_MapEntry* e = huge.FindFirst(); e != nullptr; e = huge.Next(e))
        buckets.push_back(CDS_Map::HashKey(&e->key) & ((1u << 30) - 1));
    EXPECT_TRUE(std::is_sorted(buckets.begin(), buckets.end()));
}

#ifdef DS_TEST_HEAP_BYTES
TEST_F(DSMapTest, TenThousandSmallMapsCostTheirEntriesNotTheirBuckets) {
    // As a decoded document would build them: 10000 event-style maps.
    const size_t before = DS_TEST_HEAP_BYTES();
    std::vector<int32_t> ids;
    // The count comes first, then three arguments for each item: key, number, text. A null text
    // makes the number the value, otherwise the text is the value.
    for (int i = 0; i < 10000; ++i)
        ids.push_back(DS_CreateMapFromPairs(5, "id", 1.0, static_cast<const char*>(nullptr), "status", 0.0, "ok", "x",
                                            2.0, static_cast<const char*>(nullptr), "y", 3.0,
                                            static_cast<const char*>(nullptr), "name", 0.0, "thing"));
    const size_t used = DS_TEST_HEAP_BYTES() - before;
    // 64 MiB over 10000 maps leaves about 6700 bytes for a map with its five entries; the growth
    // of the id vector is counted in as well.
    EXPECT_LT(used, size_t{64} << 20) << "4096 buckets per map would take over 600 MB";
    for (int32_t id : ids) DS_DestroyMap(id);
}
#endif

TEST_F(DSMapTest, ZeroAndNegativeZeroAreDifferentKeys) {
    CDS_Map m;
    // The two zeros compare equal as numbers but hash differently, so the second Add finds no
    // existing key and both are kept.
    EXPECT_TRUE(m.Add(&Val::Real(0), &Val::Str("plus")));
    EXPECT_TRUE(m.Add(&Val::Real(-0.0), &Val::Str("minus")));
    EXPECT_EQ(m.Size(), 2);
    EXPECT_EQ(ValueOf(m, Val::Real(-0.0)), "s:minus");
    EXPECT_EQ(Keys(m), (std::vector<std::string>{"r:0", "r:-0"}));  // buckets 150 and 950
}

TEST_F(DSMapTest, AddSetAndReplaceFollowTheirRules) {
    CDS_Map m;
    EXPECT_TRUE(m.Add(&Val::Str("a"), &Val::Real(1)));
    // Add refuses a key that exists and leaves its value alone.
    EXPECT_FALSE(m.Add(&Val::Str("a"), &Val::Real(2)));
    EXPECT_EQ(ValueOf(m, Val::Str("a")), "r:1");
    EXPECT_TRUE(m.Replace(&Val::Str("a"), &Val::Real(2)));
    EXPECT_EQ(ValueOf(m, Val::Str("a")), "r:2");
    // False here means that the key was not there before, not that nothing happened: the pair is
    // inserted all the same.
    EXPECT_FALSE(m.Replace(&Val::Str("new"), &Val::Real(3)));
    EXPECT_EQ(ValueOf(m, Val::Str("new")), "r:3");

    Val previous;
    m.Set(&Val::Str("a"), &Val::Str("set"), &previous);
    EXPECT_EQ(Describe(previous), "r:2");
    m.Set(&Val::Str("missing"), &Val::Real(9), &previous);
    EXPECT_EQ(Describe(previous), "r:9") << "a missing key hands back the new value";
    // The three are "a", "new" and "missing"; changing the value of "a" added no entry.
    EXPECT_EQ(m.Size(), 3);
    // A text given to AddKeyValue wins over the number, so the 5 is dropped here; with a null text
    // the number is stored.
    EXPECT_TRUE(m.AddKeyValue("text", 5, "v"));
    EXPECT_TRUE(m.AddKeyValue("num", 5, nullptr));
    EXPECT_EQ(ValueOf(m, Val::Str("text")), "s:v");
    EXPECT_EQ(ValueOf(m, Val::Str("num")), "r:5");
    EXPECT_TRUE(m.Exists(&Val::Str("num")));
    EXPECT_FALSE(m.Exists(&Val::Str("nothing")));
}

// Values share their texts, but a text a caller hands in is always copied:
// it may be any bytes (here ones that look like a block of the memory manager
// from the inside), and the caller may change or free it afterwards.
TEST_F(DSMapTest, CallersTextsAreCopiedWhateverBytesPrecedeThem) {
    alignas(16) char buffer[64] = {};
    const uint32_t header[8] = {1, 0, 0, 0, 16, MemoryManager::kGuard1, MemoryManager::kGuard2, 6};
    // The eight header words fill the first 32 bytes, so the text at offset 32 has them directly
    // in front of it. Both copies of seven bytes include the terminating zero.
    std::memcpy(buffer, header, sizeof header);
    std::memcpy(buffer + 32, "forged", 7);
    {
        CDS_Map m;
        EXPECT_TRUE(m.AddKeyValue("text", 0, buffer + 32));
        // Changed while the map is alive: a map that had kept the pointer would now read "change".
        std::memcpy(buffer + 32, "change", 7);
        EXPECT_EQ(ValueOf(m, Val::Str("text")), "s:forged");
    }  // the map frees its own copy, never the caller's bytes
    EXPECT_STREQ(buffer + 32, "change");
}

TEST_F(DSMapTest, KeysSharingAHashAreSeparateEntriesForEveryOperation) {
    const Val p = Val::Str("plumless"), b = Val::Str("buckeroo");
    // The rest of the test means nothing unless the two texts really collide, so that is asserted
    // first.
    ASSERT_EQ(CDS_Map::HashKey(&p), CDS_Map::HashKey(&b));
    CDS_Map m;
    m.Add(&p, &Val::Real(1));
    EXPECT_TRUE(m.Add(&b, &Val::Real(2)));
    m.Set(&b, &Val::Real(20));
    EXPECT_EQ(ValueOf(m, p), "r:1") << "setting one key must not overwrite the other";
    EXPECT_EQ(ValueOf(m, b), "r:20");
    // A fresh value with the same text must find the entry: keys match by their characters, not by
    // the address of the text.
    m.Set(&Val::Str("plumless"), &Val::Real(10));
    EXPECT_EQ(m.Size(), 2);
    EXPECT_TRUE(m.Replace(&b, &Val::Real(200)));
    EXPECT_EQ(ValueOf(m, p), "r:10");
    EXPECT_TRUE(m.Delete(&b));
    EXPECT_EQ(ValueOf(m, p), "r:10") << "deleting one key must not delete the other";
    EXPECT_EQ(ValueOf(m, b), "<none>");
    EXPECT_FALSE(m.Delete(&b));
    EXPECT_EQ(m.Size(), 1);
}

TEST_F(DSMapTest, FindNextAndPreviousWalkTheOrderFromAnyKey) {
    CDS_Map m;
    EXPECT_EQ(m.FindFirst(), nullptr);
    EXPECT_EQ(m.FindLast(), nullptr);
    for (const char* k : {"a", "b", "c"}) m.Add(&Val::Str(k), &Val::Real(0));  // order b, c, a
    EXPECT_EQ(Describe(&m.FindNext(&Val::Str("b"))->key), "s:c");
    EXPECT_EQ(Describe(&m.FindPrevious(&Val::Str("a"))->key), "s:c");
    EXPECT_EQ(m.FindNext(&Val::Str("a")), nullptr);
    EXPECT_EQ(m.FindPrevious(&Val::Str("b")), nullptr);
    // A key that is not in the map has no neighbours, so the answer is null just as it is after
    // the last key.
    EXPECT_EQ(m.FindNext(&Val::Str("zz")), nullptr);
    EXPECT_EQ(m.FindNext(&Val::Undef()), nullptr);

    // Reals match exactly, so 0 also finds -0; a 64-bit key matches its bits.
    CDS_Map r;
    r.Add(&Val::Real(-0.0), &Val::Real(0));
    r.Add(&Val::Int64(5), &Val::Real(0));
    r.Add(&Val::Real(1), &Val::Real(0));
    const std::vector<std::string> order = Keys(r);
    EXPECT_EQ(order.size(), 3u);
    // Zero and minus zero hash to different buckets, so looking in the key's own bucket alone
    // would not find this match.
    const CDS_MapEntry* afterZero = r.FindNext(&Val::Real(0));
    const CDS_MapEntry* afterMinusZero = r.FindNext(&Val::Real(-0.0));
    EXPECT_EQ(afterZero, afterMinusZero);
    // The position of the integer key is read from the walk instead of being written down. At
    // position 0 or 1 the next key must follow; at position 2 it is the last and null is expected.
    const auto at = std::find(order.begin(), order.end(), "i64:5") - order.begin();
    const CDS_MapEntry* afterInt = r.FindNext(&Val::Int64(5));
    if (at + 1 < 3)
        EXPECT_EQ(Describe(&afterInt->key), order[static_cast<size_t>(at + 1)]);
    else
        EXPECT_EQ(afterInt, nullptr);

    // Deleting the key a walk stands on ends the walk.
    m.Delete(&Val::Str("c"));
    EXPECT_EQ(m.FindNext(&Val::Str("c")), nullptr);
}

TEST_F(DSMapTest, CopyKeepsOrderUnderTheNewBucketsAndIgnoresItself) {
    CDS_Map m;
    for (const char* k : {"a", "b", "c"}) m.Add(&Val::Str(k), &Val::Str(k));
    CDS_Map small(16);
    small.Add(&Val::Str("old"), &Val::Real(1));
    // Copy replaces what the target held, so "old" is gone, but the target keeps its own 16
    // buckets and the keys are ordered by those.
    small.Copy(&m);
    EXPECT_EQ(Keys(small), (std::vector<std::string>{"s:c", "s:b", "s:a"}));
    // A copy that emptied its target before reading the source would lose everything here, as both
    // are the same map.
    m.Copy(&m);
    EXPECT_EQ(Keys(m), (std::vector<std::string>{"s:b", "s:c", "s:a"})) << "a copy onto itself loses nothing";
    EXPECT_EQ(ValueOf(m, Val::Str("c")), "s:c");
}

TEST_F(DSMapTest, ClearDestroysNestedContainersWhileDeleteAndCopyDoNot) {
    const int32_t id = DS_Map_Create();
    const int32_t list = DS_List_Create(), map = DS_Map_Create();
    CDS_Map* m = DS_GetMap(id);
    // The flag marks the number as the id of a list or a map. That is what lets
    // DestroyMarkedValues tell it from a plain number.
    m->Add(&Val::Str("list"), &Val::Marked(list, VALUE_FLAG_DS_LIST));
    m->Add(&Val::Str("map"), &Val::Marked(map, VALUE_FLAG_DS_MAP));
    m->Delete(&Val::Str("list"));
    EXPECT_NE(DS_GetList(list), nullptr);
    CDS_Map other;
    // Copying an empty map over m drops its entry, yet the nested map that entry referred to must
    // stay alive.
    m->Copy(&other);
    EXPECT_NE(DS_GetMap(map), nullptr);
    // Both entries are put back, since the delete and the copy removed them, so that one call has
    // a list and a map to destroy.
    m->Add(&Val::Str("list"), &Val::Marked(list, VALUE_FLAG_DS_LIST));
    m->Add(&Val::Str("map"), &Val::Marked(map, VALUE_FLAG_DS_MAP));
    m->DestroyMarkedValues();
    EXPECT_EQ(DS_GetList(list), nullptr);
    EXPECT_EQ(DS_GetMap(map), nullptr);
    EXPECT_EQ(m->Size(), 0);
    // DestroyMarkedValues emptied the outer map but left it registered, so its own id still has to
    // be destroyed.
    DS_DestroyMap(id);
}

TEST_F(DSMapTest, MapsFromPairsKeepTheFirstItemOfAKey) {
    const int32_t id = DS_CreateMapFromPairs(3, "status", 1.0, static_cast<const char*>(nullptr), "status", 2.0,
                                             static_cast<const char*>(nullptr), "url", 0.0, "http://x");
    CDS_Map* m = DS_GetMap(id);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->BucketCount(), 4096);
    // Three items give two entries, because the second "status" is refused in the same way as by
    // Add.
    EXPECT_EQ(m->Size(), 2);
    EXPECT_EQ(ValueOf(*m, Val::Str("status")), "r:1");
    EXPECT_EQ(ValueOf(*m, Val::Str("url")), "s:http://x");
    const int32_t empty = DS_CreateMapFromPairs(0);
    EXPECT_EQ(DS_GetMap(empty)->Size(), 0);
    // While both maps are alive the next index is expected one above the higher id: ids 0 and 1,
    // for example, give 2.
    EXPECT_EQ(DS_Map_AllocIndex(), std::max(id, empty) + 1);
    DS_DestroyMap(id);
    DS_DestroyMap(empty);
}

// The model: entries with their bucket and arrival; the order sorts by both.
struct SModelEntry {
    Val key;
    std::string name;  // Describe(key)
    std::string value;
    uint32_t bucket;
    // Taken from a counter that rises with each insertion. Changing a value keeps the number,
    // while deleting and adding again gives a higher one, which puts the key at the end of its
    // bucket. No two entries share a number, so the sort has no ties.
    uint64_t seq;
};

// Entries live in slabs and short key texts inside their entries: keys of
// every length around that limit survive deletes, reuse of deleted entries,
// the index growing, keys replaced by themselves or by texts inside their
// own entry, and copies through Copy and the text form.
TEST_F(DSMapTest, KeysOfEveryLengthSurviveDeletesReuseAndGrowth) {
    // A run of i % 40 equal letters followed by the digits of i: 27 gives 27 times "b" and then
    // "27", 29 characters. Lengths run from 1 for i = 0 to 43 for i = 1039, and the digits at the
    // end keep the keys distinct.
    auto keyText = [](int i) {
        return std::string(static_cast<size_t>(i % 40), static_cast<char>('a' + i % 26)) + std::to_string(i);
    };
    // Keys added a second time get the negated number, so a value left over from the deleted entry
    // would show.
    auto valueOf = [](int i, bool again) { return Val::Real(again ? -i : i); };
    const int n = 3000;
    CDS_Map m(64);
    for (int i = 0; i < n; ++i) ASSERT_TRUE(m.Add(&Val::Str(keyText(i).c_str()), &valueOf(i, false)));
    // Multiples of 3 are deleted, 1000 keys, and the multiples of 6 among them come back below.
    // That leaves 500 keys deleted and 2500 in the map.
    for (int i = 0; i < n; i += 3) ASSERT_TRUE(m.Delete(&Val::Str(keyText(i).c_str())));
    for (int i = 0; i < n; i += 3) ASSERT_FALSE(m.Exists(&Val::Str(keyText(i).c_str())));
    for (int i = 0; i < n; i += 6) ASSERT_TRUE(m.Add(&Val::Str(keyText(i).c_str()), &valueOf(i, true)));
    for (int i = 1; i < n; i += 7) {
        if (i % 3 == 0 && i % 6 != 0) continue;  // deleted
        CDS_MapEntry* e = m.Find(&Val::Str(keyText(i).c_str()));
        ASSERT_NE(e, nullptr);
        // The key passed in is the stored one. A Set that released the old key before taking over
        // the new one would read freed memory. The value written is the one already there, so the
        // later check still holds.
        m.Set(&e->key, &valueOf(i, i % 6 == 0));  // the entry's own key
        // A plain copy of the struct has another address but the same text pointer, so comparing
        // the addresses of the two key values would not reveal that the text belongs to the entry.
        SValue shallow = e->key;                  // a key whose text lies in the entry
        m.Set(&shallow, &valueOf(i, i % 6 == 0));
    }
    auto check = [&](const CDS_Map& map) {
        int count = 0;
        for (int i = 0; i < n; ++i) {
            const bool deleted = i % 3 == 0 && i % 6 != 0;
            const CDS_MapEntry* e = map.Find(&Val::Str(keyText(i).c_str()));
            // A failed ASSERT inside a lambda leaves just the lambda; the test itself goes on with
            // its next step.
            ASSERT_EQ(e == nullptr, deleted) << keyText(i);
            if (deleted) continue;
            ++count;
            EXPECT_EQ(Describe(&e->key), Describe(Val::Str(keyText(i).c_str()))) << i;
            EXPECT_EQ(Describe(&e->value), Describe(valueOf(i, i % 6 == 0))) << i;
        }
        EXPECT_EQ(map.Size(), count);
    };
    check(m);
    CDS_Map copy(16);
    copy.Copy(&m);
    check(copy);
    SValue text{};
    // Write hands its text over in the value, and the caller frees it, which must wait until Read
    // has parsed it.
    m.Write(&text);
    // The bucket count equals that of m. With another count the keys would be ordered differently
    // and the comparison of the two walks would fail.
    CDS_Map read(64);
    ASSERT_TRUE(read.Read(text.str));
    SValue_Free(&text);
    check(read);
    EXPECT_EQ(Keys(read), Keys(m));
    // Emptied and filled again: the slabs go and come back.
    m.DestroyMarkedValues();
    EXPECT_EQ(m.Size(), 0);
    m.Copy(&read);
    check(m);
}

TEST_F(DSMapTest, MapAgreesWithAPlainModel) {
    // A fixed seed makes every run repeat the same operations.
    std::mt19937 rng(5);
    // Few keys that come and go, and more keys than buckets or fewer under
    // a huge bucket count (the storage grows and shrinks with them).
    const std::pair<int32_t, uint32_t> runs[] = {{4096, 40}, {16, 40}, {3, 40}, {16, 400}, {1 << 20, 400}};
    for (const auto& [buckets, keys] : runs) {
        CDS_Map m(buckets);
        std::vector<SModelEntry> model;
        uint64_t seq = 0;
        // Looks keys up by their description, whose prefix keeps kinds apart. The iterator is
        // valid just until the model changes, so each case below uses it before inserting or
        // erasing.
        auto findModel = [&](const Val& k) {
            const std::string name = Describe(k);
            return std::find_if(model.begin(), model.end(), [&](const SModelEntry& e) { return e.name == name; });
        };
        for (int step = 0; step < 6000; ++step) {
            const Val key = rng() % 2 ? Val::Real(static_cast<double>(rng() % keys))
                                      : Val::Str(("k" + std::to_string(rng() % keys)).c_str());
            const Val value = Val::Real(static_cast<double>(rng() % 1000));
            const auto it = findModel(key);
            // Masks as the map is expected to. This also covers a count that is no power of two: 3
            // buckets give the mask 2, so only buckets 0 and 2 are ever used.
            const uint32_t bucket = CDS_Map::HashKey(&key) & static_cast<uint32_t>(buckets - 1);
            // Three of the six cases insert a missing key and one deletes. The map therefore
            // settles with about three quarters of the keys present, and lookups meet both hits
            // and misses.
            switch (rng() % 6) {
                case 0:
                    ASSERT_EQ(m.Add(&key, &value), it == model.end());
                    if (it == model.end()) model.push_back({key, Describe(key), Describe(value), bucket, seq++});
                    break;
                case 1:
                    m.Set(&key, &value);
                    if (it == model.end())
                        model.push_back({key, Describe(key), Describe(value), bucket, seq++});
                    else
                        it->value = Describe(value);
                    break;
                case 2:
                    ASSERT_EQ(m.Replace(&key, &value), it != model.end());
                    if (it == model.end())
                        model.push_back({key, Describe(key), Describe(value), bucket, seq++});
                    else
                        it->value = Describe(value);
                    break;
                case 3:
                    ASSERT_EQ(m.Delete(&key), it != model.end());
                    if (it != model.end()) model.erase(it);
                    break;
                case 4: ASSERT_EQ(ValueOf(m, key), it == model.end() ? "<none>" : it->value); break;
                default: {
                    // Leaves the switch, not the loop, so the size is still compared on the steps
                    // that skip the order.
                    if (keys > 40 && step % 64 != 5) break;  // the whole order now and then for the larger runs
                    std::vector<SModelEntry*> order;
                    for (SModelEntry& e : model) order.push_back(&e);
                    std::sort(order.begin(), order.end(), [](const SModelEntry* a, const SModelEntry* b) {
                        return a->bucket != b->bucket ? a->bucket < b->bucket : a->seq < b->seq;
                    });
                    const CDS_MapEntry* next = m.FindNext(&key);
                    const CDS_MapEntry* prev = m.FindPrevious(&key);
                    std::string wantNext = "<none>", wantPrev = "<none>";
                    for (size_t i = 0; i < order.size(); ++i)
                        if (order[i]->name == Describe(key)) {
                            if (i + 1 < order.size()) wantNext = Describe(order[i + 1]->key);
                            if (i > 0) wantPrev = Describe(order[i - 1]->key);
                        }
                    ASSERT_EQ(next ? Describe(&next->key) : "<none>", wantNext);
                    ASSERT_EQ(prev ? Describe(&prev->key) : "<none>", wantPrev);
                    std::vector<std::string> want;
                    for (const SModelEntry* e : order) want.push_back(e->name);
                    ASSERT_EQ(Keys(m), want);
                }
            }
            ASSERT_EQ(m.Size(), static_cast<int32_t>(model.size()));
        }
    }
}

// Keys of one hash, as a peer or a game can choose them: texts, reals that lie
// within the value epsilon of each other and 64-bit integers with the reals'
// bytes, all in one chain. Every operation agrees with a plain chain walked
// from its first entry, long after the chain is indexed by its keys.
TEST_F(DSMapTest, OneLongChainAgreesWithAPlainChain) {
    // Equality of reals depends on this global epsilon. It is set for this test and put back when
    // the guard goes out of scope, even after a failed ASSERT.
    const Restore<double> eps(g_ValueState.realEpsilon, 1e-5);
    constexpr uint32_t kHash = 0x1234ABCDu;
    std::vector<Val> pool;
    for (const std::string& t : crctest::CollidingTexts(40, kHash)) pool.push_back(Val::Str(t.c_str()));
    std::vector<uint32_t> highs;
    // One unit of the high word is 2^-20 near 1.0, about 9.5e-7, and the low word adds less than
    // one unit. Keys three steps apart differ by under 10 units (9.5e-6), within the epsilon; four
    // steps differ by over 11 units (1.05e-5), outside it. So a equal to b and b equal to c does
    // not make a equal to c, and the entry found depends on the chain's order.
    for (uint32_t i = 0; i < 40; ++i) highs.push_back(0x3FF00000u + 3 * i);  // 1.0 up by about 3e-6 a step
    for (double d : crctest::CollidingReals(kHash, highs)) {
        pool.push_back(Val::Real(d));
        int64_t bits;
        std::memcpy(&bits, &d, 8);
        // With 40 texts in front, the fourth real brings the size to 44 and its integer twin
        // follows; after that every third real gets one. The twin has the same bytes and so the
        // same hash, but another kind.
        if (pool.size() % 4 == 0) pool.push_back(Val::Int64(bits));
    }
    for (const Val& k : pool) ASSERT_EQ(CDS_Map::HashKey(&k), kHash) << Describe(k);

    // A long chain of keys equal to none (reals that are not numbers), then
    // keys that can be found.
    {
        std::vector<uint32_t> nanHighs;
        // A high word of 0x7FF80000 or slightly more is not a number whatever the low word holds,
        // so the low word is free to be chosen for the hash.
        for (uint32_t i = 0; i < 12; ++i) nanHighs.push_back(0x7FF80000u + i);
        CDS_Map nans;
        for (double d : crctest::CollidingReals(kHash, nanHighs)) {
            ASSERT_TRUE(std::isnan(d));
            EXPECT_TRUE(nans.Add(&Val::Real(d), &Val::Real(0)));
            // Such a key is not even equal to itself, so the entry just added cannot be deleted
            // and all 12 stay in the chain.
            EXPECT_FALSE(nans.Delete(&Val::Real(d)));
        }
        EXPECT_EQ(nans.Find(&pool[0]), nullptr);
        EXPECT_TRUE(nans.Add(&pool[0], &Val::Real(1)));
        EXPECT_NE(nans.Find(&pool[0]), nullptr);
        EXPECT_EQ(nans.Size(), 13);
    }

    struct SItem {
        Val key;
        std::string value;
    };
    // The match FindNext uses, stricter than SValue_Equal: the kinds must agree and reals are
    // compared without the epsilon.
    auto exact = [](const SValue& stored, const SValue& key) {
        if (stored.Kind() != key.kind) return false;
        switch (key.kind) {
            case VALUE_REAL: return stored.real == key.real;
            case VALUE_STRING: return std::strcmp(stored.str, key.str) == 0;
            case VALUE_INT64: return stored.i64 == key.i64;
            default: return false;
        }
    };
    std::mt19937 rng(11);
    // All keys share a hash, so they form a single chain under either count; the order of arrival
    // alone decides the walk.
    for (const int32_t buckets : {4096, 1}) {
        CDS_Map m(buckets);
        std::vector<SItem> chain;  // in chain order, which is the iteration order
        // Several entries can equal one key within the epsilon, and the map must settle on the
        // earliest of them, as a walk from the start would.
        auto first = [&](const Val& k) {
            return std::find_if(chain.begin(), chain.end(), [&](const SItem& e) { return SValue_Equal(&e.key, &k); });
        };
        for (int step = 0; step < 4000; ++step) {
            const Val& key = pool[rng() % pool.size()];
            const Val value = Val::Real(static_cast<double>(step));
            const auto it = first(key);
            switch (rng() % 6) {
                case 0:
                    ASSERT_EQ(m.Add(&key, &value), it == chain.end());
                    if (it == chain.end()) chain.push_back({key, Describe(value)});
                    break;
                case 1:
                    m.Set(&key, &value);
                    // Set stores the new key as well as the new value, in the place of the entry
                    // found. For a real that matched through the epsilon, the stored key changes
                    // too.
                    if (it == chain.end())
                        chain.push_back({key, Describe(value)});
                    else
                        *it = {key, Describe(value)};
                    break;
                case 2:
                    ASSERT_EQ(m.Replace(&key, &value), it != chain.end());
                    // Unlike Set, Replace keeps the key already stored and changes just the value,
                    // even when the two keys differ slightly.
                    if (it == chain.end())
                        chain.push_back({key, Describe(value)});
                    else
                        it->value = Describe(value);
                    break;
                case 3:
                    ASSERT_EQ(m.Delete(&key), it != chain.end());
                    if (it != chain.end()) chain.erase(it);
                    break;
                case 4: {
                    const CDS_MapEntry* e = m.Find(&key);
                    // The stored key is compared along with the value, because the entry found may
                    // hold a neighbouring real instead of the one asked for.
                    ASSERT_EQ(e ? Describe(&e->key) + "=" + Describe(&e->value) : "<none>",
                              it == chain.end() ? "<none>" : Describe(it->key) + "=" + it->value);
                    break;
                }
                default: {
                    // The first exact match counts, since a chain can hold the same real twice.
                    // Number the reals by step: with 0 and 4 stored, Set of 2 turns the 0 into 2,
                    // then Set of 4 meets that 2 first and turns it into 4, which leaves two
                    // entries of 4.
                    const auto at = std::find_if(chain.begin(), chain.end(),
                                                 [&](const SItem& e) { return exact(e.key.raw(), key.raw()); });
                    const CDS_MapEntry* next = m.FindNext(&key);
                    ASSERT_EQ(next ? Describe(&next->key) : "<none>",
                              at == chain.end() || at + 1 == chain.end() ? "<none>" : Describe((at + 1)->key));
                    if (step % 16 == 5) {
                        std::vector<std::string> want;
                        for (const SItem& e : chain) want.push_back(Describe(e.key));
                        ASSERT_EQ(Keys(m), want);
                    }
                }
            }
            ASSERT_EQ(m.Size(), static_cast<int32_t>(chain.size()));
        }
        CDS_Map copy;
        // Entries must be carried over one for one. Set can leave keys that lie within the epsilon
        // of each other, and adding them afresh would refuse the later ones.
        copy.Copy(&m);
        EXPECT_EQ(Keys(copy), Keys(m));
        for (const SItem& e : chain) EXPECT_EQ(ValueOf(copy, e.key), ValueOf(m, e.key));
    }
}

// Keys chosen to share a hash cost a few comparisons each to add, find,
// delete and set, however many share it: the work per key stays about the
// same at eight times the keys (a walk of the chain would cost thousands).
TEST_F(DSMapTest, KeysSharingAHashCostAFewComparisonsEach) {
    // Returns the keys the map compared over the whole sequence, divided by n. The checks are
    // EXPECT because ASSERT cannot be used in a lambda that returns a value.
    auto perKey = [](size_t n) {
        const std::vector<std::string> texts = crctest::CollidingTexts(n, 0xCAFEF00Du);
        CDS_Map m;
        for (const std::string& t : texts) EXPECT_TRUE(m.Add(&Val::Str(t.c_str()), &Val::Real(1)));
        for (const std::string& t : texts) EXPECT_TRUE(m.Exists(&Val::Str(t.c_str())));
        for (size_t i = 0; i < n; i += 2) EXPECT_TRUE(m.Delete(&Val::Str(texts[i].c_str())));
        // Odd keys are still there and are overwritten in place, while the deleted even ones join
        // the end. The size is n again and the walk starts with texts[1].
        for (size_t i = 0; i < n; ++i) m.Set(&Val::Str(texts[i].c_str()), &Val::Real(2));
        EXPECT_EQ(m.Size(), static_cast<int32_t>(n));
        EXPECT_EQ(Keys(m).front(), "s:" + texts[1]) << "the chain keeps its order";
        return static_cast<double>(m.KeysCompared()) / static_cast<double>(n);
    };
    const double small = perKey(500);
    const double large = perKey(4000);
    EXPECT_LT(large, 200.0) << "about 50 for each of its four operations";
    // Leaves room for growth by the logarithm, about 12 against 9 comparisons for 4000 and 500
    // keys, a factor of 1.33. Cost that rose with the length of the chain would be eight times as
    // high.
    EXPECT_LT(large, small * 1.5) << small << " comparisons a key at 500 keys, " << large << " at 4000";
}

}  // namespace
