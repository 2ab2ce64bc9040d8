// Surfaces: off-screen render targets that game code creates, draws into,
// draws with, reads and frees. The table keeps each surface's texture and
// size; binding a surface as target 0 saves the viewport and 2D view on a
// stack that the matching reset restores. A device reset frees them all.
#pragma once

#include <cstdint>
#include <vector>

class TBitmap;

struct SSurface {
    int id = 0;
    int texture = -1;  // a render-target texture id, -1 while there is none
    int width = 0, height = 0;
};

// The application surface id while there is none.
constexpr int kNoApplicationSurface = int(0xFEEEDEADu);
constexpr int kSurfaceStackMax = 36;

// id -1 makes a new surface; an existing id is given a new texture. The id,
// or -1 when the texture cannot be made (the record is then deleted).
int GR_Surface_Create(int width, int height, int id);
bool GR_Surface_Exists(int id);
SSurface* GR_Surface_Find(int id);
// False for the application surface unless forced.
bool GR_Surface_Free(int id, bool force);
bool GR_Surface_Resize(int id, int width, int height);
// Unbinds the surface and frees its texture; the record stays.
SSurface* GR_Surface_ReleaseTexture(int id);
int GR_Surface_GetWidth(int id);
int GR_Surface_GetHeight(int id);
// Binds a surface as render target 0..3; target 0 saves the view state.
bool GR_Surface_SetTarget(int index, int id);
// Undoes the last binding of target 0; false when there was none.
bool GR_Surface_ResetTarget();
// The surface bound at a target index, -1 for none.
int GR_Surface_GetTarget(int index);
int GR_Surface_StackDepth();
void GR_Surface_FreeAll();
// Forgets every record without freeing textures (the texture table is gone).
void GR_Surface_ClearTable();
int GR_Surface_GetApplicationSurface();
// The ids of every surface record, in increasing order.
std::vector<int> GR_Surface_Ids();
void GR_Surface_SetApplicationSurface(int id);
// The rectangle's pixels as a new 32-bit TBitmap, or null.
TBitmap* GR_Surface_GetBitmap(int id, int x, int y, int width, int height);

// Drawing with a surface (angles in degrees); false when the id has no record.
bool GR_Surface_Draw(int id, float x, float y);
bool GR_Surface_DrawExt(int id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                        float alpha);
bool GR_Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool GR_Surface_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, uint32_t colour, float alpha);
bool GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xScale,
                            float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                            uint32_t colour4, float alpha);
bool GR_Surface_DrawTiled(int id, float x, float y, float xScale, float yScale, bool tileX, bool tileY, float areaX,
                          float areaY, float areaWidth, float areaHeight, uint32_t colour, float alpha);

// Puts the surfaces' pixel exchange in g_SurfacePixels (with the device) and
// takes it out again.
void GR_Surface_InstallServices();
void GR_Surface_RemoveServices();
