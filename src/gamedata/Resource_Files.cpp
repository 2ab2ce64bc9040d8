// Reading and decoding the image and font files of resources made at run time.
#include "gamedata/Resource_Files.h"

#include <cstring>
#include <memory>

#include "foundation/Bitmap.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"

bool Resource_IsWebAddress(const char* name) {
    return name != nullptr && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}

bool Resource_FileExists(const char* name) {
    return name != nullptr && (LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name));
}

bool Resource_ReadFile(const char* name, std::vector<uint8_t>& out) {
    if (name == nullptr) return false;
    size_t size = 0;
    uint8_t* bytes = LoadSave_ReadSaveOrBundleFile(name, &size);
    if (bytes == nullptr) return false;
    out.assign(bytes, bytes + size);
    MEM_FREE(bytes);
    return true;
}

namespace {

// Takes over a decoder's pixel block.
bool Keep(uint32_t* pixels, int width, int height, SResourceImage& out) {
    if (pixels == nullptr) return false;
    if (width > 0 && height > 0) {
        out.pixels.assign(pixels, pixels + size_t(width) * size_t(height));
        out.width = width;
        out.height = height;
    }
    MEM_FREE(pixels);
    return width > 0 && height > 0;
}

}  // namespace

bool Resource_DecodeImage(const uint8_t* data, size_t size, SResourceImage& out) {
    if (data == nullptr) return false;
    int w = 0, h = 0;
    if (Image_IsJPEG(data, size) && Keep(JPEG_Decode(data, size, &w, &h), w, h, out)) return true;
    if (Image_IsGIF(data, size) && Keep(GIF_Decode(data, size, &w, &h), w, h, out)) return true;
    SDecodedImage png;
    return Image_DecodePNG(data, size, png) && Keep(png.pixels, png.width, png.height, out);
}

TBitmap* Resource_MakeBitmap(const uint32_t* pixels, int width, int height) {
    std::unique_ptr<BitmapLoader> loader(BitmapLoader::Create(pixels, width, height));
    return loader ? static_cast<TBitmap*>(loader->GetBitmap(0)) : nullptr;
}
