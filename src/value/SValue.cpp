// Script values: copy, release and assignment with the string and array
// ownership rules, the text form, numeric conversions, equality and the
// debug form.
#include "value/SValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/Number_Parse.h"
#include "value/SValueArray.h"
#include "value/SValue_Reporter.h"
#include "value/SValue_Text.h"
#include "value/SValue_Walk.h"

// Moves script values between slots and turns them into text, numbers and comparison results, with
// the kind word choosing the branch each time. Copy, release and assignment keep text holder
// counts and array reference counts in step, so a slot's old payload must be released before its
// bytes are overwritten. The text and debug forms walk nested arrays recursively, passing a chain
// of the arrays being written and a shared work budget that stops the walk. Joins and releases of
// short texts pass one reusable block per thread between them. Real comparison reads its tolerance
// from the global state defined here.
SValueState g_ValueState;

// The length goes into the block's header as well, so a later VM_TextLength need not scan the
// text.
char* VM_StrDup(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MEM_ALLOC_RAW(length + 1));
    std::memcpy(copy, text, length + 1);
    MemoryManager::SetTextLength(copy, length);
    return copy;
}

char* VM_StrShare(const char* text) { return Text_Share(text); }

size_t VM_TextLength(const char* text) {
    if (text == nullptr) return 0;
    const size_t recorded = Text_RecordedLength(text);
    // A recorded 0 stands both for "not recorded" and for an empty text. Measuring settles which,
    // and costs next to nothing for an empty one.
    return recorded != 0 ? recorded : std::strlen(text);
}

// Reads the payload as a text whatever the kind word says, so the value must already be a string,
// possibly a null one. The finished block and a plain string kind are stored back at the end.
void SValue_AppendString(SValue* value, const char* text, size_t length) {
    char* own = value->str;
    if (own != nullptr && (!MemoryManager::IsAllocated(own) || MemoryManager::IsShared(own))) {
        // A text from the C heap, or one that other values share: it becomes
        // a block of this value's own first.
        char* copy = VM_StrDup(own);
        // The appended text may be part of the value's own text, terminator included. It is moved
        // to the same offset in the copy, because releasing the old block may free what it pointed
        // at.
        if (text >= own && text <= own + std::strlen(own)) text = copy + (text - own);
        VM_Free(own);
        own = copy;
    }
    const size_t used = VM_TextLength(own);
    const size_t capacity = MemoryManager::GetSize(own);
    // One byte more than both texts, for the terminator.
    const size_t needed = used + length + 1;
    if (needed > capacity) {
        // The appended text may lie in the block that moves.
        const bool inside = own != nullptr && text >= own && text < own + capacity;
        const size_t offset = inside ? static_cast<size_t>(text - own) : 0;
        // Doubling keeps repeated appends linear. With a capacity of 16 and 10 characters used,
        // appending 10 needs 21 bytes and gives 32; appending 100 needs 111, more than the double,
        // and gives exactly 111.
        size_t grown = capacity < 16 ? 16 : capacity * 2;
        if (grown < needed) grown = needed;
        own = static_cast<char*>(MEM_REALLOC(own, grown));
        // The offset was taken before the reallocation, when the old address could still be
        // compared and subtracted.
        if (inside) text = own + offset;
    }
    // memmove, since the source may be in this same block and overlap the place written to.
    if (length != 0) std::memmove(own + used, text, length);
    own[used + length] = '\0';
    // The record must follow every change of length: VM_TextLength trusts a nonzero one without
    // measuring, so a stale value would put the next append in the wrong place.
    MemoryManager::SetTextLength(own, used + length);
    value->str = own;
    value->kind = VALUE_STRING;
}

void VM_Free(void* block) { Text_Release(static_cast<char*>(block)); }

