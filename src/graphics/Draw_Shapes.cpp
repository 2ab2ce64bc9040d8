// 2D shapes: points, lines, triangles, rectangles, ellipses, rounded
// rectangles, arrows, buttons and health bars.
#include "graphics/Draw_Shapes.h"

#include <cmath>
#include <utility>

#include "graphics/Batch_Main.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Draw_Colour.h"
#include "graphics/State3D_Main.h"

namespace {

// Turns each shape into points, lines or triangles and writes them directly into room reserved in
// the vertex batch. The public functions settle the colours, either the packed draw colour or
// script colours joined with the draw alpha, and pass them to a shared helper or Base function
// that does the geometry. Vertices take the current 3D depth, and many shapes also add the view's
// pixel offset. Larger shapes are built from smaller ones: circles from ellipses, buttons from
// triangles and a rectangle, health bars from coloured rectangles.
float OffX(float x) { return float(double(x) + double(GR_View().pixelOffsetX)); }
float OffY(float y) { return float(double(y) + double(GR_View().pixelOffsetY)); }

// Takes the alpha from the draw state when the shape is drawn; a top byte in scriptColour is
// ignored.
uint32_t WithAlpha(uint32_t scriptColour) { return GR_ColourToDevice(scriptColour, GR_DrawColour().alpha); }

// The caller has to write all count vertices, because the room already belongs to the batch. The
// 16 has to match the size of SVertexPC.
SVertexPC* ReservePC(int kind, int count) {
    return static_cast<SVertexPC*>(GR_Batch_AllocVerts(kind, nullptr, 16, count));
}
SVertexPCT* ReservePCT(int kind, int count) {
    return static_cast<SVertexPCT*>(GR_Batch_AllocVerts(kind, nullptr, 24, count));
}

SVertexPC PC(float x, float y, uint32_t colour) { return SVertexPC{x, y, GR_3D().depth, colour}; }
SVertexPCT PCT(float x, float y, uint32_t colour) { return SVertexPCT{x, y, GR_3D().depth, colour, 0.0f, 0.0f}; }

bool Whole(float v) { return v == std::floor(v); }

void Line(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
    SVertexPC* v = ReservePC(ePrim_LineList, 2);
    v[0] = PC(OffX(x1), OffY(y1), c1);
    v[1] = PC(OffX(x2), OffY(y2), c2);
}

// Draws a quad around the line by stepping half the width to each side at right angles. With no
// offset, (0,0) to (10,0) at width 4 gives t = 0 and u = 2, so the corners are (0,2), (10,2),
// (10,-2) and (0,-2).
void WideLine(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
    x1 = OffX(x1), y1 = OffY(y1), x2 = OffX(x2), y2 = OffY(y2);
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A line without length has no direction and would divide by zero; leaving before the
    // reservation means no unwritten vertices stay in the batch.
    if (length == 0.0f) return;
    const float t = dy * (width / 2) / length, u = dx * (width / 2) / length;
    SVertexPC* v = ReservePC(ePrim_TriangleFan, 4);
    v[0] = PC(x1 - t, y1 + u, c1);
    v[1] = PC(x2 - t, y2 + u, c2);
    v[2] = PC(x2 + t, y2 - u, c2);
    v[3] = PC(x1 + t, y1 - u, c1);
}

// Uses the coordinates as given, without the pixel offset. An outline needs a fourth vertex equal
// to the first to close the strip.
void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
              bool outline) {
    SVertexPCT* v = ReservePCT(outline ? ePrim_LineStrip : ePrim_TriangleList, outline ? 4 : 3);
    v[0] = PCT(x1, y1, c1);
    v[1] = PCT(x2, y2, c2);
    v[2] = PCT(x3, y3, c3);
    if (outline) v[3] = v[0];
}

}  // namespace

void GR_Draw_Point(float x, float y) { *ReservePC(ePrim_PointList, 1) = PC(OffX(x), OffY(y), GR_DrawColour().colour); }

void GR_Draw_PointColour(float x, float y, uint32_t colour) {
    *ReservePC(ePrim_PointList, 1) = PC(OffX(x), OffY(y), WithAlpha(colour));
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) {
    Line(x1, y1, x2, y2, GR_DrawColour().colour, GR_DrawColour().colour);
}

void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
    Line(x1, y1, x2, y2, WithAlpha(colour1), WithAlpha(colour2));
}

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
    WideLine(x1, y1, x2, y2, width, GR_DrawColour().colour, GR_DrawColour().colour);
}

