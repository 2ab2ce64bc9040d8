// Textured quads: a whole texture, or a part of it, by texture id; and an
// image on a texture page by its entry, placed inside its original frame.
// Angles are radians (positive turns counter-clockwise on screen); colours
// are script colours with the alpha apart. Every drawer answers true when it
// drew, false for a bad id or entry.
#pragma once

#include <cstdint>

struct STexturePageEntry;

// While on, the page-entry drawers and GR_Texture_Draw write each corner's
// number into the lowest bits of red (x 2) and blue of its vertex colour.
bool& GR_CornerIdEnabled();

bool GR_Texture_Draw(int id, float x, float y);
bool GR_Texture_DrawExt(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale, float angle,
                        uint32_t colour, float alpha);
bool GR_Texture_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colour, float alpha);
// Corner colours top-left, top-right, bottom-right, bottom-left.
bool GR_Texture_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xScale,
                            float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                            uint32_t colour4, float alpha);
bool GR_Texture_DrawTiled(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool tileX, bool tileY, float viewX, float viewY, float viewWidth, float viewHeight,
                          uint32_t colour, float alpha);

// Corners (x, y) from top-left clockwise.
bool GR_TPE_DrawPos(const STexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3,
                    float x4, float y4, uint32_t colour, float alpha);
bool GR_TPE_Draw(const STexturePageEntry* entry, float x, float y);
bool GR_TPE_DrawExt(const STexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                    float yScale, float angle, uint32_t colour, float alpha);
// The part is given in the original frame and clipped to the cropped image.
bool GR_TPE_DrawPart(const STexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle, uint32_t colour, float alpha);
bool GR_TPE_DrawGeneral(const STexturePageEntry* entry, float left, float top, float width, float height, float x,
                        float y, float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                        uint32_t colour3, uint32_t colour4, float alpha);
// Tiles over the current view; the area arguments are not read.
bool GR_TPE_DrawTiled(const STexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                      float yScale, bool tileX, bool tileY, float areaX, float areaY, float areaWidth, float areaHeight,
                      uint32_t colour, float alpha);
