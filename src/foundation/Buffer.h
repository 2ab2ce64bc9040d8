// Byte buffers: a block of bytes with a kind, an alignment, a read/write
// position and a high-water mark ("used size"), read and written as typed
// little-endian values or raw bytes. Buffer_Standard implements the kinds
// fixed, grow, wrap and vbuffer; Buffer_Fast the kind fast (unsigned bytes
// only). The range operations (copy, fill, save/load, base64, digests,
// surfaces) live in Buffer_Range.cpp.
//
// Sizes and positions are kept in 32 bits but computed in 64: nothing grows a
// buffer past kBufferMaxSize, and a write or resize that would answers "no
// room" instead of overflowing.
#pragma once

#include <cstddef>
#include <cstdint>

enum EBufferKind : uint32_t {
    eBuffer_Fixed = 0,
    eBuffer_Grow = 1,
    eBuffer_Wrap = 2,
    eBuffer_Fast = 3,
    eBuffer_VBuffer = 4,  // behaves as fixed
};

enum EBufferDataType : int {
    eBuffer_None = 0,
    eBuffer_U8 = 1,
    eBuffer_S8 = 2,
    eBuffer_U16 = 3,
    eBuffer_S16 = 4,
    eBuffer_U32 = 5,
    eBuffer_S32 = 6,
    eBuffer_F16 = 7,  // known but not supported: a bad type
    eBuffer_F32 = 8,
    eBuffer_F64 = 9,
    eBuffer_Bool = 10,
    eBuffer_String = 11,  // text and a terminating NUL
    eBuffer_U64 = 12,     // the 8 payload bytes as they are
    eBuffer_Text = 13,    // text without a NUL
};

// Results of IBuffer::Write and IBuffer::Read.
enum EBufferResult : int {
    eBufferResult_OK = 0,
    eBufferResult_BadType = -1,
    eBufferResult_NoRoom = -2,
    eBufferResult_ReadPastEnd = -3,  // given as the value read, not as a result
    eBufferResult_FastBadType = -4,
};

// The largest data size of any buffer: data plus the largest alignment slack
// must fit one memory-manager block.
constexpr int64_t kBufferMaxSize = 0x7FFFFFFFLL - 1024;
constexpr int kBufferMaxAlignment = 1024;

// The byte size of a data type; 0 for an unknown code. For the two text
// codes this is 0 as well (their length depends on the text).
int Buffer_SizeOf(int type);

// The little-endian bytes a typed write stores for a non-text type (codes
// 1-6, 8-10, 12); returns their count, 0 for other codes.
int Buffer_ValueBytes(int type, const void* value, uint8_t out[8]);

// The alignment a request becomes: the smallest power of two not below it,
// at most 1024; requests below 2 give 1.
int Buffer_NormaliseAlignment(int requested);

// The byte a one-byte write stores: the value truncated toward zero to 64
// bits (a value that does not fit, or NaN, as the lowest integer), then its
// low byte.
inline uint8_t Buffer_LowByte(double d) {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return 0;
    return static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(d)));
}

// One item read from a buffer: a number as the real it reads as (code 12:
// the 8 bytes as they are), or for the two text codes a new memory-manager
// text that the reader owns. The value-typed form is in builtins/files/Buffer_Values.h.
struct SBufferItem {
    union {
        double real;
        int64_t bits;
    };
    char* text;  // null unless a text was read
};

class IBuffer {
public:
    virtual ~IBuffer();

    // Typed access at the position. value points at an 8-byte payload: a
    // double for codes 1-10, a const char* for 11 and 13, any 8 bytes for 12.
    // Write answers 0, -1 bad type or -2 no room. Its common case, one byte
    // into an unaligned buffer with room for it, is done here inline with the
    // results of the general path (WriteItem); a wrap buffer's last byte,
    // which folds the position, and the fast kind go the general way.
    int Write(int type, const void* value) {
        if (value != nullptr) {
            double d;
            __builtin_memcpy(&d, value, sizeof d);
            if (WriteByteInline(type, d)) return eBufferResult_OK;
        }
        return WriteItem(type, value);
    }
    // Write's inline case alone: true when the value was a one-byte type
    // written here, false (nothing done) when it must go to WriteItem.
    [[gnu::always_inline]] bool WriteByteInline(int type, double value) {
        const int32_t pos = m_Tell;
        if ((type != eBuffer_U8 && type != eBuffer_S8) || pos >= m_InlineByteEnd) return false;
        m_pData[pos] = Buffer_LowByte(value);
        const int32_t next = pos + 1;
        m_Tell = next;
        if (next > m_UsedSize) m_UsedSize = next;
        return true;
    }
    virtual int WriteItem(int type, const void* value);
    virtual int Read(int type, SBufferItem* out);  // 0 or -1; -3 arrives as the value
    virtual int Seek(int base, int64_t offset);    // returns the new position
    virtual void Peek(int64_t offset, int type, SBufferItem* out);
    virtual void Poke(int64_t offset, int type, const void* value);

