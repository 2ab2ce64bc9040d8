// Operations on byte ranges of a buffer: copying between buffers and plain
// blocks, filling with a repeated value, base64, digests and surface pixel
// exchange. None of them moves the buffer's position.
#include <cstring>

#include "foundation/Base64.h"
#include "foundation/Buffer.h"
#include "foundation/MD5.h"
#include "foundation/MemoryManager.h"
#include "foundation/SHA1.h"
#include "foundation/Surface_Services.h"

namespace {

// The % operator keeps the sign of the dividend, so a negative remainder is lifted by m: Mod(-3,
// 10) is 7. The modulus must be above 0, which the callers establish by refusing empty blocks and
// buffers first.
int64_t Mod(int64_t a, int64_t m) {
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }

// Fits the source range into the source block: a wrapping side folds the
// offset, any other clamps it into the block.
void PlanSource(int64_t sourceLength, int64_t& sourceOffset, int64_t& count, bool& sourceWrap) {
    // A negative count stands for the whole block; the offset then decides whether it is cut or
    // wrapped.
    if (count < 0) count = sourceLength;
    if (sourceWrap) {
        sourceOffset = Mod(sourceOffset, sourceLength);
        // A range that ends inside the block needs no wrapping, and clearing the flag lets
        // CopyPieces use its single memmove. With length 10 and offset 4, a count of 6 clears it
        // and 7 keeps it.
        if (count <= sourceLength - sourceOffset) sourceWrap = false;
    } else {
        // An offset past the end lands on the last byte: offset 50 in a block of 10 becomes 9, and
        // the count is then cut to 1. This needs a length of at least 1, otherwise the upper limit
        // would be -1.
        sourceOffset = sourceOffset < 0 ? 0 : Min64(sourceOffset, sourceLength - 1);
        if (count > sourceLength - sourceOffset) count = sourceLength - sourceOffset;
    }
}

// Fits the destination range into a destination that does not grow: a
// wrapping side folds the offset; any other takes a negative offset as 0,
// refuses (false) one at or past the end and cuts the count to what fits.
bool PlanDestination(int64_t destLength, int64_t& destOffset, int64_t& count, bool destWrap) {
    if (destLength <= 0) return false;
    if (destWrap) {
        destOffset = Mod(destOffset, destLength);
        // The count stays as it is, even above destLength; CopyPieces trims it.
        return true;
    }
    // Moving a negative offset up to 0 does not shorten the count, so offset -3 with count 5 still
    // writes 5 bytes.
    if (destOffset < 0) destOffset = 0;
    if (destOffset >= destLength) return false;
    count = Min64(count, destLength - destOffset);
    return true;
}

// Copies in one piece, or in pieces wrapping either side to its start.
// onPiece(end) is told the destination offset after each piece. Returns the
// destination offset just past the last byte written.
template <typename OnPiece>
int64_t CopyPieces(uint8_t* dest, int64_t destLength, int64_t destOffset, const uint8_t* source, int64_t sourceLength,
                   int64_t sourceOffset, int64_t count, bool destWrap, bool sourceWrap, OnPiece onPiece) {
    // An empty copy never calls onPiece, so it does not raise the destination's used mark.
    if (count <= 0) return destOffset;
    if (!destWrap && !sourceWrap) {
        // The ranges may overlap when the caller passes two pointers into one block, so this must
        // stay memmove.
        std::memmove(dest + destOffset, source + sourceOffset, static_cast<size_t>(count));
        onPiece(destOffset + count);
        return destOffset + count;
    }
    // Only the last destLength bytes survive a copy that laps the destination. With destLength 4,
    // destOffset 1 and count 10, skip is 6, destOffset becomes 3 and count 4: one byte goes to 3,
    // three go to 0..2, and the result is 3, as after a full copy.
    if (destWrap && count > destLength) {
        // Bytes that a later piece of this same copy would overwrite are skipped.
        const int64_t skip = count - destLength;
        // Folding skip before adding it keeps the sum below twice the length. Without source wrap,
        // PlanSource has already fitted the count into the block, so the plain sum stays inside
        // it.
        sourceOffset = sourceWrap ? Mod(sourceOffset + Mod(skip, sourceLength), sourceLength) : sourceOffset + skip;
        destOffset = Mod(destOffset + Mod(skip, destLength), destLength);
        count = destLength;
    }
    while (count > 0) {
        int64_t piece = count;
        // A piece ends at the nearer of the two ends, so neither memmove operand runs past its
        // block.
        if (destWrap) piece = Min64(piece, destLength - destOffset);
        if (sourceWrap) piece = Min64(piece, sourceLength - sourceOffset);
        std::memmove(dest + destOffset, source + sourceOffset, static_cast<size_t>(piece));
        count -= piece;
        destOffset += piece;
        sourceOffset += piece;
        onPiece(destOffset);
        // The offset returns to 0 only while bytes remain. A copy that ends exactly at the end
        // therefore answers destLength, not 0.
        if (destWrap && destOffset >= destLength && count > 0) destOffset = 0;
        if (sourceWrap && sourceOffset >= sourceLength) sourceOffset = 0;
    }
    return destOffset;
}

char* DupText(const char* text) {
    // Only the n characters are copied; the closing zero relies on MEM_ALLOC handing out a zeroed
    // block. The caller owns the result.
    const size_t n = std::strlen(text);
    char* s = static_cast<char*>(MEM_ALLOC(n + 1));
    std::memcpy(s, text, n);
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Copying

int64_t Buffer_CopyMemoryToBuffer(IBuffer* dest, const void* source, int64_t sourceLength, int64_t sourceOffset,
                                  int64_t count, int64_t destOffset, bool grow, bool destWrap, bool sourceWrap) {
    // Every refusal answers -1; success answers the destination offset just past the last byte
    // written.
    if (dest == nullptr || source == nullptr || sourceLength <= 0) return -1;
    PlanSource(sourceLength, sourceOffset, count, sourceWrap);

    if (!grow) {
        if (!PlanDestination(dest->m_Size, destOffset, count, destWrap)) return -1;
    } else {
        destWrap = false;  // a growing destination always has room
        if (destOffset < 0) destOffset = 0;
        // The offset is tested first so that the subtraction cannot go negative, and comparing
        // against the remaining room avoids forming a sum that might overflow.
        if (destOffset > kBufferMaxSize || count > kBufferMaxSize - destOffset) return -1;
        // Resize has to come before m_pData is read below, because growing may move the bytes. For
        // the same reason source must not point into dest when growing is allowed.
        if (destOffset + count > dest->m_Size && !dest->Resize(destOffset + count)) return -1;
    }
    return CopyPieces(dest->m_pData, dest->m_Size, destOffset, static_cast<const uint8_t*>(source), sourceLength,
                      sourceOffset, count, destWrap, sourceWrap, [dest](int64_t end) { dest->RaiseUsed(end); });
}

int64_t Buffer_CopyMemoryToMemory(void* dest, int64_t destLength, const void* source, int64_t sourceLength,
                                  int64_t sourceOffset, int64_t count, int64_t destOffset, bool destWrap,
                                  bool sourceWrap) {
    if (dest == nullptr || source == nullptr || sourceLength <= 0) return -1;
    PlanSource(sourceLength, sourceOffset, count, sourceWrap);
    if (!PlanDestination(destLength, destOffset, count, destWrap)) return -1;
    // A plain block has no used mark, so the callback does nothing.
    return CopyPieces(static_cast<uint8_t*>(dest), destLength, destOffset, static_cast<const uint8_t*>(source),
                      sourceLength, sourceOffset, count, destWrap, sourceWrap, [](int64_t) {});
}

// Hands out a copy of a range in a block the caller must release with MEM_FREE. The range is cut
// at the buffer's end for every kind, wrapping ones included.
void IBuffer::GetBytes(uint8_t** outBlock, int64_t* outSize, int64_t offset, int64_t size) {
    // Both outputs are reset first, so each early return leaves null and 0 behind.
    if (outBlock) *outBlock = nullptr;
    if (outSize) *outSize = 0;
    if (outBlock == nullptr || m_Size <= 0 || m_pData == nullptr) return;
    if (offset < 0) offset = 0;
    if (offset > m_Size - 1) offset = m_Size - 1;
    // A negative size means the whole buffer and is then cut to what follows the offset: size -1
    // at offset 4 of 10 bytes gives 6.
    if (size < 0) size = m_Size;
    size = Min64(size, m_Size - offset);
    if (size <= 0) return;
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(size)));
    std::memcpy(block, m_pData + offset, static_cast<size_t>(size));
    *outBlock = block;
    if (outSize) *outSize = size;
}

