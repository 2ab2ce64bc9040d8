// The ready-made 3D shapes: block, cylinder, cone, ellipsoid, wall and floor,
// built through the 3D primitive list in the draw colour with the texture
// repeated (addressing switched to wrap while a shape is built).
#include <algorithm>
#include <cmath>

#include "graphics/Batch_Main.h"
#include "graphics/Prim3D_Main.h"
#include "graphics/RenderState_Workers.h"

namespace {

// Turns two corner points into vertices with normals and repeated texture coordinates, fed to the
// primitive list between a Begin and an End. Each shape first opens a ShapeScope, which flushes
// and switches texture repeat on until the function returns by whatever path. Round shapes then
// clamp their step count, tabulate the rim angles in SRim and scale them by the centre and half
// sizes in SBox. Cylinder and cone share BaseFan for the lower cap, while wall and floor share
// QuadFan.
constexpr float kPi = 3.1415927f;

// Flushes around the shape and keeps texture repeat on while it is built.
class ShapeScope {
public:
    // The old setting is read first, then pending geometry is flushed so that it is still drawn
    // with its own addressing.
    ShapeScope() : m_repeat(GR_Texture_GetRepeat()) {
        GraphicsFlush();
        GR_Texture_SetRepeat(true);
    }
    ~ShapeScope() {
        // The shape must leave the batch before the old setting returns, or it would be drawn
        // without repeat. As a destructor this also covers the early returns in wall and floor.
        GraphicsFlush();
        GR_Texture_SetRepeat(m_repeat);
    }

private:
    bool m_repeat;
};

// Three is the fewest sides that enclose an area. 128 is the most SRim can hold, and it keeps a
// side strip at 2 * 129 = 258 vertices, well under the list's limit.
int ClampSteps(int steps) { return std::clamp(steps, 3, 128); }

// cos and sin of 2 pi i / n for i = 0..n.
struct SRim {
    float c[129], s[129];
    explicit SRim(int n) {
        for (int i = 0; i <= n; ++i) {
            // Entry n comes back to the starting angle, so a strip closes while its last vertex
            // can carry a different u from its first. With n = 4 the angles are 0, 90, 180, 270
            // and 360 degrees.
            const float a = float(i) * 2.0f * kPi / float(n);
            c[i] = std::cos(a);
            s[i] = std::sin(a);
        }
    }
};

struct SBox {
    float cx, cy, rx, ry;
    // Centre and half size per axis: x from 2 to 10 gives cx 6 and rx 4. Different rx and ry make
    // the rim an ellipse.
    SBox(float x1, float y1, float x2, float y2)
        : cx((x1 + x2) / 2), cy((y1 + y2) / 2), rx((x2 - x1) / 2), ry((y2 - y1) / 2) {}
};

// The base of a cylinder or cone: a fan at z1 facing down, rim from n to 0.
void BaseFan(const SBox& b, const SRim& r, int n, float z1, int64_t texture) {
    GR_3D_PrimitiveBegin(ePrim_TriangleFan, texture);
    GR_3D_VertexNormalTexture(b.cx, b.cy, z1, 0, 0, -1, 0, 0);
    // Walking the rim backwards gives the opposite winding to the top cap, which runs from 0 to n.
    // All texture coordinates are 0, so the base takes its colour from one point of the texture.
    for (int i = n; i >= 0; --i)
        GR_3D_VertexNormalTexture(b.cx + r.c[i] * b.rx, b.cy + r.s[i] * b.ry, z1, 0, 0, -1, 0, 0);
    GR_3D_PrimitiveEnd();
}

// One flat quad as a fan of four corners with one normal.
void QuadFan(const float (*p)[5], float nx, float ny, float nz, int64_t texture) {
    GR_3D_PrimitiveBegin(ePrim_TriangleFan, texture);
    // Each row of p is x, y, z, u, v. The corners must go round the edge in order, since the fan
    // makes triangles 0-1-2 and 0-2-3.
    for (int i = 0; i < 4; ++i) GR_3D_VertexNormalTexture(p[i][0], p[i][1], p[i][2], nx, ny, nz, p[i][3], p[i][4]);
    GR_3D_PrimitiveEnd();
}

}  // namespace

