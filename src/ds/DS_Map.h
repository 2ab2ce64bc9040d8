// The ds_map container: a table from keys to values, both script values, and
// the payload of every asynchronous event.
//
// Entries iterate by bucket (the key's hash AND the mask, the bucket count
// being 4096 unless the map was made with another), and within a bucket in
// the order they were appended: replacing a value keeps the entry's place,
// deleting a key and adding it again moves it to the end of its bucket.
//
// Storage grows with the entries, whatever the bucket count: an open-
// addressed index from each hash to its first entry (one probe sequence
// finds a key or the place to add it), and a directory of ranges of buckets
// in order, sized to the entries, each holding its entries in iteration
// order, with a bit per range that holds any for walking past empty ones.
//
// Keys that share a hash form a chain in arrival order. A chain that grows
// past a few entries is also indexed by the whole key (an ordered set of its
// entries), so keys chosen to share a hash cost a few comparisons each to
// find or add, not a walk of their chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "value/SValue.h"

class CDS_Map;

struct CDS_MapEntry {
    // Texts shorter than this are kept in the entry (see m_text).
    static constexpr size_t kInlineText = 24;

    SValue key;
    SValue value;

private:
    friend class CDS_Map;
    CDS_MapEntry* m_prev = nullptr;  // chain of the directory range, in iteration order
    CDS_MapEntry* m_next = nullptr;
    CDS_MapEntry* m_sameHash = nullptr;      // next entry with the same hash, in chain order
    CDS_MapEntry* m_sameHashPrev = nullptr;  // the one before it
    uint32_t m_hash = 0;
    uint32_t m_bucket = 0;
    uint64_t m_seq = 0;  // grows along each chain
    // A short text key lives here (key.str points at it) rather than in a
    // block of its own. It follows m_seq, whose high half is never the
    // memory manager's guard word, so it never passes for a managed block.
    char m_text[kInlineText];
};

class CDS_Map {
public:
    static constexpr int32_t kDefaultBuckets = 4096;

    CDS_Map() : CDS_Map(kDefaultBuckets) {}
    // A bucket count below 1 takes the default.
    explicit CDS_Map(int32_t buckets);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // The entry whose key equals the given one (same hash, and equal by the
    // script engine's value equality), or null.
    CDS_MapEntry* Find(const SValue* key) const;
    bool Exists(const SValue* key) const { return Find(key) != nullptr; }
    // False, and the map unchanged, when the key is present.
    bool Add(const SValue* key, const SValue* value);
    // Add of a string key (a null text gives a string without text) and the
    // value text when not null, else the real.
    bool AddKeyValue(const char* key, double real, const char* text);
    // Replaces key and value of the entry with an equal key (keeping its
    // place), else adds. The receiver gets the previous value, or the new one
    // when the key was missing.
    void Set(const SValue* key, const SValue* value, SValue* previous = nullptr);
    // True when the key was present and its value replaced; else adds, false.
    bool Replace(const SValue* key, const SValue* value);
    // Removes the entry with an equal key (a marked value's nested container
    // stays alive); false when there is none.
    bool Delete(const SValue* key);
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }

    CDS_MapEntry* FindFirst() const;
    CDS_MapEntry* FindLast() const;
    // The entry after (before) the first entry in iteration order whose key
    // is exactly the given key (same kind; reals bit-compared as reals,
    // texts byte for byte, 64-bit integers whole); null at either end or
    // when no key matches.
    CDS_MapEntry* FindNext(const SValue* key) const;
    CDS_MapEntry* FindPrevious(const SValue* key) const;
    // Walking the iteration order.
    CDS_MapEntry* Next(const CDS_MapEntry* entry) const;
    CDS_MapEntry* Previous(const CDS_MapEntry* entry) const;

    // Destroys the nested containers of marked values, then every entry.
    void DestroyMarkedValues();
    // Replaces the entries by copies of the source's, in its order, under
    // this map's buckets. Copying a map onto itself changes nothing.
    void Copy(const CDS_Map* source);

    // Text form.
    void Write(SValue* result) const;
    // False, and the map unchanged, for a text that is not a map text.
    bool Read(const char* text);

    int32_t BucketCount() const { return static_cast<int32_t>(m_mask + 1); }
    bool IsClearing() const { return m_clearing; }

    static uint32_t HashKey(const SValue* key);

    // Keys compared so far by finding, adding and walking chains (a measure
    // of the map's work for tests).
    uint64_t KeysCompared() const { return m_compared; }

    // Chains longer than this are indexed by their keys.
    static constexpr uint32_t kIndexedChain = 8;

