// In-memory pictures. TBitmap is a device-independent bitmap held in one
// memory-manager block laid out like a BMP file without its two magic bytes:
//   0   file size field (zero in blocks made here)
//   4   reserved
//   8   offset of the pixel data from the block's start (52 here)
//   12  40-byte bitmap information header (size 40, width, height, planes 1,
//       bit count, compression 0, rest zero)
//   52  pixel rows, top row first, each exactly `stride` bytes (no padding)
// It does not interpret pixel bytes: the code that fills a bitmap and the
// code that reads it agree on a pixel's byte order. BitmapLoader wraps
// decoded 32-bit pixels and hands out TBitmap copies.
#pragma once

#include <cstdint>

class CStream;

// Pixel formats (bits per pixel; stride in bytes for a width w):
// 1: 1 bit (w / 8), 2: 4 bits (w / 2), 3: 8 bits (w), 4: 15 bits (2w),
// 5: 16 bits (2w), 6: 24 bits (3w), 7: 32 bits (4w).
enum EBitmapFormat : int {
    eBitmap_1Bit = 1,
    eBitmap_4Bit = 2,
    eBitmap_8Bit = 3,
    eBitmap_15Bit = 4,
    eBitmap_16Bit = 5,
    eBitmap_24Bit = 6,
    eBitmap_32Bit = 7,
};

constexpr int kBitmapHeaderSize = 52;

// The format code of a bit count (any other count gives 7), and back.
int Bitmap_FormatOfBitCount(int bitCount);
int Bitmap_BitCountOfFormat(int format);
// The stride of a format and width (64-bit: no overflow for any width).
int64_t Bitmap_Stride(int format, int width);

class IBitmap {
public:
    virtual ~IBitmap() = default;
    // Reads an uncompressed BMP image (1, 4, 8, 16, 24 or 32 bits, bottom-up
    // or top-down, rows padded to 4 bytes) from the start of a stream.
    // Palette images become 32-bit (format 7, alpha 255). A stream that is
    // not such an image leaves the bitmap without pixels (logged).
    virtual void LoadFromStream(CStream* stream) = 0;
    virtual void SetWidth(int width) = 0;
    virtual int GetWidth() = 0;
    virtual void SetHeight(int height) = 0;
    virtual int GetHeight() = 0;
    virtual void SetFormat(int format) = 0;
    virtual int GetFormat() = 0;
    // The first pixel row (allocating the block on first use), the stride
    // and the pointer to the given row. Null when the picture is too large
    // for one block.
    virtual uint8_t* Lock(int row, uint8_t** rowPointer, int* stride) = 0;
    virtual void Unlock(uint8_t* pixels) = 0;
    virtual void Assign(IBitmap* other) = 0;
    virtual void FreeImage() = 0;
    virtual void* GetHandle() = 0;
    // Takes ownership of a memory-manager block laid out as above (32-bit
    // pixels); a block whose header does not fit its size is freed and the
    // bitmap left without pixels.
    virtual void AttachDIB(uint8_t* block, int64_t blockSize) = 0;
};

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool HasFrames() = 0;
    virtual int GetCount() = 0;
    // A new bitmap owning a copy of image index, or null for index >= count.
    virtual IBitmap* GetBitmap(int index) = 0;
};

class TBitmap : public IBitmap {
public:
    static TBitmap* Create();
    ~TBitmap() override;

    void LoadFromStream(CStream* stream) override;
    void SetWidth(int width) override;
    int GetWidth() override { return m_Width; }
    void SetHeight(int height) override;
    int GetHeight() override { return m_Height; }
    void SetFormat(int format) override;
    int GetFormat() override { return m_Format; }
    uint8_t* Lock(int row, uint8_t** rowPointer, int* stride) override;
    void Unlock(uint8_t*) override {}
    void Assign(IBitmap* other) override;
    void FreeImage() override;
    void* GetHandle() override { return m_Handle; }
    void AttachDIB(uint8_t* block, int64_t blockSize) override;

    uint8_t* m_pBlock = nullptr;  // the DIB block, owned
    void* m_Handle = nullptr;     // no native handle on this system
    uint8_t* m_pPixels = nullptr;
    int64_t m_BlockSize = 0;
    int m_Format = eBitmap_32Bit;
    int m_Width = 0;
    int m_Height = 0;
    int m_Stride = 0;
    int m_Reserved = -1;
    int m_ChangeCount = -1;

private:
    TBitmap() = default;
    void UpdateStride();
    // Drops a block too small for the current size and format.
    void DropBlockIfTooSmall();
};

class BitmapLoader : public IBitmapLoader {
public:
    // One 32-bit image of width x height 4-byte pixels, top row first.
    // Null for a size that does not fit one block or no pixels.
    static BitmapLoader* Create(const void* pixels, int width, int height);
    ~BitmapLoader() override;

    bool HasFrames() override { return false; }
    int GetCount() override { return m_Count; }
    IBitmap* GetBitmap(int index) override;

    uint8_t* m_pBlock = nullptr;
    int64_t m_BlockSize = 0;
    int m_Count = 1;
    int m_Reserved1 = 0;
    int m_Reserved2 = 1;

private:
    BitmapLoader() = default;
};
