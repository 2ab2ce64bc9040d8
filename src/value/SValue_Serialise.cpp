// The binary form of script values inside saved games.
//
// Every value starts with its whole kind word (signed 32-bit); only three
// words carry a payload: a plain real a 64-bit float, a string a text, an
// array its row count and per row the element count and elements. Every
// other word (undefined, pointers) is the word alone and reads back with a
// zero payload. Integers and reals marked as ds references are written as
// plain reals, so their numbers are kept. Readers check every
// count against what the buffer still holds, so a cut-off or corrupt save is
// refused.
#include <cstdint>
#include <cstring>

#include "foundation/Buffer.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "value/SValue.h"
#include "value/SValueArray.h"
#include "value/SValue_SaveForm.h"
#include "value/SValue_Walk.h"

namespace {

// Arrays inside arrays in one saved value. Deeper nesting, or an array that
// holds itself (a cycle), is saved as undefined, with a warning, rather than
// recursing without end; readers refuse anything deeper.
constexpr int kMaxNesting = 1000;

struct SNesting {
    const SValueArray* block;
    const SNesting* outer;
    int depth;
};

bool MustCut(const SValueArray* block, const SNesting* outer) {
    if (outer == nullptr) return false;
    if (outer->depth + 1 >= kMaxNesting) return true;
    for (const SNesting* n = outer; n != nullptr; n = n->outer)
        if (n->block == block) return true;
    return false;
}
constexpr int64_t kMaxRows = INT32_MAX / kArrayRowStride + 1;

}  // namespace

namespace SaveForm {

void WriteNumber(IBuffer* buffer, int type, double value) { buffer->Write(type, &value); }

void WriteS32(IBuffer* buffer, int32_t v) { WriteNumber(buffer, eBuffer_S32, v); }

void WriteF64(IBuffer* buffer, double d) { WriteNumber(buffer, eBuffer_F64, d); }

// Bytes left to read after the next aligned position; wrap buffers never end.
int64_t Remaining(IBuffer* buffer) {
    if (buffer->GetKind() == eBuffer_Wrap) return INT64_MAX;
    const int64_t alignment = buffer->GetAlignment() > 0 ? buffer->GetAlignment() : 1;
    const int64_t position = (static_cast<int64_t>(buffer->GetPosition()) + alignment - 1) / alignment * alignment;
    const int64_t left = static_cast<int64_t>(buffer->GetSize()) - position;
    return left > 0 ? left : 0;
}

bool ReadNumber(IBuffer* buffer, int type, double* out) {
    if (Remaining(buffer) < Buffer_SizeOf(type)) return false;
    SBufferItem v;
    if (buffer->Read(type, &v) != 0) return false;
    *out = v.real;
    return true;
}

bool ReadS32(IBuffer* buffer, int32_t* out) {
    double d;
    if (!ReadNumber(buffer, eBuffer_S32, &d)) return false;
    *out = static_cast<int32_t>(d);
    return true;
}

bool ReadF64(IBuffer* buffer, double* out) { return ReadNumber(buffer, eBuffer_F64, out); }

// Whether a whole NUL-terminated text lies ahead (a cut-off one does not).
bool TextFollows(IBuffer* buffer) {
    if (buffer->GetKind() == eBuffer_Wrap) return true;
    const int64_t left = Remaining(buffer);
    if (left < 1) return false;
    const uint8_t* start = buffer->GetData() + (static_cast<int64_t>(buffer->GetSize()) - left);
    return std::memchr(start, 0, static_cast<size_t>(left)) != nullptr;
}

// A count of items that each take at least minBytes, checked against the
// buffer and a limit.
bool ReadCount(IBuffer* buffer, int64_t limit, int64_t minBytes, int32_t* out) {
    int32_t count;
    if (!ReadS32(buffer, &count)) return false;
    if (count < 0 || count > limit || count > Remaining(buffer) / minBytes) return false;
    *out = count;
    return true;
}

}  // namespace SaveForm

using namespace SaveForm;

