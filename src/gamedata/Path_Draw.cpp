// Drawing a path as a line strip.
#include <algorithm>
#include <cmath>

#include "gamedata/Path_Class.h"
#include "graphics/Batch_Main.h"
#include "graphics/Draw_Primitive.h"

namespace {
// The free primitive holds 1001 vertices: a longer line goes out in strips
// that share their end points.
constexpr int kStripSegments = 1000;
}  // namespace

void CPath::Draw(float x, float y, bool absolute) const {
    float ox = x, oy = y;
    if (!absolute) {
        float sx, sy, speed;
        GetPosition(0, sx, sy, speed);
        ox -= sx;
        oy -= sy;
    }
    const double count = std::nearbyint(double(m_length) * 0.25);
    if (!(count >= 1)) return;
    // A path of absurd length is drawn with fewer, longer segments.
    const int segments = int(std::min(count, double(kMaxComputedPoints)));
    for (int first = 0; first < segments; first += kStripSegments) {
        const int last = std::min(segments, first + kStripSegments);
        GR_Prim_Begin(ePrim_LineStrip, -1);
        for (int i = first; i <= last; ++i) {
            float px, py, speed;
            GetPosition(float(i) / float(segments), px, py, speed);
            GR_Prim_Vertex(px + ox, py + oy);
        }
        GR_Prim_End();
    }
}
