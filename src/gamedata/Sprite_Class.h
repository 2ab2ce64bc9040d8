// The sprite resource: frames of equal size with an origin, a bounding box
// for collisions, optional per-pixel collision masks and what draws the
// frames (texture-page entries of the data file, or bitmaps and textures of
// its own), with the precise collision tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gamedata/GameData_View.h"
#include "gamedata/TexturePage_Main.h"

class CBitmap32;
class CChunkReader;
class CSkeletonSprite;
class TBitmap;
struct SMatrix;
struct SVectorData;
struct SVectorItem;
struct SVectorObject;

enum SpriteKind : int32_t { eSpriteKind_Bitmap = 0, eSpriteKind_Vector = 1, eSpriteKind_Skeleton = 2 };

// A rectangle inclusive on all four sides.
struct SRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Releases everything the sprite owns and resets it to an empty bitmap
    // sprite (the culling radius stays).
    void Free();

    // Reads the SPRT entry at a file offset inside the chunk; false (failure
    // recorded in the view) when any field, frame entry or mask lies outside.
    bool LoadFromGameData(CDataView& view, const SChunk& chunk, uint32_t entryOffset);

    void ComputeBoundingBox();
    // The radius around the origin that holds every corner (drawing culls by it).
    void ComputeCullRadius();
    void SetBoundingBoxMode(int mode);
    void SetBoundingBox(const SRect& box);
    void SetPrecise(bool precise);
    // Builds one mask per own frame bitmap (alpha above 0) when precise,
    // transparent and the sprite owns its frames.
    void CreateMasks();
    // The worker of sprite_collision_mask: shape 0 precise (alpha above the
    // tolerance, on the 0..255 scale), 1 rectangle, 2 ellipse, 3 diamond.
    void SetCollisionMask(bool separate, int bboxMode, const SRect& box, int shape, int tolerance);
    void FreeMasks();

    // Own frames (run-time bitmaps) get a run-time page entry each, holding
    // the frame's own texture; frames on the data file's pages keep theirs.
    void InitTextures();
    void FreeTextures();

    // The frame's texture-page entry handle, or its own texture id when the
    // sprite's entries are its own; -1 for vector sprites and no frames.
    int32_t GetTexture(int frame) const;
    // {x offset, y offset, x offset + source width, y offset + source height}
    // of a frame's entry, else the alpha box of its bitmap; all zero outside.
    SRect GetFrameRect(int frame) const;

    // Becomes a copy of a bitmap sprite (vector and skeleton sources change
    // nothing). The masks come along when the copy cannot build its own.
    void CopyFrom(const CSprite& source);
    // Reads every frame back from its texture page into bitmaps of the
    // untrimmed size; false when a frame has no pixels.
    bool ReadFramesFromTextures();

    // Run-time frames (Sprite_Load.cpp). The strip of an image cut into
    // `frames` frames of equal width (a remainder of columns dropped); with
    // keepAlpha the pixels' own alpha, else opaque pixels with the
    // bottom-left colour removed when removeBack is set.
    void LoadFromPixels(const uint32_t* pixels, int width, int height, int frames, bool precise, bool removeBack,
                        bool smooth, int xOrigin, int yOrigin, bool keepAlpha);
    // The same of a strip already read into a bitmap, which a single frame
    // takes over (the bitmap is left empty then).
    void LoadFromStrip(CBitmap32& whole, int frames, bool precise, bool removeBack, bool smooth, int xOrigin,
                       int yOrigin, bool keepAlpha);
    // LoadFromPixels of an image file of the save or bundle area (JPEG, GIF
    // or PNG); false, the sprite unchanged, when it is missing or does not decode.
    bool LoadFromFile(const char* name, int frames, bool precise, bool removeBack, bool smooth, int xOrigin,
                      int yOrigin, bool keepAlpha);
    // The sprite becomes one frame of the bitmap (a capture).
    void CreateFromBitmap(TBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload, int xOrigin,
                          int yOrigin, bool keepAlpha);
    // Appends the bitmap as a last frame, resampled to the sprite's size; a
    // sprite drawing from the data file's pages reads its frames back first
    // and refuses (false) when it cannot.
    bool AddFrameFromBitmap(TBitmap* bitmap, bool removeBack, bool smooth, bool keepAlpha);
    // Appends copies of the source's frames resampled to this size; false
    // (reported) when either draws from the data file's pages.
    bool Merge(const CSprite& source);
    // Frame i's alpha from the source's frame i mod its count; false
    // (reported) when either draws from the data file's pages.
    bool SetAlphaFromSprite(const CSprite& source);
    // The frame's own bitmap; null when the frame has none.
    const CBitmap32* GetFrameBitmap(int frame) const;
    // True when the frames are the data file's page entries (no bitmaps of its own).
    bool OnDataFilePages() const { return !entries.empty() && !ownsLocalEntries; }

    // Vector sprites (Sprite_VectorLoad.cpp). Reads vector data of `size`
    // bytes (a ".zrs" file, or a SPRT entry's from its offset 72): items,
    // frames, masks, size, bounding box and culling radius, and the ramp and
    // bitmap textures. False, the sprite's vector data freed and the reason
    // in *error, when the data is damaged: every count, length and index is
    // checked against the bytes present.
    bool LoadVector(const uint8_t* data, size_t size, int xOrigin, int yOrigin, std::string* error);
    // LoadVector of a ".zrs" file of the save or bundle area; the kind
    // becomes vector on success. False when the file is missing or refused
    // (the reason written on the debug console).
    bool LoadVectorFile(const char* name, int xOrigin, int yOrigin);
    // Decodes one bitmap item (image types 0..9) into its texture.
    void LoadVectorBitmap(SVectorItem& item, uint32_t type, int width, int height, const uint8_t* data, size_t length,
                          const uint8_t* alpha, size_t alphaLength, const uint8_t* palette, size_t paletteLength,
                          const uint8_t* tables, size_t tablesLength);
    // Masks of width x height from run-length blocks, built for a precise sprite.
    void SetMasksFromRLE(const uint8_t* const* blocks, const uint32_t* lengths, int count);
    // Draws one frame at (x, y): the origin in pixels, scales, angle in
    // degrees, script colour and alpha; clipping layers use the stencil.
    void DrawVector(int frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale, float angle,
                    uint32_t colour, float alpha) const;
    void FreeVectorData();
    const SVectorData* VectorData() const { return vector.get(); }

    // Frame index wrapped into 0..count - 1 (negative counts from the end).
    int WrapFrame(int frame) const;
    // The mask of a frame (frame mod mask count), null when none.
    const uint8_t* Mask(int frame) const;

    // Drawing a frame (the index wraps; angles in degrees, counter-clockwise;
    // colours are script colours). Frames off the view are skipped where the
    // culling rules allow; a frame the graphics layer refuses is logged.
    // Bitmap, vector and skeleton sprites, each where its kind is drawn.
    void Draw(int frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) const;
    void DrawSimple(int frame, float x, float y) const;
    void DrawStretched(int frame, float x, float y, float width, float height, uint32_t colour, float alpha) const;
    void DrawPart(int frame, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha) const;
    // Corner colours top-left, top-right, bottom-right, bottom-left.
    void DrawGeneral(int frame, float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4,
                     float alpha) const;
    // Corners from top-left clockwise; sprites with texture-page entries only.
    void DrawPos(int frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha) const;
    void DrawTiled(int frame, float x, float y, float xscale, float yscale, bool tileX, bool tileY, float areaLeft,
                   float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) const;

    // Precise collision tests (room coordinates, scales, angles in degrees).
    bool CollidePoint(int frame, const SRect& box, int x, int y, float xscale, float yscale, float angle, int px,
                      int py) const;
    bool CollideRectangle(int frame, const SRect& box, int x, int y, float xscale, float yscale, float angle,
                          const SRect& rect) const;
    bool CollideEllipse(int frame, const SRect& box, int x, int y, float xscale, float yscale, float angle,
                        const SRect& rect) const;
    bool CollideLine(int frame, const SRect& box, int x, int y, float xscale, float yscale, float angle, int x1, int y1,
                     int x2, int y2) const;
    bool CollideSprite(int frame1, const SRect& box1, int x1, int y1, float xscale1, float yscale1, float angle1,
                       const CSprite* sprite2, int frame2, const SRect& box2, int x2, int y2, float xscale2,
                       float yscale2, float angle2) const;

    // The record.
    int32_t bboxMode = 0;  // 0 automatic, 1 full image, 2 manual
    SRect bbox;
    int32_t frameCount = 0;
    int32_t width = 1, height = 1;
    int32_t xOrigin = 0, yOrigin = 0;
    int32_t cullRadius = 0;
    bool precise = true;
    bool masksBuilt = false;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    bool ownsLocalEntries = false;
    std::vector<std::vector<uint8_t>> masks;  // width x height bytes each, 1 solid
    std::vector<CBitmap32*> bitmaps;          // run-time frames, owned
    std::vector<TPEHandle> entries;  // per frame (own ones hold their texture); empty for vector and skeleton sprites
    const char* name = nullptr;      // the sprite list's name
    int32_t index = 0;
    SpriteKind kind = eSpriteKind_Bitmap;
    bool vectorFromDataFile = false;
    CSkeletonSprite* skeleton = nullptr;       // kind 2 only, owned
    std::unique_ptr<SVectorData> vector;       // kind 1 only
    mutable bool unbuiltKindReported = false;  // a kind not drawn yet was reported

    // The frame's page entry (null when there is none).
    const STexturePageEntry* FrameEntry(int frame) const;

private:
    // Whether frames of this sprite can be drawn (bitmap frames, at least
    // one); reports a kind whose drawing is not built, once per sprite.
    bool DrawsFrames() const;
    // The skeleton data of a kind-2 entry (five sizes at +72, the data at +92).
    bool LoadSkeleton(CDataView& view, CChunkReader& r, uint32_t at);
    void ResetKeepingLabel();
    void RebuildFromBitmaps();
    // The alpha box of a frame's pixels in frame coordinates, from its own
    // bitmap or its texture page; false when the frame has no pixels here.
    bool FrameAlphaBox(int frame, int box[4]) const;
    void MakeShapeMask(std::vector<uint8_t>& mask, int frame, int shape, int tolerance) const;
    bool Solid(const uint8_t* mask, double column, double row, bool truncate) const;
    void ReportDrawFailure() const;
    void DrawVectorObject(const SVectorObject& object, const SMatrix& transform, const SMatrix& gradient,
                          const int32_t draw[4], const int32_t fringeDraw[4], bool fringe) const;
    void DrawVectorTiled(int frame, float x, float y, float xscale, float yscale, float areaLeft, float areaTop,
                         float areaWidth, float areaHeight, uint32_t colour, float alpha) const;
};