namespace {

// The room of a joined text's block: at least what it needs and at least 24
// bytes (so a short chain of joins appends in place), and then the most that
// fits the heap's own rounding of the block (its chunks grow by 16 bytes and
// carry 8 of their own beside the manager's header), where spare room costs
// no memory.
size_t JoinCapacity(size_t needed) {
    if (needed < 24) needed = 24;
    const size_t overhead = sizeof(SMemoryBlockHeader) + 8;
    // Rounds up to a multiple of 16, then takes the overhead off again, so the result is never
    // below what was needed. If the header took 16 bytes, the overhead would be 24: a need of 30
    // gives 54, rounded to 64, which leaves room for 40.
    const size_t chunk = (needed + overhead + 15) & ~static_cast<size_t>(15);
    return chunk - overhead;
}

}  // namespace

namespace {

// The largest block the spare keeps: the room of a joined short text.
constexpr size_t kSpareMax = 64;

}  // namespace

// Holds at most one block for this thread. The block keeps its single holder count while parked
// here, so Text_Join can hand it out without touching the count.
constinit thread_local char* t_textSpare = nullptr;

// Gives up the caller's hold on the text either way: the block is parked as the spare or released
// normally. The caller must not use the pointer afterwards.
void Text_ReleaseKeepingSpare(char* text) {
    if (t_textSpare == nullptr && text != nullptr) {
        if (SMemoryBlockHeader* h = Text_Header(text)) {
            // The low 31 bits of the field are the size; the top bit is not part of it and must be
            // masked off before comparing.
            const size_t size = h->size & 0x7FFFFFFFu;
            // The lower bound matches the smallest room JoinCapacity asks for; the upper one
            // limits what an idle thread holds back. A holder count of one is essential, because a
            // later join overwrites the block.
            if (size >= 24 && size <= kSpareMax &&
                std::atomic_ref<uint32_t>(h->holders).load(std::memory_order_acquire) == 1) {
                t_textSpare = text;
                return;
            }
        }
    }
    // Reached when the slot is already taken, or the text is null, has no header, is outside the
    // size range or has other holders.
    Text_Release(text);
}

// Affects the calling thread's spare alone. The slot is emptied before the block is freed, so it
// never points at freed memory.
void Text_FreeSpare() {
    char* spare = t_textSpare;
    t_textSpare = nullptr;
    MEM_FREE(spare);
}

// Returns a block that the caller owns. When the left text is consumed, its block becomes the
// result and *leftHeld is set to null, so the caller must not release it; otherwise *leftHeld is
// untouched and still the caller's to release. Null texts count as empty.
char* Text_Join(char** leftHeld, const char* right, bool mayTakeLeft) {
    char* left = *leftHeld;
    const size_t la = VM_TextLength(left), lb = VM_TextLength(right);
    const size_t needed = la + lb + 1;
    // A text joined to itself is excluded from the in-place path, since the right text is merely
    // read and must not change under whoever passed it.
    SMemoryBlockHeader* h = mayTakeLeft && left != nullptr && left != right ? Text_Header(left) : nullptr;
    // Writing in place is allowed to a sole holder alone; with more, the other values would see
    // their text change.
    if (h != nullptr && std::atomic_ref<uint32_t>(h->holders).load(std::memory_order_acquire) == 1) {
        const size_t capacity = h->size & 0x7FFFFFFFu;
        if (needed > capacity) {
            // The right text may lie in the block that moves.
            const bool inside = right != nullptr && right >= left && right < left + capacity;
            const size_t offset = inside ? static_cast<size_t>(right - left) : 0;
            const size_t doubled = capacity * 2;
            // Asks for at least double the room, so a chain of joins copies little. With a
            // capacity of 24 and lengths 20 and 10, 31 bytes are needed, 48 is the larger figure,
            // and JoinCapacity rounds that up.
            left = static_cast<char*>(MEM_REALLOC(left, JoinCapacity(needed > doubled ? needed : doubled)));
            if (inside) right = left + offset;
            // The header sits directly before the text, so it moved with the block and the old
            // pointer is stale.
            h = reinterpret_cast<SMemoryBlockHeader*>(left) - 1;
        }
        // The left text is already in place, so just the right one is written, with memmove
        // because it may come from this same block.
        if (lb != 0) std::memmove(left + la, right, lb);
        left[la + lb] = '\0';
        h->textLength = static_cast<uint32_t>(la + lb);
        // The position remembered in the header was taken for the text before this append.
        Text_ForgetPosition(h);
        *leftHeld = nullptr;
        return left;
    }
    char* joined;
    // The spare's real room is compared, not the size of the text it last held.
    if (t_textSpare != nullptr &&
        needed <= ((reinterpret_cast<SMemoryBlockHeader*>(t_textSpare) - 1)->size & 0x7FFFFFFFu)) {
        joined = t_textSpare;  // a block no one holds any more: no new one
        t_textSpare = nullptr;
    } else {
        joined = static_cast<char*>(MEM_ALLOC_RAW(JoinCapacity(needed)));
    }
    // The length tests also keep a null text, whose length is 0, away from memcpy.
    if (la != 0) std::memcpy(joined, left, la);
    if (lb != 0) std::memcpy(joined + la, right, lb);
    joined[la + lb] = '\0';
    SMemoryBlockHeader* joinedHeader = reinterpret_cast<SMemoryBlockHeader*>(joined) - 1;
    // Written for a reused block too, whose header still records the length of its former text.
    joinedHeader->textLength = static_cast<uint32_t>(la + lb);
    Text_ForgetPosition(joinedHeader);  // the spare block held another text
    return joined;
}

