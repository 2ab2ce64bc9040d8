// In-memory bitmaps (TBitmap), the BMP reader and the bitmap loader.
#include "foundation/Bitmap.h"

#include <cstring>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"

namespace {

// The largest block a bitmap may take (one memory-manager block).
constexpr int64_t kMaxBlock = 0x7FFFFFFFLL - 64;

// Built byte by byte, lowest first, so neither the machine's byte order nor the alignment of p
// matters. BMP fields such as the one at offset 10 are not on a 4-byte boundary.
uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t GetS32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Writes the 52-byte header of a block made here.
void WriteHeader(uint8_t* block, uint32_t fileSize, int width, int height, int bitCount) {
    // Clearing first leaves the reserved, compression and remaining information fields at zero;
    // only the nonzero ones are set below.
    std::memset(block, 0, kBitmapHeaderSize);
    PutU32(block + 0, fileSize);
    PutU32(block + 8, kBitmapHeaderSize);
    PutU32(block + 12, 40);
    PutU32(block + 16, static_cast<uint32_t>(width));
    PutU32(block + 20, static_cast<uint32_t>(height));
    block[24] = 1;  // planes
    block[26] = static_cast<uint8_t>(bitCount);
    block[27] = static_cast<uint8_t>(bitCount >> 8);
}

void BmpError(const char* why) { DebugConsole->Output("BMP: %s\n", why); }

}  // namespace

int Bitmap_FormatOfBitCount(int bitCount) {
    switch (bitCount) {
        case 1: return eBitmap_1Bit;
        case 4: return eBitmap_4Bit;
        case 8: return eBitmap_8Bit;
        case 15: return eBitmap_15Bit;
        case 16: return eBitmap_16Bit;
        case 24: return eBitmap_24Bit;
        default: return eBitmap_32Bit;
    }
}

int Bitmap_BitCountOfFormat(int format) {
    switch (format) {
        case eBitmap_1Bit: return 1;
        case eBitmap_4Bit: return 4;
        case eBitmap_8Bit: return 8;
        case eBitmap_15Bit: return 15;
        case eBitmap_16Bit: return 16;
        case eBitmap_24Bit: return 24;
        default: return 32;
    }
}

int64_t Bitmap_Stride(int format, int width) {
    // A negative width counts as zero, so the result is never negative.
    const int64_t w = width > 0 ? width : 0;
    switch (format) {
        case eBitmap_1Bit: return w / 8;
        case eBitmap_4Bit: return w / 2;
        case eBitmap_8Bit: return w;
        case eBitmap_15Bit:
        case eBitmap_16Bit: return 2 * w;
        case eBitmap_24Bit: return 3 * w;
        default: return 4 * w;
    }
}

// ---------------------------------------------------------------------------
// TBitmap

TBitmap* TBitmap::Create() { return new TBitmap(); }

TBitmap::~TBitmap() {
    MEM_FREE(m_pBlock);
    m_pBlock = m_pPixels = nullptr;
    ++m_ChangeCount;
}

// The member is an int, so a huge stride is capped to fit it. Lock and DropBlockIfTooSmall work
// from the uncapped 64-bit value, so a bitmap with such a stride and at least one row is refused
// by Lock.
void TBitmap::UpdateStride() {
    const int64_t s = Bitmap_Stride(m_Format, m_Width);
    m_Stride = static_cast<int>(s > INT32_MAX ? INT32_MAX : s);
}

// Called after a size or format change, with the new values already stored. A 100 x 100 32-bit
// block takes 52 + 40000 bytes: at height 50 it is kept, at height 200 it is freed and the next
// Lock makes a new one. A kept block is not rearranged, so after a width or format change its old
// bytes are read with the new stride.
void TBitmap::DropBlockIfTooSmall() {
    if (m_pBlock == nullptr) return;
    const int64_t needed = (m_pPixels - m_pBlock) + Bitmap_Stride(m_Format, m_Width) * int64_t(m_Height);
    if (needed > m_BlockSize) {
        MEM_FREE(m_pBlock);
        m_pBlock = m_pPixels = nullptr;
        m_BlockSize = 0;
    }
}

void TBitmap::SetWidth(int width) {
    m_Width = width > 0 ? width : 0;
    UpdateStride();
    DropBlockIfTooSmall();
    ++m_ChangeCount;
}