void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2) {
    WideLine(x1, y1, x2, y2, width, WithAlpha(colour1), WithAlpha(colour2));
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    const uint32_t c = GR_DrawColour().colour;
    Triangle(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                            uint32_t colour2, uint32_t colour3, bool outline) {
    Triangle(x1, y1, x2, y2, x3, y3, WithAlpha(colour1), WithAlpha(colour2), WithAlpha(colour3), outline);
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
    const uint32_t c = GR_DrawColour().colour;
    if (outline) {
        x1 = OffX(x1), y1 = OffY(y1), x2 = OffX(x2), y2 = OffY(y2);
        const SVertexPCT corners[4] = {PCT(x1, y1, c), PCT(x2, y1, c), PCT(x2, y2, c), PCT(x1, y2, c)};
        SVertexPCT* v = ReservePCT(ePrim_LineStrip, 5);
        // The index wraps at 4, so the fifth vertex returns to the first corner and closes the
        // outline.
        for (int i = 0; i < 5; ++i) v[i] = corners[i % 4];
        // The corners are drawn once more as points, so they do not depend on how the line strip
        // treats its end pixels.
        SVertexPCT* p = ReservePCT(ePrim_PointList, 4);
        for (int i = 0; i < 4; ++i) p[i] = corners[i];
        return;
    }
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Only the far corner moves, and only after the corners are ordered, so an offset of 1 fills
    // 10 to 20 as 10 to 21.
    x2 = OffX(x2), y2 = OffY(y2);
    SVertexPCT* v = ReservePCT(ePrim_TriangleList, 6);
    v[0] = PCT(x1, y1, c);
    v[1] = PCT(x2, y1, c);
    v[2] = PCT(x2, y2, c);
    // The two triangles share the diagonal from v[0] to v[2], so both of its ends are repeated.
    v[3] = v[2];
    v[4] = PCT(x1, y2, c);
    v[5] = v[0];
}

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                             uint32_t colour3, uint32_t colour4, bool outline) {
    x2 = OffX(x2), y2 = OffY(y2);
    // The colours are not swapped along with the corners, so colour1 stays at the smallest x and y
    // whichever way round the corners come.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // A far edge on a whole number is moved just past it: 20 becomes 20.01, while 20.5 stays.
    if (Whole(x2)) x2 += 0.01f;
    if (Whole(y2)) y2 += 0.01f;
    // Both kinds use five vertices: the last closes the outline, and in the fan it only adds a
    // triangle without area.
    SVertexPCT* v = ReservePCT(outline ? ePrim_LineStrip : ePrim_TriangleFan, 5);
    v[0] = PCT(x1, y1, WithAlpha(colour1));
    v[1] = PCT(x2, y1, WithAlpha(colour2));
    v[2] = PCT(x2, y2, WithAlpha(colour3));
    v[3] = PCT(x1, y2, WithAlpha(colour4));
    v[4] = v[0];
}

void GR_Draw_EllipseBase(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
    x1 = OffX(x1), y1 = OffY(y1), x2 = OffX(x2), y2 = OffY(y2);
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // The absolute value lets the box corners come in any order.
    const float rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
    const int n = GR_Circle().precision;
    auto rim = [&](int i) { return PC(cx + rx * GR_Circle().cosines[i], cy + ry * GR_Circle().sines[i], edge); };
    if (outline) {
        // The extra vertex reads the table's closing entry, which brings the strip back to its
        // start.
        SVertexPC* v = ReservePC(ePrim_LineStrip, n + 1);
        for (int i = 0; i <= n; ++i) v[i] = rim(i);
        return;
    }
    // One separate triangle per step, from the centre to two neighbouring rim points: a precision
    // of 24 writes 72 vertices. The centre colour blends into the edge colour across each.
    SVertexPC* v = ReservePC(ePrim_TriangleList, 3 * n);
    for (int i = 0; i < n; ++i) {
        v[3 * i] = PC(cx, cy, centre);
        v[3 * i + 1] = rim(i);
        v[3 * i + 2] = rim(i + 1);
    }
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
    GR_Draw_EllipseBase(x1, y1, x2, y2, GR_DrawColour().colour, GR_DrawColour().colour, outline);
}

void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
    GR_Draw_EllipseBase(x1, y1, x2, y2, WithAlpha(centre), WithAlpha(edge), outline);
}

void GR_Draw_Circle(float x, float y, float r, bool outline) { GR_Draw_Ellipse(x - r, y - r, x + r, y + r, outline); }

void GR_Draw_CircleColour(float x, float y, float r, uint32_t centre, uint32_t edge, bool outline) {
    GR_Draw_EllipseColour(x - r, y - r, x + r, y + r, centre, edge, outline);
}

