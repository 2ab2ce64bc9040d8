// The ds_map container.
#include "ds/DS_Map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ds/DS_Value.h"
#include "foundation/CRC32.h"
#include "value/SValue_Text.h"

namespace {

bool SameText(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return std::strcmp(a, b) == 0;
}

// Whether a stored key is exactly the given key, as the find-next walk asks.
bool ExactKeyMatch(const SValue& stored, const SValue* key) {
    if ((stored.kind & kValueKindMask) != key->kind) return false;
    switch (key->kind) {
        case VALUE_REAL: return stored.real == key->real;
        case VALUE_STRING: return SameText(stored.str, key->str);
        case VALUE_INT64: return stored.i64 == key->i64;
        default: return false;
    }
}

// The 8 payload bytes a non-text key hashes by.
uint64_t PayloadBits(const SValue& key) {
    switch (key.Kind()) {
        case VALUE_INT32: return static_cast<uint32_t>(key.i32);
        case VALUE_UNDEFINED: return 0;
        default: return static_cast<uint64_t>(key.i64);
    }
}

// The order of two keys of one kind in the key index: reals by value, texts
// by their bytes (texts equal in this order are then compared whole), other
// keys by their payload.
int KeyValueOrder(const SValue& a, const SValue& b) {
    switch (a.Kind()) {
        case VALUE_REAL: return (a.real > b.real) - (a.real < b.real);
        case VALUE_STRING:
            if (a.str == nullptr || b.str == nullptr) return (a.str != nullptr) - (b.str != nullptr);
            return Text_Order(a.str, b.str);
        default: {
            const uint64_t x = PayloadBits(a);
            const uint64_t y = PayloadBits(b);
            return (x > y) - (x < y);
        }
    }
}

}  // namespace

bool CDS_Map::SKeyOrder::operator()(const CDS_MapEntry* a, const CDS_MapEntry* b) const {
    ++*compared;
    if (a->m_hash != b->m_hash) return a->m_hash < b->m_hash;
    const uint32_t ka = a->key.Kind();
    const uint32_t kb = b->key.Kind();
    if (ka != kb) return ka < kb;
    if (const int c = KeyValueOrder(a->key, b->key)) return c < 0;
    return a->m_seq < b->m_seq;
}

bool CDS_Map::Indexable(const SValue& key) {
    switch (key.Kind()) {
        case VALUE_REAL: return !std::isnan(key.real);
        case VALUE_STRING:
        case VALUE_INT64:
        case VALUE_INT32:
        case VALUE_PTR:
        case VALUE_UNDEFINED: return true;
        default: return false;  // equal to no key, not even itself
    }
}

void CDS_Map::IndexEntry(CDS_MapEntry* entry) {
    if (!Indexable(entry->key)) return;
    if (m_keyIndex == nullptr) m_keyIndex = std::make_unique<KeyIndex>(SKeyOrder{&m_compared});
    m_keyIndex->insert(entry);
}

void CDS_Map::UnindexEntry(CDS_MapEntry* entry) {
    if (Indexable(entry->key)) m_keyIndex->erase(entry);
}

CDS_MapEntry* CDS_Map::FindIndexed(uint32_t hash, const SValue* key, bool exact) const {
    if (!Indexable(*key) || m_keyIndex == nullptr) return nullptr;  // (a chain of keys equal to none)
    // The entries of this hash and kind whose keys lie between two bounds:
    // the key itself, or for reals equal within the epsilon, the reals that
    // near it (each then compared as Find compares).
    CDS_MapEntry low;
    CDS_MapEntry high;
    low.key = *key;
    high.key = *key;
    low.m_hash = hash;
    if (key->Kind() == VALUE_REAL && !exact) {
        const double eps = g_ValueState.realEpsilon;
        if (!(eps > 0)) return nullptr;
        const double reach = eps * (1 + 1e-6);  // wider than rounding can make a difference
        low.key.real = key->real - reach;
        high.key.real = key->real + reach;
    }
    CDS_MapEntry* best = nullptr;
    for (auto it = m_keyIndex->lower_bound(&low); it != m_keyIndex->end(); ++it) {
        CDS_MapEntry* e = *it;
        if (e->m_hash != hash || e->key.Kind() != key->Kind() || KeyValueOrder(e->key, high.key) > 0) break;
        ++m_compared;
        const bool equal = exact ? ExactKeyMatch(e->key, key) : SValue_Equal(&e->key, key);
        if (equal && (best == nullptr || e->m_seq < best->m_seq)) best = e;
    }
    return best;
}

