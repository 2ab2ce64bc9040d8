// Decoding the images of texture pages held in memory into 32-bit pixels:
// PNG files (through libpng) and the "RAW " pixel block. Pixels are words
// 0xAARRGGBB (bytes blue, green, red, alpha in memory), rows from the top,
// no padding. Every decoder is reentrant and keeps no state between calls.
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

// Decodes a PNG file of at most `size` bytes (any colour type and depth,
// interlaced or not). False, with the reason in *error, when the bytes are
// not a decodable PNG or a side is 0 or above kImageMaxSide.
bool Image_DecodePNG(const uint8_t* data, size_t size, SDecodedImage& out, std::string* error = nullptr);

// Decodes a "RAW " block: u32 width, height and pixel format after the
// magic, then the texels. Format 0: bytes red, green, blue, alpha; format 1:
// 16-bit words with alpha in bits 0-3, red 4-7, green 8-11, blue 12-15 (each
// nibble widened to a byte). False when the header or the texels do not fit
// in `size` bytes, a side is 0 or above kImageMaxSide, or the format is
// another one.
bool Image_DecodeRaw(const uint8_t* data, size_t size, SDecodedImage& out, std::string* error = nullptr);
