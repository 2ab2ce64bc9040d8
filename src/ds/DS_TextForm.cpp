// Writing and reading the text forms of the ds_* containers.
#include "ds/DS_TextForm.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "ds/DS_Grid.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Priority.h"
#include "ds/DS_Queue.h"
#include "ds/DS_Stack.h"
#include "ds/DS_Value.h"
#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"
#include "value/SValueArray.h"
#include "value/SValue_Walk.h"

namespace {

// Turns containers into text and back. Writing sends values through one recursive encoder into a
// stream that becomes hexadecimal text, with one budget spent across the whole container. Reading
// decodes and checks the magic, parses every value into temporary storage, and only then clears
// the container and moves the values in, so a refused text changes nothing. Maps go their own way:
// they build and parse a plain string of fields, using neither the stream nor the budget.
constexpr uint32_t kMarkBits = VALUE_FLAG_DS_LIST | VALUE_FLAG_DS_MAP;
const char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Makes the result a string that owns the text (a memory-manager block).
void SetResultText(SValue* result, char* text) {
    DS_SlotRelease(result);
    result->i64 = 0;
    result->str = text;
    result->kind = VALUE_STRING;
}

char* NewText(const char* bytes, size_t n) {
    auto* t = static_cast<char*>(MEM_ALLOC_RAW(n + 1));
    if (n != 0) std::memcpy(t, bytes, n);
    t[n] = '\0';
    return t;
}

void WriteValue(CStream* s, const SValue* v, int depth, CWalkBudget& budget) {
    // A spent budget leaves the stream cut off in the middle of a form; that does no harm because
    // FinishHex then discards the stream.
    if (!budget.Element()) return;
    s->WriteInteger(static_cast<int>(v->kind));
    switch (v->kind) {
        case VALUE_REAL: s->WriteReal(v->real); break;
        case VALUE_STRING:
            if (!budget.Bytes(VM_TextLength(v->str))) return;
            s->WriteString(v->str);
            break;
        case VALUE_ARRAY: {
            const SValueArray* a = v->arr;
            if (a == nullptr || a->rows == nullptr || depth >= kDSMaxArrayDepth - 1) {
                s->WriteInteger(0);  // no block, or nested past the bound (a cycle)
                break;
            }
            // The row count comes first, then each row as its length and elements, which is the
            // order ArrayValue reads them back in.
            s->WriteInteger(a->rowCount);
            for (int32_t r = 0; r < a->rowCount; ++r) {
                const SValueArrayRow& row = a->rows[r];
                // A row without elements is written with length 0, whatever its length field says.
                const int32_t n = row.elements != nullptr ? row.length : 0;
                s->WriteInteger(n);
                for (int32_t i = 0; i < n && !budget.Spent(); ++i) WriteValue(s, &row.elements[i], depth + 1, budget);
            }
            break;
        }
        default: break;  // other kinds and marked reals: the kind word alone
    }
}

// The text of a finished stream; an empty one, with the refusal reported,
// when the walk passed its budget.
void FinishHex(CStream* s, SValue* result, CWalkBudget& budget) {
    // Tested before the hexadecimal text is made, so a form that was cut short is never handed out
    // as if it were whole.
    if (budget.Spent()) {
        budget.Refuse();
        SetResultText(result, NewText("", 0));
        return;
    }
    char* text = nullptr;
    s->ToHexString(&text);
    SetResultText(result, text != nullptr ? text : NewText("", 0));
}

// Bounds-checked reading of a decoded hexadecimal text.
class CTextReader {
public:
    explicit CTextReader(bool legacy) : m_legacy(legacy) {}

    // Decodes the text and checks the magic. Every character must be a
    // hexadecimal digit, in pairs.
    bool Open(const char* text, int32_t magic) {
        if (text == nullptr) return false;
        // Checking the digits first means the stream only decodes whole bytes. A queue's text
        // starts with "C9000000", the bytes C9 00 00 00, which read as 201.
        size_t n = 0;
        for (; text[n] != '\0'; ++n)
            if (HexValue(text[n]) < 0) return false;
        if (n == 0 || n % 2 != 0) return false;
        m_stream.FromHexString(text);
        int32_t m = 0;
        return Int(&m) && m == magic;
    }

    CStream* Stream() { return &m_stream; }
    // The fewest bytes one value takes.
    int64_t MinValueBytes() const { return m_legacy ? 16 : 4; }

