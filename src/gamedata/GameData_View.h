// The bounds-checked view of the game data file's bytes. Every reader of the
// file goes through it: offsets, counts, string lengths and chunk sizes are
// checked against the file before a byte is touched. The first failure is
// kept as a one-line text naming the chunk and the offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A chunk of the container: its id word, the file offset of its payload and
// the payload's size (already checked to lie inside the file).
struct SChunk {
    uint32_t id = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t End() const { return offset + size; }
};

// Makes a chunk id word from its four letters ("GEN8" etc.).
constexpr uint32_t ChunkId(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// A little-endian signed 16-bit field at p (the caller checked the bytes).
inline int16_t ReadI16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// The four letters of an id word, printable (other bytes become '?').
std::string ChunkName(uint32_t id);

class CDataView {
public:
    CDataView() = default;
    CDataView(uint8_t* base, size_t size) : m_base(base), m_size(size) {}

    uint8_t* Base() const { return m_base; }
    size_t Size() const { return m_size; }

    // The chunk named in failure texts ("" outside any chunk).
    void SetChunk(const std::string& name) { m_chunk = name; }
    const std::string& Chunk() const { return m_chunk; }

    bool InRange(uint64_t offset, uint64_t length) const { return offset <= m_size && length <= m_size - offset; }

    // Typed little-endian reads; false (and a recorded failure) when outside.
    bool U8(uint64_t offset, uint8_t& out);
    bool U32(uint64_t offset, uint32_t& out);
    bool I32(uint64_t offset, int32_t& out);
    bool U64(uint64_t offset, uint64_t& out);
    bool WriteU32(uint64_t offset, uint32_t value);

    // A string field: the offset of the first character, preceded by its u32
    // length and followed by a NUL inside the file. Offset 0 gives null when
    // allowNull, a failure otherwise.
    bool String(uint64_t offset, const char*& out, bool allowNull = true);

    // A list: u32 count at offset, then count u32 entry offsets, all inside
    // the file (and inside `limit` when given, a file offset).
    bool List(uint64_t offset, uint32_t& count, uint64_t limit = UINT64_MAX);

    // Records a failure at a file offset; always false. Only the first
    // failure is kept.
    bool Fail(uint64_t offset, const char* what);
    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }
    void ClearError() { m_error.clear(); }

private:
    uint8_t* m_base = nullptr;
    size_t m_size = 0;
    std::string m_chunk;
    std::string m_error;
};

// Reads of a chunk's payload by offsets relative to its start, checked
// against the payload as well as the file.
class CChunkReader {
public:
    CChunkReader(CDataView& view, const SChunk& chunk) : m_view(view), m_chunk(chunk) {}

    CDataView& View() { return m_view; }
    const SChunk& Chunk() const { return m_chunk; }
    uint32_t Size() const { return m_chunk.size; }
    uint64_t FileOffset(uint32_t rel) const { return uint64_t(m_chunk.offset) + rel; }

    bool Has(uint64_t rel, uint64_t length) const { return rel <= m_chunk.size && length <= m_chunk.size - rel; }
    bool U8(uint32_t rel, uint8_t& out);
    bool U32(uint32_t rel, uint32_t& out);
    bool I32(uint32_t rel, int32_t& out);
    bool U64(uint32_t rel, uint64_t& out);
    // The string whose offset stands at rel (0 = null).
    bool StringAt(uint32_t rel, const char*& out);
    // The list at the payload's start (count, then count offsets, all inside
    // the payload); entry i's offset is read with Entry.
    bool List(uint32_t& count);
    bool Entry(uint32_t index, uint32_t& offset);
    bool Fail(uint32_t rel, const char* what) { return m_view.Fail(FileOffset(rel), what); }

private:
    CDataView& m_view;
    SChunk m_chunk;
};