CDS_MapEntry* CDS_Map::FindInChain(const SIndexSlot& slot, const SValue* key, bool exact) const {
    if (slot.indexed) return FindIndexed(slot.hash, key, exact);
    for (CDS_MapEntry* e = slot.first; e != nullptr; e = e->m_sameHash) {
        ++m_compared;
        if (exact ? ExactKeyMatch(e->key, key) : SValue_Equal(&e->key, key)) return e;
    }
    return nullptr;
}

CDS_Map::CDS_Map(int32_t buckets) : m_mask(static_cast<uint32_t>(buckets >= 1 ? buckets : kDefaultBuckets) - 1) {}

CDS_Map::~CDS_Map() { DestroyMarkedValues(); }

uint32_t CDS_Map::HashKey(const SValue* key) {
    // Any string key hashes by its text, so equal texts always meet; other
    // keys by their 8 payload bytes, with the bytes a kind does not use zero.
    switch (key->kind & kValueKindMask) {
        case VALUE_STRING: return CRC32_String(key->str);
        case VALUE_INT32: {
            const uint64_t bits = static_cast<uint32_t>(key->i32);
            return CRC32_Buffer(&bits, sizeof bits);
        }
        case VALUE_UNDEFINED: {
            const uint64_t bits = 0;
            return CRC32_Buffer(&bits, sizeof bits);
        }
        default: return CRC32_Buffer(&key->i64, sizeof key->i64);
    }
}

size_t CDS_Map::Probe(uint32_t hash) const {
    const size_t mask = m_index.size() - 1;
    size_t i = hash & mask;
    while (m_index[i].first != nullptr && m_index[i].hash != hash) i = (i + 1) & mask;
    return i;
}

void CDS_Map::GrowIndex() {
    std::vector<SIndexSlot> old;
    old.swap(m_index);
    m_index.assign(old.empty() ? 16 : old.size() * 2, SIndexSlot{});
    for (const SIndexSlot& slot : old)
        if (slot.first != nullptr) m_index[Probe(slot.hash)] = slot;
}

uint32_t CDS_Map::RangeOf(uint32_t bucket) const {
    // Monotonic in the bucket: ranges in order hold buckets in order.
    return static_cast<uint32_t>((static_cast<uint64_t>(bucket) << m_rangeShift) / (static_cast<uint64_t>(m_mask) + 1));
}

void CDS_Map::LinkInRange(CDS_MapEntry* entry) {
    const uint32_t r = RangeOf(entry->m_bucket);
    SRange& range = m_ranges[r];
    // After the entries of its own and lower buckets (its sequence is the
    // newest of its bucket).
    CDS_MapEntry* after = range.last;
    while (after != nullptr && after->m_bucket > entry->m_bucket) after = after->m_prev;
    entry->m_prev = after;
    entry->m_next = after != nullptr ? after->m_next : range.first;
    if (entry->m_next != nullptr)
        entry->m_next->m_prev = entry;
    else
        range.last = entry;
    if (after != nullptr)
        after->m_next = entry;
    else
        range.first = entry;
    m_used[r >> 6] |= uint64_t{1} << (r & 63);
}

void CDS_Map::GrowDirectory() {
    // Twice the ranges; the entries, taken in order, go to the ends of their
    // new ranges and so stay in order.
    std::vector<CDS_MapEntry*> entries;
    entries.reserve(static_cast<size_t>(m_count));
    for (CDS_MapEntry* e = FindFirst(); e != nullptr; e = Next(e)) entries.push_back(e);
    m_rangeShift = m_ranges.empty() ? 3 : m_rangeShift + 1;
    m_ranges.assign(size_t{1} << m_rangeShift, SRange{});
    m_used.assign(((size_t{1} << m_rangeShift) + 63) / 64, 0);
    for (CDS_MapEntry* e : entries) LinkInRange(e);
}

void CDS_Map::ClearStorage() {
    m_index.clear();
    m_ranges.clear();
    m_used.clear();
    m_rangeShift = 0;
    m_hashes = 0;
    m_count = 0;
    m_keyIndex.reset();
    FreeSlabs();  // every entry is gone by now
}

CDS_MapEntry* CDS_Map::Find(const SValue* key) const { return FindHashed(key, HashKey(key)); }