    int64_t Remaining() const { return m_stream.GetSize() - m_stream.GetPosition(); }

    bool Int(int32_t* out) {
        if (Remaining() < 4) return false;
        *out = m_stream.ReadInteger();
        return true;
    }

    // A count that is not negative and whose items, at bytesPerItem each,
    // fit the bytes that remain.
    bool Count(int32_t* out, int64_t bytesPerItem) {
        // Int has already consumed the count itself, so only the bytes after it are compared. With
        // 10 bytes left, a count of 3 at 4 bytes each needs 12 and is refused before anything is
        // allocated. The product is taken in 64 bits so that a large count cannot wrap round.
        return Int(out) && *out >= 0 && static_cast<int64_t>(*out) * bytesPerItem <= Remaining();
    }

    bool Real(double* out) {
        if (Remaining() < 8) return false;
        *out = m_stream.ReadReal();
        return true;
    }

    // A string item; length 0 gives no text.
    bool Text(char** out) {
        int32_t n = 0;
        if (!Count(&n, 1)) return false;
        *out = nullptr;
        if (n == 0) return true;
        // The extra byte holds the terminator, which the stream does not carry. The caller owns
        // the block from here on.
        auto* t = static_cast<char*>(MEM_ALLOC_RAW(static_cast<size_t>(n) + 1));
        m_stream.ReadBuffer(t, n);
        t[n] = '\0';
        *out = t;
        return true;
    }

    bool Value(SValue* slot, int depth) {
        DS_SlotRelease(slot);
        // With a zero payload, a string whose length or bytes fail to read leaves a null pointer
        // in the slot rather than a stale one.
        slot->i64 = 0;
        return m_legacy ? LegacyValue(slot) : CurrentValue(slot, depth);
    }

private:
    bool CurrentValue(SValue* slot, int depth) {
        int32_t k = 0;
        if (!Int(&k)) return false;
        const auto kind = static_cast<uint32_t>(k);
        // Accepts a kind made of mark bits and nothing else; a mark combined with another kind
        // falls through to the switch and is refused there.
        if ((kind & ~kMarkBits) == 0 && (kind & kMarkBits) != 0) {
            slot->kind = VALUE_REAL;  // the id is not stored: a plain real 0
            return true;
        }
        switch (kind) {
            case VALUE_REAL: slot->kind = VALUE_REAL; return Real(&slot->real);
            case VALUE_STRING: slot->kind = VALUE_STRING; return Text(&slot->str);
            case VALUE_ARRAY: return ArrayValue(slot, depth);
            // The writer stores no payload for these kinds, so only the kind is restored and no
            // further bytes are consumed.
            case VALUE_INT64:
            case VALUE_INT32:
            case VALUE_UNDEFINED:
            case VALUE_PTR: slot->kind = kind; return true;
            default: return false;
        }
    }

    bool ArrayValue(SValue* slot, int depth) {
        // Depth 0 is a value held directly by the container, so levels 0 to 31 are accepted. The
        // writer puts an empty array at level 31, which keeps its own output within this bound.
        if (depth >= kDSMaxArrayDepth) return false;
        // Each row takes at least its 4-byte length word, so 4 bytes per row bounds the row count.
        int32_t rows = 0;
        // Game arrays never hold more rows, nor rows longer, than a packed
        // index can address.
        if (!Count(&rows, 4) || rows > INT32_MAX / kArrayRowStride + 1) return false;
        // The array is attached to the slot before its rows are read, so a failure further on
        // leaves the partial array reachable and it is released together with the slot.
        SValueArray* a = SValueArray_New(slot);
        slot->arr = a;
        slot->kind = VALUE_ARRAY;
        if (rows == 0) return true;
        // Empty rows are skipped in the loop, so the number of rows has to be settled here or
        // empty rows at the end would be lost.
        SValueArray_EnsureRow(a, rows - 1, 0);
        for (int32_t r = 0; r < rows; ++r) {
            int32_t n = 0;
            // The count is held against the remaining bytes for every row, so a short text cannot
            // ask for a long row.
            if (!Count(&n, MinValueBytes()) || n > kArrayRowStride) return false;
            if (n == 0) continue;
            SValueArray_EnsureRow(a, r, n);
            SValue* elements = a->rows[r].elements;
            for (int32_t i = 0; i < n; ++i)
                if (!CurrentValue(&elements[i], depth + 1)) return false;
        }
        return true;
    }

