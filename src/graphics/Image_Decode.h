// Decoding images held in memory into 32-bit pixels: PNG files (libpng),
// JPEG files (libjpeg), GIF files (giflib) and the "RAW " pixel block of
// texture pages. Pixels are words 0xAARRGGBB (bytes blue, green, red, alpha
// in memory), rows from the top, no padding. Every reader stays inside the
// bytes it is given: a truncated or damaged file fails (or, for JPEG, ends
// early) and never ends the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The largest width or height of an image these decoders accept.
constexpr int kImageMaxSide = 8192;

struct SDecodedImage {
    int width = 0;
    int height = 0;
    uint32_t* pixels = nullptr;  // a MemoryManager block, owned by the caller
};

// True when the bytes start with the PNG signature.
bool Image_IsPNG(const uint8_t* data, size_t size);
// True when the bytes start with the "RAW " magic.
bool Image_IsRaw(const uint8_t* data, size_t size);
bool Image_IsJPEG(const uint8_t* data, size_t size);
bool Image_IsGIF(const uint8_t* data, size_t size);

// Decodes a PNG file of at most `size` bytes (any colour type and depth,
// interlaced or not): 16-bit channels are reduced to 8 bits, low-depth greys
// expanded, greys turned into RGB, a palette's transparency chunk kept as
// alpha, and every other image given opaque alpha. False, with the reason in
// *error, when the bytes are not a decodable PNG, end early, or a side is 0
// or above kImageMaxSide. Reentrant.
bool Image_DecodePNG(const uint8_t* data, size_t size, SDecodedImage& out, std::string* error = nullptr);

// Decodes a "RAW " block: u32 width, height and pixel format after the
// magic, then the texels. Format 0: bytes red, green, blue, alpha; format 1:
// 16-bit words with alpha in bits 0-3, red 4-7, green 8-11, blue 12-15 (each
// nibble widened to a byte). False when the header or the texels do not fit
// in `size` bytes, a side is 0 or above kImageMaxSide, or the format is
// another one.
bool Image_DecodeRaw(const uint8_t* data, size_t size, SDecodedImage& out, std::string* error = nullptr);

// A texture page's image, whatever its kind: PNG, the RAW block, JPEG, BMP
// (1, 4 and 8 bits through a palette; 16, 24 and 32 bits, plain or with
// channel masks; bottom-up or top-down), DDS (DXT1, DXT3 and DXT5 blocks, or
// 16, 24 and 32-bit texels with channel masks; the first level only) or TGA
// (colour-mapped, true colour and grey, plain or run-length coded, either
// origin), recognised by their first bytes. False, with the reason, when it
// is none of them, of a kind not read here, ends early, has a side of 0 or
// above kImageMaxSide or cannot be decoded (no pixels are left then).
bool Image_DecodePage(const uint8_t* data, size_t size, SDecodedImage& out, std::string* error = nullptr);

// JPEG: greys give blue = green = red = the sample, RGB gives alpha 255, a
// four-component image takes alpha from its fourth sample. A stream that
// ends early is finished as if its end marker had come; a damaged stream
// logs the library's message and gives false. On success the caller owns
// out.pixels; on failure `out` is left empty.
bool JPEG_Decode(const uint8_t* data, size_t size, SDecodedImage& out);

// GIF: the first image, at its own place on the logical screen (the result's
// size), coloured from its local colour table or else the global one (none
// when it has neither); pixels outside the image, and those of the
// transparent index of its graphic-control block, have alpha 0. False when
// the file cannot be read, a side of the screen or the image is 0 or above
// kImageMaxSide, the image has no colour table, or it claims more pixels
// than its file's bytes could encode (refused before it is decoded). On
// success the caller owns out.pixels; on failure `out` is left empty.
bool GIF_Decode(const uint8_t* data, size_t size, SDecodedImage& out);

// PNG through the one shared decoder: the decoded image is held until
// PNG_FreeDecoded, and while it is held another call decodes nothing and
// answers the held image again. Width and height are -1 on failure (logged
// as "ReadPNG :: a PNG error occured"). The reduce flag asks for the
// system's reduction factor, which is 1. The caller copies the pixels and
// never frees them.
uint32_t* PNG_Decode(const uint8_t* data, size_t size, bool reduce, int* width, int* height);
void PNG_FreeDecoded();
