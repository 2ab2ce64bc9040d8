// Helpers of the image-resource tests.
#include "Resource_TestSupport.h"

#include <png.h>

#include <cstring>

#include "gamedata/Sprite_Class.h"

// Turns text art into PNG bytes, sprite masks back into text art, and project descriptions into
// loaded games, so tests can state images and expected masks as strings. PackAndLoad goes through
// a real packed file in a temporary folder, and ChunkEntry finds list entries in the bytes it
// hands back. The first row sets the image width, so later rows must not be shorter.
std::string ArtPNG(const std::vector<std::string>& rows) {
    const int h = int(rows.size()), w = h ? int(rows[0].size()) : 0;
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            switch (rows[size_t(y)][size_t(x)]) {
                case '#': p[0] = 255, p[3] = 255; break;
                case 'g': p[1] = 255, p[3] = 255; break;
                case 'b': p[2] = 255, p[3] = 255; break;
                case 'h': p[0] = 255, p[3] = 128; break;
                default: break;
            }
        }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer this call only reports the size needed; the second call writes into a
    // buffer of that size.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

std::string MaskArt(const CSprite& sprite, int mask) {
    std::string art;
    // An index without a mask throws here.
    const std::vector<uint8_t>& m = sprite.masks.at(size_t(mask));
    for (int y = 0; y < sprite.height; ++y) {
        // The newline goes before each row but the first, so the art has no trailing one.
        if (y) art += '\n';
        for (int x = 0; x < sprite.width; ++x) art += m[size_t(y) * size_t(sprite.width) + size_t(x)] ? '#' : '.';
    }
    return art;
}

LoadResult PackAndLoad(const std::string& projectJson, const std::map<std::string, std::string>& files,
                       std::vector<uint8_t>* bytes) {
    TempDir dir;
    std::string error;
    const std::string path = Pack(dir, projectJson, files, "game.win", &error);
    // On this path *bytes stays untouched.
    if (path.empty()) {
        LoadResult failed;
        failed.error = "gamepack failed: " + error;
        return failed;
    }
    const std::vector<uint8_t> data = ReadBytes(path);
    if (bytes) *bytes = data;
    return LoadBytes(data);
}

uint32_t ChunkEntry(const std::vector<uint8_t>& bytes, const char* chunk, uint32_t i) {
    const long at = FindChunk(bytes, chunk);
    // Skips 8 bytes to the payload and 4 for the count: entry 2 is read at + 20. A missing chunk
    // gives 0.
    return at < 0 ? 0 : GetU32(bytes, size_t(at) + 8 + 4 + 4 * i);
}
