// Fuzz target of the image decoders: the first byte picks the reader, the
// rest is the file. 0 PNG, 1 JPEG, 2 GIF, 3 a texture page's image (PNG, the
// RAW block, JPEG, BMP, DDS or TGA by their first bytes), 4 an image read
// by a resource made at run time (JPEG, GIF, then PNG), 5 the shared PNG
// decoder. Whatever decodes must have every pixel inside its block, and the
// rest must fail without reading past the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "gamedata/Resource_Files.h"
#include "graphics/Image_Decode.h"

namespace {

// Reads the first and last pixel so that the sanitizer sees a block too short
// for its size, and checks the size against the decoders' limit.
void Touch(const uint32_t* pixels, int width, int height) {
    if (pixels == nullptr) return;
    if (width < 1 || height < 1 || width > kImageMaxSide || height > kImageMaxSide) std::abort();
    volatile uint32_t sink = pixels[0] ^ pixels[size_t(width) * size_t(height) - 1];
    (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Console_Settings().headless = true;  // damaged JPEGs log the library's message
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t kind = data[0] % 6;
    // The file in a block of its own size, so that reading one byte past it
    // is seen.
    const size_t n = size - 1;
    auto* file = static_cast<uint8_t*>(std::malloc(n > 0 ? n : 1));
    if (n > 0) std::memcpy(file, data + 1, n);
    int width = 0, height = 0;
    switch (kind) {
        case 0:
        case 3: {
            SDecodedImage image;
            const bool ok = kind == 0 ? Image_DecodePNG(file, n, image) : Image_DecodePage(file, n, image);
            if (ok != (image.pixels != nullptr)) std::abort();
            Touch(image.pixels, image.width, image.height);
            MEM_FREE(image.pixels);
            break;
        }
        case 1:
        case 2: {
            SDecodedImage image;
            const bool ok = kind == 1 ? JPEG_Decode(file, n, image) : GIF_Decode(file, n, image);
            if (ok != (image.pixels != nullptr)) std::abort();
            Touch(image.pixels, image.width, image.height);
            MEM_FREE(image.pixels);
            break;
        }
        case 4: {
            SResourceImage image;
            if (Resource_DecodeImage(file, n, image)) {
                if (image.pixels == nullptr || image.width < 1 || image.height < 1) std::abort();
                Touch(image.pixels, image.width, image.height);
            }
            break;
        }
        default: {
            const uint32_t* pixels = PNG_Decode(file, n, false, &width, &height);
            if (pixels != nullptr) Touch(pixels, width, height);
            PNG_FreeDecoded();
            break;
        }
    }
    std::free(file);
    return 0;
}
