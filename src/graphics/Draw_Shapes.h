// Untextured 2D shapes written straight into the vertex batch in the draw
// colour (or the colours given, at the draw alpha). Coordinates are room
// coordinates; colours are script colours 0xBBGGRR.
#pragma once

#include <cstdint>

// Queues shapes in the vertex batch with the colour, alpha and depth current at the call, so set
// these first; later changes do not reach vertices already written. The plain forms use the draw
// colour, while the Colour forms convert the script colours given and add the draw alpha. The Base
// forms expect converted colours that already carry their alpha.
void GR_Draw_Point(float x, float y);
void GR_Draw_PointColour(float x, float y, uint32_t colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
// The width is spread evenly over both sides of the line; points that coincide draw nothing.
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2);
// Triangles take their coordinates without the view's pixel offset.
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                            uint32_t colour2, uint32_t colour3, bool outline);
// The corners may come in any order.
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
// Corner colours top-left, top-right, bottom-right, bottom-left.
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                             uint32_t colour3, uint32_t colour4, bool outline);
void GR_Draw_Circle(float x, float y, float radius, bool outline);
void GR_Draw_CircleColour(float x, float y, float radius, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
// The centre colour shows only in a filled ellipse, blending towards the edge.
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
// Device colours.
void GR_Draw_EllipseBase(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
// Corner sizes are those of the whole corner ellipse, twice its radius, and are limited to the
// rectangle's size.
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, bool outline);
void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                             uint32_t centre, uint32_t edge, bool outline);
// Device colours.
void GR_Draw_RoundRectBase(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                           uint32_t centre, uint32_t edge, bool outline);
// The head sits at the second point and is shortened to the arrow's length if need be.
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float headSize);
// The face takes the draw colour; the white and grey edges change places when raised is false.
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool raised);
// direction: 0 grows right, 1 left, 2 down, 3 up.
void GR_Draw_HealthBar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour,
                       uint32_t midColour, uint32_t maxColour, int direction, bool showBack, bool showBorder);