CDS_MapEntry* CDS_Map::FindHashed(const SValue* key, uint32_t hash) const {
    if (m_index.empty()) return nullptr;
    return FindInChain(m_index[Probe(hash)], key, false);
}

void CDS_Map::Append(CDS_MapEntry* entry, uint32_t hash) {
    entry->m_hash = hash;
    entry->m_bucket = hash & m_mask;
    entry->m_seq = m_nextSeq++;
    entry->m_sameHash = nullptr;
    entry->m_sameHashPrev = nullptr;
    if (static_cast<size_t>(m_hashes + 1) * 2 > m_index.size()) GrowIndex();
    SIndexSlot& slot = m_index[Probe(hash)];
    if (slot.first == nullptr) {
        slot = SIndexSlot{};
        slot.first = entry;
        slot.last = entry;
        slot.hash = hash;
        slot.length = 1;
        ++m_hashes;
    } else {
        entry->m_sameHashPrev = slot.last;
        slot.last->m_sameHash = entry;
        slot.last = entry;
        slot.length = slot.length + 1;
        if (slot.indexed) {
            IndexEntry(entry);
        } else if (slot.length > kIndexedChain) {
            slot.indexed = 1;
            for (CDS_MapEntry* e = slot.first; e != nullptr; e = e->m_sameHash) IndexEntry(e);
        }
    }
    if (m_ranges.empty() ||
        (static_cast<size_t>(m_count) >= 2 * m_ranges.size() && m_ranges.size() <= static_cast<size_t>(m_mask)))
        GrowDirectory();
    LinkInRange(entry);
    ++m_count;
}

void CDS_Map::Unlink(CDS_MapEntry* entry) {
    const uint32_t r = RangeOf(entry->m_bucket);
    SRange& range = m_ranges[r];
    if (entry->m_prev != nullptr)
        entry->m_prev->m_next = entry->m_next;
    else
        range.first = entry->m_next;
    if (entry->m_next != nullptr)
        entry->m_next->m_prev = entry->m_prev;
    else
        range.last = entry->m_prev;
    if (range.first == nullptr) m_used[r >> 6] &= ~(uint64_t{1} << (r & 63));

    const size_t i = Probe(entry->m_hash);
    SIndexSlot& slot = m_index[i];
    if (slot.indexed) UnindexEntry(entry);
    if (slot.length > 1) {
        if (entry->m_sameHashPrev != nullptr)
            entry->m_sameHashPrev->m_sameHash = entry->m_sameHash;
        else
            slot.first = entry->m_sameHash;
        if (entry->m_sameHash != nullptr)
            entry->m_sameHash->m_sameHashPrev = entry->m_sameHashPrev;
        else
            slot.last = entry->m_sameHashPrev;
        slot.length = slot.length - 1;
    } else {
        // The hash leaves the index: later entries of its probe run move up
        // into the gap (linear probing's deletion, no tombstones).
        const size_t mask = m_index.size() - 1;
        size_t gap = i;
        for (size_t j = (i + 1) & mask; m_index[j].first != nullptr; j = (j + 1) & mask) {
            const size_t home = m_index[j].hash & mask;
            // Movable when its home is not within (gap, j].
            if (((j - home) & mask) >= ((j - gap) & mask)) {
                m_index[gap] = m_index[j];
                gap = j;
            }
        }
        m_index[gap] = SIndexSlot{};
        --m_hashes;
    }
    --m_count;
}

namespace {

// The length of a text that fits in an entry, or -1.
int InlineLength(const SValue* key) {
    if (key->Kind() != VALUE_STRING || key->str == nullptr) return -1;
    const size_t n = strnlen(key->str, CDS_MapEntry::kInlineText);
    return n < CDS_MapEntry::kInlineText ? static_cast<int>(n) : -1;
}

constexpr size_t kFirstSlab = 8;
constexpr size_t kLargestSlab = 4096;

}  // namespace