    // Range operations (Buffer_Range.cpp).
    virtual bool Save(const char* fileName, int64_t offset, int64_t size);
    virtual bool Load(const char* fileName, int64_t sourceOffset, int64_t count, int64_t destOffset);
    // The texts below are new memory-manager blocks; a digest of an empty
    // buffer is null.
    virtual char* Base64Encode(int64_t offset, int64_t size);
    virtual bool Base64Decode(const char* text, int64_t destOffset, int64_t count);
    virtual char* MD5(int64_t offset, int64_t size);
    virtual char* SHA1(int64_t offset, int64_t size);
    // Returns false (buffer unchanged) for a negative size or one above
    // kBufferMaxSize.
    virtual bool Resize(int64_t newSize);
    virtual void Copy(int64_t sourceOffset, int64_t size, IBuffer* dest, int64_t destOffset);
    virtual void Fill(int64_t offset, int64_t size, int type, const void* value, int64_t stride, bool clear);
    virtual void GetSurface(int surface, int mode, int64_t offset, int64_t rowGap);
    virtual void SetSurface(int surface, int64_t offset, int64_t rowGap);

    // Raw bytes at the position; both return the byte count moved.
    int64_t WriteBytes(const void* source, int64_t elementSize, int64_t count);
    int64_t ReadBytes(void* dest, int64_t elementSize, int64_t count);

    // A text as a code-11 value; null is written as the one-byte text 0x04.
    void WriteString(const char* text);
    // A new memory-manager copy of the next code-11 text (freed with
    // MEM_FREE); null for the one-byte text 0x04 or nothing to read.
    char* ReadString();

    // Copies a range (offset clamped into the data, negative size meaning
    // the whole size, cut at the end) into a new zero-filled memory-manager
    // block; an empty buffer or range gives null and size 0.
    void GetBytes(uint8_t** outBlock, int64_t* outSize, int64_t offset, int64_t size);
    // Copies a block into this buffer (growing when the kind is grow or the
    // size is 0, wrapping when the kind is wrap). True when block is not null.
    bool SetBytes(const void* block, int64_t length, int64_t sourceOffset, int64_t count, int64_t destOffset);

    int GetUsedSize() const { return m_UsedSize; }
    uint8_t* GetData() const { return m_pData; }
    int GetSize() const { return m_Size; }
    int GetPosition() const { return m_Tell; }
    int GetAlignment() const { return m_Alignment; }
    uint32_t GetKind() const { return m_Type; }

    // Fields, in the layout every user of buffers knows.
    uint8_t* m_pRawData = nullptr;  // the block holding the data
    int32_t m_RawSize = 0;          // the room (the size or more) + alignment
    uint8_t* m_pData = nullptr;     // first data byte (aligned inside the block)
    int32_t m_Size = 0;
    int32_t m_Alignment = 1;
    uint32_t m_Type = eBuffer_Grow;
    int32_t m_Tell = 0;        // position; may lie beyond the size unless wrap
    int32_t m_UsedSize = 0;    // high-water mark, never above the size
    int32_t m_WrapOffset = 0;  // wrap phase: alignment grid shift, 0..alignment-1
    int32_t m_InUseCount = 0;  // above 0: game code cannot delete it
    bool m_OwnsData = true;
    // Positions below this take Write's inline one-byte path: the size for
    // an unaligned fixed, grow or vbuffer buffer, one less for an unaligned
    // wrap buffer, else 0. Follows the size, alignment and kind (set with them).
    int32_t m_InlineByteEnd = 0;

    // Sets the position, clamped into 0..INT32_MAX.
    void SetTell(int64_t position);
    // Raises the used size to end (at most the size).
    void RaiseUsed(int64_t end);

protected:
    IBuffer() = default;

    void AlignTell();                      // to the next aligned place, folded for wrap
    void AdvanceWrapPhase(int64_t wraps);  // forward wraps of the position
    void SetInlineByteEnd();               // after the size, alignment or kind changed
    bool IsWrap() const { return m_Type == eBuffer_Wrap; }
    // Gives the buffer its own zeroed, aligned block of the size (0 when the
    // size is negative or too large).
    void AllocateOwned(int64_t size, uint32_t kind, int alignment);
};

class Buffer_Standard : public IBuffer {
public:
    // A zero-filled buffer of the size with the alignment normalised.
    // Sizes outside 0..kBufferMaxSize are taken as 0.
    Buffer_Standard(int64_t size, uint32_t kind, int alignment);
    // A buffer over given memory (used unaligned); freed at destruction only
    // when owns is set (it must then be a memory-manager block).
    Buffer_Standard(uint8_t* data, int64_t size, uint32_t kind, int alignment, bool owns);
    // No block, size 0, alignment 1, kind grow.
    Buffer_Standard();
    ~Buffer_Standard() override;
};

class Buffer_Fast : public IBuffer {
public:
    Buffer_Fast(int64_t size, uint32_t kind, int alignment);
    ~Buffer_Fast() override;

    int WriteItem(int type, const void* value) override;
    int Read(int type, SBufferItem* out) override;
    void Peek(int64_t offset, int type, SBufferItem* out) override;
    void Poke(int64_t offset, int type, const void* value) override;
};

// Copies count bytes of a block (from sourceOffset; count < 0: the whole
// block) into a buffer at destOffset, growing or wrapping as the flags say.
// A wrapping side folds its offset into its data; on any other side a
// negative offset is refused. Returns the destination offset just past the
// copy, or -1 when nothing can start.
int64_t Buffer_CopyMemoryToBuffer(IBuffer* dest, const void* source, int64_t sourceLength, int64_t sourceOffset,
                                  int64_t count, int64_t destOffset, bool grow, bool destWrap, bool sourceWrap);

// The same rules between two plain blocks (no growth, no used size).
int64_t Buffer_CopyMemoryToMemory(void* dest, int64_t destLength, const void* source, int64_t sourceLength,
                                  int64_t sourceOffset, int64_t count, int64_t destOffset, bool destWrap,
                                  bool sourceWrap);
