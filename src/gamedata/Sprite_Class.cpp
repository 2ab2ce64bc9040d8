// The sprite record: the SPRT entry, bounding box, culling radius, masks,
// own textures and copies.
#include "gamedata/Sprite_Class.h"

#include <algorithm>
#include <cmath>

#include "gamedata/Skeleton_Sprite.h"
#include "gamedata/Sprite_Vector.h"
#include "graphics/Bitmap32.h"

CSprite::CSprite() { Free(); }

CSprite::~CSprite() { Free(); }

// Runs from the constructor, the destructor, LoadFromGameData and CopyFrom, so it has to work on a
// sprite in any state. FreeTextures comes first because it needs the entries to find the textures
// it releases; the clear after it drops entries that were only shared. Bitmaps, skeleton data and
// masks belong to the sprite and end here.
void CSprite::Free() {
    FreeTextures();
    entries.clear();
    for (CBitmap32* b : bitmaps) delete b;
    bitmaps.clear();
    FreeMasks();
    delete skeleton;
    skeleton = nullptr;
    FreeVectorData();
    frameCount = 0;
    bbox = SRect{};
    width = height = 1;
    transparent = true;
    smooth = false;
    preload = true;
    bboxMode = 0;
    precise = true;
    xOrigin = yOrigin = 0;
    name = nullptr;
    index = 0;
    kind = eSpriteKind_Bitmap;
    vectorFromDataFile = false;
}

// ---- the SPRT entry ----

