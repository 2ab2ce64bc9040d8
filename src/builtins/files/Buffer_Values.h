// Buffers read as script values, as the buffer builtins give them to game
// code: a number read is a real (code 12: a real holding the 8 bytes as they
// are), a text read is a string value.
#pragma once

#include <cstdint>

class IBuffer;
struct SValue;

// IBuffer::Read into a value (null: the item is dropped); the same result.
int Buffer_Read(IBuffer* buffer, int type, SValue* out);
// IBuffer::Peek into a value; nothing for a null value.
void Buffer_Peek(IBuffer* buffer, int64_t offset, int type, SValue* out);
// The base64 text and the digests of a range as string values; a digest of an
// empty buffer leaves the value as it was.
void Buffer_Base64Encode(IBuffer* buffer, SValue* out, int64_t offset, int64_t size);
void Buffer_MD5(IBuffer* buffer, SValue* out, int64_t offset, int64_t size);
void Buffer_SHA1(IBuffer* buffer, SValue* out, int64_t offset, int64_t size);