bool IBuffer::SetBytes(const void* block, int64_t length, int64_t sourceOffset, int64_t count, int64_t destOffset) {
    // The result tells only whether a block was given; the outcome of the copy is not passed on.
    if (block == nullptr) return false;
    // A buffer of size 0 is asked to grow whatever its kind, as no offset would fit in it
    // otherwise. The source block never wraps here.
    Buffer_CopyMemoryToBuffer(this, block, length, sourceOffset, count, destOffset,
                              m_Type == eBuffer_Grow || m_Size == 0, m_Type == eBuffer_Wrap, false);
    return true;
}

void IBuffer::Copy(int64_t sourceOffset, int64_t size, IBuffer* dest, int64_t destOffset) {
    if (dest == nullptr || m_Size <= 0 || m_pData == nullptr) return;
    // Each side follows its own kind. A wrapping source repeats to satisfy a longer size: 10 bytes
    // from offset 0 of a 4-byte source are read as 4, 4 and 2.
    const bool grow = dest->m_Type == eBuffer_Grow || dest->m_Size == 0;
    const bool destWrap = dest->m_Type == eBuffer_Wrap;
    const bool sourceWrap = m_Type == eBuffer_Wrap;
    if (dest == this) {
        // Growing the destination would move the source's bytes: copy them first.
        uint8_t* snapshot = static_cast<uint8_t*>(MEM_ALLOC_RAW(static_cast<size_t>(m_Size)));
        std::memcpy(snapshot, m_pData, static_cast<size_t>(m_Size));
        // The snapshot also matters without growth, since a wrapping copy works in pieces and an
        // early piece could overwrite bytes that a later one has yet to read.
        Buffer_CopyMemoryToBuffer(dest, snapshot, m_Size, sourceOffset, size, destOffset, grow, destWrap, sourceWrap);
        MEM_FREE(snapshot);
        return;
    }
    Buffer_CopyMemoryToBuffer(dest, m_pData, m_Size, sourceOffset, size, destOffset, grow, destWrap, sourceWrap);
}

