/*
 * Runs IBuffer's reads, peeks and text makers and turns what they give into script values. Reads
 * and peeks end in SetItem, where a non-null text pointer makes a string and anything else a real;
 * the others end in SetText, which ignores null. Neither releases what the value held before, so
 * the caller must do that first.
 */
#include "builtins/files/Buffer_Values.h"

#include "foundation/Buffer.h"
#include "value/SValue.h"

namespace {

void SetItem(SValue* out, const SBufferItem& item) {
    if (item.text != nullptr) {
        out->str = item.text;
        out->kind = VALUE_STRING;
    } else {
        // The 64 bits are stored unconverted through i64, so a real keeps its exact bit pattern.
        out->i64 = item.bits;
        out->kind = VALUE_REAL;
    }
}

void SetText(SValue* out, char* text) {
    if (text == nullptr) return;
    out->str = text;
    out->kind = VALUE_STRING;
}

}  // namespace

int Buffer_Read(IBuffer* buffer, int type, SValue* out) {
    if (out == nullptr) return buffer->Read(type, nullptr);
    SBufferItem item;
    const int result = buffer->Read(type, &item);
    SetItem(out, item);
    return result;
}

void Buffer_Peek(IBuffer* buffer, int64_t offset, int type, SValue* out) {
    if (out == nullptr) return;
    SBufferItem item;
    buffer->Peek(offset, type, &item);
    SetItem(out, item);
}

void Buffer_Base64Encode(IBuffer* buffer, SValue* out, int64_t offset, int64_t size) {
    if (out == nullptr) return;
    SetText(out, buffer->Base64Encode(offset, size));
}

void Buffer_MD5(IBuffer* buffer, SValue* out, int64_t offset, int64_t size) {
    if (out == nullptr) return;
    SetText(out, buffer->MD5(offset, size));
}

void Buffer_SHA1(IBuffer* buffer, SValue* out, int64_t offset, int64_t size) {
    if (out == nullptr) return;
    SetText(out, buffer->SHA1(offset, size));
}