    bool LegacyValue(SValue* slot) {
        int32_t k = 0;
        double d = 0;
        char* text = nullptr;
        // All three fields are read whatever the kind is, which keeps the reader at the start of
        // the next value. The text comes last, so a failure here has no allocated text to free.
        if (!Int(&k) || !Real(&d) || !Text(&text)) return false;
        const auto kind = static_cast<uint32_t>(k);
        bool ok = true;
        if (kind == VALUE_REAL || ((kind & ~kMarkBits) == 0 && (kind & kMarkBits) != 0)) {
            slot->kind = VALUE_REAL;
            slot->real = d;
        } else if (kind == VALUE_STRING) {
            slot->kind = VALUE_STRING;
            slot->str = text;
            // The slot owns the text now; clearing the local pointer keeps the release below from
            // freeing it.
            text = nullptr;
        } else if (kind == VALUE_ARRAY || kind == VALUE_UNDEFINED) {
            slot->kind = VALUE_UNDEFINED;  // the older form carries no array
        } else if (kind == VALUE_INT64 || kind == VALUE_INT32 || kind == VALUE_PTR) {
            slot->kind = kind;
        } else {
            ok = false;
        }
        // Frees text that came with a kind other than string, and text read before an unknown kind
        // was refused.
        MEM_FREE(text);
        return ok;
    }

    CStream m_stream;
    bool m_legacy;
};

// Values read ahead of changing a container; freed unless moved in.
class CReadValues {
public:
    // The vector gets its full size at once and never grows, so the address an array records as
    // its owner while being read is still valid when MoveTo compares it.
    explicit CReadValues(int64_t n) : m_values(static_cast<size_t>(n)) {}
    ~CReadValues() {
        // Values that were moved out have been reset to a default SValue, so only those still held
        // here have contents to free.
        for (SValue& v : m_values) SValue_Free(&v);
    }
    CReadValues(const CReadValues&) = delete;
    CReadValues& operator=(const CReadValues&) = delete;

    // Stops at the first bad value. Callers must see true before they touch the container; on
    // false the destructor frees whatever was read.
    bool ReadAll(CTextReader& reader) {
        for (SValue& v : m_values)
            if (!reader.Value(&v, 0)) return false;
        return true;
    }
    SValue* At(int64_t i) { return &m_values[static_cast<size_t>(i)]; }

    // Moves value i into the slot (whose old value is released); an array
    // read for value i names the slot as its owner.
    void MoveTo(int64_t i, SValue* slot) {
        SValue* v = At(i);
        DS_SlotRelease(slot);
        *slot = *v;
        // Only the outermost array needs this: arrays nested in its rows sit in element slots that
        // do not move.
        if (slot->kind == VALUE_ARRAY && slot->arr != nullptr && slot->arr->owner == v) slot->arr->owner = slot;
        *v = SValue{};
    }

private:
    std::vector<SValue> m_values;
};

}  // namespace

bool DS_WriteValue(CStream* stream, const SValue* value, CWalkBudget& budget) {
    WriteValue(stream, value, 0, budget);
    // Judged after the value is written, so false also covers a budget that ran out somewhere
    // inside a nested array.
    return !budget.Spent();
}

bool DS_ReadValue(SValue* slot, CStream* stream, bool legacy) {
    const int64_t remaining = stream->GetSize() - stream->GetPosition();
    CTextReader reader(legacy);
    bool ok = false;
    if (remaining > 0 && stream->GetPosition() >= 0) {
        // Read through a borrowed view of what remains of the caller's stream.
        CStream* view = reader.Stream();
        view->CopyFrom(stream, remaining, true);
        view->SetPosition(0);
        ok = reader.Value(slot, 0);
        // Puts the caller's stream just past the value, relying on the copy having advanced it by
        // the bytes taken. From position 20 of 100, the view holds 80 bytes and the stream stands
        // at 100; after a 12-byte real it goes to 100 - 80 + 12 = 32. This is done on failure too.
        stream->SetPosition(stream->GetPosition() - view->GetSize() + view->GetPosition());
    }
    if (!ok) SValue_Free(slot);
    return ok;
}

// --- Stack -------------------------------------------------------------------

