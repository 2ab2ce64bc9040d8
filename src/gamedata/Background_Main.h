// Backgrounds: one picture each, on a texture page of the data file or in a
// bitmap and texture of its own; the background list by index.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gamedata/GameData_View.h"
#include "gamedata/TexturePage_Main.h"

class CBitmap32;
class TBitmap;

class CBackground {
public:
    CBackground() = default;
    virtual ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    // Reads the BGND entry at a file offset inside the chunk; the size is the
    // entry's untrimmed size (0 x 0 without an entry).
    bool LoadFromChunk(CDataView& view, const SChunk& chunk, uint32_t entryOffset);
    // Becomes a copy of another background (the page entry is shared, a
    // bitmap copied).
    void Assign(const CBackground& other);
    // Gives a page-only background a bitmap of its own read from the page;
    // false when it already has one or the page has no pixels.
    bool MakeBitmapFromPage();
    // This picture's alpha becomes the smaller of its own and the average of
    // the other's red, green and blue; both need bitmaps.
    bool SetAlphaFromBackground(const CBackground& other);
    void RebuildTexture();

    // Pictures made while the game runs (Background_Create.cpp); each
    // replaces the whole picture. A bitmap larger than the device's largest
    // texture becomes an opaque blue picture of the largest size (logged).
    void CreateFromBitmap(TBitmap* bitmap, bool transparent, bool smooth, bool preload, bool keepAlpha);
    void CreateFromPixels(const uint32_t* pixels, int width, int height, bool transparent, bool smooth, bool preload,
                          bool keepAlpha);
    // One script colour, opaque; the size kept as given (the bitmap at least 1 x 1).
    void CreateColour(int width, int height, int colour, bool preload);
    // kind 0 horizontal, 1 vertical, 2 rectangle, 3 ellipse, 4 double
    // horizontal, 5 double vertical.
    void CreateGradient(int width, int height, int colour1, int colour2, int kind, bool preload);
    // A JPEG, GIF or PNG image held in memory; false (logged with the name)
    // when none of them decodes, the picture then without its own texture.
    bool LoadFromData(const char* name, const uint8_t* data, size_t size, bool transparent, bool smooth, bool preload,
                      bool keepAlpha);
    void FreeTexture();

    // Drawing (Background_Draw.cpp; origin (0, 0), angles in degrees, script
    // colours); false when the picture has no texture.
    bool DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) const;
    bool DrawPart(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                  uint32_t colour, float alpha) const;
    // Corner colours top-left, top-right, bottom-right, bottom-left.
    bool DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                     float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const;
    bool DrawStretched(float x, float y, float width, float height, uint32_t colour, float alpha) const;
    bool DrawTiled(float x, float y, float xscale, float yscale, bool tileX, bool tileY, float areaLeft, float areaTop,
                   float areaWidth, float areaHeight, uint32_t colour, float alpha) const;

    // The page entry's handle when there is one, else the own texture id.
    int32_t GetTexture() const;
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    bool GetTransparent() const { return m_transparent; }
    bool GetSmooth() const { return m_smooth; }
    bool GetPreload() const { return m_preload; }
    const CBitmap32* GetBitmap() const { return m_bitmap; }
    TPEHandle GetEntry() const { return m_entry; }

private:
    void Clear();

    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_transparent = false;
    bool m_smooth = false;
    bool m_preload = false;
    int32_t m_texture = -1;
    CBitmap32* m_bitmap = nullptr;
    TPEHandle m_entry = kNoTexturePageEntry;  // not owned
};

void Background_Init();
bool Background_Load(CDataView& view, const SChunk& chunk);
void Background_InitTextures();
void Background_Shutdown();
int Background_Count();
bool Background_Exists(int index);
CBackground* Background_Get(int index);
const char* Background_GetName(int index);
int Background_Find(const char* name);
int Background_AddNew();
bool Background_Delete(int index);
int Background_Duplicate(int index);
// A background from an image file of the save or bundle area: the new index
// (also when the data do not decode: it then stays empty), -1 when the file
// is in neither area or cannot be read. Web addresses are the caller's.
int Background_Add(const char* name, bool removeBack, bool smooth, bool preload);
// The same into an existing slot (an empty one gets a new background):
// false for an index outside the list or a file in neither area or
// unreadable, else true.
bool Background_Replace(int index, const char* name, bool removeBack, bool smooth, bool preload);
bool Background_Assign(int destination, int source);
