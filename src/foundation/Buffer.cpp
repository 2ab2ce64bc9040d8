// Byte buffers: construction, typed reads and writes with alignment and
// wrapping, peek, poke, seek, raw bytes and resizing.
#include "foundation/Buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/MemoryManager.h"

namespace {

// Truncation toward zero with the results of the processor's conversion for
// values that do not fit (and NaN): the lowest integer of the width.
int32_t TruncTo32(double v) {
    // The test is phrased as a negated range so that NaN, which fails both comparisons, takes the
    // INT32_MIN path. The lower bound is exclusive and one below the minimum because -2147483648.9
    // still truncates to a value that fits.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int64_t TruncTo64(double v) {
    // Here the lower bound is inclusive: no double lies between -2^63 and the next integer below
    // it, so there is no fraction to let through.
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(v);
}

int64_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Clearing text together with setting the number keeps an item from carrying a stale pointer. The
// old text is not freed, so an item that owns one must be released before it is reused.
void SetReal(SBufferItem* out, double v) {
    out->real = v;
    out->text = nullptr;
}

// Builds the little-endian bytes of a non-text typed value. Returns the byte
// count, 0 for a type that has no fixed-size bytes (7, texts, unknown).
int BuildValueBytes(int type, const void* value, uint8_t bytes[8]) {
    // Eight bytes are copied whatever the type, so value must point at a full 8-byte payload even
    // for a one-byte type.
    double d;
    std::memcpy(&d, value, sizeof d);
    switch (type) {
        case eBuffer_U8:
        case eBuffer_S8: {
            // Going through 64 bits makes large values wrap by their low byte: 300.0 stores 44 and
            // -1.0 stores 255. Buffer_LowByte must give the same results, since Write's inline
            // path uses it in place of this case.
            const uint64_t v = static_cast<uint64_t>(TruncTo64(d));
            bytes[0] = static_cast<uint8_t>(v);
            return 1;
        }
        case eBuffer_U16:
        case eBuffer_S16: {
            // The 16-bit types convert through 32 bits, so 70000.0 stores 4464, while a value
            // outside the 32-bit range becomes INT32_MIN, whose low 16 bits are 0.
            const uint32_t v = static_cast<uint32_t>(TruncTo32(d));
            bytes[0] = static_cast<uint8_t>(v);
            bytes[1] = static_cast<uint8_t>(v >> 8);
            return 2;
        }
        case eBuffer_U32:
        case eBuffer_S32: {
            // The unsigned type needs the 64-bit conversion to keep values above INT32_MAX:
            // 4294967295.0 stores FF FF FF FF as U32, but as S32 it does not fit and stores 00 00
            // 00 80.
            const uint32_t v = type == eBuffer_U32 ? static_cast<uint32_t>(static_cast<uint64_t>(TruncTo64(d)))
                                                   : static_cast<uint32_t>(TruncTo32(d));
            for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
            return 4;
        }
        case eBuffer_F32: {
            const float f = static_cast<float>(d);
            std::memcpy(bytes, &f, 4);
            return 4;
        }
        case eBuffer_F64: std::memcpy(bytes, &d, 8); return 8;
        // Exactly 0.5 counts as false, and so does NaN, because the comparison fails.
        case eBuffer_Bool: bytes[0] = d > 0.5 ? 1 : 0; return 1;
        // The payload is copied from value and not from a converted number, so all 64 bits survive
        // where a trip through a double's value would round large integers.
        case eBuffer_U64: std::memcpy(bytes, value, 8); return 8;
        default: return 0;
    }
}

// Forms the value of a non-text type from its bytes (little-endian).
void FormValue(int type, const uint8_t* b, SBufferItem* out) {
    switch (type) {
        case eBuffer_U8: SetReal(out, b[0]); break;
        case eBuffer_S8: SetReal(out, static_cast<int8_t>(b[0])); break;
        case eBuffer_U16: SetReal(out, static_cast<uint16_t>(b[0] | b[1] << 8)); break;
        // The two bytes are joined as unsigned and then narrowed to a signed type, which brings
        // the sign back: FF FF joins to 65535 and reads as -1.
        case eBuffer_S16: SetReal(out, static_cast<int16_t>(static_cast<uint16_t>(b[0] | b[1] << 8))); break;
        case eBuffer_U32:
        case eBuffer_S32: {
            const uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
            SetReal(out, type == eBuffer_U32 ? double(v) : double(static_cast<int32_t>(v)));
            break;
        }
        case eBuffer_F32: {
            float f;
            std::memcpy(&f, b, 4);
            SetReal(out, f);
            break;
        }
        case eBuffer_F64: {
            double d;
            std::memcpy(&d, b, 8);
            SetReal(out, d);
            break;
        }
        // The stored byte is handed out as it is, so a byte of 7 put there by a raw write reads as
        // 7 and not as 1.
        case eBuffer_Bool: SetReal(out, b[0]); break;
        case eBuffer_U64:
            // bits shares its storage with real, so the caller has to know the type was U64 to
            // pick the right member.
            std::memcpy(&out->bits, b, 8);
            out->text = nullptr;
            break;
        default: SetReal(out, 0.0); break;
    }
}

// Accepts codes 1-6 and 8-10. F16, U64 and both text types are left out; Poke admits the texts by
// a test of its own.
bool IsPeekPokeNumeric(int type) {
    return (type >= eBuffer_U8 && type <= eBuffer_S32) || (type >= eBuffer_F32 && type <= eBuffer_Bool);
}

char* NewText(const uint8_t* bytes, size_t n) {
    // No terminator is written below: the extra byte must arrive as zero from MEM_ALLOC, the same
    // zero fill that AllocAligned counts on.
    char* s = static_cast<char*>(MEM_ALLOC(n + 1));
    if (n > 0) std::memcpy(s, bytes, n);
    return s;
}

}  // namespace

