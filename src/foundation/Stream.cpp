// CStream: growable byte stream with little-endian items, sub-streams,
// zlib-compressed blocks and a hexadecimal text form.
#include "foundation/Stream.h"

#include <zlib.h>

#include <cstring>

#include "foundation/MemoryManager.h"

namespace {

// Keeps a byte block with a size and a position, and passes typed items, copies and compressed
// data through them. Integers, reals, strings and compressed blocks are written through
// WriteBuffer, which has EnsureRoom enlarge the block first. Since growth raises the size beyond
// what was written, the position marks the end of written data. Strings and compressed blocks are
// read through ReadItemLength, which limits a stored length to the bytes present. m_Borrowed tells
// whether the block belongs to another stream, and so whether it may be freed or reallocated.
constexpr int kZChunk = 16384;

// Multiplies in 64 bits so that the product cannot wrap; a refusal reaches zlib as a failed
// allocation.
voidpf ZAlloc(voidpf, uInt items, uInt size) {
    const uint64_t total = uint64_t(items) * size;
    if (total == 0 || total > uint64_t(kStreamMaxSize)) return Z_NULL;
    return MEM_ALLOC(static_cast<size_t>(total));
}

void ZFree(voidpf, voidpf p) { MEM_FREE(p); }

// For a letter, bit 0x40 is set and the low four bits count from 1: 'A' (0x41) and 'a' (0x61) give
// 1 + 9 = 10. '7' (0x37) gives 7.
int HexValue(unsigned char c) { return (c & 0x0F) + ((c & 0x40) ? 9 : 0); }

bool IsHexDigit(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

// A size outside the range leaves an empty stream with no block. A valid one counts as the size at
// once, while the position stays 0.
CStream::CStream(int64_t initialSize) {
    if (initialSize > 0 && initialSize <= kStreamMaxSize) {
        m_pData = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(initialSize)));
        m_Size = initialSize;
    }
}

CStream::~CStream() { ReleaseData(); }

void CStream_Delete(CStream* stream) { delete stream; }

// A borrowed block is only forgotten, as its owner frees it. The position is not touched, so
// callers set it where it matters.
void CStream::ReleaseData() {
    if (!m_Borrowed) MEM_FREE(m_pData);
    m_pData = nullptr;
    m_Size = 0;
    m_Borrowed = false;
}

void CStream::TakeBlock(uint8_t* block, int64_t size) {
    ReleaseData();
    m_pData = block;
    m_Size = block ? size : 0;
}

bool CStream::EnsureRoom(int64_t end) {
    if (end <= m_Size) return true;
    if (end > kStreamMaxSize) return false;
    // Doubling keeps repeated small writes from reallocating each time. From size 100, an end of
    // 101 gives 200 and an end of 500 gives 500.
    int64_t newSize = 2 * m_Size;
    if (newSize < end) newSize = end;
    if (newSize > kStreamMaxSize) newSize = kStreamMaxSize;
    if (m_Borrowed) {
        // A view never reallocates its owner's block: it takes its own copy.
        uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(newSize)));
        if (m_Size > 0) std::memcpy(block, m_pData, static_cast<size_t>(m_Size));
        // The copy belongs to this stream, so ReleaseData must free it from now on.
        m_Borrowed = false;
        m_pData = block;
    } else {
        m_pData = static_cast<uint8_t*>(MEM_REALLOC(m_pData, static_cast<size_t>(newSize)));
        // The manager keeps a larger old block as it is: clear what was past the old size.
        std::memset(m_pData + m_Size, 0, static_cast<size_t>(newSize - m_Size));
    }
    m_Size = newSize;
    return true;
}

int64_t CStream::ReadBuffer(void* dest, int64_t n) {
    if (dest == nullptr || n <= 0 || m_Position < 0 || m_Position >= m_Size) return 0;
    if (n > m_Size - m_Position) n = m_Size - m_Position;
    std::memcpy(dest, m_pData + m_Position, static_cast<size_t>(n));
    m_Position += n;
    return n;
}

int64_t CStream::WriteBuffer(const void* source, int64_t n) {
    if (source == nullptr || n <= 0 || m_Position < 0) return 0;
    // Subtracting keeps the test free of overflow and makes the sum in the next line fit.
    if (n > kStreamMaxSize - m_Position) return 0;
    // The position may lie past the size; growth then covers the gap too.
    if (!EnsureRoom(m_Position + n)) return 0;
    std::memmove(m_pData + m_Position, source, static_cast<size_t>(n));
    m_Position += n;
    return n;
}

// ---------------------------------------------------------------------------
// Typed items

