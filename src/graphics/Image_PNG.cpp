// PNG decoding through libpng's transforms, over a reader bounded by the
// bytes given, and the one shared decoder of PNG_Decode.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "graphics/Graphics_State.h"
#include "graphics/Image_Decode.h"

namespace {

// Turns a PNG held in memory into 32-bit pixels. Image_DecodePNG creates the libpng reader, feeds
// it through ReadBytes and sets the transforms before it allocates the pixel buffer; an error
// raised while it reads jumps back to its setjmp block, which frees what was made and reports the
// text OnError kept. PNG_Decode wraps this with one image held in a graphics part, and
// PNG_FreeDecoded must run before another image can be decoded that way.
struct SPngSource {
    const uint8_t* data;
    size_t size;
    size_t position;
};

struct SPngErrors {
    char message[200];
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<SPngSource*>(png_get_io_ptr(png));
    // With position inside size the subtraction cannot wrap, whereas position + count could.
    // png_error does not return, so the copy runs only when the bytes are there.
    if (count > source->size - source->position) png_error(png, "the image ends early");
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
}

void OnError(png_structp png, png_const_charp text) {
    auto* errors = static_cast<SPngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", text != nullptr ? text : "unknown error");
    // libpng requires that an error handler does not return; the jump lands in the setjmp block of
    // Image_DecodePNG.
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Chooses the transforms that give 8-bit blue, green, red, alpha pixels.
void SetTransforms(png_structp png, png_infop info) {
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (depth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        png_color_16p key = nullptr;
        const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0 &&
                                  png_get_tRNS(png, info, &alphas, &alphaCount, &key) != 0 && alphaCount >= 1;
        png_set_palette_to_rgb(png);
        if (transparency)
            png_set_tRNS_to_alpha(png);
        else
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
        if (colourType == PNG_COLOR_TYPE_GRAY) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else if (colourType == PNG_COLOR_TYPE_RGB) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    // Puts blue first in memory, so on a little-endian machine a pixel reads as 0xAARRGGBB.
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // Must come after the transforms, because it works out the row size from them. An RGB image 10
    // pixels wide goes from 30 bytes a row to 40, the size Image_DecodePNG checks.
    png_read_update_info(png, info);
}

// The shared decoder of PNG_Decode.
struct SHeldPNG final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::PngLoader;
    // Owned here until PNG_FreeDecoded; null means that no image is held.
    uint32_t* pixels = nullptr;
    int width = -1, height = -1;
};
SHeldPNG& Held() { return GR_Part<SHeldPNG>(); }

}  // namespace

bool Image_DecodePNG(const uint8_t* data, size_t size, SDecodedImage& out, std::string* error) {
    out = SDecodedImage{};
    if (!Image_IsPNG(data, size)) {
        if (error) *error = "not a PNG image";
        return false;
    }
    SPngErrors errors{};
    // Reading starts past the 8 signature bytes; png_set_sig_bytes below must name the same
    // number, or libpng would look for the signature again.
    SPngSource source{data, size, 8};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, OnError, OnWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        if (error) *error = "PNG reader could not be made";
        return false;
    }
    // Both pointers change after setjmp and are read after the jump; without volatile their values
    // there would be indeterminate.
    uint8_t* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        MEM_FREE(pixels);
        MEM_FREE(rows);
        if (error) *error = std::string("damaged PNG image: ") + errors.message;
        return false;
    }
    png_set_read_fn(png, &source, ReadBytes);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (width > png_uint_32(kImageMaxSide) || height > png_uint_32(kImageMaxSide)) {
        // Refused before any row is read or made room for (libpng's own
        // bound, a million pixels a side, holds until here).
        png_destroy_read_struct(&png, &info, nullptr);
        if (error)
            *error = "a PNG image of " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels, larger than " + std::to_string(kImageMaxSide) + " pixels a side";
        return false;
    }
    SetTransforms(png, info);
    if (width < 1 || height < 1) png_error(png, "empty image");
    // The rows are laid width * 4 bytes apart, so a longer row would run past its place in the
    // buffer. Raising png_error shares the cleanup above.
    if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected row size");
    pixels = static_cast<uint8_t*>(MEM_ALLOC_RAW(size_t(width) * height * 4));
    rows = static_cast<png_bytep*>(MEM_ALLOC_RAW(sizeof(png_bytep) * height));
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + size_t(y) * width * 4;
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    // Only the row pointers go; the pixels pass to the caller through out.
    MEM_FREE(rows);
    out.width = int(width);
    out.height = int(height);
    out.pixels = reinterpret_cast<uint32_t*>(pixels);
    return true;
}

uint32_t* PNG_Decode(const uint8_t* data, size_t size, bool reduce, int* width, int* height) {
    (void)reduce;  // the reduction factor is 1
    // While an image is held, data and size are not looked at and the held one is returned. A
    // failed decode holds nothing, so the next call tries again.
    if (Held().pixels == nullptr) {
        SDecodedImage image;
        if (!Image_DecodePNG(data, size, image)) {
            if (!Image_IsPNG(data, size)) DebugConsole->Output("Not a PNG\n");
            DebugConsole->Output("ReadPNG :: a PNG error occured\n");
            *width = *height = -1;
            return nullptr;
        }
        SHeldPNG& held = Held();
        held.pixels = image.pixels;
        held.width = image.width;
        held.height = image.height;
    }
    const SHeldPNG& held = Held();
    *width = held.width;
    *height = held.height;
    return held.pixels;
}

void PNG_FreeDecoded() {
    SHeldPNG& held = Held();
    MEM_FREE(held.pixels);
    held.pixels = nullptr;
    held.width = held.height = -1;
}