void GR_3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
    ShapeScope scope;
    // Per face: the normal and six corners (two triangles) with (u, v).
    const float uv[6][2] = {{0, 0}, {0, v}, {h, v}, {h, v}, {h, 0}, {0, 0}};
    // The top face visits its corners in the opposite direction to the bottom one, so u and v are
    // reordered to keep u along x and v along y.
    const float uvTop[6][2] = {{0, 0}, {h, 0}, {h, v}, {h, v}, {0, v}, {0, 0}};
    struct SFace {
        float n[3];
        float p[6][3];
        const float (*uv)[2];
    };
    const SFace faces[6] = {
        {{0, 0, -1}, {{x1, y1, z1}, {x1, y2, z1}, {x2, y2, z1}, {x2, y2, z1}, {x2, y1, z1}, {x1, y1, z1}}, uv},
        {{0, 0, 1}, {{x1, y1, z2}, {x2, y1, z2}, {x2, y2, z2}, {x2, y2, z2}, {x1, y2, z2}, {x1, y1, z2}}, uvTop},
        {{0, 1, 0}, {{x1, y2, z1}, {x1, y2, z2}, {x2, y2, z2}, {x2, y2, z2}, {x2, y2, z1}, {x1, y2, z1}}, uv},
        {{1, 0, 0}, {{x2, y2, z1}, {x2, y2, z2}, {x2, y1, z2}, {x2, y1, z2}, {x2, y1, z1}, {x2, y2, z1}}, uv},
        {{0, -1, 0}, {{x2, y1, z1}, {x2, y1, z2}, {x1, y1, z2}, {x1, y1, z2}, {x1, y1, z1}, {x2, y1, z1}}, uv},
        {{-1, 0, 0}, {{x1, y1, z1}, {x1, y1, z2}, {x1, y2, z2}, {x1, y2, z2}, {x1, y2, z1}, {x1, y1, z1}}, uv},
    };
    // A list of separate triangles, 6 faces by 6 vertices, because a corner shared by three faces
    // needs a different normal in each.
    GR_3D_PrimitiveBegin(ePrim_TriangleList, texture);
    for (const SFace& f : faces)
        for (int i = 0; i < 6; ++i)
            GR_3D_VertexNormalTexture(f.p[i][0], f.p[i][1], f.p[i][2], f.n[0], f.n[1], f.n[2], f.uv[i][0], f.uv[i][1]);
    GR_3D_PrimitiveEnd();
}

void GR_3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                        bool closed, int steps) {
    ShapeScope scope;
    const int n = ClampSteps(steps);
    const SRim r(n);
    const SBox b(x1, y1, x2, y2);
    if (closed) {
        GR_3D_PrimitiveBegin(ePrim_TriangleFan, texture);
        GR_3D_VertexNormalTexture(b.cx, b.cy, z2, 0, 0, 1, 0, v);
        for (int i = 0; i <= n; ++i)
            GR_3D_VertexNormalTexture(b.cx + r.c[i] * b.rx, b.cy + r.s[i] * b.ry, z2, 0, 0, 1, 0, v);
        GR_3D_PrimitiveEnd();
    }
    GR_3D_PrimitiveBegin(ePrim_TriangleStrip, texture);
    // Each step adds a top and a bottom vertex, so n steps give 2n triangles. u grows evenly round
    // the side: with h = 2 and n = 8, step 4 has u = 1.
    for (int i = 0; i <= n; ++i) {
        const float x = b.cx + r.c[i] * b.rx, y = b.cy + r.s[i] * b.ry, u = float(i) * h / float(n);
        GR_3D_VertexNormalTexture(x, y, z2, r.c[i], r.s[i], 0, u, v);
        GR_3D_VertexNormalTexture(x, y, z1, r.c[i], r.s[i], 0, u, 0);
    }
    GR_3D_PrimitiveEnd();
    if (closed) BaseFan(b, r, n, z1, texture);
}