// Builds one rim out of four quarter arcs around inset centres. A fan starts at the middle of the
// rectangle, while an outline overwrites that middle vertex at the end and so never shows the
// centre colour.
void GR_Draw_RoundRectBase(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                           uint32_t centre, uint32_t edge, bool outline) {
    x1 = OffX(x1), y1 = OffY(y1), x2 = OffX(x2), y2 = OffY(y2);
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    // The corner sizes are full widths and heights of the corner ellipse and may not exceed the
    // rectangle: 30 on a width of 20 becomes 20.
    const float cw = std::fmin(cornerWidth, w), ch = std::fmin(cornerHeight, h);
    // Distance from the middle to an arc's centre. Width 100 and corner width 20 give 40, and the
    // arc's reach of 10 ends exactly at the edge, 50.
    const float ex = w / 2 - cw / 2, ey = h / 2 - ch / 2;
    const int n = GR_Circle().precision;
    // One middle vertex, four arcs of n / 4 + 1 and one closing vertex make n + 6, so 30 at a
    // precision of 24. Changing the loops below means changing this count.
    SVertexPCT* v = ReservePCT(outline ? ePrim_LineStrip : ePrim_TriangleFan, n + 6);
    v[0] = PCT(cx, cy, centre);
    int k = 1;
    // The order follows the angle tables: the first quarter has cosine and sine from 0 to 1, so it
    // belongs to the centre at +ex, +ey.
    const float centres[4][2] = {{cx + ex, cy + ey}, {cx - ex, cy + ey}, {cx - ex, cy - ey}, {cx + ex, cy - ey}};
    // Neighbouring quarters both include the table entry they meet at, placed around different
    // centres; the step between those two points is the straight side.
    for (int quarter = 0; quarter < 4; ++quarter)
        for (int i = quarter * n / 4; i <= (quarter + 1) * n / 4; ++i)
            v[k++] = PCT(centres[quarter][0] + GR_Circle().cosines[i] * cw / 2,
                         centres[quarter][1] + GR_Circle().sines[i] * ch / 2, edge);
    // k is n + 5 here, the last reserved vertex.
    v[k] = v[1];
    if (outline) v[0] = v[1];
}

namespace {

// The entry points order the corners and move whole-number far corners.
void RoundRect(float x1, float y1, float x2, float y2, float cw, float ch, uint32_t centre, uint32_t edge,
               bool outline) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // The whole-number test sees the coordinates before the Base function adds the pixel offset.
    if (Whole(x2)) x2 += 0.01f;
    if (Whole(y2)) y2 += 0.01f;
    GR_Draw_RoundRectBase(x1, y1, x2, y2, cw, ch, centre, edge, outline);
}

}  // namespace

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float cw, float ch, bool outline) {
    RoundRect(x1, y1, x2, y2, cw, ch, GR_DrawColour().colour, GR_DrawColour().colour, outline);
}

void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float cw, float ch, uint32_t centre, uint32_t edge,
                             bool outline) {
    RoundRect(x1, y1, x2, y2, cw, ch, WithAlpha(centre), WithAlpha(edge), outline);
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float headSize) {
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Without a length there is no direction for the head, and the divisions below would fail.
    if (length == 0.0f) return;
    const uint32_t c = GR_DrawColour().colour;
    Line(x1, y1, x2, y2, c, c);
    // The head is never longer than the arrow itself.
    const float s = std::fmin(headSize, length);
    const float l = s * dx / length, g = s * dy / length;
    SVertexPCT* v = ReservePCT(ePrim_TriangleList, 3);
    // The base of the head lies s back from the tip and s / 3 to each side. From (0,0) to (30,0)
    // with headSize 9, it runs from (21,3) to (21,-3).
    v[0] = PCT(x2 - l - g / 3, y2 - g + l / 3, c);
    v[1] = PCT(x2, y2, c);
    v[2] = PCT(x2 - l + g / 3, y2 - g - l / 3, c);
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool raised) {
    const uint32_t light = WithAlpha(0xFFFFFF), dark = WithAlpha(0x808080);
    // The two triangles fill the whole button in the edge colours, split along one diagonal. The
    // face drawn last covers all but 2 units at each side, leaving one colour at the top and left
    // and the other at the bottom and right.
    Triangle(x1, y1, x2, y1, x1, y2, raised ? light : dark, raised ? light : dark, raised ? light : dark, false);
    Triangle(x1, y2, x2, y1, x2, y2, raised ? dark : light, raised ? dark : light, raised ? dark : light, false);
    GR_Draw_Rectangle(x1 + 2, y1 + 2, x2 - 2, y2 - 2, false);
}

void GR_Draw_HealthBar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                       uint32_t midColour, uint32_t maxColour, int direction, bool showBack, bool showBorder) {
    if (showBack) {
        GR_Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
        // Colour 0 becomes black at the current draw alpha.
        if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    if (amount < 0) amount = 0;
    if (amount > 100) amount = 100;
    // An empty bar ends here, so only the background and its border can appear.
    if (amount == 0) return;
    const float f = amount / 100;
    // Moves one edge and leaves the opposite one fixed: direction 1 with x from 0 to 200 and
    // amount 25 moves the left edge to 150.
    switch (direction) {
        case 1: x1 = x2 - (x2 - x1) * f; break;
        case 2: y2 = y1 + (y2 - y1) * f; break;
        case 3: y1 = y2 - (y2 - y1) * f; break;
        default: x2 = x1 + (x2 - x1) * f; break;
    }
    // Each half of the range has its own blend, and they meet at midColour for 50; an amount of 75
    // lies halfway between midColour and maxColour. The result is still a script colour, which the
    // rectangle call converts.
    const uint32_t c = amount <= 50 ? GR_MergeColour(minColour, midColour, amount / 50)
                                    : GR_MergeColour(midColour, maxColour, (amount - 50) / 50);
    GR_Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, false);
    if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
}
