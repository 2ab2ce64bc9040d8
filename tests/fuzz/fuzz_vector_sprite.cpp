// Reads arbitrary bytes as vector sprite data (as a ".zrs" file holds it):
// what loads is asked for its frame rectangles, tested against points and
// rectangles through its masks, and freed; what does not load is refused
// with a reason and leaves nothing behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Vector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    CSprite sprite;
    std::string error;
    if (!sprite.LoadVector(bytes, size, 3, -2, &error)) {
        if (error.empty() || sprite.VectorData() != nullptr) std::abort();
        return 0;
    }
    sprite.kind = eSpriteKind_Vector;
    const SVectorData* v = sprite.VectorData();
    if (v == nullptr || size_t(sprite.frameCount) != v->frames.size()) std::abort();
    for (int f = -1; f <= 2 && f < sprite.frameCount; ++f) sprite.GetFrameRect(f);
    const SRect box{-4, -4, 40, 40};
    for (int y = -2; y < 30; y += 7)
        for (int x = -2; x < 30; x += 5) sprite.CollidePoint(1, box, 0, 0, 1.5f, 0.5f, 30, x, y);
    sprite.CollideRectangle(0, box, 2, 2, 1, 1, 0, SRect{0, 0, 12, 12});
    for (const SVectorItem& item : v->items)
        for (const SVectorStyleGroup& g : item.groups)
            for (const auto& fill : g.fills)
                if (fill) Vector_RampColour(fill->ramp, 128);
    sprite.Free();
    return 0;
}