namespace {

void Serialise(const SValue* value, IBuffer* buffer, const SNesting* outer, CWalkBudget& budget) {
    if (!budget.Element()) return;
    if (value->Kind() == VALUE_ARRAY && value->arr != nullptr && MustCut(value->arr, outer)) {
        DebugConsole->Output("WARNING: Save game wrote an array nested too deeply or inside itself as undefined\n");
        WriteS32(buffer, VALUE_UNDEFINED);
        return;
    }
    // Integers and reals marked as ds references have no payload of their
    // own in the format: they are written as plain reals, so their numbers
    // survive a save (a marked real loses only its mark).
    if (value->kind != VALUE_REAL &&
        (value->Kind() == VALUE_REAL || value->Kind() == VALUE_INT32 || value->Kind() == VALUE_INT64)) {
        WriteS32(buffer, VALUE_REAL);
        WriteF64(buffer, value->Kind() == VALUE_INT32   ? double(value->i32)
                         : value->Kind() == VALUE_INT64 ? double(value->i64)
                                                        : value->real);
        return;
    }
    WriteS32(buffer, static_cast<int32_t>(value->kind));
    switch (value->kind) {  // the whole word
        case VALUE_REAL: WriteF64(buffer, value->real); break;
        case VALUE_STRING:
            if (!budget.Text(VM_TextLength(value->str), outer != nullptr)) return;
            buffer->WriteString(value->str);
            break;
        case VALUE_ARRAY: {
            // An array without block is written as one without rows, so a
            // reader always finds the row count it expects.
            const SValueArray* block = value->arr;
            const int32_t rows = block != nullptr ? block->rowCount : 0;
            const SNesting nesting{block, outer, outer != nullptr ? outer->depth + 1 : 0};
            WriteS32(buffer, rows);
            for (int32_t r = 0; r < rows; ++r) {
                const SValueArrayRow& row = block->rows[r];
                WriteS32(buffer, row.length);
                for (int32_t c = 0; c < row.length; ++c) {
                    Serialise(&row.elements[c], buffer, &nesting, budget);
                    if (budget.Spent()) return;
                }
            }
            break;
        }
        default: break;  // undefined and pointers: the kind word alone
    }
}

bool Deserialise(SValue* value, IBuffer* buffer, int depth) {
    value->kind = VALUE_UNDEFINED;
    value->ptr = nullptr;
    int32_t word;
    if (!ReadS32(buffer, &word)) return false;
    const uint32_t kindWord = static_cast<uint32_t>(word);
    switch (kindWord) {  // the whole word: only these three carry a payload
        case VALUE_REAL: {
            double d;
            if (!ReadF64(buffer, &d)) return false;
            value->real = d;
            break;
        }
        case VALUE_STRING: {
            if (!TextFollows(buffer)) return false;
            value->str = buffer->ReadString();
            break;
        }
        case VALUE_ARRAY: {
            if (depth >= kMaxNesting) return false;
            int32_t rows;
            if (!ReadCount(buffer, kMaxRows, 4, &rows)) return false;
            value->kind = VALUE_ARRAY;
            value->arr = SValueArray_New(value);
            if (rows > 0) SValueArray_EnsureRow(value->arr, rows - 1, 0);
            for (int32_t r = 0; r < rows; ++r) {
                int32_t length;
                if (!ReadCount(buffer, kArrayRowStride, 4, &length)) {
                    SValue_Free(value);
                    return false;
                }
                SValueArray_EnsureRow(value->arr, r, length);
                for (int32_t c = 0; c < length; ++c) {
                    SValue& element = value->arr->rows[r].elements[c];
                    if (!Deserialise(&element, buffer, depth + 1)) {
                        SValue_Free(value);
                        return false;
                    }
                    // An element read as an array owns its block where it stands.
                    if (element.Kind() == VALUE_ARRAY && element.arr != nullptr) element.arr->owner = &element;
                }
            }
            break;
        }
        default:
            // Integers, undefined, pointers and marked values come back as
            // their kind with a zero payload (a pointer means nothing in
            // another run); a word of no kind at all means the save is corrupt.
            if ((kindWord & kValueKindMask) > VALUE_PTR) return false;
            break;
    }
    value->kind = kindWord;
    return true;
}

}  // namespace

bool SValue_Serialise(const SValue* value, IBuffer* buffer, CWalkBudget* budget) {
    if (value == nullptr || buffer == nullptr) return true;
    CWalkBudget own;
    CWalkBudget& spend = budget != nullptr ? *budget : own;
    Serialise(value, buffer, nullptr, spend);
    return !spend.Spent();
}

bool SValue_Deserialise(SValue* value, IBuffer* buffer) {
    if (value == nullptr) return false;
    if (buffer == nullptr) {
        value->kind = VALUE_UNDEFINED;
        value->ptr = nullptr;
        return false;
    }
    return Deserialise(value, buffer, 0);
}