void CDS_Stack::Write(SValue* result) const {
    CStream s;
    CWalkBudget budget;
    s.WriteInteger(DS_MAGIC_STACK);
    // Only the live values follow, bottom first; popped values still lying above the count are
    // left out.
    s.WriteInteger(m_count);
    for (int32_t i = 0; i < m_count; ++i)
        if (!DS_WriteValue(&s, &m_slots[i], budget)) break;
    FinishHex(&s, result, budget);
}

bool CDS_Stack::Read(const char* text, bool legacy) {
    CTextReader r(legacy);
    int32_t count = 0;
    if (!r.Open(text, DS_MAGIC_STACK) || !r.Count(&count, r.MinValueBytes())) return false;
    CReadValues values(count);
    // Last point of refusal. Up to here the stack is untouched, and the later steps no longer
    // depend on the text.
    if (!values.ReadAll(r)) return false;
    Clear();
    // Clear left no array behind, so an empty stack keeps a null one and growth starts from
    // nothing.
    if (count > 0) m_slots = DS_GrowSlots(nullptr, count);
    m_capacity = count;
    m_count = count;
    for (int32_t i = 0; i < count; ++i) values.MoveTo(i, &m_slots[i]);
    return true;
}

// --- Queue -------------------------------------------------------------------

void CDS_Queue::Write(SValue* result) const {
    CStream s;
    CWalkBudget budget;
    s.WriteInteger(DS_MAGIC_QUEUE);
    s.WriteInteger(m_tail);
    s.WriteInteger(m_head);
    s.WriteInteger(m_capacity);
    // Covers the whole capacity rather than head to tail, so the indices written above keep their
    // meaning when read back.
    for (int32_t i = 0; i < m_capacity; ++i)
        if (!DS_WriteValue(&s, &m_slots[i], budget)) break;
    FinishHex(&s, result, budget);
}

bool CDS_Queue::Read(const char* text, bool legacy) {
    CTextReader r(legacy);
    int32_t tail = 0, head = 0, capacity = 0;
    // Tail comes before head, as in Write. Only the capacity is tied to the remaining bytes, since
    // it is the number of values that follow.
    if (!r.Open(text, DS_MAGIC_QUEUE) || !r.Int(&tail) || !r.Int(&head) || !r.Count(&capacity, r.MinValueBytes()))
        return false;
    // Establishes 0 <= head <= tail <= capacity. With head 2, tail 5 and capacity 16 the queue has
    // three live values, in slots 2 to 4, and sixteen values are read.
    if (head < 0 || head > tail || tail > capacity) return false;
    CReadValues values(capacity);
    if (!values.ReadAll(r)) return false;
    Clear();
    // Clear keeps the queue's array, so the block is reused when it is already large enough.
    m_slots = DS_GrowSlots(m_slots, capacity);
    for (int32_t i = 0; i < capacity; ++i) values.MoveTo(i, &m_slots[i]);
    m_capacity = capacity;
    m_head = head;
    m_tail = tail;
    return true;
}

// --- List --------------------------------------------------------------------

void CDS_List::Write(SValue* result) const {
    CStream s;
    CWalkBudget budget;
    s.WriteInteger(DS_MAGIC_LIST);
    s.WriteInteger(m_count);
    // A marked value goes out as its kind word alone, so neither the nested list or map nor its id
    // travels with the text.
    for (int32_t i = 0; i < m_count; ++i)
        if (!DS_WriteValue(&s, &m_slots[i], budget)) break;
    FinishHex(&s, result, budget);
}

bool CDS_List::Read(const char* text, bool legacy) {
    CTextReader r(legacy);
    int32_t count = 0;
    if (!r.Open(text, DS_MAGIC_LIST) || !r.Count(&count, r.MinValueBytes())) return false;
    CReadValues values(count);
    // Has to succeed before Clear, since the nested containers destroyed there could not be
    // brought back.
    if (!values.ReadAll(r)) return false;
    Clear();  // destroys the nested containers of marked values
    m_slots = DS_GrowSlots(m_slots, count);
    for (int32_t i = 0; i < count; ++i) values.MoveTo(i, &m_slots[i]);
    m_capacity = count;
    m_count = count;
    return true;
}

// --- Priority ----------------------------------------------------------------