void CDS_Map::StoreKey(CDS_MapEntry* e, const SValue* key) {
    if (key == &e->key) return;
    const bool wasInline = e->key.Kind() == VALUE_STRING && e->key.str == e->m_text;
    const int length = InlineLength(key);
    if (length < 0 && key->Kind() != VALUE_STRING) {  // not a text: as any slot
        if (wasInline) e->key = SValue{};
        DS_SlotCopy(&e->key, key);
        return;
    }
    // The new text is copied before the old one goes: it may be the same.
    const SValue old = e->key;
    e->key.kind = key->kind;
    if (length >= 0) {
        std::memmove(e->m_text, key->str, static_cast<size_t>(length) + 1);
        e->key.str = e->m_text;
    } else {
        e->key.str = VM_StrDup(key->str);
    }
    if (!wasInline) {
        SValue released = old;
        DS_SlotRelease(&released);
    }
}

CDS_MapEntry* CDS_Map::TakeEntry() {
    CDS_MapEntry* e = m_freeEntries;
    if (e != nullptr) {
        m_freeEntries = e->m_next;
    } else {
        if (m_slabUsed == m_slabSize) {
            // Each slab twice the last: few blocks, and a small map stays small.
            m_slabSize = m_slabSize == 0 ? kFirstSlab : std::min(m_slabSize * 2, kLargestSlab);
            m_slabs.push_back(static_cast<CDS_MapEntry*>(::operator new(m_slabSize * sizeof(CDS_MapEntry))));
            m_slabUsed = 0;
        }
        e = m_slabs.back() + m_slabUsed++;
    }
    e = new (e) CDS_MapEntry;
    e->key = SValue{};
    e->value = SValue{};
    return e;
}

CDS_MapEntry* CDS_Map::NewEntry(const SValue* key, const SValue* value) {
    CDS_MapEntry* e = TakeEntry();
    StoreKey(e, key);
    DS_SlotCopy(&e->value, value);
    return e;
}

CDS_MapEntry* CDS_Map::AdoptEntry(SValue* key, SValue* value) {
    CDS_MapEntry* e = TakeEntry();
    if (InlineLength(key) >= 0) {
        StoreKey(e, key);
        DS_SlotRelease(key);
    } else {
        e->key = *key;
        DS_SlotMoved(&e->key, key);
    }
    e->value = *value;
    DS_SlotMoved(&e->value, value);
    *key = SValue{};
    *value = SValue{};
    return e;
}

void CDS_Map::DeleteEntry(CDS_MapEntry* e) {
    if (e->key.Kind() == VALUE_STRING && e->key.str == e->m_text)
        e->key = SValue{};
    else
        DS_SlotRelease(&e->key);
    DS_SlotRelease(&e->value);
    e->m_next = m_freeEntries;
    m_freeEntries = e;
}

void CDS_Map::FreeSlabs() {
    for (CDS_MapEntry* slab : m_slabs) ::operator delete(slab);
    m_slabs.clear();
    m_slabUsed = 0;
    m_slabSize = 0;
    m_freeEntries = nullptr;
}

bool CDS_Map::Add(const SValue* key, const SValue* value) {
    const uint32_t hash = HashKey(key);
    if (FindHashed(key, hash) != nullptr) return false;
    Append(NewEntry(key, value), hash);
    return true;
}

bool CDS_Map::AddKeyValue(const char* key, double real, const char* text) {
    SValue k{};
    k.kind = VALUE_STRING;
    k.str = const_cast<char*>(key);
    SValue v{};
    if (text != nullptr) {
        // A value of its own: the caller's text may be any bytes, and the map
        // shares a value's text rather than copying it.
        v.kind = VALUE_STRING;
        v.str = VM_StrDup(text);
    } else {
        v.kind = VALUE_REAL;
        v.real = real;
    }
    const bool added = Add(&k, &v);  // the key is copied; the text stays the caller's
    DS_SlotRelease(&v);
    return added;
}

void CDS_Map::Set(const SValue* key, const SValue* value, SValue* previous) {
    const uint32_t hash = HashKey(key);
    if (CDS_MapEntry* e = FindHashed(key, hash)) {
        if (previous != nullptr) DS_SlotCopy(previous, &e->value);
        // Equal keys share the hash, so the entry stays where it is (and in
        // its chain's key index, under its new key).
        const bool indexed = m_index[Probe(hash)].indexed;
        if (indexed) UnindexEntry(e);
        StoreKey(e, key);
        if (indexed) IndexEntry(e);
        DS_SlotCopy(&e->value, value);
        return;
    }
    if (previous != nullptr) DS_SlotCopy(previous, value);
    Append(NewEntry(key, value), hash);
}

bool CDS_Map::Replace(const SValue* key, const SValue* value) {
    if (CDS_MapEntry* e = Find(key)) {
        DS_SlotCopy(&e->value, value);
        return true;
    }
    Add(key, value);
    return false;
}

