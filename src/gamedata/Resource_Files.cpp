// Reading and decoding the image and font files of resources made at run time.
#include "gamedata/Resource_Files.h"

#include <cstring>
#include <memory>

#include "foundation/Bitmap.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "graphics/Image_Decode.h"

// Finds, reads and decodes image files for resources made at run time. Bytes from
// Resource_ReadFile can go to Resource_DecodeImage, whose pixel block an SResourceImage then owns,
// and such pixels can be copied or wrapped into a bitmap by Resource_MakeBitmap.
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
    // The caller gets its own copy, so the loader's block is freed here and nowhere else.
    out.assign(bytes, bytes + size);
    MEM_FREE(bytes);
    return true;
}

namespace {

// Takes over a decoder's pixel block (no copy).
bool Keep(const SDecodedImage& image, SResourceImage& out) {
    // Once past this test the block is this function's to release: it ends up in `out` or is freed
    // for a bad size.
    if (image.pixels == nullptr) return false;
    if (image.width <= 0 || image.height <= 0) {
        MEM_FREE(image.pixels);
        return false;
    }
    // `out` may still hold an earlier picture, whose block would leak if overwritten.
    MEM_FREE(out.pixels);
    out.pixels = image.pixels;
    out.width = image.width;
    out.height = image.height;
    return true;
}

}  // namespace

SResourceImage::~SResourceImage() { MEM_FREE(pixels); }

// The leading bytes choose a single decoder, with PNG taking whatever the JPEG and GIF tests do
// not claim. `reason` is filled in before the outcome is known and reaches *error only on failure,
// so a success leaves *error as it was.
bool Resource_DecodeImage(const uint8_t* data, size_t size, SResourceImage& out, std::string* error) {
    std::string reason;
    SDecodedImage image;
    bool decoded;
    if (data == nullptr) {
        decoded = false;
        reason = "no image data";
    } else if (Image_IsJPEG(data, size)) {
        decoded = JPEG_Decode(data, size, image);
        reason = "a JPEG image that cannot be read";
    } else if (Image_IsGIF(data, size)) {
        decoded = GIF_Decode(data, size, image);
        reason = "a GIF image that cannot be read, or larger than " + std::to_string(kImageMaxSide) + " pixels a side";
    } else {
        decoded = Image_DecodePNG(data, size, image, &reason);
    }
    // A decoder may report success yet give no pixels or a side of 0; that counts as a failure
    // too.
    if (decoded && !Keep(image, out)) {
        decoded = false;
        reason = "an empty image";
    }
    if (!decoded && error != nullptr) *error = reason;
    return decoded;
}

TBitmap* Resource_MakeBitmap(const uint32_t* pixels, int width, int height) {
    // The loader is deleted on return, while the bitmap taken from it passes to the caller.
    std::unique_ptr<BitmapLoader> loader(BitmapLoader::Create(pixels, width, height));
    return loader ? static_cast<TBitmap*>(loader->GetBitmap(0)) : nullptr;
}
