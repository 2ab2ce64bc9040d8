// A packed image on a texture page (a sprite frame, a background, a font
// sheet): its source rectangle on the page, where the image cropped to its
// opaque area sits inside its original frame, and the texture it draws
// from. The entries themselves are kept by the game data, which hands them
// around as checked handles; graphics code finds one through
// g_TexturePageEntries.
#pragma once

#include <cstdint>

#include "foundation/Service.h"

struct STexturePageEntry {
    int16_t x = 0, y = 0;  // source rectangle on the page
    int16_t width = 0, height = 0;
    int16_t xOffset = 0, yOffset = 0;               // target offset inside the untrimmed image
    int16_t cropWidth = 0, cropHeight = 0;          // target size drawn
    int16_t originalWidth = 0, originalHeight = 0;  // untrimmed size
    int16_t page = 0;                               // page number in the TXTR list
    // Entries made at run time for a resource's own textures name their
    // texture themselves; data-file entries take their page's.
    bool local = false;
    int32_t texture = -1;  // texture id, -1 none
};

// The entry of a handle from game code; the null implementation knows none.
class ITexturePageEntries {
public:
    virtual ~ITexturePageEntries() = default;
    virtual const STexturePageEntry* Find(int64_t handle) { return nullptr; }
};
extern TService<ITexturePageEntries> g_TexturePageEntries;