// ---------------------------------------------------------------------------
// Fill

void IBuffer::Fill(int64_t offset, int64_t size, int type, const void* value, int64_t stride, bool clear) {
    if (m_Size <= 0 || value == nullptr) return;
    uint8_t fixed[8];
    const uint8_t* bytes = fixed;
    int64_t n;
    if (type == eBuffer_String || type == eBuffer_Text) {
        const char* text;
        // For the text types value points to a char pointer, not to the characters; memcpy reads
        // it without demanding alignment.
        std::memcpy(&text, value, sizeof text);
        if (text == nullptr) return;
        bytes = reinterpret_cast<const uint8_t*>(text);
        // eBuffer_String writes the terminating zero with each value, eBuffer_Text leaves it out.
        n = static_cast<int64_t>(std::strlen(text)) + (type == eBuffer_String ? 1 : 0);
    } else {
        if (type == eBuffer_F16 || type == eBuffer_U64) return;
        if (Buffer_SizeOf(type) == 0) return;
        n = Buffer_ValueBytes(type, value, fixed);
    }
    // An empty eBuffer_Text ends here; a length of 0 would otherwise reach the division by n
    // below.
    if (n <= 0) return;

    const bool wrap = IsWrap();
    if (size < 0) size = m_Size;
    if (wrap) {
        // After folding, offset lies below m_Size and the range below twice m_Size, which is as
        // far as the positions in the loop run.
        offset = Mod(offset, m_Size);
        size = Min64(size, m_Size);  // a longer range would only overwrite itself
    } else {
        // Unlike the copies, a fill does not clamp its offset: one outside the buffer writes
        // nothing.
        if (offset < 0 || offset >= m_Size) return;
        size = Min64(size, m_Size - offset);
    }
    const bool strided = stride > 0;
    // A value longer than the stride keeps only its first stride bytes, so neighbouring values
    // never overlap.
    if (strided && n > stride) n = stride;
    const int64_t align = m_Alignment;
    const int64_t end = offset + size;

    // Values back to back from the start: the pattern, doubled by copying.
    const bool contiguous = strided ? stride == n : (n % align == 0 && offset % align == 0);
    // Wrapping buffers take the loop below, because this straight run of copies could pass the
    // buffer's end.
    if (!wrap && contiguous) {
        // Whole values only: a size of 10 with 4-byte values fills 8 bytes and leaves the last 2
        // alone.
        const int64_t total = (size / n) * n;
        if (total > 0) {
            uint8_t* dst = m_pData + offset;
            std::memcpy(dst, bytes, static_cast<size_t>(n));
            for (int64_t done = n; done < total;) {
                // A piece is never longer than what is already written, so the two memcpy ranges
                // cannot overlap. With n 4 and total 20, done goes 4, 8, 16, 20.
                const int64_t piece = Min64(done, total - done);
                std::memcpy(dst + done, dst, static_cast<size_t>(piece));
                done += piece;
            }
        }
        RaiseUsed(offset + total);
        return;
    }

    auto at = [&](int64_t q) -> uint8_t& { return m_pData[wrap ? q % m_Size : q]; };
    int64_t p = offset;
    while (p < end) {
        // Stride counts from the fill's offset, alignment from position 0. With alignment 4, a
        // fill from offset 6 puts its first value at 8.
        const bool place = strided ? (p - offset) % stride == 0 : p % align == 0;
        if (place) {
            // A value that does not fit whole before the end is dropped, and the bytes left there
            // stay untouched even with clear.
            if (end - p < n) break;
            if (!wrap || (p % m_Size) + n <= m_Size) {
                std::memcpy(&at(p), bytes, static_cast<size_t>(n));
            } else {
                // This value crosses the buffer's end: with m_Size 10, p 8 and n 4 its bytes go to
                // 8, 9, 0 and 1.
                for (int64_t i = 0; i < n; ++i) at(p + i) = bytes[i];
            }
            p += n;
        } else {
            const int64_t step = strided ? stride - (p - offset) % stride : align - p % align;
            // Comparing step with the distance left, not p + step with end, keeps a huge stride
            // from overflowing. The gap's old bytes survive unless clear is set.
            const int64_t next = step < end - p ? p + step : end;
            if (clear) {
                for (int64_t q = p; q < next; ++q) at(q) = 0;
            }
            p = next;
        }
    }
    // Once a fill has passed the end, the buffer counts as used up to its full size.
    RaiseUsed(wrap && p > m_Size ? m_Size : p);
}