int Buffer_ValueBytes(int type, const void* value, uint8_t out[8]) {
    if (value == nullptr) return 0;
    return BuildValueBytes(type, value, out);
}

int Buffer_SizeOf(int type) {
    switch (type) {
        case eBuffer_U8:
        case eBuffer_S8:
        case eBuffer_Bool: return 1;
        case eBuffer_U16:
        case eBuffer_S16:
        // F16 has a size here but no encoding in BuildValueBytes. Read depends on the difference:
        // it steps over the two bytes and then reports a bad type.
        case eBuffer_F16: return 2;
        case eBuffer_U32:
        case eBuffer_S32:
        case eBuffer_F32: return 4;
        case eBuffer_F64:
        case eBuffer_U64: return 8;
        default: return 0;
    }
}

int Buffer_NormaliseAlignment(int requested) {
    // The result is a power of two from 1 to 1024, which the mask in AllocAligned needs. A request
    // of 5 gives 8, and 3000 stops at 1024.
    if (requested < 2) return 1;
    int a = 1;
    while (a < requested && a < kBufferMaxAlignment) a <<= 1;
    return a;
}

// ---------------------------------------------------------------------------
// Construction

namespace {

// Allocates a zero-filled raw block for size data bytes and returns the
// aligned data pointer inside it.
uint8_t* AllocAligned(int64_t size, int alignment, uint8_t** raw, int32_t* rawSize) {
    // Rounding up moves the data by at most alignment - 1 bytes, so size bytes still fit behind
    // it. With size at kBufferMaxSize and alignment at 1024 the total is exactly INT32_MAX, the
    // most rawSize can hold.
    const int64_t total = size + alignment;
    *raw = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(total)));
    *rawSize = static_cast<int32_t>(total);
    const uintptr_t p = reinterpret_cast<uintptr_t>(*raw);
    // Adding alignment - 1 and masking rounds up to a multiple of the power of two: address 0x1003
    // with alignment 16 becomes 0x1010.
    const uintptr_t aligned = (p + uintptr_t(alignment) - 1) & ~uintptr_t(alignment - 1);
    return reinterpret_cast<uint8_t*>(aligned);
}

}  // namespace

