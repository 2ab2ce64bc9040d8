// GIF decoding through giflib, over a reader bounded by the bytes given:
// only the first image is read, and a frame too large for its file is
// refused before it is decoded.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"

namespace {

struct SGifSource {
    const uint8_t* data;
    size_t size;
    size_t position;
};

int ReadBytes(GifFileType* file, GifByteType* out, int count) {
    auto* source = static_cast<SGifSource*>(file->UserData);
    if (count <= 0) return 0;
    const size_t n = std::min(size_t(count), source->size - source->position);
    std::memcpy(out, source->data + source->position, n);
    source->position += n;
    return int(n);
}

// The most pixels LZW data can give per byte: a code of at most 12 bits
// stands for a string of at most 4096 pixels. A frame claiming more pixels
// than its whole file could hold is damaged, and refused before anything is
// allocated for it.
constexpr uint64_t kMostPixelsPerByte = 2731;

// The transparent index of a graphic-control extension's bytes (its length
// byte first), -1 when it marks none.
int TransparentIndex(const GifByteType* block) {
    return block != nullptr && block[0] >= 4 && (block[1] & 1) ? block[4] : -1;
}

// Reads the first image's indices, rows from the top (interlaced rows put in
// their places); false when the data end early or are damaged.
bool ReadRaster(GifFileType* file, int width, int height, bool interlaced, std::vector<GifByteType>& raster) {
    raster.assign(size_t(width) * size_t(height), 0);
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            if (DGifGetLine(file, raster.data() + size_t(y) * width, width) != GIF_OK) return false;
        return true;
    }
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            if (DGifGetLine(file, raster.data() + size_t(y) * width, width) != GIF_OK) return false;
    return true;
}

// Walks the records up to the first image: its description, indices and
// transparent index; false when there is none or it cannot be read.
bool ReadFirstImage(GifFileType* file, size_t fileSize, GifImageDesc& desc, std::vector<GifByteType>& raster,
                    int& transparent) {
    transparent = -1;
    GifRecordType type;
    while (DGifGetRecordType(file, &type) == GIF_OK) {
        if (type == TERMINATE_RECORD_TYPE) return false;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(file, &code, &block) != GIF_OK) return false;
            if (code == GRAPHICS_EXT_FUNC_CODE) transparent = TransparentIndex(block);
            while (block != nullptr)
                if (DGifGetExtensionNext(file, &block) != GIF_OK) return false;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(file) != GIF_OK) return false;
        desc = file->Image;
        const int w = desc.Width, h = desc.Height;
        if (w < 1 || h < 1 || w > kImageMaxSide || h > kImageMaxSide) return false;
        if (uint64_t(w) * uint64_t(h) > uint64_t(fileSize) * kMostPixelsPerByte) return false;
        return ReadRaster(file, w, h, desc.Interlace, raster);
    }
    return false;
}

}  // namespace

bool GIF_Decode(const uint8_t* data, size_t size, SDecodedImage& out) {
    out = SDecodedImage{};
    if (data == nullptr || size == 0) return false;
    SGifSource source{data, size, 0};
    int error = 0;
    GifFileType* file = DGifOpen(&source, ReadBytes, &error);
    if (file == nullptr) return false;
    uint32_t* pixels = nullptr;
    GifImageDesc d{};
    std::vector<GifByteType> raster;
    int transparent = -1;
    const int w = file->SWidth, h = file->SHeight;
    if (w >= 1 && h >= 1 && w <= kImageMaxSide && h <= kImageMaxSide &&
        ReadFirstImage(file, size, d, raster, transparent)) {
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : file->SColorMap;
        if (map != nullptr) {
            pixels = static_cast<uint32_t*>(MEM_ALLOC(size_t(w) * h * 4));  // cleared: transparent outside
            const int x0 = std::max(d.Left, 0), y0 = std::max(d.Top, 0);
            const int x1 = std::min(d.Left + d.Width, w), y1 = std::min(d.Top + d.Height, h);
            for (int y = y0; y < y1; ++y) {
                const GifByteType* in = raster.data() + size_t(y - d.Top) * d.Width + (x0 - d.Left);
                uint32_t* row = pixels + size_t(y) * w;
                for (int x = x0; x < x1; ++x) {
                    const int index = *in++;
                    const uint32_t alpha = index == transparent ? 0u : 0xFF000000u;
                    if (index >= map->ColorCount) {
                        row[x] = alpha;  // outside the colour table: black
                        continue;
                    }
                    const GifColorType& c = map->Colors[index];
                    row[x] = alpha | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
                }
            }
            out.width = w;
            out.height = h;
            out.pixels = pixels;
        }
    }
    DGifCloseFile(file, &error);
    return pixels != nullptr;
}