// ---------------------------------------------------------------------------
// Base64 and digests

char* IBuffer::Base64Encode(int64_t offset, int64_t size) {
    uint8_t* block = nullptr;
    int64_t n = 0;
    GetBytes(&block, &n, offset, size);
    // The text is allocated even when the range is empty; the caller owns it.
    char* text = static_cast<char*>(MEM_ALLOC(Base64_EncodedRoom(static_cast<size_t>(n))));
    Base64_Encode(block, static_cast<size_t>(n), text);
    MEM_FREE(block);
    return text;
}

bool IBuffer::Base64Decode(const char* text, int64_t destOffset, int64_t count) {
    if (text == nullptr) return false;
    const size_t length = std::strlen(text);
    // Four characters carry three bytes, and 4 spare bytes cover rounding: 8 characters give a
    // room of 10. SetBytes receives this room as the block's length.
    const size_t room = (3 * length) / 4 + 4;
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(room));
    Base64_Decode(text, room, block, false);
    SetBytes(block, static_cast<int64_t>(room), 0, count, destOffset);
    MEM_FREE(block);
    return true;
}

namespace {

// Feeds size bytes of a buffer's data from offset to a digest, continuing at
// the start each time the end is reached (wrap) or cut at the end (others).
template <typename Feed>
bool WalkDigestRange(const uint8_t* data, int64_t dataSize, bool wrap, int64_t offset, int64_t size, Feed feed) {
    // No data makes the digest methods answer null. A size of 0 on a buffer with data still
    // succeeds, giving the digest of an empty input.
    if (dataSize <= 0 || data == nullptr) return false;
    if (size < 0) size = dataSize;
    if (wrap) {
        offset = Mod(offset, dataSize);
        while (size > 0) {
            // A size above the buffer's feeds the data repeatedly: 15 bytes from offset 8 of 10
            // are fed as 2, 10 and 3.
            const int64_t piece = Min64(size, dataSize - offset);
            feed(data + offset, static_cast<size_t>(piece));
            size -= piece;
            offset = 0;
        }
    } else {
        if (offset < 0) offset = 0;
        if (offset > dataSize - 1) offset = dataSize - 1;
        size = Min64(size, dataSize - offset);
        if (size > 0) feed(data + offset, static_cast<size_t>(size));
    }
    return true;
}

}  // namespace

