// Sprites made while the game runs: image strips from files, captured
// bitmaps, frames appended, sprites merged and alpha taken from another.
#include "gamedata/Sprite_Class.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/Bitmap.h"
#include "foundation/Console.h"
#include "gamedata/Resource_Files.h"
#include "gamedata/Skeleton_Sprite.h"
#include "graphics/Bitmap32.h"
#include "script/Code_Error.h"

namespace {

// A frame bitmap from a captured or decoded bitmap: its own alpha, or
// converted to opaque pixels; then background removal and smoothing.
CBitmap32* FrameOf(TBitmap* bitmap, bool removeBack, bool smooth, bool keepAlpha) {
    return new CBitmap32(bitmap, removeBack, smooth, keepAlpha);
}

}  // namespace

// Free() forgets the list's name and index: a sprite rebuilt in its slot keeps them.
void CSprite::ResetKeepingLabel() {
    const char* keptName = name;
    const int32_t keptIndex = index;
    Free();
    name = keptName;
    index = keptIndex;
}

// Textures, entries, box and masks of frames that are now all bitmaps.
void CSprite::RebuildFromBitmaps() {
    InitTextures();
    ComputeBoundingBox();
    CreateMasks();
}

void CSprite::LoadFromPixels(const uint32_t* pixels, int w, int h, int frames, bool precise_, bool removeBack,
                             bool smooth_, int xo, int yo, bool keepAlpha) {
    CBitmap32 whole(w, h, pixels);
    if (pixels == nullptr) whole = CBitmap32(0, 0);
    LoadFromStrip(whole, frames, precise_, removeBack, smooth_, xo, yo, keepAlpha);
}

void CSprite::LoadFromStrip(CBitmap32& whole, int frames, bool precise_, bool removeBack, bool smooth_, int xo, int yo,
                            bool keepAlpha) {
    ResetKeepingLabel();
    transparent = removeBack;
    smooth = smooth_;
    frames = std::max(frames, 1);
    // The strip was read once from the decoded pixels, and a single frame
    // takes it over: a picture costs one bitmap beside its textures.
    if (!whole.IsValid()) {
        DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return;
    }
    const int w = whole.GetWidth(), h = whole.GetHeight();
    if (!keepAlpha) {
        for (uint32_t *p = whole.GetPixels(), *end = p + size_t(w) * size_t(h); p != end; ++p) *p |= 0xFF000000u;
        if (removeBack) {
            whole.RemoveBackground();
            if (smooth_) whole.SmoothEdges();
        }
    }
    // Every frame keeps at least one column: more frames than columns would
    // only make empty frames (and a huge count would exhaust memory).
    frames = std::min(frames, std::max(w, 1));
    width = w / frames;
    height = h;
    frameCount = frames;
    if (frames == 1)
        bitmaps.push_back(new CBitmap32(std::move(whole)));
    else
        for (int i = 0; i < frames; ++i) bitmaps.push_back(new CBitmap32(whole, i * width, 0, width, height));
    xOrigin = xo;
    yOrigin = yo;
    bboxMode = 0;
    preload = true;
    precise = precise_;
    RebuildFromBitmaps();
}

bool CSprite::LoadFromFile(const char* fileName, int frames, bool precise_, bool removeBack, bool smooth_, int xo,
                           int yo, bool keepAlpha) {
    // Skeleton data first for a ".json" name (".json" alone is one: its
    // atlas is ".atlas"); what is not skeleton data is read as an image (and
    // fails as one).
    const size_t length = fileName != nullptr ? std::strlen(fileName) : 0;
    if (length > 4 && strcasecmp(fileName + length - 5, ".json") == 0) {
        auto data = std::make_unique<CSkeletonSprite>();
        if (data->LoadFromFile(fileName)) {
            ResetKeepingLabel();
            kind = eSpriteKind_Skeleton;
            skeleton = data.release();
            frameCount = 0x7FFFFFFF;
            // Precise stays as the reset leaves it (true), whatever the
            // caller asks: a skeleton's collisions are its polygons.
            xOrigin = xo, yOrigin = yo;
            smooth = smooth_;
            return true;
        }
    }
    CBitmap32 whole(0, 0);
    {
        // The file's bytes and the decoded block go before the textures are
        // made: the peak is one copy of the pixels beside them.
        std::vector<uint8_t> bytes;
        SResourceImage image;
        if (!Resource_ReadFile(fileName, bytes)) return false;
        std::string reason;
        if (!Resource_DecodeImage(bytes.data(), bytes.size(), image, &reason)) {
            DebugConsole->Output("Sprite image %s not loaded: %s\n", fileName, reason.c_str());
            return false;
        }
        whole = CBitmap32(image.width, image.height, image.pixels);
    }
    LoadFromStrip(whole, frames, precise_, removeBack, smooth_, xo, yo, keepAlpha);
    return true;
}