void GR_3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                    bool closed, int steps) {
    ShapeScope scope;
    const int n = ClampSteps(steps);
    const SRim r(n);
    const SBox b(x1, y1, x2, y2);
    GR_3D_PrimitiveBegin(ePrim_TriangleStrip, texture);
    for (int i = 0; i <= n; ++i) {
        const float u = float(i) * h / float(n);
        // The tip is repeated at each step so that it can carry that step's u. Every other strip
        // triangle therefore has two corners at the tip and no area, leaving n visible ones.
        GR_3D_VertexNormalTexture(b.cx, b.cy, z2, 0, 0, 1, u, v);
        GR_3D_VertexNormalTexture(b.cx + r.c[i] * b.rx, b.cy + r.s[i] * b.ry, z1, r.c[i], r.s[i], 0, u, 0);
    }
    GR_3D_PrimitiveEnd();
    if (closed) BaseFan(b, r, n, z1, texture);
}

void GR_3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                         int steps) {
    ShapeScope scope;
    const int n = ClampSteps(steps);
    const SRim r(n);
    const SBox b(x1, y1, x2, y2);
    const float rz = (z2 - z1) / 2, cz = (z1 + z2) / 2;
    // Half as many bands from pole to pole as steps around, rounded up: 24 steps give 12 bands and
    // 3 give 2.
    const int rings = (n + 1) / 2;
    for (int k = 0; k < rings; ++k) {
        GR_3D_PrimitiveBegin(ePrim_TriangleStrip, texture);
        for (int i = 0; i <= n; ++i) {
            // Each band joins ring k to ring k + 1. The next band recomputes the shared ring with
            // the same formula, so their edges meet.
            for (int ring = k; ring <= k + 1; ++ring) {
                // phi runs from 0 at z2 to pi at z1, so the texture's v starts at 0 on top and
                // grows downwards, the reverse of the cylinder's side.
                const float phi = float(ring) * kPi / float(rings);
                const float sp = std::sin(phi), cp = std::cos(phi);
                const float nx = r.c[i] * sp, ny = r.s[i] * sp;
                GR_3D_VertexNormalTexture(b.cx + nx * b.rx, b.cy + ny * b.ry, cz + cp * rz, nx, ny, cp,
                                          float(i) * h / float(n), float(ring) * v / float(rings));
            }
        }
        GR_3D_PrimitiveEnd();
    }
}

void GR_3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
    ShapeScope scope;
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // A wall with no length in the xy plane has no direction to take a normal from, and the
    // division below would be by zero.
    if (length == 0) return;
    const float corners[4][5] = {{x1, y1, z1, 0, 0}, {x2, y2, z1, h, 0}, {x2, y2, z2, h, v}, {x1, y1, z2, 0, v}};
    // The normal is the wall's direction turned a quarter in the xy plane: from (0, 0) to (3, 4)
    // the length is 5 and the normal (0.8, -0.6, 0).
    QuadFan(corners, (y2 - y1) / length, -(x2 - x1) / length, 0, texture);
}

void GR_3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
    ShapeScope scope;
    // The floor may slope along x, from z1 at x1 to z2 at x2, and is level along y. A run of 4
    // with a rise of 3 gives the normal (-0.6, 0, 0.8).
    const float length = std::sqrt((x2 - x1) * (x2 - x1) + (z2 - z1) * (z2 - z1));
    if (length == 0) return;
    const float corners[4][5] = {{x1, y1, z1, 0, 0}, {x1, y2, z1, 0, v}, {x2, y2, z2, h, v}, {x2, y1, z2, h, 0}};
    QuadFan(corners, -(z2 - z1) / length, 0, (x2 - x1) / length, texture);
}