// Meant for a buffer that has no block yet: the pointers are overwritten without freeing what they
// held. The new buffer counts as fully used, since its zero bytes are data too.
void IBuffer::AllocateOwned(int64_t size, uint32_t kind, int alignment) {
    if (size < 0 || size > kBufferMaxSize) size = 0;
    m_Alignment = Buffer_NormaliseAlignment(alignment);
    m_Type = kind;
    m_Size = static_cast<int32_t>(size);
    m_UsedSize = m_Size;
    m_pData = AllocAligned(size, m_Alignment, &m_pRawData, &m_RawSize);
    SetInlineByteEnd();
}

// WriteByteInline has no other bounds check, so a bound left over from a larger size would let it
// write past the data. Fast buffers keep 0, which sends each write to their own WriteItem.
void IBuffer::SetInlineByteEnd() {
    m_InlineByteEnd = 0;
    if (m_Alignment != 1 || m_pData == nullptr) return;
    if (m_Type == eBuffer_Fixed || m_Type == eBuffer_Grow || m_Type == eBuffer_VBuffer) m_InlineByteEnd = m_Size;
    // Writing the last byte must fold the position to 0 and advance the wrap phase, which the
    // inline path does not do. With size 10, positions 0 to 8 go inline and 9 goes to WriteItem.
    if (m_Type == eBuffer_Wrap && m_Size > 0) m_InlineByteEnd = m_Size - 1;
}

Buffer_Standard::Buffer_Standard(int64_t size, uint32_t kind, int alignment) { AllocateOwned(size, kind, alignment); }

Buffer_Standard::Buffer_Standard(uint8_t* data, int64_t size, uint32_t kind, int alignment, bool owns) {
    // A refused size becomes 0 but the pointer is still kept below, so a block handed over with
    // owns set is freed by the destructor all the same.
    if (data == nullptr || size < 0 || size > kBufferMaxSize) size = 0;
    m_Alignment = Buffer_NormaliseAlignment(alignment);
    m_Type = kind;
    m_pRawData = data;
    m_pData = data;
    m_Size = static_cast<int32_t>(size);
    m_RawSize = m_Size;
    m_UsedSize = m_Size;
    m_OwnsData = owns;
    SetInlineByteEnd();
}

Buffer_Standard::Buffer_Standard() = default;

Buffer_Standard::~Buffer_Standard() = default;

IBuffer::~IBuffer() {
    // The block is released by m_pRawData, the address the allocator returned; m_pData may lie
    // further inside it.
    if (m_OwnsData) MEM_FREE(m_pRawData);
    m_pRawData = m_pData = nullptr;
}

Buffer_Fast::Buffer_Fast(int64_t size, uint32_t kind, int alignment) { AllocateOwned(size, kind, alignment); }

Buffer_Fast::~Buffer_Fast() = default;

// ---------------------------------------------------------------------------
// Position helpers

void IBuffer::SetTell(int64_t position) { m_Tell = static_cast<int32_t>(Clamp64(position, 0, INT32_MAX)); }

// Raises the mark or leaves it, but does not lower it; callers may pass an end beyond the size and
// have it cut here.
void IBuffer::RaiseUsed(int64_t end) {
    int64_t used = end > m_UsedSize ? end : m_UsedSize;
    if (used > m_Size) used = m_Size;
    m_UsedSize = static_cast<int32_t>(used);
}

// Keeps the alignment grid running on across wraps, as if the data were one endless strip:
// position plus phase, modulo the alignment, matches the distance travelled. With size 10 and
// alignment 4 one wrap adds 10 % 4 = 2. Reducing both factors first keeps the product small.
void IBuffer::AdvanceWrapPhase(int64_t wraps) {
    if (wraps <= 0 || m_Alignment <= 1) return;
    const int64_t step = (static_cast<int64_t>(m_Size) % m_Alignment) * (wraps % m_Alignment);
    m_WrapOffset = static_cast<int32_t>((m_WrapOffset + step) % m_Alignment);
}