bool CSprite::LoadFromGameData(CDataView& view, const SChunk& chunk, uint32_t entryOffset) {
    // Starts from defaults, so nothing of an earlier load remains. A failure further down returns
    // false with the fields read so far still set.
    Free();
    if (entryOffset < chunk.offset || entryOffset > chunk.End())
        return view.Fail(entryOffset, "sprite entry outside the SPRT chunk");
    CChunkReader r(view, chunk);
    // Offsets passed to the reader count from the start of the chunk; FileOffset turns them back
    // into file positions wherever raw bytes are taken from view.Base().
    const uint32_t at = entryOffset - chunk.offset;
    uint32_t nameOffset, flag[4];
    int32_t n;
    // The box is stored as left, right, bottom, top, and the fourth flag comes after bboxMode, so
    // this order must follow the file and not the order of the struct.
    if (!r.U32(at, nameOffset) || !r.I32(at + 4, width) || !r.I32(at + 8, height) || !r.I32(at + 12, bbox.left) ||
        !r.I32(at + 16, bbox.right) || !r.I32(at + 20, bbox.bottom) || !r.I32(at + 24, bbox.top) ||
        !r.U32(at + 28, flag[0]) || !r.U32(at + 32, flag[1]) || !r.U32(at + 36, flag[2]) || !r.I32(at + 40, bboxMode) ||
        !r.U32(at + 44, flag[3]) || !r.I32(at + 48, xOrigin) || !r.I32(at + 52, yOrigin) || !r.I32(at + 56, n))
        return false;
    transparent = flag[0] != 0;
    smooth = flag[1] != 0;
    preload = flag[2] != 0;
    precise = flag[3] != 0;

    // A frame count of -1 marks an entry that holds a kind at +64 instead of a frame list. Kinds
    // other than skeleton and vector load successfully with no frames.
    if (n == -1) {
        int32_t k;
        if (!r.I32(at + 64, k)) return false;
        kind = SpriteKind(k);
        frameCount = 0;
        vectorFromDataFile = k == eSpriteKind_Vector;
        if (kind == eSpriteKind_Skeleton) return LoadSkeleton(view, r, at);
        // Without this check the length passed to LoadVector, chunk.size - (at + 72), could drop
        // below zero and become a huge size.
        if (kind == eSpriteKind_Vector) {
            // The vector data runs from +72 to the end of the chunk.
            if (!r.Has(at, 72)) return r.Fail(at + 64, "vector sprite entry runs past the chunk");
            std::string error;
            if (!LoadVector(view.Base() + r.FileOffset(at + 72), size_t(chunk.size - (at + 72)), xOrigin, yOrigin,
                            &error))
                return r.Fail(at + 72, ("vector sprite refused: " + error).c_str());
        }
        return true;
    }
    if (n < 0) return r.Fail(at + 56, "sprite frame count below -1");
    // Covers the frame offsets and the mask count behind them in one check, which is why the reads
    // below ignore their results. With n = 3 that is 16 bytes from +60, the mask count sitting at
    // +72. The sum is done in 64 bits so that a large n cannot wrap.
    if (!r.Has(uint64_t(at) + 60, uint64_t(n) * 4 + 4)) return r.Fail(at + 56, "sprite frames run past the chunk");
    // These handles refer to the data file's page entries. ownsLocalEntries stays false after
    // Free, so FreeTextures will not release them.
    entries.assign(size_t(n), kNoTexturePageEntry);
    for (int32_t i = 0; i < n; ++i) {
        uint32_t offset;
        r.U32(at + 60 + uint32_t(i) * 4, offset);
        if (!TexturePage_EntryAt(view, offset, entries[size_t(i)])) return false;
    }
    frameCount = n;

    uint32_t maskCount;
    const uint32_t masksAt = at + 60 + uint32_t(n) * 4;
    r.U32(masksAt, maskCount);
    if (maskCount > 0) {
        if (width <= 0 || height <= 0) return r.Fail(masksAt, "sprite masks of a frame without pixels");
        // Mask rows are padded to whole bytes: a width of 10 takes 2 bytes a row.
        const uint64_t rowBytes = (uint64_t(width) + 7) / 8;
        const uint64_t maskBytes = rowBytes * uint64_t(height);
        if (!r.Has(uint64_t(masksAt) + 4, maskBytes * maskCount))
            return r.Fail(masksAt, "sprite masks run past the chunk");
        const uint8_t* bits = view.Base() + r.FileOffset(masksAt + 4);
        masks.resize(maskCount);
        // The masks follow each other without gaps, and their number is independent of the frame
        // count; Mask wraps over however many there are.
        for (std::vector<uint8_t>& mask : masks) {
            mask.resize(size_t(width) * size_t(height));
            for (int32_t y = 0; y < height; ++y) {
                const uint8_t* row = bits + uint64_t(y) * rowBytes;
                uint8_t* out = mask.data() + size_t(y) * size_t(width);
                // Unpacks one bit per pixel, highest bit first, into one byte per pixel. For x =
                // 10 the bit is in byte 1, shifted down by 5.
                for (int32_t x = 0; x < width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
            }
            bits += maskBytes;
        }
        masksBuilt = true;
    }
    ComputeCullRadius();
    return true;
}

// Expects LoadFromGameData to have called Free, since the skeleton pointer is overwritten without
// a delete. Five lengths and sizes sit at +72 to +88 and the three data blocks start at +92.
bool CSprite::LoadSkeleton(CDataView& view, CChunkReader& r, uint32_t at) {
    uint32_t jsonLength, atlasLength, imageLength, pageWidth, pageHeight;
    if (!r.U32(at + 72, jsonLength) || !r.U32(at + 76, atlasLength) || !r.U32(at + 80, imageLength) ||
        !r.U32(at + 84, pageWidth) || !r.U32(at + 88, pageHeight))
        return false;
    // Summed in 64 bits, as three 32-bit lengths can exceed 32 bits and would then slip past the
    // range check.
    const uint64_t total = uint64_t(jsonLength) + atlasLength + imageLength;
    if (!r.Has(uint64_t(at) + 92, total)) return r.Fail(at + 72, "skeleton data runs past the chunk");
    if (pageWidth == 0 || pageHeight == 0 || pageWidth > 65536 || pageHeight > 65536)
        return r.Fail(at + 84, "skeleton page size out of range");
    skeleton = new CSkeletonSprite();
    // Data the skeleton runtime refuses (its line says why) leaves this one
    // sprite without skeleton data: it draws nothing and the skeleton
    // builtins refuse it, but the game loads. It is a skeleton sprite still,
    // with a skeleton's frame count.
    frameCount = 0x7FFFFFFF;
    skeleton->LoadFromMemory(view.Base() + r.FileOffset(at + 92), size_t(total), jsonLength, atlasLength, imageLength,
                             int(pageWidth), int(pageHeight));
    return true;
}

// The radius is the distance from the origin to the farthest corner, rounded up, so a circle of
// that size around the origin covers the unscaled frame at any rotation. A 32 by 32 sprite with
// its origin at 16, 16 gives sqrt(512), about 22.6, hence 23.
void CSprite::ComputeCullRadius() {
    const int64_t corners[4][2] = {{xOrigin, yOrigin},
                                   {int64_t(width) - xOrigin, yOrigin},
                                   {xOrigin, int64_t(height) - yOrigin},
                                   {int64_t(width) - xOrigin, int64_t(height) - yOrigin}};
    float largest = 0;
    for (const auto& c : corners) {
        const float sum = float(c[0] * c[0]) + float(c[1] * c[1]);
        largest = std::max(largest, std::ceil(std::sqrt(sum)));
    }
    // Converting a float beyond the int32 range is undefined, so such values saturate.
    cullRadius = largest >= 2147483647.0f ? 0x7FFFFFFF : int32_t(largest);
}

// ---- bounding box ----

int CSprite::WrapFrame(int frame) const {
    // Also keeps the remainder below from dividing by zero.
    if (frameCount <= 0) return 0;
    int f = frame % frameCount;
    // The remainder keeps the sign of the frame: frame -1 of 4 gives -1, which becomes 3.
    if (f < 0) f += frameCount;
    return f;
}

// Fills box as left, top, right, bottom, all inclusive for frames read from a page. The sprite's
// own bitmap is preferred; otherwise the pixels are read back from the texture page. False means
// neither source was available and box is not to be used.
bool CSprite::FrameAlphaBox(int frame, int box[4]) const {
    // The cast turns a negative frame into a huge index, so it fails this test and the one on
    // entries.
    if (size_t(frame) < bitmaps.size() && bitmaps[size_t(frame)] != nullptr) {
        bitmaps[size_t(frame)]->GetBoundingBox(box);
        return true;
    }
    if (size_t(frame) >= entries.size()) return false;
    const STexturePageEntry* e = TexturePage_Get(entries[size_t(frame)]);
    std::vector<uint32_t> pixels;
    if (e == nullptr || !TexturePage_ReadPixels(entries[size_t(frame)], pixels)) return false;
    // Starts inverted, so the first visible pixel sets all four sides. A fully transparent frame
    // leaves it inverted, which changes nothing when ComputeBoundingBox merges it.
    box[0] = width - 1;
    box[1] = height - 1;
    box[2] = box[3] = 0;
    for (int y = 0; y < e->height; ++y)
        for (int x = 0; x < e->width; ++x) {
            if ((pixels[size_t(y) * size_t(e->width) + size_t(x)] >> 24) == 0) continue;
            // Page pixels are cropped, so the entry's offset moves them into frame coordinates:
            // pixel 3 with an xOffset of 5 counts as 8.
            const int fx = x + e->xOffset, fy = y + e->yOffset;
            box[0] = std::min(box[0], fx);
            box[1] = std::min(box[1], fy);
            box[2] = std::max(box[2], fx);
            box[3] = std::max(box[3], fy);
        }
    return true;
}

// Mode 2 keeps the box as it was set, mode 1 or an opaque sprite takes the whole frame, and the
// remaining case is the union of the visible pixels of the frames. The culling radius depends on
// size and origin alone, so it is refreshed before the mode is looked at.
void CSprite::ComputeBoundingBox() {
    if (kind == eSpriteKind_Bitmap) ComputeCullRadius();
    if (bboxMode == 2) return;
    if (bboxMode == 1 || !transparent) {
        bbox = {0, 0, width - 1, height - 1};
        return;
    }
    if (frameCount <= 0) {
        bbox = SRect{};
        return;
    }
    if (kind != eSpriteKind_Bitmap) return;  // vector bounds come with the vector data
    SRect b{width - 1, height - 1, 0, 0};
    for (int f = 0; f < frameCount; ++f) {
        int box[4];
        // A frame whose pixels cannot be read is left out of the union and does not fail the whole
        // box.
        if (!FrameAlphaBox(f, box)) continue;
        b.left = std::min(b.left, box[0]);
        b.top = std::min(b.top, box[1]);
        b.right = std::max(b.right, box[2]);
        b.bottom = std::max(b.bottom, box[3]);
    }
    bbox = b;
}

// Out-of-range and unchanged modes are ignored. Switching to mode 2 keeps the current box until
// SetBoundingBox replaces it.
void CSprite::SetBoundingBoxMode(int mode) {
    if (mode < 0 || mode > 2 || mode == bboxMode) return;
    bboxMode = mode;
    ComputeBoundingBox();
}

void CSprite::SetBoundingBox(const SRect& box) {
    // In the other modes the box is derived, so mode 2 has to be set before this call has an
    // effect.
    if (bboxMode == 2) bbox = box;
}

void CSprite::SetPrecise(bool value) {
    if (value == precise) return;
    precise = value;
    if (kind == eSpriteKind_Bitmap) CreateMasks();
}

// ---- masks ----

void CSprite::FreeMasks() {
    masks.clear();
    masksBuilt = false;
}

// Old masks are dropped first, so each early return leaves the sprite without masks and Mask then
// returns null.
void CSprite::CreateMasks() {
    FreeMasks();
    const bool ownFrames = entries.empty() || ownsLocalEntries;
    if (!precise || !transparent || frameCount <= 0 || kind != eSpriteKind_Bitmap || !ownFrames) return;
    if (bitmaps.size() < size_t(frameCount)) return;
    masks.resize(size_t(frameCount));
    // Shape 0 with tolerance 0 makes a pixel solid at an alpha of 1 or more. A missing bitmap
    // gives a mask with nothing solid.
    for (int f = 0; f < frameCount; ++f) MakeShapeMask(masks[size_t(f)], f, 0, 0);
    masksBuilt = true;
}

// Writes one byte per pixel, row by row over the sprite's size. Shape 0 follows the bitmap's
// alpha, 1 fills the bounding box, 2 is an ellipse in it and 3 a diamond. The mask is cleared
// first, so an unknown shape leaves nothing solid.
void CSprite::MakeShapeMask(std::vector<uint8_t>& mask, int frame, int shape, int tolerance) const {
    mask.assign(size_t(std::max(width, 0)) * size_t(std::max(height, 0)), 0);
    if (mask.empty()) return;
    // Clipping the box to the frame keeps the shape loops from writing outside the mask.
    const SRect b{std::max(bbox.left, 0), std::max(bbox.top, 0), std::min(bbox.right, width - 1),
                  std::min(bbox.bottom, height - 1)};
    const CBitmap32* bitmap = size_t(frame) < bitmaps.size() ? bitmaps[size_t(frame)] : nullptr;
    if (shape == 0) {
        if (bitmap == nullptr) return;
        // The bitmap may differ in size from the sprite, so only the common area is read, and each
        // buffer is indexed with its own row width.
        const int w = std::min(width, bitmap->GetWidth()), h = std::min(height, bitmap->GetHeight());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t alpha = bitmap->GetPixels()[size_t(y) * size_t(bitmap->GetWidth()) + size_t(x)] >> 24;
                mask[size_t(y) * size_t(width) + size_t(x)] = int(alpha) > tolerance ? 1 : 0;
            }
        return;
    }
    const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    // The extra half pixel keeps the outermost pixels on the axes inside the strict tests below.
    // For a box from 0 to 6, cx is 3 and rx 3.5, so pixel 6 gives 3 / 3.5, about 0.86; with a
    // radius of 3 it would give exactly 1 and be left out.
    const float rx = float(cx - b.left) + 0.5f, ry = float(cy - b.top) + 0.5f;
    if (shape != 1 && (shape < 2 || shape > 3 || !(rx > 0) || !(ry > 0))) return;
    for (int y = b.top; y <= b.bottom; ++y)
        for (int x = b.left; x <= b.right; ++x) {
            bool solid = true;
            if (shape != 1) {
                const float u = float(x - cx) / rx, v = float(y - cy) / ry;
                solid = shape == 2 ? u * u + v * v < 1.0f : std::fabs(u) + std::fabs(v) < 1.0f;
            }
            if (solid) mask[size_t(y) * size_t(width) + size_t(x)] = 1;
        }
}