// ---------------------------------------------------------------------------
// Copy, release, assign

void SValue_Copy(SValue* dest, const SValue* src) {
    // The whole word is taken, so the ds_list and ds_map marks travel with a real, while the
    // switch below looks at the masked kind.
    dest->kind = src->kind;
    switch (src->Kind()) {
        case VALUE_STRING: dest->str = VM_StrShare(src->str); break;
        case VALUE_ARRAY:
            dest->arr = src->arr;
            if (SValueArray* block = src->arr) {
                ++block->refCount;
                // Ownership is recorded as the address of the destination slot. A caller that
                // copies into a temporary and then moves the bytes elsewhere must correct the
                // owner itself, or it points at a dead slot.
                if (block->owner == nullptr) block->owner = dest;
            }
            break;
        case VALUE_UNDEFINED:
            // Nothing to copy; keep the payload defined rather than stale.
            dest->ptr = nullptr;
            break;
        default:
            // All eight payload bytes are copied through the widest integer member, whichever of
            // these kinds they belong to.
            dest->i64 = src->i64;  // real, int64, int32 and pointer alike
            break;
    }
}

void SValue_Release(SValue* value) {
    switch (value->Kind()) {
        case VALUE_STRING:
            VM_Free(value->str);
            // The kind still says string after a release, so the payload must become null, which
            // reads as an empty text, rather than a dangling pointer.
            value->str = nullptr;
            break;
        case VALUE_ARRAY:
            if (SValueArray* block = value->arr) {
                --block->refCount;
                // Owners are matched by address. Left in place, this one would let whatever value
                // next occupies the slot pass for the owner and write into a block that others
                // share.
                if (block->owner == value) block->owner = nullptr;
                // The last reference is gone. SValueArray_Destroy queues the block if another is
                // being freed on this thread, so deep nesting does not recurse here.
                if (block->refCount <= 0) SValueArray_Destroy(block);
                value->arr = nullptr;
            }
            break;
        default: break;
    }
}

void SValue_Free(SValue* value) {
    SValue_Release(value);
    value->kind = VALUE_UNDEFINED;
    value->ptr = nullptr;
}

void SValue_Assign(SValue* dest, const SValue* src) {
    // Without this, an array assigned to itself would be cloned for nothing.
    if (dest == src) return;
    // Taken before the release: the source may live in what the destination holds.
    SValue taken;
    taken.kind = src->kind;
    switch (src->Kind()) {
        case VALUE_STRING: taken.str = VM_StrShare(src->str); break;
        // The clone names dest as its owner from the start, so moving the bytes out of the
        // temporary needs no correction. Its elements are made with SValue_Copy, so arrays nested
        // inside are shared, not cloned.
        case VALUE_ARRAY: taken.arr = SValueArray_Clone(src->arr, dest); break;
        case VALUE_UNDEFINED: taken.ptr = nullptr; break;
        default: taken.i64 = src->i64; break;
    }
    // Runs after the new payload is held, so a text shared by both slots cannot drop to no holders
    // in between.
    SValue_Release(dest);
    *dest = taken;
}

