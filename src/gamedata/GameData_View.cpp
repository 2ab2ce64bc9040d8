// The bounds-checked view of the game data file's bytes.
#include "gamedata/GameData_View.h"

#include <cstdio>
#include <cstring>

// Reads typed values, strings and lists out of the file's bytes, testing the range before a byte
// is touched. A chunk read goes through two tests: CChunkReader checks the relative offset against
// the payload, adds the payload's start, and CDataView checks the sum against the whole file.
// Values are put together byte by byte in little-endian order. Refusals end in CDataView::Fail,
// whose false is passed straight up, so a caller can stop at once and find the cause in the view.
std::string ChunkName(uint32_t id) {
    std::string name(4, '?');
    for (int i = 0; i < 4; ++i) {
        const char c = char((id >> (8 * i)) & 0xFF);
        if (c >= 0x20 && c < 0x7F) name[i] = c;
    }
    return name;
}

bool CDataView::Fail(uint64_t offset, const char* what) {
    // The first text stays until ClearError; later failures still return false but leave it alone.
    if (m_error.empty()) {
        char line[256];
        if (m_chunk.empty())
            std::snprintf(line, sizeof line, "at offset %llu: %s", (unsigned long long)offset, what);
        else
            std::snprintf(line, sizeof line, "chunk %s at offset %llu: %s", m_chunk.c_str(), (unsigned long long)offset,
                          what);
        m_error = line;
    }
    return false;
}

bool CDataView::U8(uint64_t offset, uint8_t& out) {
    if (!InRange(offset, 1)) return Fail(offset, "read past the end of the file");
    out = m_base[offset];
    return true;
}

bool CDataView::U32(uint64_t offset, uint32_t& out) {
    if (!InRange(offset, 4)) return Fail(offset, "read past the end of the file");
    const uint8_t* p = m_base + offset;
    out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return true;
}

bool CDataView::I32(uint64_t offset, int32_t& out) {
    uint32_t v;
    if (!U32(offset, v)) return false;
    out = int32_t(v);
    return true;
}

bool CDataView::U64(uint64_t offset, uint64_t& out) {
    uint32_t lo = 0, hi = 0;
    // All 8 bytes are tested at once, so a field cut in half leaves out untouched and neither U32
    // below can fail.
    if (!InRange(offset, 8)) return Fail(offset, "read past the end of the file");
    U32(offset, lo);
    U32(offset + 4, hi);
    out = uint64_t(hi) << 32 | lo;
    return true;
}

bool CDataView::WriteU32(uint64_t offset, uint32_t value) {
    if (!InRange(offset, 4)) return Fail(offset, "write past the end of the file");
    uint8_t* p = m_base + offset;
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
    return true;
}

bool CDataView::String(uint64_t offset, const char*& out, bool allowNull) {
    out = nullptr;
    if (offset == 0) return allowNull ? true : Fail(offset, "missing string");
    uint32_t length;
    // The length word takes the four bytes before the text, so offsets 1 to 3 have no room for it.
    if (offset < 4 || !InRange(offset - 4, 4)) return Fail(offset, "string offset outside the file");
    U32(offset - 4, length);
    // Adding in 64 bits keeps a length of 0xFFFFFFFF from wrapping to 0; the extra byte is the
    // NUL.
    if (!InRange(offset, uint64_t(length) + 1)) return Fail(offset, "string runs past the end of the file");
    if (m_base[offset + length] != 0) return Fail(offset, "string is not terminated");
    // Points into the file's buffer without a copy, so the text lives only as long as that buffer.
    out = reinterpret_cast<const char*>(m_base + offset);
    return true;
}

bool CDataView::List(uint64_t offset, uint32_t& count, uint64_t limit) {
    count = 0;
    uint32_t n;
    if (!U32(offset, n)) return false;
    // In 32 bits a count of 0x40000000 times 4 would wrap to 0 and pass the test.
    const uint64_t end = offset + 4 + uint64_t(n) * 4;
    if (end > m_size || end > limit) return Fail(offset, "list count runs past its end");
    count = n;
    return true;
}

bool CChunkReader::U8(uint32_t rel, uint8_t& out) {
    if (!Has(rel, 1)) return Fail(rel, "field outside the chunk");
    return m_view.U8(FileOffset(rel), out);
}

bool CChunkReader::U32(uint32_t rel, uint32_t& out) {
    if (!Has(rel, 4)) return Fail(rel, "field outside the chunk");
    return m_view.U32(FileOffset(rel), out);
}

bool CChunkReader::I32(uint32_t rel, int32_t& out) {
    if (!Has(rel, 4)) return Fail(rel, "field outside the chunk");
    return m_view.I32(FileOffset(rel), out);
}

bool CChunkReader::U64(uint32_t rel, uint64_t& out) {
    if (!Has(rel, 8)) return Fail(rel, "field outside the chunk");
    return m_view.U64(FileOffset(rel), out);
}

bool CChunkReader::StringAt(uint32_t rel, const char*& out) {
    uint32_t offset;
    out = nullptr;
    if (!U32(rel, offset)) return false;
    return m_view.String(offset, out);
}

bool CChunkReader::List(uint32_t& count) {
    count = 0;
    if (m_chunk.size < 4) return Fail(0, "list count outside the chunk");
    return m_view.List(m_chunk.offset, count, m_chunk.End());
}

// Skips the count word: index 2 reads at 12. The index must be below the count from List, since
// only the payload's bounds are tested here.
bool CChunkReader::Entry(uint32_t index, uint32_t& offset) { return U32(4 + index * 4, offset); }
