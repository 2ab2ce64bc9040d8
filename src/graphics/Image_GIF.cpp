// GIF decoding through giflib, over a reader bounded by the bytes given.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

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

// The transparent index of a graphic-control block among an image's
// extension blocks, -1 when none marks one.
int TransparentIndex(const SavedImage& image) {
    for (int i = 0; i < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& b = image.ExtensionBlocks[i];
        if (b.Function == GRAPHICS_EXT_FUNC_CODE && b.ByteCount == 4 && (b.Bytes[0] & 1)) return b.Bytes[3];
    }
    return -1;
}

}  // namespace

uint32_t* GIF_Decode(const uint8_t* data, size_t size, int* width, int* height) {
    *width = *height = 0;
    if (data == nullptr || size == 0) return nullptr;
    SGifSource source{data, size, 0};
    int error = 0;
    GifFileType* file = DGifOpen(&source, ReadBytes, &error);
    if (file == nullptr) return nullptr;
    uint32_t* pixels = nullptr;
    if (DGifSlurp(file) == GIF_OK && file->ImageCount >= 1) {
        const SavedImage& image = file->SavedImages[0];
        const GifImageDesc& d = image.ImageDesc;
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : file->SColorMap;
        const int w = file->SWidth, h = file->SHeight;
        if (map != nullptr && image.RasterBits != nullptr && w >= 1 && h >= 1 && w <= kImageMaxSide &&
            h <= kImageMaxSide) {
            const int transparent = TransparentIndex(image);
            pixels = static_cast<uint32_t*>(MEM_ALLOC(size_t(w) * h * 4));  // cleared: transparent outside
            const int x0 = std::max(d.Left, 0), y0 = std::max(d.Top, 0);
            const int x1 = std::min(d.Left + d.Width, w), y1 = std::min(d.Top + d.Height, h);
            for (int y = y0; y < y1; ++y) {
                const GifByteType* in = image.RasterBits + size_t(y - d.Top) * d.Width + (x0 - d.Left);
                uint32_t* out = pixels + size_t(y) * w;
                for (int x = x0; x < x1; ++x) {
                    const int index = *in++;
                    const uint32_t alpha = index == transparent ? 0u : 0xFF000000u;
                    if (index >= map->ColorCount) {
                        out[x] = alpha;  // outside the colour table: black
                        continue;
                    }
                    const GifColorType& c = map->Colors[index];
                    out[x] = alpha | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
                }
            }
            *width = w;
            *height = h;
        }
    }
    DGifCloseFile(file, &error);
    return pixels;
}