void SValue_SetString(SValue* value, const char* text) {
    char* copy = VM_StrDup(text);  // before the release: text may live in value
    SValue_Release(value);
    value->kind = VALUE_STRING;
    value->str = copy;
}

void SValue_SetReal(SValue* value, double d) {
    SValue_Release(value);
    value->kind = VALUE_REAL;
    value->real = d;
}

// ---------------------------------------------------------------------------
// Text form

void Text_Append(char** cursor, char** start, size_t* capacity, const char* text, size_t length) {
    // The used length comes from the cursor, so a caller must keep cursor and start together. The
    // appended text must lie outside this block, since growing may move it and the pointer is not
    // adjusted.
    const size_t used = (*start != nullptr && *cursor != nullptr) ? static_cast<size_t>(*cursor - *start) : 0;
    const size_t needed = used + length + 1;
    if (*start == nullptr || needed > *capacity) {
        // From nothing, appending 5 characters needs 6 bytes and allocates 7; appending 2 more
        // needs 8 and doubles that to 14.
        size_t grown = *capacity * 2;
        if (grown < needed + 1) grown = needed + 1;
        *start = static_cast<char*>(MEM_REALLOC(*start, grown));
        *capacity = grown;
    }
    if (length != 0) std::memcpy(*start + used, text, length);
    *cursor = *start + used + length;
    **cursor = '\0';
}

namespace {

void AppendCString(char** cursor, char** start, size_t* capacity, const char* text) {
    Text_Append(cursor, start, capacity, text, std::strlen(text));
}

// Formats a real with a fixed number of decimals, without the C locale.
// Infinities read "inf" and "-inf", a NaN "nan" (as the C library prints them).
size_t FormatFixed(char* out, size_t size, double d, int decimals) {
    // The end bound leaves one byte for the terminator. The callers' 400-byte buffers hold the
    // longest case: a sign, 309 digits, the point and 6 decimals make 317.
    const auto r = std::to_chars(out, out + size - 1, d, std::chars_format::fixed, decimals);
    *r.ptr = '\0';
    return static_cast<size_t>(r.ptr - out);
}

size_t FormatInt64(char* out, size_t size, int64_t i) {
    const auto r = std::to_chars(out, out + size - 1, i);
    *r.ptr = '\0';
    return static_cast<size_t>(r.ptr - out);
}

// Whether a real is an exact 64-bit integer (then it prints as one).
bool RealIsInt64(double d, int64_t* out) {
    // The upper bound is excluded because 2^63 itself does not fit. NaN fails both comparisons, so
    // the negated form rejects it before the cast, which would be undefined for it.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
    const int64_t i = static_cast<int64_t>(d);
    // The round trip detects a fraction: 2.5 becomes 2 and then 2.0, which differs. Negative zero
    // compares equal to 0 and so prints as "0".
    if (static_cast<double>(i) != d) return false;
    *out = i;
    return true;
}

// The arrays being written around a nested one. An array inside itself (a
// cycle game code can build) or nested deeper than any game shows is written
// as "{ ... }" instead of recursing without end.
constexpr int kMaxTextNesting = 64;
const char kElidedArray[] = "{ ... }";

// One link per array being written, kept in that call's stack frame and pointing at the enclosing
// one. The chain needs no allocation and is valid while those calls run.
struct SNesting {
    const SValueArray* block;
    const SNesting* outer;
    int depth;
};

bool MustElide(const SValueArray* block, const SNesting* outer) {
    if (outer == nullptr) return false;
    // The outermost array has depth 0, so depths 0 to 63 are written and an array at depth 64 is
    // elided.
    if (outer->depth + 1 >= kMaxTextNesting) return true;
    // Compares with the enclosing arrays alone, so one block that appears twice side by side is
    // written out both times.
    for (const SNesting* n = outer; n != nullptr; n = n->outer)
        if (n->block == block) return true;
    return false;
}

void AppendTextNested(char** cursor, char** start, size_t* capacity, const SValue* value, const SNesting* outer,
                      CWalkBudget& budget);

}  // namespace