void IBuffer::AlignTell() {
    const int64_t a = m_Alignment;
    // Rounds up on the endless strip and then takes the phase off again. With alignment 4, phase 2
    // and position 0 this gives ((0 + 2 + 3) / 4) * 4 - 2 = 2, which stands for place 12 after one
    // wrap of 10 bytes.
    int64_t p = ((static_cast<int64_t>(m_Tell) + m_WrapOffset + a - 1) / a) * a - m_WrapOffset;
    if (IsWrap() && m_Size > 0 && p >= m_Size) {
        // The phase must be advanced from the unfolded p, before the remainder discards the number
        // of wraps.
        AdvanceWrapPhase(p / m_Size);
        p %= m_Size;
    }
    SetTell(p);
}

// ---------------------------------------------------------------------------
// Typed access

namespace {
// The bytes a typed write stores: a text's own bytes (with its NUL for the
// string type), or the value encoded into `fixed`. -1 for a null text or a
// type without an encoding.
int64_t ItemBytes(int type, const void* value, uint8_t fixed[8], const uint8_t** bytes) {
    if (type == eBuffer_String || type == eBuffer_Text) {
        const char* text;
        // For texts the payload is itself a pointer, so value is the address of a const char* and
        // not the text.
        std::memcpy(&text, value, sizeof text);
        if (text == nullptr) return -1;
        *bytes = reinterpret_cast<const uint8_t*>(text);
        // "ab" gives 3 bytes as String and 2 as Text. An empty Text gives 0, which is valid:
        // WriteItem reports success for it and Poke does nothing.
        return static_cast<int64_t>(std::strlen(text)) + (type == eBuffer_String ? 1 : 0);
    }
    *bytes = fixed;
    const int64_t length = Buffer_ValueBytes(type, value, fixed);
    // A count of 0 is turned into -1 so that callers can tell a type without an encoding from an
    // empty text.
    return length > 0 ? length : -1;
}
}  // namespace

int IBuffer::WriteItem(int type, const void* value) {
    // Alignment comes before the checks, so a refused write may still have moved the position to
    // the next aligned place.
    AlignTell();
    // A wrap buffer has just had its position folded below its size, so it ends here only when its
    // size is 0. That keeps the divisions by m_Size further down valid.
    if (m_Tell >= m_Size && m_Type != eBuffer_Grow) return eBufferResult_NoRoom;
    if (value == nullptr) return eBufferResult_BadType;

    uint8_t fixed[8];
    const uint8_t* bytes = fixed;
    const int64_t length = ItemBytes(type, value, fixed, &bytes);
    if (length < 0) return eBufferResult_BadType;

    const int64_t pos = m_Tell;
    if (pos + length > m_Size) {
        if (m_Type == eBuffer_Grow) {
            const int64_t need = pos + length;
            if (need > kBufferMaxSize) return eBufferResult_NoRoom;
            // Starts from 1 for an empty buffer because doubling 0 would never reach need. With
            // size 10, position 8 and an 8-byte value, need is 16 and the new size 20.
            int64_t newSize = m_Size > 0 ? m_Size : 1;
            while (newSize < need) newSize *= 2;
            // Doubling may overshoot the limit. The cut value still covers need, which was checked
            // against the same limit above.
            if (newSize > kBufferMaxSize) newSize = kBufferMaxSize;
            Resize(newSize);
        } else if (!IsWrap()) {
            return eBufferResult_NoRoom;
        }
    }

    if (IsWrap()) {
        // Only the last m_Size bytes of an over-long value survive; skip the rest.
        int64_t p = pos;
        int64_t start = 0;
        if (length > m_Size) {
            start = length - m_Size;
            // With size 4, position 1 and 10 bytes, start is 6 and moved is 7: one wrap is counted
            // and writing begins at 3. The loop then stores the last four bytes at 3, 0, 1 and 2.
            const int64_t moved = p + start;
            AdvanceWrapPhase(moved / m_Size);
            p = moved % m_Size;
        }
        for (int64_t i = start; i < length; ++i) {
            m_pData[p++] = bytes[i];
            if (p >= m_Size) {
                p = 0;
                AdvanceWrapPhase(1);
            }
        }
        SetTell(p);
        RaiseUsed(p);
    } else {
        std::memcpy(m_pData + pos, bytes, static_cast<size_t>(length));
        SetTell(pos + length);
        RaiseUsed(pos + length);
    }
    return eBufferResult_OK;
}