char* IBuffer::MD5(int64_t offset, int64_t size) {
    SMD5Context ctx;
    MD5_Init(&ctx);
    if (!WalkDigestRange(m_pData, m_Size, IsWrap(), offset, size,
                         [&](const uint8_t* p, size_t n) { MD5_Update(&ctx, p, n); }))
        return nullptr;
    MD5_Final(&ctx);
    // Room for 32 hexadecimal digits and the terminator; DupText turns the local array into a
    // block the caller owns.
    char text[33];
    MD5_ToText(&ctx, text);
    return DupText(text);
}

char* IBuffer::SHA1(int64_t offset, int64_t size) {
    SSHA1Context ctx;
    SHA1_Init(&ctx);
    if (!WalkDigestRange(m_pData, m_Size, IsWrap(), offset, size,
                         [&](const uint8_t* p, size_t n) { SHA1_Update(&ctx, p, n); }))
        return nullptr;
    SHA1_Final(&ctx);
    // Room for 40 hexadecimal digits and the terminator.
    char text[41];
    SHA1_ToText(&ctx, text);
    return DupText(text);
}

// ---------------------------------------------------------------------------
// Surfaces

void IBuffer::GetSurface(int surface, int mode, int64_t offset, int64_t rowGap) {
    (void)mode;
    if (offset < 0 || rowGap < 0 || m_pData == nullptr || !Surface_Exists(surface)) return;
    const int64_t w = Surface_GetWidth(surface);
    const int64_t h = Surface_GetHeight(surface);
    if (w <= 0 || h <= 0) return;
    const int64_t rowBytes = 4 * w;
    // offset + h * (rowBytes + rowGap) - rowGap <= size, without overflow.
    if (offset > m_Size || rowGap > m_Size) return;
    // The last row needs no gap after it, so one gap is added to the space before dividing. For 2
    // by 3 pixels with a gap of 4, 32 bytes give 36 / 3 = 12 and pass; 31 give 11 and are refused.
    const int64_t avail = m_Size - offset + rowGap;
    if (rowBytes + rowGap > avail / h) return;
    uint8_t* pixels = static_cast<uint8_t*>(Surface_ReadPixels(surface));
    if (pixels == nullptr) return;
    for (int64_t r = 0; r < h; ++r) {
        // Rows lie back to back in pixels but rowGap bytes apart in the buffer; the gap bytes keep
        // their contents.
        std::memcpy(m_pData + offset + r * (rowBytes + rowGap), pixels + r * rowBytes, static_cast<size_t>(rowBytes));
    }
    MEM_FREE(pixels);
    RaiseUsed(offset + h * (rowBytes + rowGap) - rowGap);
}

void IBuffer::SetSurface(int surface, int64_t offset, int64_t rowGap) {
    if (offset < 0 || rowGap < 0 || m_pData == nullptr || !Surface_Exists(surface)) return;
    const int64_t w = Surface_GetWidth(surface);
    const int64_t h = Surface_GetHeight(surface);
    if (w <= 0 || h <= 0 || offset > m_Size) return;
    // Surface_WritePixels receives no length, so the fit has to be established here: a 4 by 4
    // surface needs 64 bytes after the offset.
    if (4 * w > (m_Size - offset) / h) return;  // offset + 4wh <= size, without overflow
    Surface_WritePixels(surface, m_pData + offset);
}
