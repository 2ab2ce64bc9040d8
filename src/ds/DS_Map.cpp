// The ds_map container.
#include "ds/DS_Map.h"

#include <cstring>

#include "foundation/CRC32.h"
#include "ds/DS_Value.h"

namespace {

bool SameText(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return std::strcmp(a, b) == 0;
}

// Whether a stored key is exactly the given key, as the find-next walk asks.
bool ExactKeyMatch(const SValue& stored, const SValue* key) {
    if ((stored.kind & kValueKindMask) != key->kind) return false;
    switch (key->kind) {
        case VALUE_REAL:
            return stored.real == key->real;
        case VALUE_STRING:
            return SameText(stored.str, key->str);
        case VALUE_INT64:
            return stored.i64 == key->i64;
        default:
            return false;
    }
}

}  // namespace

CDS_Map::CDS_Map(int32_t buckets) : m_mask(static_cast<uint32_t>(buckets >= 1 ? buckets : kDefaultBuckets) - 1) {}

CDS_Map::~CDS_Map() { DestroyMarkedValues(); }

uint32_t CDS_Map::HashKey(const SValue* key) {
    // Any string key hashes by its text, so equal texts always meet; other
    // keys by their 8 payload bytes, with the bytes a kind does not use zero.
    switch (key->kind & kValueKindMask) {
        case VALUE_STRING:
            return CRC32_String(key->str);
        case VALUE_INT32: {
            const uint64_t bits = static_cast<uint32_t>(key->i32);
            return CRC32_Buffer(&bits, sizeof bits);
        }
        case VALUE_UNDEFINED: {
            const uint64_t bits = 0;
            return CRC32_Buffer(&bits, sizeof bits);
        }
        default:
            return CRC32_Buffer(&key->i64, sizeof key->i64);
    }
}

CDS_MapEntry* CDS_Map::Find(const SValue* key) const {
    auto it = m_byHash.find(HashKey(key));
    if (it == m_byHash.end()) return nullptr;
    for (CDS_MapEntry* e = it->second; e != nullptr; e = e->m_sameHash)
        if (SValue_Equal(&e->key, key)) return e;
    return nullptr;
}

void CDS_Map::Append(CDS_MapEntry* entry, uint32_t hash) {
    entry->m_hash = hash;
    entry->m_bucket = hash & m_mask;
    entry->m_seq = m_nextSeq++;
    entry->m_next = nullptr;
    entry->m_sameHash = nullptr;
    SBucket& b = m_buckets[entry->m_bucket];
    entry->m_prev = b.last;
    if (b.last != nullptr)
        b.last->m_next = entry;
    else
        b.first = entry;
    b.last = entry;
    auto [it, inserted] = m_byHash.try_emplace(hash, entry);
    if (!inserted) {
        CDS_MapEntry* e = it->second;
        while (e->m_sameHash != nullptr)
            e = e->m_sameHash;
        e->m_sameHash = entry;
    }
    ++m_count;
}

void CDS_Map::Unlink(CDS_MapEntry* entry) {
    auto bit = m_buckets.find(entry->m_bucket);
    SBucket& b = bit->second;
    if (entry->m_prev != nullptr)
        entry->m_prev->m_next = entry->m_next;
    else
        b.first = entry->m_next;
    if (entry->m_next != nullptr)
        entry->m_next->m_prev = entry->m_prev;
    else
        b.last = entry->m_prev;
    if (b.first == nullptr) m_buckets.erase(bit);

    auto hit = m_byHash.find(entry->m_hash);
    if (hit->second == entry) {
        if (entry->m_sameHash != nullptr)
            hit->second = entry->m_sameHash;
        else
            m_byHash.erase(hit);
    } else {
        CDS_MapEntry* e = hit->second;
        while (e->m_sameHash != entry)
            e = e->m_sameHash;
        e->m_sameHash = entry->m_sameHash;
    }
    --m_count;
}

static CDS_MapEntry* NewEntry(const SValue* key, const SValue* value) {
    auto* e = new CDS_MapEntry;
    e->key = SValue{};
    e->value = SValue{};
    DS_SlotCopy(&e->key, key);
    DS_SlotCopy(&e->value, value);
    return e;
}

