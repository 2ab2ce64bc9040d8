// What the resources made at run time share for reading their files: the
// lookup of a name in the save area, then the bundle area, and the decoding
// of an image by its first bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TBitmap;

// True when the name is a web address ("http://" or "https://", exact case).
bool Resource_IsWebAddress(const char* name);
// True when the name exists in the save area or in the bundle area.
bool Resource_FileExists(const char* name);
// The whole file from the save area when it is there, else from the bundle
// area; false when it is in neither or cannot be read.
bool Resource_ReadFile(const char* name, std::vector<uint8_t>& out);

// An image decoded by its first bytes: FF D8 FF as JPEG, "GIF8" as GIF, and
// then (also after either of those failed) as PNG. Pixels are 0xAARRGGBB
// words, rows from the top.
struct SResourceImage {
    SResourceImage() = default;
    ~SResourceImage();
    SResourceImage(const SResourceImage&) = delete;
    SResourceImage& operator=(const SResourceImage&) = delete;
    // The decoder's own block (memory manager), kept as it came: a picture
    // is decoded once, into the block it is read from.
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
};
// False, with the reason in *error (when given), for bytes that are no
// image these decoders read, or an image above their size bound.
bool Resource_DecodeImage(const uint8_t* data, size_t size, SResourceImage& out, std::string* error = nullptr);

// A new 32-bit bitmap holding the pixels (null when they do not fit one
// block); the caller deletes it.
TBitmap* Resource_MakeBitmap(const uint32_t* pixels, int width, int height);