bool CDS_Map::Delete(const SValue* key) {
    CDS_MapEntry* e = Find(key);
    if (e == nullptr) return false;
    Unlink(e);
    DeleteEntry(e);
    return true;
}

CDS_MapEntry* CDS_Map::FirstFrom(size_t range) const {
    for (size_t w = range >> 6; w < m_used.size(); ++w) {
        uint64_t bits = m_used[w];
        if (w == range >> 6) bits &= ~uint64_t{0} << (range & 63);
        if (bits != 0) return m_ranges[w * 64 + static_cast<size_t>(__builtin_ctzll(bits))].first;
    }
    return nullptr;
}

CDS_MapEntry* CDS_Map::LastBefore(size_t range) const {
    for (size_t w = (range + 63) >> 6; w-- > 0;) {
        uint64_t bits = m_used[w];
        if (w == range >> 6) bits &= (uint64_t{1} << (range & 63)) - 1;
        if (bits != 0) return m_ranges[w * 64 + 63 - static_cast<size_t>(__builtin_clzll(bits))].last;
    }
    return nullptr;
}

CDS_MapEntry* CDS_Map::FindFirst() const { return FirstFrom(0); }

CDS_MapEntry* CDS_Map::FindLast() const { return LastBefore(m_ranges.size()); }

CDS_MapEntry* CDS_Map::Next(const CDS_MapEntry* entry) const {
    if (entry->m_next != nullptr) return entry->m_next;
    return FirstFrom(static_cast<size_t>(RangeOf(entry->m_bucket)) + 1);
}

CDS_MapEntry* CDS_Map::Previous(const CDS_MapEntry* entry) const {
    if (entry->m_prev != nullptr) return entry->m_prev;
    return LastBefore(RangeOf(entry->m_bucket));
}

CDS_MapEntry* CDS_Map::FirstExact(const SValue* key) const {
    // Only entries whose hash is that of the key can match it exactly, except
    // that the real 0 also matches -0, whose bits (and hash) differ.
    CDS_MapEntry* best = nullptr;
    auto consider = [&](uint32_t hash) {
        if (m_index.empty()) return;
        CDS_MapEntry* e = FindInChain(m_index[Probe(hash)], key, true);
        if (e != nullptr && (best == nullptr || e->m_bucket < best->m_bucket ||
                             (e->m_bucket == best->m_bucket && e->m_seq < best->m_seq)))
            best = e;
    };
    if (key->kind != VALUE_REAL && key->kind != VALUE_STRING && key->kind != VALUE_INT64) return nullptr;
    consider(HashKey(key));
    if (key->kind == VALUE_REAL && key->real == 0) {
        SValue other = *key;
        other.real = -key->real;
        consider(HashKey(&other));
    }
    return best;
}

CDS_MapEntry* CDS_Map::FindNext(const SValue* key) const {
    const CDS_MapEntry* e = FirstExact(key);
    return e == nullptr ? nullptr : Next(e);
}

CDS_MapEntry* CDS_Map::FindPrevious(const SValue* key) const {
    const CDS_MapEntry* e = FirstExact(key);
    return e == nullptr ? nullptr : Previous(e);
}

void CDS_Map::DestroyEntries() {
    for (CDS_MapEntry* e = FindFirst(); e != nullptr;) {
        CDS_MapEntry* next = Next(e);
        DeleteEntry(e);
        e = next;
    }
    ClearStorage();
}

void CDS_Map::DestroyMarkedValues() {
    // One walk: a marked value's container is put aside for destruction at
    // the end of the scope, then its entry goes.
    m_clearing = true;
    {
        CDS_NestedDestroyScope scope;
        for (CDS_MapEntry* e = FindFirst(); e != nullptr;) {
            CDS_MapEntry* next = Next(e);
            if (DS_IsMarked(e->value)) DS_DestroyMarkedValue(&e->value);
            DeleteEntry(e);
            e = next;
        }
        ClearStorage();
    }
    m_clearing = false;
}

void CDS_Map::Copy(const CDS_Map* source) {
    if (source == this || source == nullptr) return;
    DestroyEntries();
    for (const CDS_MapEntry* e = source->FindFirst(); e != nullptr; e = source->Next(e))
        Append(NewEntry(&e->key, &e->value), e->m_hash);
}