int IBuffer::Read(int type, SBufferItem* out) {
    // Stands in when the caller wants no value, so the read still moves the position as usual.
    SBufferItem scratch;
    if (out == nullptr) out = &scratch;
    SetReal(out, 0.0);
    AlignTell();
    const int64_t pos = m_Tell;
    if (pos >= m_Size) {
        // The end of the data is reported through the value, while the result stays OK; callers
        // that must notice it have to look at the number.
        SetReal(out, eBufferResult_ReadPastEnd);
        return eBufferResult_OK;
    }

    if (type == eBuffer_String || type == eBuffer_Text) {
        int64_t n = 0;
        if (pos < m_UsedSize) {
            // The search stops at the used size, and a text does not continue around the end of a
            // wrap buffer. Without a NUL the text is everything up to that mark.
            const void* nul = std::memchr(m_pData + pos, 0, static_cast<size_t>(m_UsedSize - pos));
            n = nul ? static_cast<const uint8_t*>(nul) - (m_pData + pos) : m_UsedSize - pos;
        }
        out->text = NewText(m_pData + pos, static_cast<size_t>(n));
        // Steps over the terminator, also when none was found, so the position can end one past
        // the used size. In a wrap buffer the next access folds it back.
        SetTell(pos + n + 1);
        if (out == &scratch) MEM_FREE(scratch.text);
        return eBufferResult_OK;
    }

    const int64_t size = Buffer_SizeOf(type);
    // A value that is cut off by the end is not read in part: the position stays where alignment
    // put it.
    if (pos + size > m_Size && !IsWrap()) {
        SetReal(out, eBufferResult_ReadPastEnd);
        return eBufferResult_OK;
    }
    uint8_t bytes[8] = {};
    if (IsWrap()) {
        int64_t p = pos;
        for (int64_t i = 0; i < size; ++i) {
            // A value may straddle the end: with size 10, an F32 at position 8 takes bytes 8, 9, 0
            // and 1 and leaves the position at 2.
            bytes[i] = m_pData[p++];
            if (p >= m_Size) {
                p = 0;
                AdvanceWrapPhase(1);
            }
        }
        SetTell(p);
    } else {
        std::memcpy(bytes, m_pData + pos, static_cast<size_t>(size));
        SetTell(pos + size);
    }
    // This test follows the move on purpose of order: an F16 has already advanced the position by
    // two bytes, while an unknown type with size 0 has moved nothing beyond alignment.
    if (type == eBuffer_F16 || size == 0) {
        SetReal(out, 0.0);
        return eBufferResult_BadType;
    }
    FormValue(type, bytes, out);
    return eBufferResult_OK;
}

// Works on the offset as given: no alignment is applied and the position and wrap phase stay
// untouched. Whatever is refused reads as 0.
void IBuffer::Peek(int64_t offset, int type, SBufferItem* out) {
    if (out == nullptr) return;
    SetReal(out, 0.0);
    if (offset < 0 || !IsPeekPokeNumeric(type) || m_Size <= 0) return;
    const int64_t size = Buffer_SizeOf(type);
    uint8_t bytes[8] = {};
    if (IsWrap()) {
        int64_t p = offset % m_Size;
        for (int64_t i = 0; i < size; ++i) {
            bytes[i] = m_pData[p];
            if (++p >= m_Size) p = 0;
        }
    } else {
        // Comparing against the difference also covers a buffer smaller than the value: the right
        // side is then negative and each offset is refused.
        if (offset > m_Size - size) return;
        std::memcpy(bytes, m_pData + offset, static_cast<size_t>(size));
    }
    FormValue(type, bytes, out);
}