void CSprite::SetCollisionMask(bool separate, int mode, const SRect& box, int shape, int tolerance) {
    if (kind != eSpriteKind_Bitmap) return;
    FreeMasks();
    if (!entries.empty() && !ownsLocalEntries) return;
    // Modes 0 and 1 both take the whole frame here, and a mode outside 0 to 2 keeps the current
    // box. The box has to be settled before the masks, as shapes 1 to 3 are drawn inside it.
    if (mode == 0 || mode == 1) {
        bbox = {0, 0, width - 1, height - 1};
    } else if (mode == 2) {
        // std::clamp needs its upper limit not to be below the lower one; the inner max holds it
        // at 0 for a sprite without width or height.
        bbox = {std::clamp(box.left, 0, std::max(width - 1, 0)), std::clamp(box.top, 0, std::max(height - 1, 0)),
                std::clamp(box.right, 0, std::max(width - 1, 0)), std::clamp(box.bottom, 0, std::max(height - 1, 0))};
    }
    masks.resize(size_t(std::max(frameCount, 0)));
    for (int f = 0; f < frameCount; ++f) {
        MakeShapeMask(masks[size_t(f)], f, shape, tolerance);
        if (!separate && f > 0)
            for (size_t i = 0; i < masks[size_t(f)].size(); ++i) masks[size_t(f)][i] |= masks[0][i];
    }
    masksBuilt = true;
}