void CDS_Priority::Write(SValue* result) const {
    CStream s;
    CWalkBudget budget;
    s.WriteInteger(DS_MAGIC_PRIORITY);
    s.WriteInteger(m_count);
    // All priorities go first and then all values, not in pairs: two entries are written as p0 p1
    // v0 v1.
    for (int32_t i = 0; i < m_count; ++i)
        if (!DS_WriteValue(&s, &m_priorities[i], budget)) break;
    for (int32_t i = 0; i < m_count; ++i)
        if (!DS_WriteValue(&s, &m_values[i], budget)) break;
    FinishHex(&s, result, budget);
}

bool CDS_Priority::Read(const char* text, bool legacy) {
    CTextReader r(legacy);
    int32_t count = 0;
    // Every entry needs two values, so the count is checked against twice the smallest value size.
    if (!r.Open(text, DS_MAGIC_PRIORITY) || !r.Count(&count, 2 * r.MinValueBytes())) return false;
    CReadValues values(2 * static_cast<int64_t>(count));
    if (!values.ReadAll(r)) return false;
    Clear();
    if (count > 0) {
        m_priorities = DS_GrowSlots(nullptr, count);
        m_values = DS_GrowSlots(nullptr, count);
    }
    for (int32_t i = 0; i < count; ++i) values.MoveTo(i, &m_priorities[i]);
    // The second half of what was read: with count 2, the values are items 2 and 3.
    for (int32_t i = 0; i < count; ++i) values.MoveTo(count + i, &m_values[i]);
    m_count = count;
    m_valueCapacity = count;
    m_priorityCapacity = count;
    return true;
}

// --- Grid --------------------------------------------------------------------

void CDS_Grid::Write(SValue* result) const {
    CStream s;
    CWalkBudget budget;
    s.WriteInteger(DS_MAGIC_GRID);
    s.WriteInteger(m_width);
    s.WriteInteger(m_height);
    // Without cells the text ends after the two dimensions. The break leaves only the inner loop,
    // which is why the outer one tests the budget as well.
    if (m_cells != nullptr)
        for (int32_t x = 0; x < m_width && !budget.Spent(); ++x)
            for (int32_t y = 0; y < m_height; ++y)
                if (!DS_WriteValue(&s, GetCell(x, y), budget)) break;
    FinishHex(&s, result, budget);
}

bool CDS_Grid::Read(const char* text, bool legacy) {
    CTextReader r(legacy);
    int32_t width = 0, height = 0;
    if (!r.Open(text, DS_MAGIC_GRID) || !r.Int(&width) || !r.Int(&height)) return false;
    // The dimensions are vetted before they are multiplied, and the product is then formed in 64
    // bits.
    if (!SizeAllowed(width, height)) return false;
    const int64_t cells = static_cast<int64_t>(width) * height;
    if (cells * r.MinValueBytes() > r.Remaining()) return false;
    CReadValues values(cells);
    if (!values.ReadAll(r)) return false;
    // First change to the grid; everything that can be refused has been checked by now.
    SetSize(width, height);
    if (cells == 0) return true;  // no cells, whatever the other dimension
    int64_t i = 0;
    // Same order as Write, with y running fastest: in a grid 2 wide and 3 high, cell (1, 0) is
    // value 3.
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y) values.MoveTo(i++, GetCell(x, y));
    return true;
}

// --- Map ---------------------------------------------------------------------

namespace {

bool IsMapText(const SValue* v) { return (v->kind & kValueKindMask) == VALUE_STRING; }

void AppendField(std::string& out, const SValue* v) {
    if (IsMapText(v)) {
        // Two digits for each byte, so separators inside a text cannot be taken for field
        // separators: "Az" becomes "417A".
        for (const char* p = v->str != nullptr ? v->str : ""; *p != '\0'; ++p) {
            const auto b = static_cast<unsigned char>(*p);
            out += kHexDigits[b >> 4];
            out += kHexDigits[b & 15];
        }
        return;
    }
    uint64_t bits = 0;
    switch (v->kind & kValueKindMask) {
        // Going through uint32_t keeps the upper four bytes zero; a negative number would
        // otherwise be sign-extended into them.
        case VALUE_INT32: bits = static_cast<uint32_t>(v->i32); break;
        case VALUE_UNDEFINED: break;
        default: std::memcpy(&bits, &v->i64, sizeof bits); break;
    }
    // Most significant byte first, until the bytes left are all zero.
    for (int i = 7; i >= 0; --i) {
        // Masks off the bytes already written. Byte 7 is a special case because its mask would
        // need a shift by 64, which is undefined. The real 1.0 has the bits 3FF0000000000000: 3F
        // and F0 are written, the rest is then zero and the field is "3FF0". Zero gives an empty
        // field.
        const uint64_t rest = i == 7 ? bits : bits & ((uint64_t{1} << (8 * (i + 1))) - 1);
        if (rest == 0) break;
        const auto b = static_cast<unsigned>((bits >> (8 * i)) & 0xFF);
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 15];
    }
}