void IBuffer::Poke(int64_t offset, int type, const void* value) {
    if (offset < 0 || value == nullptr || m_Size <= 0) return;
    if (type != eBuffer_String && type != eBuffer_Text && !IsPeekPokeNumeric(type)) return;
    uint8_t fixed[8];
    const uint8_t* bytes = fixed;
    const int64_t length = ItemBytes(type, value, fixed, &bytes);
    // A value longer than the whole buffer is refused even for wrap, unlike WriteItem, which keeps
    // its tail.
    if (length <= 0 || length > m_Size) return;
    if (IsWrap()) {
        int64_t p = offset % m_Size;
        for (int64_t i = 0; i < length; ++i) {
            m_pData[p] = bytes[i];
            if (++p >= m_Size) p = 0;
        }
        // The sum may pass the size when the value wrapped, and RaiseUsed cuts it: with size 10,
        // offset 8 and 4 bytes the whole buffer counts as used.
        RaiseUsed((offset % m_Size) + length);
    } else {
        if (offset > m_Size - length) return;
        std::memcpy(m_pData + offset, bytes, static_cast<size_t>(length));
        RaiseUsed(offset + length);
    }
}

// Base 0 counts from the start, 1 from the position and 2 backwards from the end. The first and
// last restart the alignment grid at byte 0; an unknown base just reports the position.
int IBuffer::Seek(int base, int64_t offset) {
    switch (base) {
        case 0:
            SetTell(offset);
            m_WrapOffset = 0;
            break;
        case 2:
            SetTell(m_Size - Clamp64(offset, 0, m_Size));
            m_WrapOffset = 0;
            break;
        case 1: {
            // Offsets beyond the 32-bit range are cut so the sum stays exact.
            const int64_t p = static_cast<int64_t>(m_Tell) + Clamp64(offset, -(int64_t(1) << 40), int64_t(1) << 40);
            if (!IsWrap()) {
                SetTell(p);
                break;
            }
            if (m_Size <= 0) {
                SetTell(0);
                break;
            }
            if (p >= m_Size) {
                AdvanceWrapPhase(p / m_Size);
                SetTell(p % m_Size);
            } else if (p < 0) {
                // Steps is the number of wraps to undo, rounded up, and back is what undoing one
                // adds to the phase without going negative. With size 10, alignment 4, phase 2 and
                // position 2, an offset of -5 gives p = -3, one step and back = 2; the phase
                // returns to 0 and the position becomes 7.
                const int64_t steps = (-p + m_Size - 1) / m_Size;
                const int64_t a = m_Alignment;
                const int64_t back = (a - (m_Size % a)) % a;
                m_WrapOffset = static_cast<int32_t>((m_WrapOffset + (steps % a) * back) % a);
                SetTell(p + steps * m_Size);
            } else {
                SetTell(p);
            }
            break;
        }
        default: break;
    }
    return m_Tell;
}

// ---------------------------------------------------------------------------
// Raw bytes

int64_t IBuffer::WriteBytes(const void* source, int64_t elementSize, int64_t count) {
    if (source == nullptr || elementSize <= 0 || count <= 0) return 0;
    // Limiting each factor keeps the product below 2^62, so the multiplication cannot overflow 64
    // bits.
    if (elementSize > kBufferMaxSize || count > kBufferMaxSize) return 0;
    int64_t n = elementSize * count;
    const uint8_t* src = static_cast<const uint8_t*>(source);
    int64_t pos = m_Tell;

    if (IsWrap()) {
        if (m_Size <= 0) return 0;
        if (pos >= m_Size) {
            AdvanceWrapPhase(pos / m_Size);
            pos %= m_Size;
        }
        // The return value counts the bytes consumed from the source, including those skipped
        // below because they would not survive.
        const int64_t total = n;
        if (n > m_Size) {
            // Earlier bytes would be overwritten within this same call.
            const int64_t skip = n - m_Size;
            src += skip;
            // With size 10, position 4 and 25 bytes, skip is 15: one wrap is counted, pos becomes
            // 9 and the last 10 bytes are copied.
            AdvanceWrapPhase((pos + skip) / m_Size);
            pos = (pos + skip) % m_Size;
            n = m_Size;
        }
        while (n > 0) {
            // After the cut above n is at most the size, so the loop runs at most twice: up to the
            // end, then from the start.
            const int64_t piece = n < m_Size - pos ? n : m_Size - pos;
            std::memcpy(m_pData + pos, src, static_cast<size_t>(piece));
            src += piece;
            n -= piece;
            pos += piece;
            // The mark is raised before pos folds to 0, so reaching the end counts the whole
            // buffer as used.
            RaiseUsed(pos);
            if (pos >= m_Size) {
                pos = 0;
                AdvanceWrapPhase(1);
            }
        }
        SetTell(pos);
        return total;
    }

    if (m_Type == eBuffer_Grow) {
        // Growth is all or nothing at the limit. When the position lay beyond the old size, the
        // gap before the new bytes reads as zero, because Resize clears what it gains.
        if (pos + n > m_Size) {
            if (pos + n > kBufferMaxSize) return 0;
            Resize(pos + n);
        }
    } else {
        if (m_Size <= 0 || pos >= m_Size) return 0;
        // Fixed buffers take as many bytes as fit and return that count, where a typed write would
        // be refused whole.
        if (n > m_Size - pos) n = m_Size - pos;
    }
    std::memcpy(m_pData + pos, src, static_cast<size_t>(n));
    SetTell(pos + n);
    RaiseUsed(pos + n);
    return n;
}