// Wraps over the number of masks, not frames, so a single mask serves each frame and -1 of 3 masks
// gives the last. Null means there is no per-pixel mask. The pointer lasts until the masks are
// freed or rebuilt.
const uint8_t* CSprite::Mask(int frame) const {
    if (!masksBuilt || masks.empty()) return nullptr;
    int m = frame % int(masks.size());
    if (m < 0) m += int(masks.size());
    return masks[size_t(m)].data();
}

// ---- textures and entries ----

void CSprite::FreeTextures() {
    // Entries shared with the data file are left in place; other sprites may use them too.
    if (!ownsLocalEntries) return;
    for (TPEHandle h : entries) {
        // The texture is looked up through the entry, so it must be released before the entry is.
        TexturePage_FreeTexture(TexturePage_GetTexture(h));
        TexturePage_FreeLocal(h);
    }
    entries.clear();
    ownsLocalEntries = false;
}

// A frame of the sprite's own is a run-time entry over its own texture (-1
// while there is no graphics device), so every frame draws the same way.
void CSprite::InitTextures() {
    // Shared entries already give the frames something to draw with. Own ones are released before
    // being rebuilt, so calling this again does not leak textures.
    if (!entries.empty() && !ownsLocalEntries) return;
    FreeTextures();
    for (const CBitmap32* b : bitmaps) {
        // A null bitmap still gets an entry, of size zero, so that entry and frame numbers stay
        // equal.
        STexturePageEntry e;
        e.width = e.cropWidth = e.originalWidth = int16_t(b ? b->GetWidth() : 0);
        e.height = e.cropHeight = e.originalHeight = int16_t(b ? b->GetHeight() : 0);
        if (kind == eSpriteKind_Bitmap && b != nullptr && b->IsValid())
            e.texture = TexturePage_CreateTexture(b->GetWidth(), b->GetHeight(), b->GetPixels());
        entries.push_back(TexturePage_AddLocal(e));
    }
    ownsLocalEntries = true;
}