void TBitmap::SetHeight(int height) {
    m_Height = height > 0 ? height : 0;
    UpdateStride();
    DropBlockIfTooSmall();
    ++m_ChangeCount;
}

void TBitmap::SetFormat(int format) {
    // Any code outside 1 to 7 becomes the 32-bit format, so the stored format is one that the
    // stride and bit count functions know.
    m_Format = (format >= eBitmap_1Bit && format <= eBitmap_32Bit) ? format : eBitmap_32Bit;
    UpdateStride();
    DropBlockIfTooSmall();
    ++m_ChangeCount;
}

// The block is made only on the first call after the pixels were dropped, from the width, height
// and format set by then. The row is not checked against the height, so the caller must keep it in
// range.
uint8_t* TBitmap::Lock(int row, uint8_t** rowPointer, int* stride) {
    if (m_pBlock == nullptr) {
        const int64_t size = Bitmap_Stride(m_Format, m_Width) * int64_t(m_Height) + kBitmapHeaderSize;
        if (size > kMaxBlock) {
            DebugConsole->Output("Bitmap of %d x %d is too large\n", m_Width, m_Height);
            // On failure the row pointer is cleared but the stride is still reported, so callers
            // must test the returned pointer and not the stride.
            if (rowPointer) *rowPointer = nullptr;
            if (stride) *stride = m_Stride;
            return nullptr;
        }
        m_pBlock = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(size)));
        m_BlockSize = size;
        WriteHeader(m_pBlock, 0, m_Width, m_Height, Bitmap_BitCountOfFormat(m_Format));
        m_pPixels = m_pBlock + kBitmapHeaderSize;
    }
    if (stride) *stride = m_Stride;
    // Widened to 64 bits before multiplying, so the offset of a late row in a large bitmap does
    // not overflow an int.
    if (rowPointer) *rowPointer = m_pPixels + int64_t(row) * m_Stride;
    return m_pPixels;
}

// Width, height and format stay as they were, so a later Lock allocates a new block of the same
// size.
void TBitmap::FreeImage() {
    MEM_FREE(m_pBlock);
    m_pBlock = m_pPixels = nullptr;
    m_BlockSize = 0;
    ++m_ChangeCount;
}

void TBitmap::Assign(IBitmap* other) {
    // Assigning a bitmap to itself must stop here, because the next step frees the block that
    // would be copied.
    if (other == this || other == nullptr) return;
    MEM_FREE(m_pBlock);
    m_pBlock = m_pPixels = nullptr;
    m_BlockSize = 0;
    m_Format = other->GetFormat();
    m_Width = other->GetWidth();
    m_Height = other->GetHeight();
    UpdateStride();
    ++m_ChangeCount;
    // Another TBitmap is copied as one whole block, header included. Any other implementation goes
    // through Lock and is copied row by row.
    auto* src = dynamic_cast<TBitmap*>(other);
    if (src != nullptr) {
        if (src->m_pBlock == nullptr) return;  // no pixels: none here either
        m_pBlock = static_cast<uint8_t*>(MEM_ALLOC_RAW(static_cast<size_t>(src->m_BlockSize)));
        std::memcpy(m_pBlock, src->m_pBlock, static_cast<size_t>(src->m_BlockSize));
        m_BlockSize = src->m_BlockSize;
        // The pixel offset is carried over as a distance, since a block taken by AttachDIB may
        // place its pixels somewhere other than at 52.
        m_pPixels = m_pBlock + (src->m_pPixels - src->m_pBlock);
        m_Stride = src->m_Stride;
        return;
    }
    // Another implementation: copy its rows through its own interface.
    uint8_t* rows = nullptr;
    int stride = 0;
    const uint8_t* first = other->Lock(0, &rows, &stride);
    // Storage here is allocated only once the source has handed out pixels, so a source without
    // any leaves this bitmap without a block.
    uint8_t* mine = first ? Lock(0, nullptr, nullptr) : nullptr;
    if (mine != nullptr) {
        // The two strides can differ, as when the source pads its rows. Copying the smaller one
        // keeps both sides inside their rows: with 12 bytes there and 9 here, 9 are copied.
        const int64_t bytes = int64_t(stride < m_Stride ? stride : m_Stride);
        for (int y = 0; y < m_Height; ++y)
            std::memcpy(mine + int64_t(y) * m_Stride, first + int64_t(y) * stride, size_t(bytes));
    }
    other->Unlock(const_cast<uint8_t*>(first));
}