int64_t IBuffer::ReadBytes(void* dest, int64_t elementSize, int64_t count) {
    if (dest == nullptr || elementSize <= 0 || count <= 0) return 0;
    if (elementSize > kBufferMaxSize || count > kBufferMaxSize) return 0;
    int64_t n = elementSize * count;
    uint8_t* out = static_cast<uint8_t*>(dest);
    int64_t pos = m_Tell;
    if (m_Size <= 0) return 0;

    if (IsWrap()) {
        if (pos >= m_Size) {
            AdvanceWrapPhase(pos / m_Size);
            pos %= m_Size;
        }
        // A wrap buffer supplies the full count by going round as often as needed, so dest must
        // have room for elementSize * count bytes. Other kinds stop at the size, not at the used
        // size.
        const int64_t total = n;
        while (n > 0) {
            const int64_t piece = n < m_Size - pos ? n : m_Size - pos;
            std::memcpy(out, m_pData + pos, static_cast<size_t>(piece));
            out += piece;
            n -= piece;
            pos += piece;
            if (pos >= m_Size) {
                pos = 0;
                AdvanceWrapPhase(1);
            }
        }
        SetTell(pos);
        return total;
    }

    if (pos >= m_Size) return 0;
    if (n > m_Size - pos) n = m_Size - pos;
    std::memcpy(out, m_pData + pos, static_cast<size_t>(n));
    SetTell(pos + n);
    return n;
}

// Null is stored as a marker text that ReadString turns back into null, so a genuine text of that
// single byte also comes back as null.
void IBuffer::WriteString(const char* text) {
    static const char kNullText[] = "\x04";
    const char* t = text != nullptr ? text : kNullText;
    Write(eBuffer_String, &t);
}