void CSprite::CreateFromBitmap(TBitmap* bitmap, bool precise_, bool transparent_, bool smooth_, bool preload_, int xo,
                               int yo, bool keepAlpha) {
    ResetKeepingLabel();
    CBitmap32* frame = FrameOf(bitmap, transparent_, smooth_, keepAlpha);
    frameCount = 1;
    width = frame->GetWidth();
    height = frame->GetHeight();
    transparent = transparent_;
    smooth = smooth_;
    preload = preload_;
    precise = precise_;
    bboxMode = 0;
    xOrigin = xo;
    yOrigin = yo;
    bitmaps.push_back(frame);
    DebugConsole->Output("Init Texture\n");
    InitTextures();
    DebugConsole->Output("Init local TPE\n");
    DebugConsole->Output("Compute Bounding Box\n");
    ComputeBoundingBox();
    DebugConsole->Output("Create Mask\n");
    CreateMasks();
}

bool CSprite::AddFrameFromBitmap(TBitmap* bitmap, bool removeBack, bool smooth_, bool keepAlpha) {
    if (kind != eSpriteKind_Bitmap) return false;
    // Frames on the data file's pages are read back first, as a duplicate's are.
    if (OnDataFilePages()) {
        if (!ReadFramesFromTextures()) return false;
        entries.clear();
    }
    CBitmap32* frame = FrameOf(bitmap, removeBack, smooth_, keepAlpha);
    if (frameCount <= 0) {
        width = frame->GetWidth();
        height = frame->GetHeight();
    }
    frame->Stretch(width, height);
    bitmaps.resize(size_t(std::max(frameCount, 0)), nullptr);
    bitmaps.push_back(frame);
    frameCount = int32_t(bitmaps.size());
    RebuildFromBitmaps();
    return true;
}

bool CSprite::Merge(const CSprite& source) {
    if (frameCount <= 0) {
        width = source.width;
        height = source.height;
    }
    if (OnDataFilePages()) {
        Code_ReportRuntimeError("sprite_merge() requires the destination sprite to have been duplicated", false);
        return false;
    }
    if (source.OnDataFilePages()) {
        Code_ReportRuntimeError("sprite_merge() requires the source sprite to have been duplicated", false);
        return false;
    }
    std::vector<CBitmap32*> copies;  // first, so that merging a sprite into itself reads only its old frames
    for (const CBitmap32* b : source.bitmaps) {
        CBitmap32* copy = b ? new CBitmap32(*b) : new CBitmap32(width, height);
        copy->Stretch(width, height);
        copies.push_back(copy);
    }
    bitmaps.resize(size_t(std::max(frameCount, 0)), nullptr);
    bitmaps.insert(bitmaps.end(), copies.begin(), copies.end());
    frameCount = int32_t(bitmaps.size());
    RebuildFromBitmaps();
    return true;
}

bool CSprite::SetAlphaFromSprite(const CSprite& source) {
    if (source.frameCount <= 0) return true;
    if (OnDataFilePages()) {
        Code_ReportRuntimeError(
            "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated", false);
        return false;
    }
    if (source.OnDataFilePages()) {
        Code_ReportRuntimeError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated",
                                false);
        return false;
    }
    if (source.bitmaps.empty()) return true;
    // A copy of the source's frames, so that a sprite can take alpha from itself.
    std::vector<CBitmap32> alpha;
    for (const CBitmap32* b : source.bitmaps) alpha.push_back(b ? *b : CBitmap32(1, 1));
    for (size_t i = 0; i < bitmaps.size(); ++i)
        if (bitmaps[i] != nullptr) bitmaps[i]->SetAlphaFromBitmap(&alpha[i % alpha.size()]);
    InitTextures();
    return true;
}

const CBitmap32* CSprite::GetFrameBitmap(int frame) const {
    if (frame < 0 || size_t(frame) >= bitmaps.size()) return nullptr;
    const CBitmap32* b = bitmaps[size_t(frame)];
    return b != nullptr && b->IsValid() ? b : nullptr;
}