namespace {

// Reads width bytes at the position of a stream's block; missing bytes are zero.
bool ReadWidth(const uint8_t* data, int64_t size, int64_t& position, uint8_t* out, int width) {
    std::memset(out, 0, static_cast<size_t>(width));
    if (position < 0 || position >= size) return false;
    const int64_t have = size - position < width ? size - position : width;
    std::memcpy(out, data + position, static_cast<size_t>(have));
    // Advances the full width even when fewer bytes were there, so the position can end past the
    // size; ReadItemLength corrects that for lengths.
    position += width;
    return true;
}

}  // namespace

int CStream::ReadInteger() {
    uint8_t b[4];
    if (!ReadWidth(m_pData, m_Size, m_Position, b, 4)) return 0;
    // Built from bytes, so the host's order does not matter. If only 05 01 remain, the cleared
    // bytes make the result 0x0105 = 261.
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

double CStream::ReadReal() {
    uint8_t b[8];
    if (!ReadWidth(m_pData, m_Size, m_Position, b, 8)) return 0.0;
    uint64_t bits = 0;
    // Starts with the highest byte, so b[0] ends up in the lowest bits.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void CStream::WriteInteger(int value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    WriteBuffer(b, 4);
}

void CStream::WriteReal(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(bits >> (8 * i));
    WriteBuffer(b, 8);
}

// In a 10-byte stream, a length of 50 stored at position 0 leaves 6 bytes after it and yields 6. A
// negative length yields 0.
int64_t CStream::ReadItemLength() {
    const int64_t start = m_Position;
    int64_t n = ReadInteger();
    if (start >= 0 && m_Position > m_Size) m_Position = m_Size;  // a cut-short length stops at the end
    if (n < 0) n = 0;
    const int64_t remaining = (m_Position >= 0 && m_Position < m_Size) ? m_Size - m_Position : 0;
    return n < remaining ? n : remaining;
}

void CStream::ReadString(char** out) {
    if (out == nullptr) return;
    *out = nullptr;
    const int64_t n = ReadItemLength();
    if (n <= 0) return;
    // The extra byte is for the NUL; ReadBuffer fills only the n bytes before it.
    char* text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(n + 1)));
    ReadBuffer(text, n);
    *out = text;
}

char* CStream::ReadNewString() {
    char* text = nullptr;
    ReadString(&text);
    return text;
}

void CStream::WriteString(const char* text) {
    const int64_t n = text ? static_cast<int64_t>(std::strlen(text)) : 0;
    // Returns before the length is written, so no length stands without its text.
    if (n > kStreamMaxSize) return;
    WriteInteger(static_cast<int>(n));
    WriteBuffer(text, n);
}

// ---------------------------------------------------------------------------
// Copies and sub-streams

int64_t CStream::CopyFrom(CStream* source, int64_t count, bool borrow) {
    if (source == nullptr || source == this) return 0;
    // Takes the whole block whatever the source's position, including bytes added by growth but
    // never written.
    if (count == 0) {
        source->m_Position = 0;
        WriteBuffer(source->m_pData, source->m_Size);
        source->m_Position = source->m_Size;
        return source->m_Size;
    }
    const int64_t from = source->m_Position;
    const int64_t remaining = (from >= 0 && from < source->m_Size) ? source->m_Size - from : 0;
    // Comes after the test for 0, so a negative count takes nothing instead of everything.
    if (count < 0) count = 0;
    if (count > remaining) count = remaining;
    if (borrow) {
        ReleaseData();
        m_Borrowed = true;
        m_pData = count > 0 ? source->m_pData + from : nullptr;
        m_Size = count;
        // The position ends after the bytes, as it would after a write into an empty stream; a
        // reader must set it back to 0.
        m_Position = count;
    } else if (count > 0) {
        WriteBuffer(source->m_pData + from, count);
    }
    source->m_Position = from + count;
    return count;
}

// ---------------------------------------------------------------------------
// Hexadecimal text form

int64_t CStream::ToHexString(char** out) {
    if (out == nullptr) return 0;
    *out = nullptr;
    // The position can lie past the size, so the smaller of the two bounds the bytes read.
    int64_t n = m_Position < m_Size ? m_Position : m_Size;
    if (n <= 0 || m_pData == nullptr) return 0;
    // Keeps the two digits per byte plus the NUL within kStreamMaxSize.
    if (n > (kStreamMaxSize - 1) / 2) n = (kStreamMaxSize - 1) / 2;
    static const char kDigits[] = "0123456789ABCDEF";
    char* text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(2 * n + 1)));
    for (int64_t i = 0; i < n; ++i) {
        text[2 * i] = kDigits[m_pData[i] >> 4];
        text[2 * i + 1] = kDigits[m_pData[i] & 15];
    }
    *out = text;
    return n;
}