// The current block is freed before the new one is examined, so the caller must not pass this
// bitmap's own block. A null block just drops the pixels and keeps the size and format.
void TBitmap::AttachDIB(uint8_t* block, int64_t blockSize) {
    MEM_FREE(m_pBlock);
    m_pBlock = m_pPixels = nullptr;
    m_BlockSize = 0;
    if (block == nullptr) return;
    // The fields below lie inside the first 52 bytes, so they are read only when the block is at
    // least that long.
    bool ok = blockSize >= kBitmapHeaderSize;
    int32_t width = 0, height = 0;
    uint32_t offset = 0;
    if (ok) {
        offset = GetU32(block + 8);
        width = GetS32(block + 16);
        height = GetS32(block + 20);
        ok = width >= 0 && height >= 0 && offset >= 12 && int64_t(offset) <= blockSize &&
             int64_t(width) * 4 * int64_t(height) <= blockSize - int64_t(offset);
    }
    if (!ok) {
        DebugConsole->Output("Bitmap block does not match its header\n");
        MEM_FREE(block);
        return;
    }
    m_pBlock = block;
    m_BlockSize = blockSize;
    m_pPixels = block + offset;
    m_Width = width;
    m_Height = height;
    // The header's bit count is not consulted; the block is taken as four bytes per pixel, as in
    // the size test above.
    m_Format = eBitmap_32Bit;
    m_Stride = 4 * width;
}