// Reads one field at p (up to ':' or ',' or the end) into the value; false
// for a field of odd length, a character that is no hexadecimal digit, or a
// real field of more than 8 bytes.
bool ReadField(const char*& p, bool isText, SValue* out) {
    // Leaves p on the delimiter, and the caller checks that it is the one expected there.
    const char* start = p;
    while (*p != '\0' && *p != ':' && *p != ',') ++p;
    const size_t n = static_cast<size_t>(p - start);
    if (n % 2 != 0) return false;
    std::string bytes;
    bytes.reserve(n / 2);
    for (size_t i = 0; i < n; i += 2) {
        const int hi = HexValue(start[i]);
        const int lo = HexValue(start[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes += static_cast<char>((hi << 4) | lo);
    }
    *out = SValue{};
    if (isText) {
        out->kind = VALUE_STRING;
        // The length stops at the first zero byte, so "410042" gives the text "A".
        out->str = NewText(bytes.data(), std::strlen(bytes.c_str()));
        return true;
    }
    if (bytes.size() > 8) return false;
    uint64_t bits = 0;
    // The first byte goes to the top and missing ones stay zero, undoing the shortening in
    // AppendField: "3FF0" becomes 3FF0000000000000, which is 1.0, and an empty field becomes 0.
    for (size_t i = 0; i < bytes.size(); ++i)
        bits |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * (7 - i));
    out->kind = VALUE_REAL;
    std::memcpy(&out->real, &bits, sizeof bits);
    return true;
}

}  // namespace

void CDS_Map::Write(SValue* result) const {
    std::string out;
    for (const CDS_MapEntry* e = FindFirst(); e != nullptr; e = Next(e)) {
        // Even the shortest entry, "0::", is not empty, so a nonempty string means an entry came
        // before.
        if (!out.empty()) out += ',';
        // Bit 0 of the type digit says the key is text, bit 1 that the value is. The key "a" with
        // the value 1.0 gives "1:61:3FF0".
        out += static_cast<char>('0' + (IsMapText(&e->key) ? 1 : 0) + (IsMapText(&e->value) ? 2 : 0));
        out += ':';
        AppendField(out, &e->key);
        out += ':';
        AppendField(out, &e->value);
    }
    SetResultText(result, NewText(out.data(), out.size()));
}

bool CDS_Map::Read(const char* text) {
    if (text == nullptr) return false;
    // Keys and values alternate; a deque keeps their addresses.
    std::deque<SValue> fields;
    // Releases every field read so far and gives the false that Read returns, so each refusal is a
    // single statement.
    auto discard = [&fields]() {
        for (SValue& f : fields) DS_SlotRelease(&f);
        return false;
    };
    const char* p = text;
    // An empty text, which is what an empty map writes, skips the loop and leaves the map empty
    // with true returned.
    while (*p != '\0') {
        const int type = *p - '0';
        // Looking at p[1] stays within the text because *p is not the terminator.
        if (type < 0 || type > 3 || p[1] != ':') return discard();
        p += 2;
        SValue& key = fields.emplace_back();
        SValue& value = fields.emplace_back();
        if (!ReadField(p, (type & 1) != 0, &key) || *p != ':') return discard();
        ++p;
        if (!ReadField(p, (type & 2) != 0, &value)) return discard();
        if (*p == '\0') break;
        if (*p != ',') return discard();
        // A comma at the very end is accepted, because the loop then meets the terminator.
        ++p;
    }
    DestroyEntries();  // the nested containers of marked values stay alive
    // Fields 0 and 1 form the first entry, 2 and 3 the next, so entries are appended in text
    // order.
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        CDS_MapEntry* e = AdoptEntry(&fields[i], &fields[i + 1]);
        Append(e, HashKey(&e->key));
    }
    return true;
}