int32_t CSprite::GetTexture(int frame) const {
    if (kind == eSpriteKind_Vector || frameCount <= 0) return -1;
    const size_t f = size_t(WrapFrame(frame));
    if (f >= entries.size()) return -1;
    // The result is of two sorts: a texture for frames of the sprite's own, the page entry's
    // handle for shared ones.
    return ownsLocalEntries ? TexturePage_GetTexture(entries[f]) : entries[f];
}

SRect CSprite::GetFrameRect(int frame) const {
    // Unlike GetTexture, this does not wrap the frame; one out of range gives an empty rectangle.
    if (frame < 0 || frame >= frameCount) return SRect{};
    if (kind == eSpriteKind_Vector) {
        if (!vector || size_t(frame) >= vector->frames.size()) return SRect{};
        const float* b = vector->frames[size_t(frame)].bounds;
        // Vector bounds are stored as left, right, top, bottom, hence the swapped middle pair.
        return {Vector_Truncate(b[0]), Vector_Truncate(b[2]), Vector_Truncate(b[1]), Vector_Truncate(b[3])};
    }
    if (size_t(frame) < entries.size()) {
        const STexturePageEntry* e = TexturePage_Get(entries[size_t(frame)]);
        if (e == nullptr) return SRect{};
        // Right and bottom are one past the last pixel here: an xOffset of 4 and a width of 10
        // give 14.
        return {e->xOffset, e->yOffset, e->xOffset + e->width, e->yOffset + e->height};
    }
    int box[4] = {0, 0, 0, 0};
    if (size_t(frame) < bitmaps.size() && bitmaps[size_t(frame)]) bitmaps[size_t(frame)]->GetBoundingBox(box);
    return {box[0], box[1], box[2], box[3]};
}