static void DeleteEntry(CDS_MapEntry* e) {
    DS_SlotRelease(&e->key);
    DS_SlotRelease(&e->value);
    delete e;
}

bool CDS_Map::Add(const SValue* key, const SValue* value) {
    if (Find(key) != nullptr) return false;
    Append(NewEntry(key, value), HashKey(key));
    return true;
}

bool CDS_Map::AddKeyValue(const char* key, double real, const char* text) {
    SValue k{};
    k.kind = VALUE_STRING;
    k.str = const_cast<char*>(key);
    SValue v{};
    if (text != nullptr) {
        v.kind = VALUE_STRING;
        v.str = const_cast<char*>(text);
    } else {
        v.kind = VALUE_REAL;
        v.real = real;
    }
    return Add(&k, &v);  // Add copies both; the texts stay the caller's
}

void CDS_Map::Set(const SValue* key, const SValue* value, SValue* previous) {
    if (CDS_MapEntry* e = Find(key)) {
        if (previous != nullptr) DS_SlotCopy(previous, &e->value);
        // Equal keys share the hash, so the entry stays where it is.
        DS_SlotCopy(&e->key, key);
        DS_SlotCopy(&e->value, value);
        return;
    }
    if (previous != nullptr) DS_SlotCopy(previous, value);
    Append(NewEntry(key, value), HashKey(key));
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

CDS_MapEntry* CDS_Map::FindFirst() const { return m_buckets.empty() ? nullptr : m_buckets.begin()->second.first; }

CDS_MapEntry* CDS_Map::FindLast() const { return m_buckets.empty() ? nullptr : m_buckets.rbegin()->second.last; }

CDS_MapEntry* CDS_Map::Next(const CDS_MapEntry* entry) const {
    if (entry->m_next != nullptr) return entry->m_next;
    auto it = m_buckets.upper_bound(entry->m_bucket);
    return it == m_buckets.end() ? nullptr : it->second.first;
}

CDS_MapEntry* CDS_Map::Previous(const CDS_MapEntry* entry) const {
    if (entry->m_prev != nullptr) return entry->m_prev;
    auto it = m_buckets.find(entry->m_bucket);
    if (it == m_buckets.begin()) return nullptr;
    return std::prev(it)->second.last;
}

CDS_MapEntry* CDS_Map::FirstExact(const SValue* key) const {
    // Only entries whose hash is that of the key can match it exactly, except
    // that the real 0 also matches -0, whose bits (and hash) differ.
    CDS_MapEntry* best = nullptr;
    auto consider = [&](uint32_t hash) {
        auto it = m_byHash.find(hash);
        if (it == m_byHash.end()) return;
        for (CDS_MapEntry* e = it->second; e != nullptr; e = e->m_sameHash) {
            if (!ExactKeyMatch(e->key, key)) continue;
            if (best == nullptr || e->m_bucket < best->m_bucket ||
                (e->m_bucket == best->m_bucket && e->m_seq < best->m_seq))
                best = e;
            return;
        }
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
    for (auto& [bucket, b] : m_buckets) {
        CDS_MapEntry* e = b.first;
        while (e != nullptr) {
            CDS_MapEntry* next = e->m_next;
            DeleteEntry(e);
            e = next;
        }
    }
    m_buckets.clear();
    m_byHash.clear();
    m_count = 0;
}

void CDS_Map::DestroyMarkedValues() {
    m_clearing = true;
    {
        CDS_NestedDestroyScope scope;
        for (CDS_MapEntry* e = FindFirst(); e != nullptr; e = Next(e))
            DS_DestroyMarkedValue(&e->value);
        DestroyEntries();
    }
    m_clearing = false;
}

void CDS_Map::Copy(const CDS_Map* source) {
    if (source == this || source == nullptr) return;
    DestroyEntries();
    for (const CDS_MapEntry* e = source->FindFirst(); e != nullptr; e = source->Next(e))
        Append(NewEntry(&e->key, &e->value), e->m_hash);
}