void CStream::FromHexString(const char* text) {
    if (text == nullptr || text[0] == '\0') return;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    const size_t length = std::strlen(text);
    int64_t count = 0;
    // An odd last digit is ignored: "ABC" has one pair.
    for (size_t i = 0; i + 1 < length; i += 2) {
        if (IsHexDigit(t[i]) && IsHexDigit(t[i + 1])) ++count;
    }
    if (count > kStreamMaxSize) count = kStreamMaxSize;
    // A large enough block of its own is reused; a borrowed one is replaced so that the source's
    // bytes are not overwritten.
    if (m_Borrowed || count > m_Size) {
        uint8_t* block = count > 0 ? static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(count))) : nullptr;
        TakeBlock(block, count);
    }
    for (int64_t i = 0; i < count; ++i) {
        m_pData[i] = static_cast<uint8_t>(HexValue(t[2 * i]) << 4 | HexValue(t[2 * i + 1]));
    }
    m_Size = m_pData ? count : 0;
    m_Position = 0;
}

// ---------------------------------------------------------------------------
// Compressed blocks

void CStream::ZCompressStream(CStream* source) {
    if (source == nullptr) return;
    const int64_t savedPosition = source->m_Position;
    source->m_Position = 0;

    z_stream z{};
    z.zalloc = ZAlloc;
    z.zfree = ZFree;
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) {
        source->m_Position = savedPosition;
        return;
    }
    // The packed length must precede the data but is known only at the end, so the output is
    // collected here first. A failure then writes nothing to this stream.
    CStream packed(0);
    uint8_t out[kZChunk];
    int64_t offset = 0;
    const int64_t total = source->m_pData ? source->m_Size : 0;
    bool ok = true;
    for (;;) {
        // A source of 40000 bytes goes in as 16384, 16384 and 7232, the last with Z_FINISH. An
        // empty source still makes one pass and gives a valid zlib stream.
        const int64_t take = total - offset < kZChunk ? total - offset : kZChunk;
        const bool last = offset + take >= total;
        z.next_in = take > 0 ? source->m_pData + offset : Z_NULL;
        z.avail_in = static_cast<uInt>(take);
        offset += take;
        int rc;
        // A full output buffer may mean that zlib holds more, so deflate runs again until it
        // leaves space.
        do {
            z.next_out = out;
            z.avail_out = kZChunk;
            rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const int64_t produced = kZChunk - z.avail_out;
            if (produced > 0 && packed.WriteBuffer(out, produced) != produced) ok = false;
        } while (ok && z.avail_out == 0);
        if (!ok || last) {
            if (rc != Z_STREAM_END) ok = false;
            break;
        }
    }
    deflateEnd(&z);
    if (ok && packed.m_Position <= INT32_MAX) {
        WriteInteger(static_cast<int>(packed.m_Position));
        // Uses the position, because growth may have made the block larger than the packed data.
        WriteBuffer(packed.m_pData, packed.m_Position);
    }
    source->m_Position = savedPosition;
}

CStream* CStream::ZDecompressStream() {
    const int64_t n = ReadItemLength();
    CStream view(0);
    // The guard matters: CopyFrom takes a count of 0 as the whole source. The call also moves this
    // stream past the block, so later items can be read even if inflation fails.
    if (n > 0) view.CopyFrom(this, n, true);
    view.m_Position = 0;

    z_stream z{};
    z.zalloc = ZAlloc;
    z.zfree = ZFree;
    if (inflateInit(&z) != Z_OK) return nullptr;
    CStream* result = new CStream(0);
    uint8_t out[kZChunk];
    int64_t offset = 0;
    bool ok = false;
    for (;;) {
        const int64_t take = view.m_Size - offset < kZChunk ? view.m_Size - offset : kZChunk;
        if (take <= 0) break;  // input ended before the zlib stream did
        z.next_in = view.m_pData + offset;
        z.avail_in = static_cast<uInt>(take);
        offset += take;
        int rc = Z_OK;
        do {
            z.next_out = out;
            z.avail_out = kZChunk;
            rc = inflate(&z, Z_NO_FLUSH);
            // No dictionary is ever supplied, so a stream asking for one fails.
            if (rc == Z_NEED_DICT) rc = Z_DATA_ERROR;
            // Z_BUF_ERROR only says that no progress was possible, as when the last output exactly
            // filled the buffer; the next chunk may continue.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
            const int64_t produced = kZChunk - z.avail_out;
            if (produced > 0 && result->WriteBuffer(out, produced) != produced) {
                rc = Z_MEM_ERROR;  // would pass the largest stream
                break;
            }
        } while (rc != Z_STREAM_END && z.avail_out == 0);
        // Only the zlib end mark counts as success; bytes after it in the block are ignored.
        if (rc == Z_STREAM_END) {
            ok = true;
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    }
    inflateEnd(&z);
    if (!ok) {
        CStream_Delete(result);
        return nullptr;
    }
    // The block holds exactly the inflated bytes.
    result->m_Size = result->m_Position;
    result->m_Position = 0;
    return result;
}