// ---- copies ----

void CSprite::CopyFrom(const CSprite& source) {
    // Leaves this sprite untouched when the source is of another kind. Otherwise the copy gets
    // deep copies of the bitmaps, while name and index stay as Free reset them.
    if (source.kind != eSpriteKind_Bitmap) return;
    Free();
    width = source.width;
    height = source.height;
    bbox = source.bbox;
    transparent = source.transparent;
    smooth = source.smooth;
    preload = source.preload;
    bboxMode = source.bboxMode;
    precise = source.precise;
    xOrigin = source.xOrigin;
    yOrigin = source.yOrigin;
    frameCount = source.frameCount;
    cullRadius = source.cullRadius;
    // Only shared handles are copied. The source releases its own entries itself, so InitTextures
    // makes new ones for the copy from the copied bitmaps.
    if (!source.ownsLocalEntries) entries = source.entries;
    for (const CBitmap32* b : source.bitmaps) bitmaps.push_back(b ? new CBitmap32(*b) : nullptr);
    InitTextures();
    CreateMasks();
    // A copy that shares the data file's pages has no bitmaps to build masks
    // from: it keeps the source's, so it still collides precisely.
    if (!masksBuilt && source.masksBuilt) {
        masks = source.masks;
        masksBuilt = true;
    }
}

// Rebuilds each frame at its original size from the cropped page pixels. It is all or nothing: the
// new bitmaps collect in a local list, and one unreadable frame deletes them and leaves the
// existing bitmaps alone.
bool CSprite::ReadFramesFromTextures() {
    if (kind != eSpriteKind_Bitmap) return false;
    std::vector<CBitmap32*> frames;
    for (int f = 0; f < frameCount; ++f) {
        const TPEHandle h = size_t(f) < entries.size() ? entries[size_t(f)] : kNoTexturePageEntry;
        const STexturePageEntry* e = TexturePage_Get(h);
        std::vector<uint32_t> pixels;
        if (e == nullptr || !TexturePage_ReadPixels(h, pixels)) {
            for (CBitmap32* b : frames) delete b;
            return false;
        }
        CBitmap32* b = new CBitmap32(std::max<int>(e->originalWidth, 1), std::max<int>(e->originalHeight, 1));
        for (int y = 0; y < e->height; ++y) {
            // Rows and columns that the offset puts outside the original size are skipped, which
            // keeps the writes inside the new bitmap.
            const int ty = y + e->yOffset;
            if (ty < 0 || ty >= b->GetHeight()) continue;
            for (int x = 0; x < e->width; ++x) {
                const int tx = x + e->xOffset;
                if (tx >= 0 && tx < b->GetWidth())
                    b->GetPixels()[size_t(ty) * size_t(b->GetWidth()) + size_t(tx)] =
                        pixels[size_t(y) * size_t(e->width) + size_t(x)];
            }
        }
        frames.push_back(b);
    }
    // The sprite takes over the new bitmaps here. Entries and masks are not touched.
    for (CBitmap32* b : bitmaps) delete b;
    bitmaps = frames;
    return true;
}