private:
    // Orders the entries of indexed chains by hash, kind, key and arrival;
    // counts its comparisons into the map's measure.
    struct SKeyOrder {
        uint64_t* compared;
        bool operator()(const CDS_MapEntry* a, const CDS_MapEntry* b) const;
    };
    using KeyIndex = std::set<CDS_MapEntry*, SKeyOrder>;

    struct SRange {
        CDS_MapEntry* first = nullptr;
        CDS_MapEntry* last = nullptr;
    };

    // Takes ownership of the entry (its key and value already set).
    void Append(CDS_MapEntry* entry, uint32_t hash);
    // Entries come from slabs owned by the map: a fresh entry holding copies
    // of the key and value, or one taking over both (the caller's values are
    // left undefined); DeleteEntry frees its key and value and keeps the
    // entry for reuse. Slabs go when the map is emptied.
    CDS_MapEntry* NewEntry(const SValue* key, const SValue* value);
    CDS_MapEntry* AdoptEntry(SValue* key, SValue* value);
    CDS_MapEntry* TakeEntry();
    void DeleteEntry(CDS_MapEntry* entry);
    // Replaces the entry's key by a copy of the given one (which may be the
    // entry's own), short texts kept in the entry.
    static void StoreKey(CDS_MapEntry* entry, const SValue* key);
    void FreeSlabs();
    void Unlink(CDS_MapEntry* entry);
    void DestroyEntries();
    struct SIndexSlot;
    CDS_MapEntry* FirstExact(const SValue* key) const;
    CDS_MapEntry* FindHashed(const SValue* key, uint32_t hash) const;
    // The first entry of a chain (in chain order) whose key equals the given
    // one: by the script engine's value equality, or exactly as the
    // find-next walk asks.
    CDS_MapEntry* FindInChain(const SIndexSlot& slot, const SValue* key, bool exact) const;
    CDS_MapEntry* FindIndexed(uint32_t hash, const SValue* key, bool exact) const;
    // Entries of an indexed chain are in the key index unless no key can
    // ever equal theirs (a real that is not a number, an array).
    static bool Indexable(const SValue& key);
    void IndexEntry(CDS_MapEntry* entry);
    void UnindexEntry(CDS_MapEntry* entry);
    // The index slot of a hash: where its first entry is, or the empty slot
    // where it would go.
    size_t Probe(uint32_t hash) const;
    void GrowIndex();
    void GrowDirectory();
    void ClearStorage();  // forgets every entry (their owner frees them)
    uint32_t RangeOf(uint32_t bucket) const;
    void LinkInRange(CDS_MapEntry* entry);
    CDS_MapEntry* FirstFrom(size_t range) const;   // first entry of the first used range >= range
    CDS_MapEntry* LastBefore(size_t range) const;  // last entry of the last used range < range

    uint32_t m_mask;
    int32_t m_count = 0;
    int32_t m_hashes = 0;  // index slots in use
    uint64_t m_nextSeq = 0;
    bool m_clearing = false;
    struct SIndexSlot {
        CDS_MapEntry* first = nullptr;  // null: an empty slot
        CDS_MapEntry* last = nullptr;
        uint32_t hash = 0;
        uint32_t length : 31 = 0;  // entries in the chain
        uint32_t indexed : 1 = 0;  // its entries are in m_keyIndex
    };
    std::vector<SIndexSlot> m_index;        // first entry of each hash; size a power of two
    std::vector<SRange> m_ranges;           // the directory; size a power of two, at most the bucket count
    std::vector<uint64_t> m_used;           // a bit per range that holds entries
    uint32_t m_rangeShift = 0;              // log2 of the directory size
    std::vector<CDS_MapEntry*> m_slabs;     // blocks of entries, each twice the last (up to a limit)
    size_t m_slabUsed = 0;                  // entries handed out of the last slab
    size_t m_slabSize = 0;                  // entries in the last slab
    CDS_MapEntry* m_freeEntries = nullptr;  // deleted entries, chained by m_next
    mutable uint64_t m_compared = 0;
    std::unique_ptr<KeyIndex> m_keyIndex;  // entries of indexed chains; made when a chain first grows long
};
