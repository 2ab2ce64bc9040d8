// CStream: the growable byte stream through which the runner reads and writes
// its own byte records. Typed items use fixed little-endian layouts:
//   integer   4 bytes, two's complement
//   real      8 bytes, IEEE-754 double
//   boolean   an integer, 1 or 0 (any non-zero reads as true)
//   string    an integer n (no NUL counted), then n bytes; no NUL stored
//   sub-stream an integer n, then n bytes
//   compressed block: an integer n, then n bytes starting with one zlib stream
// The hexadecimal text form has two digits per byte, high digit first,
// upper case when written and either case when read.
//
// The size is the length of the data block, not of what was written: while a
// stream is written its written length is the position, and growth doubles
// the block (new bytes are zero). Streams stay below kStreamMaxSize; a write
// that would pass it writes nothing.
#pragma once

#include <cstdint>

constexpr int64_t kStreamMaxSize = 0x7FFFFFFFLL - 64;

class CStream {
public:
    explicit CStream(int64_t initialSize = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    void* GetMemory() const { return m_pData; }
    int64_t GetSize() const { return m_Size; }
    int64_t GetPosition() const { return m_Position; }
    void SetPosition(int64_t position) { m_Position = position; }

    // Copies min(n, size - position) bytes and advances; returns the count.
    int64_t ReadBuffer(void* dest, int64_t n);
    int64_t Read(void* dest, int64_t n) { return ReadBuffer(dest, n); }
    // Writes n bytes at the position, growing the block; returns n, or 0 for
    // a null source, n <= 0, a negative position or a stream that would pass
    // kStreamMaxSize.
    int64_t WriteBuffer(const void* source, int64_t n);
    int64_t Write(const void* source, int64_t n) { return WriteBuffer(source, n); }

    // 0 (false) at or past the end, position unchanged; a value cut short by
    // the end reads its missing bytes as zero and still advances its width.
    int ReadInteger();
    double ReadReal();
    void WriteInteger(int value);
    void WriteReal(double value);

    // A new NUL-terminated memory-manager text (freed with MEM_FREE), or null
    // for length 0. The length is capped at the bytes that remain.
    void ReadString(char** out);
    char* ReadNewString();
    // A null text is written with length 0.
    void WriteString(const char* text);

    // Takes bytes from the source's position: count 0 copies the source's
    // whole block; otherwise count is cut to what remains in the source and,
    // with borrow, this stream becomes a read-only view of those bytes (it
    // must not outlive the source). Returns the count taken.
    int64_t CopyFrom(CStream* source, int64_t count, bool borrow);

    // Replaces the data with the file's bytes from offset on, from the save
    // area or else the bundle area; a file in neither keeps the old data.
    // The position is left as it was.
    void LoadFromFile(const char* name, int64_t offset);

    // The hexadecimal form of the bytes before the position, as a new
    // memory-manager text (null when the position is 0); returns the byte count.
    int64_t ToHexString(char** out);
    // Replaces the contents with the bytes of a hexadecimal text; position 0.
    void FromHexString(const char* text);

    // Appends a compressed block holding the source's whole block.
    void ZCompressStream(CStream* source);
    // Reads a compressed block at the position: a new stream with the bytes
    // at position 0, or null when inflation fails.
    CStream* ZDecompressStream();

    bool m_Borrowed = false;
    int64_t m_Size = 0;
    int64_t m_Position = 0;
    uint8_t* m_pData = nullptr;

private:
    bool EnsureRoom(int64_t end);
    void ReleaseData();
    int64_t ReadItemLength();
    // Replaces the data with a new owned block of size bytes (zero-filled).
    void TakeBlock(uint8_t* block, int64_t size);
};

// Destroys a stream made with new; null is allowed.
void CStream_Delete(CStream* stream);

// The low 32 bits of a 64-bit file position.
inline int32_t Stream_PosToInt(int64_t position) { return static_cast<int32_t>(static_cast<uint32_t>(position)); }
