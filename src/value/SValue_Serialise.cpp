// The binary form of script values inside saved games.
//
// Every value starts with its whole kind word (signed 32-bit); the payload
// that follows depends on the kind: a real (with or without a ds mark) a
// 64-bit float, a string a text, an array its row count and per row the
// element count and elements, an int64 its 8 bytes, an int32 a signed 32-bit
// integer; undefined and pointer nothing. Readers check every count against
// what the buffer still holds, so a cut-off or corrupt save is refused.
#include <cstdint>
#include <cstring>

#include "foundation/Buffer.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "value/SValue.h"
#include "value/SValueArray.h"
#include "value/SValue_SaveForm.h"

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

void WriteS32(IBuffer* buffer, int32_t v) {
    const double d = v;
    buffer->Write(eBuffer_S32, &d);
}

void WriteF64(IBuffer* buffer, double d) { buffer->Write(eBuffer_F64, &d); }

// Bytes left to read after the next aligned position; wrap buffers never end.
int64_t Remaining(IBuffer* buffer) {
    if (buffer->GetKind() == eBuffer_Wrap) return INT64_MAX;
    const int64_t alignment = buffer->GetAlignment() > 0 ? buffer->GetAlignment() : 1;
    const int64_t position = (static_cast<int64_t>(buffer->GetPosition()) + alignment - 1) / alignment * alignment;
    const int64_t left = static_cast<int64_t>(buffer->GetSize()) - position;
    return left > 0 ? left : 0;
}

bool ReadS32(IBuffer* buffer, int32_t* out) {
    if (Remaining(buffer) < 4) return false;
    SBufferItem v;
    if (buffer->Read(eBuffer_S32, &v) != 0) return false;
    *out = static_cast<int32_t>(v.real);
    return true;
}

bool ReadF64(IBuffer* buffer, double* out) {
    if (Remaining(buffer) < 8) return false;
    SBufferItem v;
    if (buffer->Read(eBuffer_F64, &v) != 0) return false;
    *out = v.real;
    return true;
}

bool ReadU64(IBuffer* buffer, int64_t* out) {
    if (Remaining(buffer) < 8) return false;
    SBufferItem v;
    if (buffer->Read(eBuffer_U64, &v) != 0) return false;
    *out = v.bits;
    return true;
}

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

void Serialise(const SValue* value, IBuffer* buffer, const SNesting* outer) {
    if (value->Kind() == VALUE_ARRAY && value->arr != nullptr && MustCut(value->arr, outer)) {
        DebugConsole->Output("WARNING: Save game wrote an array nested too deeply or inside itself as undefined\n");
        WriteS32(buffer, VALUE_UNDEFINED);
        return;
    }
    WriteS32(buffer, static_cast<int32_t>(value->kind));
    switch (value->Kind()) {
        case VALUE_REAL:
            WriteF64(buffer, value->real);
            break;
        case VALUE_STRING:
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
                for (int32_t c = 0; c < row.length; ++c) Serialise(&row.elements[c], buffer, &nesting);
            }
            break;
        }
        case VALUE_INT64:
            buffer->Write(eBuffer_U64, &value->i64);
            break;
        case VALUE_INT32:
            WriteS32(buffer, value->i32);
            break;
        default:
            break;  // undefined and pointers: the kind word alone
    }
}

bool Deserialise(SValue* value, IBuffer* buffer, int depth) {
    value->kind = VALUE_UNDEFINED;
    value->ptr = nullptr;
    int32_t word;
    if (!ReadS32(buffer, &word)) return false;
    const uint32_t kindWord = static_cast<uint32_t>(word);
    switch (kindWord & kValueKindMask) {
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
                if (!ReadCount(buffer, kArrayRowStride, 8, &length)) {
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
        case VALUE_INT64: {
            int64_t i;
            if (!ReadU64(buffer, &i)) return false;
            value->i64 = i;
            break;
        }
        case VALUE_INT32: {
            int32_t i;
            if (!ReadS32(buffer, &i)) return false;
            value->i64 = 0;
            value->i32 = i;
            break;
        }
        case VALUE_UNDEFINED:
        case VALUE_PTR:
            break;  // a pointer does not survive a save: it reads back null
        default:
            return false;  // no such kind: the save is corrupt
    }
    value->kind = kindWord;
    return true;
}

}  // namespace

void SValue_Serialise(const SValue* value, IBuffer* buffer) {
    if (value == nullptr || buffer == nullptr) return;
    Serialise(value, buffer, nullptr);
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