// All checks on the file come before the new block is allocated, and the members are set only at
// the end. Since FreeImage runs first, a rejected file leaves no pixels but keeps the earlier
// width, height and format.
void TBitmap::LoadFromStream(CStream* stream) {
    FreeImage();
    if (stream == nullptr || stream->GetMemory() == nullptr || stream->GetSize() < 2) return;
    const uint8_t* file = static_cast<const uint8_t*>(stream->GetMemory());
    const int64_t length = stream->GetSize();
    // Data without the "BM" mark is passed over silently; the failures after this point are
    // logged.
    if (file[0] != 0x42 || file[1] != 0x4D) return;

    // The 14-byte file header and the 40-byte information header must both be there; the last
    // fixed field read below ends at byte 50.
    if (length < 14 + 40) return BmpError("file shorter than its headers");
    const uint32_t dataOffset = GetU32(file + 10);
    const uint32_t infoSize = GetU32(file + 14);
    const int32_t width = GetS32(file + 18);
    const int32_t rawHeight = GetS32(file + 22);
    const int bitCount = GetU16(file + 28);
    const uint32_t compression = GetU32(file + 30);
    const uint32_t coloursUsed = GetU32(file + 46);
    if (infoSize < 40 || int64_t(infoSize) > length - 14) return BmpError("unsupported information header");
    // A negative height marks a top-down image. INT32_MIN is refused because its positive
    // counterpart does not fit the int that holds the height.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return BmpError("bad width or height");
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return BmpError("unsupported bit count");
    if (compression != 0) return BmpError("compressed images are not supported");

    const bool topDown = rawHeight < 0;
    const int64_t height = topDown ? -int64_t(rawHeight) : rawHeight;
    // File rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) /
    // 32 = 3 words, so 12 bytes.
    const int64_t fileStride = ((int64_t(width) * bitCount + 31) / 32) * 4;
    const bool paletted = bitCount <= 8;
    const int64_t paletteStart = 14 + int64_t(infoSize);
    int64_t paletteCount = 0;
    if (paletted) {
        // A colour count of zero means the full palette, such as 256 entries for 8 bits.
        paletteCount = coloursUsed == 0 ? (int64_t(1) << bitCount) : int64_t(coloursUsed);
        if (paletteCount > (int64_t(1) << bitCount)) return BmpError("palette larger than the bit count allows");
    }
    // Palette entries take 4 bytes, so a full 8-bit palette after a 40-byte header ends at 14 + 40
    // + 1024 = 1078. With the next check holding the data offset within the file, this also keeps
    // the palette inside it.
    if (int64_t(dataOffset) < paletteStart + paletteCount * 4) return BmpError("pixel data overlaps the headers");
    // Divided rather than multiplied: stride times height can pass 64 bits.
    if (int64_t(dataOffset) > length || height > (length - int64_t(dataOffset)) / fileStride)
        return BmpError("pixel data runs past the end of the file");

    const int format = paletted ? eBitmap_32Bit : Bitmap_FormatOfBitCount(bitCount);
    // Rows are stored here without the file's padding: 3 pixels of 24 bits take 9 bytes instead of
    // 12. Copying by this stride leaves the padding behind.
    const int64_t stride = Bitmap_Stride(format, width);
    const int64_t blockSize = kBitmapHeaderSize + stride * height;
    if (blockSize > kMaxBlock) return BmpError("image too large");

    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(blockSize)));
    WriteHeader(block, static_cast<uint32_t>(length), width, static_cast<int>(height), paletted ? 32 : bitCount);
    uint8_t* pixels = block + kBitmapHeaderSize;
    const uint8_t* palette = file + paletteStart;
    for (int64_t y = 0; y < height; ++y) {
        const int64_t fileRow = topDown ? y : height - 1 - y;  // rows come out top first
        const uint8_t* src = file + dataOffset + fileRow * fileStride;
        uint8_t* dst = pixels + y * stride;
        if (!paletted) {
            std::memcpy(dst, src, static_cast<size_t>(stride));
            continue;
        }
        for (int64_t x = 0; x < width; ++x) {
            // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 5 is the low
            // half of byte 2; at 1 bit, x = 10 is byte 1 shifted right by 5.
            unsigned index;
            if (bitCount == 8)
                index = src[x];
            else if (bitCount == 4)
                index = (src[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
            else
                index = (src[x / 8] >> (7 - (x & 7))) & 1;
            uint8_t* px = dst + 4 * x;
            if (index < paletteCount) {
                px[0] = palette[index * 4];      // blue
                px[1] = palette[index * 4 + 1];  // green
                px[2] = palette[index * 4 + 2];  // red
            } else {
                px[0] = px[1] = px[2] = 0;  // an index beyond the palette is black
            }
            // The palette's fourth byte is not used as alpha; the pixels are made fully opaque.
            px[3] = 255;
        }
    }
    // The change count was already raised by FreeImage at the start, so it is not raised again
    // here.
    m_pBlock = block;
    m_BlockSize = blockSize;
    m_pPixels = pixels;
    m_Width = width;
    m_Height = static_cast<int>(height);
    m_Format = format;
    UpdateStride();
}

// ---------------------------------------------------------------------------
// BitmapLoader

BitmapLoader* BitmapLoader::Create(const void* pixels, int width, int height) {
    if (pixels == nullptr || width < 0 || height < 0) return nullptr;
    const int64_t bytes = int64_t(width) * height * 4;
    if (bytes + kBitmapHeaderSize > kMaxBlock) return nullptr;
    BitmapLoader* loader = new BitmapLoader();
    loader->m_BlockSize = bytes + kBitmapHeaderSize;
    loader->m_pBlock = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(loader->m_BlockSize)));
    // GetBitmap relies on this header: AttachDIB reads the width, height and pixel offset back
    // from the copied block.
    WriteHeader(loader->m_pBlock, 0, width, height, 32);
    // A width or height of zero is accepted and gives a block holding only the header.
    if (bytes > 0) std::memcpy(loader->m_pBlock + kBitmapHeaderSize, pixels, static_cast<size_t>(bytes));
    return loader;
}

BitmapLoader::~BitmapLoader() { MEM_FREE(m_pBlock); }

// Each call copies the block and hands the copy to AttachDIB, which takes ownership. The returned
// bitmap can therefore be changed, or outlive the loader, without touching the loader's block.
IBitmap* BitmapLoader::GetBitmap(int index) {
    if (index >= m_Count || m_pBlock == nullptr) return nullptr;
    TBitmap* bitmap = TBitmap::Create();
    uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC_RAW(static_cast<size_t>(m_BlockSize)));
    std::memcpy(copy, m_pBlock, static_cast<size_t>(m_BlockSize));
    bitmap->AttachDIB(copy, m_BlockSize);
    return bitmap;
}
