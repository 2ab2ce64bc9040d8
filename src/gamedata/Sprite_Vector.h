// The data of a vector sprite: an item list of pre-triangulated shapes and
// bitmaps, and frames of display objects that place the shapes with a
// matrix, a colour transform and a depth, some of them clipping the objects
// above them. Points, offsets and matrices are in twentieths of a pixel;
// bounds are in pixels. Read by CSprite::LoadVector (Sprite_VectorLoad.cpp),
// drawn by CSprite::DrawVector (Sprite_VectorDraw.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Matrix_Maths.h"

// The anti-aliased fringe of vector sprites: draw_enable_swf_aa and
// draw_set_swf_aa_level (width in screen pixels, 0..1).
struct SVectorAntiAlias {
    bool on = false;
    float level = 1.0f;
};
extern SVectorAntiAlias g_VectorAntiAlias;

enum EVectorItemKind : int32_t { eVectorItem_Shape = 1, eVectorItem_Bitmap = 2 };
enum EVectorFillKind : int32_t { eVectorFill_Solid = 1, eVectorFill_Gradient = 2, eVectorFill_Bitmap = 3 };

struct SVectorPoint {
    float x = 0, y = 0;
};

struct SVectorRampRecord {
    int32_t ratio = 0;
    uint32_t colour = 0;  // ARGB
};

struct SVectorFillStyle {
    int32_t kind = 0;
    uint32_t colour = 0;       // solid: ARGB
    int32_t gradientKind = 0;  // gradient: 0 linear, 1 radial
    std::vector<SVectorRampRecord> ramp;
    int32_t rampTexture = -1;    // gradient: the ramp's texture id
    int32_t bitmapFillKind = 0;  // bitmap: 0..3 (0 and 2 repeat, 1 and 3 clamp)
    uint32_t bitmapId = 0;
    int32_t bitmapItem = -1;  // bitmap: the item holding that id, -1 none
    SMatrix matrix{};         // gradient and bitmap: local point to fill space
};

// One sub-shape: index arrays hold 16-bit indices, checked on load against
// the points they name.
struct SVectorSubShape {
    int32_t fillStyle = -1;  // into the group's fill styles; negative: no fill
    int32_t lineStyle = -1;  // into the group's line colours; negative: no outline
    std::vector<SVectorPoint> fillPoints;
    std::vector<uint16_t> fillTriangles;  // triples
    std::vector<SVectorPoint> linePoints;
    std::vector<uint16_t> lineTriangles;    // triples
    std::vector<uint16_t> fillFringeEdges;  // pairs into the fill points
    std::vector<SVectorPoint> fillFringeOffsets;
    std::vector<uint16_t> lineFringeEdges;  // pairs into the line points
    std::vector<SVectorPoint> lineFringeOffsets;
};

struct SVectorStyleGroup {
    std::vector<std::unique_ptr<SVectorFillStyle>> fills;  // null for an unknown style kind
    std::vector<uint32_t> lineColours;                     // ARGB
    std::vector<SVectorSubShape> subShapes;
};

// An item of the list: a shape (kind 1), a bitmap (kind 2) or an empty
// record of any other kind.
struct SVectorItem {
    int32_t kind = 0;
    uint32_t id = 0;
    uint32_t values[4] = {};                // shape: kept as stored
    std::vector<SVectorStyleGroup> groups;  // shape
    int32_t texture = -1;                   // bitmap: texture id, -1 until made
    int32_t width = 0, height = 0;          // bitmap: the decoded size
};

struct SVectorObject {
    bool visible = false;
    int32_t item = 0;
    int32_t depth = 0;
    int32_t clipDepth = 0;     // above 0: clips the deeper objects up to this depth
    int32_t multiply[4] = {};  // red, green, blue, alpha; 256 unchanged
    int32_t add[4] = {};
    int32_t fringeAdd[4] = {};
    float bounds[4] = {};  // x min, x max, y min, y max (pixels)
    SMatrix matrix{};
};

struct SVectorFrame {
    float bounds[4] = {};  // x min, x max, y min, y max (pixels)
    std::vector<SVectorObject> objects;
};

struct SVectorData {
    std::vector<SVectorItem> items;
    std::vector<SVectorFrame> frames;
    float bounds[4] = {};    // x min, x max, y min, y max (pixels)
    size_t storedBytes = 0;  // the bytes the data took where it was read
};

// A float as an int32 truncated toward zero, for any value (NaN gives 0,
// values beyond the range the nearest end).
int32_t Vector_Truncate(float value);
// The stored 3 x 3 (a, c, tx / b, d, ty / ignored) as the 4 x 4 row-vector
// matrix mapping (x, y) to (a x + c y + tx, b x + d y + ty).
SMatrix Vector_MatrixFrom3x3(const float stored[9]);
// The ramp colour (ARGB) at position p of a gradient, as its ramp texture holds it.
uint32_t Vector_RampColour(const std::vector<SVectorRampRecord>& ramp, int p);
// The pixels of a ramp texture: 256 x 1 for linear (kind 0), 64 x 64 for
// radial (kind 1); empty for any other kind.
std::vector<uint32_t> Vector_RampPixels(const std::vector<SVectorRampRecord>& ramp, int kind, int* width, int* height);
// A collision mask of width x height bytes from run-length bytes: each byte
// a run of (b & 0x7F) + 1 pixels of value b >> 7, row by row; runs past the
// end are cut, pixels no run reaches stay 0.
void Vector_DecodeMaskRLE(const uint8_t* bytes, size_t length, int width, int height, std::vector<uint8_t>& mask);