int64_t Real_TruncToInt64(double d) {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(d);
}

// When it answers false, the block at *start still belongs to the caller and has to be freed.
// Passing one budget to several calls makes them share a single limit.
bool SValue_AppendText(char** cursor, char** start, size_t* capacity, const SValue* value, CWalkBudget* budget) {
    CWalkBudget own;
    CWalkBudget& spend = budget != nullptr ? *budget : own;
    AppendTextNested(cursor, start, capacity, value, nullptr, spend);
    return !spend.Spent();
}

namespace {

void AppendTextNested(char** cursor, char** start, size_t* capacity, const SValue* value, const SNesting* outer,
                      CWalkBudget& budget) {
    char number[400];  // "%.2f" of the largest double has 309 digits
    // Every value visited is charged, the arrays themselves as well as their elements.
    if (!budget.Element()) return;
    switch (value->Kind()) {
        case VALUE_REAL: {
            const double d = value->real;
            int64_t asInt;
            size_t n;
            // Handled first to give "NaN", as FormatFixed would write "nan". Infinities fail the
            // integer test and do go through FormatFixed.
            if (std::isnan(d)) {
                AppendCString(cursor, start, capacity, "NaN");
                return;
            }
            // So 3.0 reads "3" and 2.5 reads "2.50", while 1e20, integral but beyond 64 bits,
            // reads with ".00" behind it.
            if (RealIsInt64(d, &asInt))
                n = FormatInt64(number, sizeof number, asInt);
            else
                n = FormatFixed(number, sizeof number, d, 2);
            Text_Append(cursor, start, capacity, number, n);
            return;
        }
        case VALUE_STRING: {
            const size_t length = VM_TextLength(value->str);
            // Charged before the copy, so a text that exceeds the budget is never appended. The
            // second argument tells the budget whether the text lies inside an array.
            if (!budget.Text(length, outer != nullptr)) return;
            Text_Append(cursor, start, capacity, value->str != nullptr ? value->str : "", length);
            return;
        }
        case VALUE_ARRAY: {
            const SValueArray* block = value->arr;
            if (block != nullptr && MustElide(block, outer)) {
                AppendCString(cursor, start, capacity, kElidedArray);
                return;
            }
            const SNesting nesting{block, outer, outer != nullptr ? outer->depth + 1 : 0};
            AppendCString(cursor, start, capacity, "{ ");
            // A null block is written like an array without rows, "{  }". One row holding 1 and 2
            // gives "{ { 1,2 },  }": each row brings its own comma and blank, the last one too.
            if (block != nullptr) {
                for (int32_t r = 0; r < block->rowCount; ++r) {
                    AppendCString(cursor, start, capacity, "{ ");
                    const SValueArrayRow& row = block->rows[r];
                    for (int32_t c = 0; c < row.length && !budget.Spent(); ++c) {
                        if (c != 0) AppendCString(cursor, start, capacity, ",");
                        AppendTextNested(cursor, start, capacity, &row.elements[c], &nesting, budget);
                    }
                    // Leaves without closing braces. Each enclosing array sees the same spent
                    // budget and returns as well.
                    if (budget.Spent()) return;
                    AppendCString(cursor, start, capacity, " }, ");
                }
            }
            AppendCString(cursor, start, capacity, " }");
            return;
        }
        case VALUE_INT64:
            Text_Append(cursor, start, capacity, number, FormatInt64(number, sizeof number, value->i64));
            return;
        case VALUE_INT32:
            Text_Append(cursor, start, capacity, number, FormatInt64(number, sizeof number, value->i32));
            return;
        case VALUE_UNDEFINED: AppendCString(cursor, start, capacity, "undefined"); return;
        case VALUE_PTR:
            std::snprintf(number, sizeof number, "%p", value->ptr);
            AppendCString(cursor, start, capacity, number);
            return;
        // Appending nothing still allocates the block and writes the terminator, so the caller
        // gets a valid empty text for an unknown kind.
        default: Text_Append(cursor, start, capacity, "", 0); return;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Numeric conversions

namespace {

void WrongKind() { Value_Error("%s argument incorrect type", g_ValueReporter->BuiltinName()); }

}  // namespace

double SValue_ToReal(const SValue* value) {
    switch (value->Kind()) {
        case VALUE_REAL: return value->real;
        case VALUE_STRING: return value->str != nullptr ? Number_ParseReal(value->str) : 0.0;
        case VALUE_INT64: return static_cast<double>(value->i64);
        case VALUE_INT32: return static_cast<double>(value->i32);
        case VALUE_PTR: {
            const uintptr_t address = reinterpret_cast<uintptr_t>(value->ptr);
            // Converted back and compared below: 2^53 + 1 rounds to 2^53 and is reported. An
            // address close to 2^64 can round up to 2^64, which cannot be cast back, hence the
            // range test before the cast.
            const double d = static_cast<double>(address);
            // Only 53 bits survive a double; a 64-bit address may not.
            if (!(d < 18446744073709551616.0) || static_cast<uintptr_t>(d) != address)
                Value_Error("%s conversion results in loss of data", g_ValueReporter->BuiltinName());
            // If the error call returns, the rounded address is still the result.
            return d;
        }
        default: WrongKind(); return 0.0;
    }
}

int64_t SValue_ToInt64(const SValue* value) {
    switch (value->Kind()) {
        case VALUE_REAL: return Real_TruncToInt64(value->real);
        case VALUE_STRING: return value->str != nullptr ? Number_ParseInt(value->str, 10) : 0;
        case VALUE_INT64: return value->i64;
        case VALUE_INT32: return value->i32;
        case VALUE_PTR: return static_cast<int64_t>(reinterpret_cast<intptr_t>(value->ptr));
        default: WrongKind(); return 0;
    }
}

void* SValue_ToPointer(const SValue* value) {
    switch (value->Kind()) {
        case VALUE_REAL: return reinterpret_cast<void*>(static_cast<intptr_t>(Real_TruncToInt64(value->real)));
        case VALUE_STRING:
            if (value->str == nullptr) return nullptr;
            // Base 16 here, unlike SValue_ToInt64: the text "10" becomes address 16, but the
            // integer 10.
            return reinterpret_cast<void*>(static_cast<uintptr_t>(Number_ParseUnsigned(value->str, 16)));
        case VALUE_INT64: return reinterpret_cast<void*>(static_cast<intptr_t>(value->i64));
        case VALUE_INT32: return reinterpret_cast<void*>(static_cast<intptr_t>(value->i32));
        case VALUE_PTR: return value->ptr;
        default: WrongKind(); return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Equality

bool SValue_Equal(const SValue* a, const SValue* b) {
    const uint32_t kind = a->Kind();
    // No conversion is tried, so a real 1 and an int64 1 are unequal. The marks are masked off and
    // do not matter.
    if (kind != b->Kind()) return false;
    switch (kind) {
        // The difference must be strictly smaller than the epsilon. Equality is therefore not
        // transitive: at 0.00001, 0 equals 0.000008 and that equals 0.000016, but 0 does not equal
        // 0.000016.
        case VALUE_REAL: return std::fabs(a->real - b->real) < g_ValueState.realEpsilon;
        case VALUE_STRING:
            // Values sharing a block are settled here without reading the text, and so are two
            // null texts.
            if (a->str == b->str) return true;
            if (a->str == nullptr || b->str == nullptr) return false;
            return Text_Equal(a->str, b->str);
        case VALUE_ARRAY: return false;
        case VALUE_INT64: return a->i64 == b->i64;
        case VALUE_INT32: return a->i32 == b->i32;
        case VALUE_PTR: return a->ptr == b->ptr;
        case VALUE_UNDEFINED: return true;
        default: return false;
    }
}

// ---------------------------------------------------------------------------
// Debug form

namespace {
// Applies to the rows of an array and to the elements of a row, separately at each level of
// nesting.
constexpr int kPrintLimit = 30;
// The work of one debug form: 4096 elements, or 64 KiB of text.
constexpr uint64_t kPrintWalkLimit = uint64_t{1} << 16;
}  // namespace

namespace {

void PrintNested(tagIConsole* console, const SValue* value, const SNesting* outer, CWalkBudget& budget) {
    char number[400];
    if (!budget.Element()) return;
    switch (value->kind) {  // the whole word: a marked real prints nothing
        case VALUE_REAL: {
            const double d = value->real;
            // Whole numbers in int range print without decimals. The range is tested before the
            // cast; NaN fails it and, like larger or fractional reals, gets the six-decimal form.
            if (d >= -2147483648.0 && d <= 2147483647.0 && d == std::nearbyint(d)) {
                console->Output("%d", static_cast<int>(d));
            } else {
                FormatFixed(number, sizeof number, d, 6);
                console->Output("%s", number);
            }
            return;
        }
        case VALUE_STRING:
            // A text too long for the remaining budget is left out entirely rather than cut in the
            // middle.
            if (!budget.Bytes(VM_TextLength(value->str))) return;
            console->Output("\"%s\"", value->str != nullptr ? value->str : "");
            return;
        case VALUE_ARRAY: {
            const SValueArray* block = value->arr;
            if (block != nullptr && MustElide(block, outer)) {
                console->Output("%s", kElidedArray);
                return;
            }
            const SNesting nesting{block, outer, outer != nullptr ? outer->depth + 1 : 0};
            console->Output("{ ");
            if (block != nullptr) {
                const int32_t rows = block->rowCount < kPrintLimit ? block->rowCount : kPrintLimit;
                for (int32_t r = 0; r < rows; ++r) {
                    console->Output("{ ");
                    const SValueArrayRow& row = block->rows[r];
                    const int32_t count = row.length < kPrintLimit ? row.length : kPrintLimit;
                    for (int32_t c = 0; c < count; ++c) {
                        if (c != 0) console->Output(" ,");
                        PrintNested(console, &row.elements[c], &nesting, budget);
                        // Tested after each element, at every level: a cut deep inside prints one
                        // " ... " per enclosing array on the way out, and no closing braces.
                        if (budget.Spent()) {
                            console->Output(" ... ");
                            return;
                        }
                    }
                    // A row of 31 elements shows 30 and then this mark.
                    if (row.length > kPrintLimit) console->Output(" ... ");
                    console->Output("},  ");
                }
                if (block->rowCount > kPrintLimit) console->Output(" ... ");
            }
            console->Output(" }");
            return;
        }
        case VALUE_INT64:
            FormatInt64(number, sizeof number, value->i64);
            console->Output("%s", number);
            return;
        case VALUE_INT32: console->Output("%d", value->i32); return;
        case VALUE_UNDEFINED: console->Output("undefined"); return;
        case VALUE_PTR: console->Output("%p", value->ptr); return;
        default: return;
    }
}

}  // namespace

void SValue_Print(tagIConsole* console, const SValue* value) {
    if (console == nullptr) return;
    // Cut, not refused: the error reports themselves print values this way,
    // a value of each variable, so the form stays short.
    CWalkBudget budget(kPrintWalkLimit);
    PrintNested(console, value, nullptr, budget);
}

char* SValue_ToNewString(const SValue* value) {
    char* cursor = nullptr;
    char* start = nullptr;
    size_t capacity = 0;
    // Passed in rather than left to the callee, so that the refusal below is reported on the very
    // budget that ran out.
    CWalkBudget budget;
    if (!SValue_AppendText(&cursor, &start, &capacity, value, &budget)) {
        // Refused: an empty text, not the part written.
        budget.Refuse();
        MEM_FREE(start);
        char* empty = static_cast<char*>(MEM_ALLOC(1));
        empty[0] = '\0';
        return empty;
    }
    const size_t length = start != nullptr ? std::strlen(start) : 0;
    // The working block may be nearly twice as large as its text because of the doubling, so the
    // result is copied into one of exact size, which the caller owns.
    char* text = static_cast<char*>(MEM_ALLOC(length + 1));
    if (length > 0) std::memcpy(text, start, length);
    MEM_FREE(start);
    return text;
}
