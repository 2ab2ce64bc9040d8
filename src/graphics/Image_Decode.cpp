// Recognising image files, and decoding the "RAW " block of texture pages.
#include "graphics/Image_Decode.h"

#include <cstring>

#include "foundation/MemoryManager.h"

namespace {

// Tells PNG, RAW, JPEG and GIF data apart by their leading bytes and turns a RAW block into a
// block of 32-bit pixels. The recognisers accept null or short input and answer false, so a caller
// can try them in turn on unknown data. Image_DecodeRaw builds on Image_IsRaw, then checks the
// header, the sides, the format and the texel length before it allocates. A failure therefore
// leaves the result empty with nothing to free, and its reason goes through Refuse, which copes
// with a null error pointer.
bool Refuse(std::string* error, const char* text) {
    if (error) *error = text;
    return false;
}

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool SideOk(uint64_t side) { return side > 0 && side <= uint64_t(kImageMaxSide); }

}  // namespace

bool Image_IsPNG(const uint8_t* data, size_t size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return data != nullptr && size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

bool Image_IsRaw(const uint8_t* data, size_t size) {
    return data != nullptr && size >= 4 && std::memcmp(data, "RAW ", 4) == 0;
}

bool Image_IsJPEG(const uint8_t* data, size_t size) {
    return data != nullptr && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool Image_IsGIF(const uint8_t* data, size_t size) {
    return data != nullptr && size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

bool Image_DecodeRaw(const uint8_t* data, size_t size, SDecodedImage& out, std::string* error) {
    out = SDecodedImage{};
    if (!Image_IsRaw(data, size)) return Refuse(error, "not a RAW block");
    if (size < 16) return Refuse(error, "RAW block header runs past its end");
    const uint32_t width = ReadU32(data + 4), height = ReadU32(data + 8), format = ReadU32(data + 12);
    if (!SideOk(width) || !SideOk(height)) return Refuse(error, "RAW block size outside 1..8192");
    if (format > 1) return Refuse(error, "RAW block of an unknown pixel format");
    // Both sides are at most 8192 here, so the byte count fits easily in 64 bits. The earlier test
    // for 16 bytes keeps size - 16 from wrapping below zero.
    const uint64_t count = uint64_t(width) * height;
    const uint64_t texelBytes = format == 0 ? 4 : 2;
    if (count * texelBytes > size - 16) return Refuse(error, "RAW block texels run past its end");
    uint32_t* pixels = static_cast<uint32_t*>(MEM_ALLOC_RAW(count * 4));
    const uint8_t* p = data + 16;
    if (format == 0) {
        for (uint64_t i = 0; i < count; ++i, p += 4)
            pixels[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    } else {
        // Multiplying a nibble by 17 repeats it in both halves of the byte, so 0 stays 0 and 15
        // becomes 255. The word 0xF00F has alpha 15, red 0, green 0 and blue 15, and gives
        // 0xFF0000FF.
        for (uint64_t i = 0; i < count; ++i, p += 2) {
            const uint32_t t = uint32_t(p[0]) | uint32_t(p[1]) << 8;
            const uint32_t a = t & 0xF, r = t >> 4 & 0xF, g = t >> 8 & 0xF, b = t >> 12 & 0xF;
            pixels[i] = (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | b * 17;
        }
    }
    out.width = int(width);
    out.height = int(height);
    out.pixels = pixels;
    return true;
}