char* IBuffer::ReadString() {
    SBufferItem item;
    Read(eBuffer_String, &item);
    // Past the end Read stores a number, which leaves text null, so that case needs no test of its
    // own.
    char* result = item.text;
    if (result != nullptr && result[0] == 4 && result[1] == 0) {
        MEM_FREE(result);
        result = nullptr;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Resize

namespace {

// The data bytes the block holds (m_RawSize: the room plus the alignment
// slack): the size, or more after a growth kept room. Memory the buffer was
// given holds only its size.
int64_t Room(const IBuffer& b) {
    // Memory that is not owned offers no spare room, so the first growth moves the data into a
    // block of the buffer's own.
    if (!b.m_OwnsData || b.m_pData == nullptr) return b.m_Size;
    return static_cast<int64_t>(b.m_RawSize) - (b.m_pData - b.m_pRawData);
}

}  // namespace

// Bytes gained read as zero. Growing keeps room beyond the size (the block
// at least doubles), so growing in small steps is linear; shrinking takes a
// block of the exact size.
bool IBuffer::Resize(int64_t newSize) {
    if (newSize < 0 || newSize > kBufferMaxSize) return false;
    if (newSize > m_Size && newSize <= Room(*this)) {
        // Room kept from an earlier growth: the bytes gained are cleared
        // whatever the room held.
        std::memset(m_pData + m_Size, 0, static_cast<size_t>(newSize - m_Size));
    } else {
        // A new block: exactly the size when shrinking, else at least twice
        // the room held, so that growing in small steps copies each byte a
        // bounded number of times.
        int64_t room = newSize;
        // Growing an unaligned buffer from 10 to 12 bytes: its block has room for 11, so the new
        // one gets room for 22 and the next ten bytes need no copy.
        if (newSize > m_Size) room = std::min(std::max(newSize, 2 * Room(*this)), kBufferMaxSize);
        uint8_t* raw = nullptr;
        int32_t rawSize = 0;
        uint8_t* data = AllocAligned(room, m_Alignment, &raw, &rawSize);
        const int64_t keep = newSize < m_Size ? newSize : m_Size;
        if (keep > 0 && m_pData != nullptr) std::memcpy(data, m_pData, static_cast<size_t>(keep));
        // The old block goes only after its bytes were copied. Memory that was lent stays with its
        // owner, and from here on the buffer owns the new block; pointers taken earlier from
        // GetData no longer refer to its data.
        if (m_OwnsData) MEM_FREE(m_pRawData);
        m_pRawData = raw;
        m_RawSize = rawSize;
        m_pData = data;
        m_OwnsData = true;
    }
    m_Size = static_cast<int32_t>(newSize);
    // A position at or past the new size returns to the start with a fresh grid, rather than to
    // the new end.
    if (m_Tell >= m_Size) {
        m_Tell = 0;
        m_WrapOffset = 0;
    }
    // A position that a seek put beyond the mark counts as used, within the new size.
    int64_t used = m_Tell > m_UsedSize ? m_Tell : m_UsedSize;
    m_UsedSize = static_cast<int32_t>(used < newSize ? used : newSize);
    // Must come after m_Size is set, since the inline bound is derived from it.
    SetInlineByteEnd();
    return true;
}

// ---------------------------------------------------------------------------
// Buffer_Fast: unsigned bytes only, no alignment, no wrap, no used size.

int Buffer_Fast::WriteItem(int type, const void* value) {
    // The type is judged first, so a wrong type with a null value answers FastBadType. S8 is
    // refused as well.
    if (type != eBuffer_U8) return eBufferResult_FastBadType;
    if (value == nullptr) return eBufferResult_BadType;
    // Seek is inherited and may leave the position beyond the size, hence the comparison with >=
    // and not equality.
    if (m_Tell >= m_Size) return eBufferResult_NoRoom;
    uint8_t b[8];
    Buffer_ValueBytes(eBuffer_U8, value, b);
    m_pData[m_Tell] = b[0];
    SetTell(static_cast<int64_t>(m_Tell) + 1);
    return eBufferResult_OK;
}

int Buffer_Fast::Read(int type, SBufferItem* out) {
    SBufferItem scratch;
    if (out == nullptr) out = &scratch;
    SetReal(out, 0.0);
    if (type != eBuffer_U8) return eBufferResult_FastBadType;
    // Unlike IBuffer::Read, the end is reported as the result here, and the value stays 0.
    if (m_Tell >= m_Size) return eBufferResult_NoRoom;
    SetReal(out, m_pData[m_Tell]);
    SetTell(static_cast<int64_t>(m_Tell) + 1);
    return eBufferResult_OK;
}

void Buffer_Fast::Peek(int64_t offset, int type, SBufferItem* out) {
    if (out == nullptr) return;
    SetReal(out, 0.0);
    if (type != eBuffer_U8 || offset < 0 || offset >= m_Size) return;
    SetReal(out, m_pData[offset]);
}

void Buffer_Fast::Poke(int64_t offset, int type, const void* value) {
    // Bytes outside the data are ignored silently, and neither the position nor the used size
    // changes.
    if (type != eBuffer_U8 || value == nullptr || offset < 0 || offset >= m_Size) return;
    uint8_t b[8];
    Buffer_ValueBytes(eBuffer_U8, value, b);
    m_pData[offset] = b[0];
}
