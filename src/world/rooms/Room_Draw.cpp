// One frame's drawing of the current room.
#include "world/rooms/Room_Draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/Profile_Markers.h"
#include "gamedata/Background_Main.h"
#include "gamedata/Skeleton_Sprite.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "graphics/Batch_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Services.h"
#include "graphics/Device_Transforms.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/Shader_Main.h"
#include "graphics/State3D_Main.h"
#include "graphics/Surface_Main.h"
#include "graphics/Window_Mapping.h"
#include "platform/d3d/D3D9.h"
#include "platform/window/Window_Cursor.h"
#include "platform/window/Window_Events.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "world/events/Event_Perform.h"
#include "world/input/IO_Main.h"
#include "world/instances/Instance_Table.h"
#include "world/instances/World_Instance.h"
#include "world/instances/World_Instances.h"
#include "world/objects/Object_EventLists.h"
#include "world/objects/Object_Main.h"
#include "world/objects/World_Object.h"
#include "world/particles/Particle_System.h"
#include "world/rooms/World_Room.h"
#include "world/run/Run_State.h"
#include "world/services/Debug_Services.h"

namespace {

// Subtypes of the draw event. Their numbers do not give the running order: DrawRoom runs 76, then
// 72, 0 and 73 for each visible view (or once for the room without views), then 77, 74, 64 and 75.
constexpr int kDrawEvent = 8;
constexpr int kDraw = 0, kDrawGUI = 64, kDrawBegin = 72, kDrawEnd = 73, kDrawGUIBegin = 74, kDrawGUIEnd = 75,
              kPreDraw = 76, kPostDraw = 77;

int BackBufferWidth() { return GR_GraphicsDevice().screenWidth; }
int BackBufferHeight() { return GR_GraphicsDevice().screenHeight; }
SDrawBounds WholeBackBuffer() { return {0, 0, float(BackBufferWidth()), float(BackBufferHeight())}; }

// Tested at the moment an instance is reached, not once per frame, because an earlier instance's
// event may have hidden, marked or deactivated it.
bool Drawable(const CGameInstance* i) { return i->i_visible && !i->i_marked && !i->i_deactivated; }

bool HasEvent(const CGameInstance* i, int type, int subtype) {
    const CObjectType* object = i->Object();
    return object != nullptr && object->HasEvent(type, subtype);
}

// Sets one drawing unit to one back buffer pixel with the origin at the top left, the space the
// pre-draw and post-draw events run in.
void FullViewport() {
    GR_D3D_SetViewport(0, 0, BackBufferWidth(), BackBufferHeight());
    GR_SetViewProjection(0, 0, float(BackBufferWidth()), float(BackBufferHeight()), 0);
}

// The view's inverse, taking window pixels (origin top left) to GUI units.
void KeepWindowToGui(const SMatrix& view, float W, float H) {
    // A view that cannot be inverted, such as one with a GUI scale of 0, leaves the last good
    // mapping in place.
    SMatrix inverse, centre, m;
    if (!Matrix_Inverse(&inverse, view)) return;
    // View space has its origin in the middle of the window, so a pixel is first moved by half the
    // window and then taken back through the view. With W = 800, a scale of 2 and an offset of
    // -400, pixel 800 becomes 400, then (400 + 400) / 2 = 400 GUI units.
    Matrix_Translation(&centre, -W / 2, -H / 2, 0);
    Matrix_Multiply(&m, &centre, &inverse);
    // Just the six numbers of a flat mapping are kept: x' = x * kept[0] + y * kept[2] + kept[4],
    // and y' = x * kept[1] + y * kept[3] + kept[5].
    const float kept[6] = {m.m[0], m.m[1], m.m[4], m.m[5], m.m[12], m.m[13]};
    std::copy(kept, kept + 6, Game().roomDraw.windowToGui);
}

void ClearToWindowColour() { GR_D3D_Clear(GR_WindowMap().windowColour & 0xFFFFFFu, 1.0f, 0, 7); }

// Brings the application surface in line with the enabled flag, then passes its state on to the
// window mapping. DrawRoom calls it before anything else uses the surface's id or size.
void AppSurfaceUpkeep() {
    SApplicationSurface& a = Game().run.appSurface;
    int id = int(a.id);
    if (Game().roomDraw.appSurfaceEnabled) {
        // Just switched on again: while it was off, width and height were overwritten with the
        // back buffer's, so the kept size has to be put back before the surface is created.
        if (!Game().roomDraw.appSurfaceWasEnabled && Game().roomDraw.keptWidth > 0) {
            a.width = Game().roomDraw.keptWidth;
            a.height = Game().roomDraw.keptHeight;
        }
        if (a.width <= 0 || a.height <= 0) a.width = BackBufferWidth(), a.height = BackBufferHeight();
        // Also true when the id is still recorded but its surface is gone; a new one is then made
        // at the recorded size.
        if (id < 0 || !GR_Surface_Exists(id)) {
            id = GR_Surface_Create(a.width, a.height, -1);
            a.id = uint32_t(id);
            GR_Surface_SetApplicationSurface(id);
            if (id >= 0) {
                GR_GraphicsDevice().windowedWidth = a.width;
                GR_GraphicsDevice().windowedHeight = a.height;
            }
        }
        // Comes after creation so that there is a surface to resize. The request is dropped
        // whether or not the resize succeeds, so a failed one is not tried again every frame, and
        // the recorded size then stays the old one.
        if (a.pendingWidth > 0 && a.pendingHeight > 0) {
            if (GR_Surface_Resize(id, a.pendingWidth, a.pendingHeight)) {
                a.width = a.pendingWidth;
                a.height = a.pendingHeight;
            }
            a.pendingWidth = a.pendingHeight = -1;
        }
    } else {
        // With the surface off, the recorded size follows the back buffer, because the view scale
        // and the viewport of a room without views are still worked out from it.
        a.width = BackBufferWidth();
        a.height = BackBufferHeight();
        if (id >= 0 && GR_Surface_Exists(id)) GR_Surface_Free(id, true);
        a.id = uint32_t(kNoApplicationSurface);
        GR_Surface_SetApplicationSurface(kNoApplicationSurface);
    }
    // Updated last: the comparison above needs the value from the previous call to notice the
    // switch from off to on.
    Game().roomDraw.appSurfaceWasEnabled = Game().roomDraw.appSurfaceEnabled;
    GR_WindowMap().appSurfaceEnabled = Game().roomDraw.appSurfaceEnabled;
    GR_WindowMap().appSurfaceWidth = a.width;
    GR_WindowMap().appSurfaceHeight = a.height;
}

// Whether this frame's copy of the application surface covers the whole
// back buffer pixel for pixel, with no shader over it.
bool CoversBackBuffer(bool surfaceOn) {
    // DrawRoom asks this twice in a frame, before the first event and again after post-draw, since
    // events in between may change the surface, its draw flag or the shader.
    const SApplicationSurface& a = Game().run.appSurface;
    return surfaceOn && a.draw && GR_Surface_GetWidth(int(a.id)) == BackBufferWidth() &&
           GR_Surface_GetHeight(int(a.id)) == BackBufferHeight() && Shader_Wanted() == nullptr;
}

// Writes both copies together; the drawing code reads one and the window mapping the other, and
// they have to agree.
void SetViewScale(float x, float y) {
    Game().roomDraw.viewScaleX = GR_WindowMap().portScaleX = x;
    Game().roomDraw.viewScaleY = GR_WindowMap().portScaleY = y;
}

// Draws one half of the layers in list order: DrawTheRoom calls it with false before the items and
// with true after them. A layer whose background does not exist is passed over.
void DrawLayers(const CGameRoom& room, const SDrawBounds& b, bool foregrounds) {
    for (const SRoomBackground& layer : room.m_backgrounds) {
        if (!layer.visible || layer.foreground != foregrounds) continue;
        if (const CBackground* bg = Background_Get(layer.index))
            bg->DrawTiled(layer.x, layer.y, layer.xscale, layer.yscale, layer.htiled, layer.vtiled, b.left, b.top,
                          b.right - b.left, b.bottom - b.top, uint32_t(layer.blend), layer.alpha);
    }
}

void DrawInstance(CGameInstance* i) {
    // Greater depth lies further back. The cap keeps an instance of depth 15000, say, in front of
    // the background layers, which are drawn at 12000.
    GR_3D_SetDepth(std::min(i->i_depth, 11000.0f));
    // A draw event replaces the default drawing completely, so an instance with an empty one shows
    // nothing unless the event itself draws.
    if (HasEvent(i, kDrawEvent, kDraw)) {
        PerformInstanceEvent(i, i, kDrawEvent, kDraw);
        return;
    }
    const CSprite* sprite = Sprite_Get(i->i_spriteindex);
    if (sprite == nullptr) return;
    // Lives until the function returns, so it is in force during whichever of the two sprite calls
    // below runs.
    const CSkeletonDrawSelf drawingSelf(i);
    // The shorter call serves when scale, angle, blend and alpha would all change nothing. Both
    // calls round the image index down rather than towards zero: 2.7 gives 2, and -0.5 gives -1.
    if (i->i_imagescalex == 1 && i->i_imagescaley == 1 && i->i_imageangle == 0 && i->i_imageblend == 0xFFFFFF &&
        i->i_imagealpha == 1)
        sprite->DrawSimple(Real_Trunc32(std::floor(double(i->i_imageindex))), i->i_x, i->i_y);
    else
        sprite->Draw(Real_Trunc32(std::floor(double(i->i_imageindex))), i->i_x, i->i_y, i->i_imagescalex,
                     i->i_imagescaley, i->i_imageangle, uint32_t(i->i_imageblend), i->i_imagealpha);
}

void DrawTile(const STile& t, const SDrawBounds& b) {
    GR_3D_SetDepth(std::min(t.depth, 11000.0f));
    const CBackground* bg = Background_Get(t.background);
    if (bg == nullptr) return;
    // A negative scale puts the far corner left of or above the near one, hence the sorting. A
    // tile at x = 100, 32 wide with xscale -1, spans 68 to 100. One that just touches the bounds
    // is still drawn.
    const float x2 = t.x + float(t.width) * t.xscale, y2 = t.y + float(t.height) * t.yscale;
    const float left = std::min(t.x, x2), right = std::max(t.x, x2), top = std::min(t.y, y2),
                bottom = std::max(t.y, y2);
    if (right < b.left || left > b.right || bottom < b.top || top > b.bottom) return;
    bg->DrawPart(float(t.left), float(t.top), float(t.width), float(t.height), t.x, t.y, t.xscale, t.yscale,
                 uint32_t(t.blend), t.alpha);
}

// The room's instances to draw, from the last of the list to the first: the
// drawn ones the last walk found, while that finding holds (every one still
// drawn and nothing written since that may have changed it), else the list
// itself, noting the drawn ones for the next walk. An instance's draw event
// may change what is drawn: the list is then walked on from where it is.
class CDrawnInstances {
public:
    explicit CDrawnInstances(const CGameRoom& room)
        : m_room(room), m_walks(Game().run.walks), m_changes(m_walks.drawnChanges) {
        // A list held for another room is of no use here; the mode then stays at noting and this
        // walk builds a new one.
        if (m_walks.drawn != &room) return;
        m_mode = eHeld;
        for (int k = 0; k < m_walks.drawnCount; ++k)
            if (!Drawable(m_walks.drawnHeld[k])) m_mode = eNoting;
        // One held is drawn no more though nothing said so: forgotten.
        if (m_mode != eHeld) Instance_DrawnChanged(), m_changes = m_walks.drawnChanges;
    }

    // The list's last instance may be one that is not drawn; DrawItems passes over it without
    // telling this class, so it is never noted.
    CGameInstance* First() { return m_mode == eHeld ? Held() : m_room.m_Active.last; }

    // The one after `drawn` (just drawn, its list neighbour `next` taken
    // before): the next held one while nothing changed, else the list's.
    CGameInstance* After(CGameInstance* drawn, CGameInstance* next) {
        // Listed mode is final for this walk: no branch leads back from it.
        if (m_mode == eListed) [[likely]]
            return next;
        // Checked before the held list is used again, since the draw just made may have put it out
        // of date. Going on from `next` works because held instances stand in the same order as
        // the room's list.
        if (m_walks.drawnChanges != m_changes) {
            m_mode = eListed;
            return next;
        }
        if (m_mode == eHeld) {
            ++m_at;
            return Held();
        }
        // Reached only when drawing this instance reported no change. One more drawn instance than
        // fits gives up noting, and the next walk starts noting afresh.
        if (m_count < SWalkHints::kDrawnHeld)
            m_noted[m_count++] = drawn;
        else
            m_mode = eListed;  // too many to hold
        return next;
    }

    // The walk is over: what it noted holds for the next when it walked the
    // whole list and nothing changed meanwhile.
    void Finish() {
        // A held walk has nothing new to store, and a listed one saw a change or ran out of space.
        if (m_mode != eNoting || m_walks.drawnChanges != m_changes) return;
        std::copy(m_noted, m_noted + m_count, m_walks.drawnHeld);
        // Zero is a valid finding: the next walk of a room with no drawn instances then ends at
        // once instead of passing through its whole list.
        m_walks.drawnCount = m_count;
        m_walks.drawn = &m_room;
    }

private:
    // Walking the held ones; walking the list and noting the drawn ones;
    // walking the list alone.
    enum EMode { eHeld, eNoting, eListed };

    // Null past the end, which DrawItems reads as no instances left.
    CGameInstance* Held() const { return m_at < m_walks.drawnCount ? m_walks.drawnHeld[m_at] : nullptr; }

    const CGameRoom& m_room;
    SWalkHints& m_walks;
    // The change counter as it stood when this walk began; any difference means the noted or held
    // instances can no longer be relied on.
    uint64_t m_changes;
    EMode m_mode = eNoting;
    int m_at = 0;
    int m_count = 0;
    // Kept apart from the shared list until Finish, so a walk that is cut short by a change leaves
    // no half-made list behind.
    CGameInstance* m_noted[SWalkHints::kDrawnHeld];
};

// Instances, tiles and the automatically drawn particle systems, deepest
// first; at equal depth the instance, then the particle systems, then the tile.
void DrawItems(CGameRoom& room, const SDrawBounds& b) {
    // Merges three sequences that each run from deep to near, taking the deepest head at every
    // turn. It relies on the instance list being in depth order and on DrawRoom having called
    // SortTiles; nothing is sorted here. With several views, a later view can use what an earlier
    // one noted.
    CDrawnInstances drawn(room);
    CGameInstance* i = drawn.First();
    size_t t = 0;
    const std::vector<STile>& tiles = room.m_tiles;
    // A depth of -100000000 or less means that no particle depth is left.
    auto isParticleDepth = [](float d) { return d > -100000000.0f; };
    float p = ParticleSystem_MaxDrawDepth();
    while (i != nullptr || t < tiles.size() || isParticleDepth(p)) {
        // Hidden tiles go before any comparison, so their depth cannot hold back an instance or a
        // particle system.
        if (t < tiles.size() && !tiles[t].visible) {
            ++t;
            continue;
        }
        if (i != nullptr && !Drawable(i)) {
            // Runs of instances not drawn (invisible ones) are passed over at once.
            do i = i->i_prev;
            while (i != nullptr && !Drawable(i));
            continue;
        }
        // The strict test against the instance and the loose one against the tile settle ties.
        // With all three at 100, the instance goes first, as 100 > 100 fails; once the next
        // instance is at 50, the particles pass both tests, and the tile follows.
        if (isParticleDepth(p) && (i == nullptr || p > i->i_depth) && (t >= tiles.size() || p >= tiles[t].depth)) {
            GR_3D_SetDepth(std::min(p, 11000.0f));
            ParticleSystem_DrawAtDepth(p);
            p = ParticleSystem_NextDrawDepth(p);
        } else if (i == nullptr || (t < tiles.size() && i->i_depth < tiles[t].depth)) {
            // The index is in range here even with no instance left: had the tiles run out too, a
            // remaining particle depth would have taken the branch above, and without one the loop
            // would have ended.
            DrawTile(tiles[t++], b);
        } else {
            // Taken before drawing, because the draw event may unlink the instance from the list.
            CGameInstance* next = i->i_prev;
            DrawInstance(i);
            i = drawn.After(i, next);
        }
    }
    drawn.Finish();
    // Sends off what is still batched before the caller changes depth for the foreground layers.
    GraphicsFlush();
}

// The instance a view follows: by id, or the first of the object's.
CGameInstance* Followed(int object) {
    // Visibility is not asked for, so a view can follow an invisible instance.
    auto usable = [](CGameInstance* i) { return i != nullptr && !i->i_marked && !i->i_deactivated; };
    // Numbers above 99999 are taken as instance ids, smaller ones as object indices.
    if (object > 99999) {
        CGameInstance* i = Instance_Find(object);
        return usable(i) ? i : nullptr;
    }
    const CObjectType* o = Object_Get(object);
    if (o == nullptr) return nullptr;
    for (int k = 0; k < o->m_Instances.count; ++k)
        if (usable(o->m_Instances.items[k])) return o->m_Instances.items[k];
    return nullptr;
}

// One axis of following: the view's position, size, border and speed.
float Follow(float view, float size, float pos, int border, int speed, float roomSize) {
    // The starting position, which the speed limit at the end is measured from.
    const float target0 = view;
    float v = view;
    // The borders meet or overlap, leaving no room to move freely between them, so the position is
    // centred instead.
    if (2.0f * float(border) >= size)
        v = pos - size / 2;
    else if (view > pos - float(border))
        v = pos - float(border);
    else if (pos + float(border) > view + size)
        v = pos + float(border) - size;
    v = std::max(v, 0.0f);
    // Applied after the limit at 0, so it wins when the room is smaller than the view: a 500 wide
    // room in a 640 wide view gives -140.
    v = std::min(v, roomSize - size);
    // The speed limit comes last and can leave the view short of its goal, even outside the room.
    // With view 0, size 640, pos 600, border 100 and speed 8, the goal is 600 + 100 - 640 = 60,
    // but the view moves to 8. Speed 0 holds it still; a negative speed jumps straight there.
    if (speed >= 0) v = std::clamp(v, target0 - float(speed), target0 + float(speed));
    return v;
}

// Room drawing's answers to the graphics layer: the device's GUI layer,
// cursor and overlay, and the window mapping's room, views, raw mouse and
// display-change countdown.
class CRoomDrawServices : public IDeviceServices, public IWindowMapServices {
public:
    // True only while DrawRoom runs the three GUI events.
    bool DrawingGUI() override { return Game().roomDraw.drawingGUI; }
    void SetGUIProjection() override { Draw_SetGUIProjection(); }
    // The system cursor on the desktop.
    bool GetCursor(int* x, int* y) override {
        Window_GetCursorScreenPosition(x, y);
        return true;
    }
    void SetCursor(int x, int y) override { Window_WarpMouseGlobal(x, y); }
    // The debug overlay belongs to the debugger link's layer.
    void OverlayInit() override { g_DebugServices->OverlayInit(); }
    void OverlayStartFrame() override { g_DebugServices->OverlayStartFrame(); }
    void OverlayDraw() override { g_DebugServices->OverlayDraw(); }
    void OverlayReportFrameRates() override { g_DebugServices->OverlayReportFrameRates(); }

    bool RoomSize(int* w, int* h) override {
        // Without a room the outputs are left untouched, so the caller has to look at the result
        // first.
        if (Game().room == nullptr) return false;
        *w = Game().room->m_width;
        *h = Game().room->m_height;
        return true;
    }
    bool RoomViewVisible(int view) override {
        // The range is checked before the index is used, so any view number may be asked about.
        return Game().room != nullptr && view >= 0 && view < kRoomViewCount && Game().room->m_views[view].visible;
    }
    void RawMouse(int device, int* x, int* y) override {
        *x = IO_MouseX(device);
        *y = IO_MouseY(device);
    }
    int DisplayChangeCountdown() override { return Game().run.resizeCountdown; }
    void SetDisplayChangeCountdown(int frames) override { Game().run.resizeCountdown = frames; }
};
// One object answers both interfaces; it holds no state of its own and reads everything from the
// game.
CRoomDrawServices g_roomDrawServices;

}  // namespace

void Draw_InstancesEvent(const SDrawBounds& bounds, int type, int subtype) {
    Draw_InstancesEventClearFirst(bounds, type, subtype, false);
}

// Runs one event over the room's instances, from the last of the list to the first. The clear is
// put off until an instance that has the event is found, and the result says whether it took
// place, so that the caller can make up for it later.
bool Draw_InstancesEventClearFirst(const SDrawBounds& bounds, int type, int subtype, bool clear) {
    // Stored even when no instance is visited, so later readers see this pass's bounds and not the
    // previous one's.
    Game().roomDraw.bounds = bounds;
    // No object has the event: no instance to visit.
    if (Game().room == nullptr || Object_EventList(type, subtype).empty()) return false;
    bool cleared = false;
    for (CGameInstance* i = Game().room->m_Active.last; i != nullptr;) {
        // The event may remove its own instance, so the neighbour is taken first.
        CGameInstance* next = i->i_prev;
        if (Drawable(i) && HasEvent(i, type, subtype)) {
            if (clear && !cleared) {
                ClearToWindowColour();
                cleared = true;
            }
            PerformInstanceEvent(i, i, type, subtype);
        }
        i = next;
    }
    return cleared;
}

// Moves the following views first and then records where each visible one lies, so the window
// mapping matches what this frame draws.
void View_UpdateAll() {
    CGameRoom* room = Game().room;
    if (room == nullptr) return;
    if (!room->m_enableViews) {
        // With views off the old mappings must not linger. The view scale is left as the caller
        // set it.
        for (int v = 0; v < kRoomViewCount; ++v) GR_Window_ClearViewMapping(v);
        return;
    }
    for (SRoomView& view : room->m_views) {
        if (!view.visible || view.object < 0) continue;
        CGameInstance* i = Followed(view.object);
        if (i == nullptr) continue;
        // Follows the whole-number position, so a fraction in the instance's place does not shift
        // the view by part of a unit.
        view.x = Follow(view.x, view.width, std::floor(i->i_x), view.hborder, view.hspeed, float(room->m_width));
        view.y = Follow(view.y, view.height, std::floor(i->i_y), view.vborder, view.vspeed, float(room->m_height));
    }
    // Starts inside out, so the first visible port sets all four edges. With no visible view right
    // stays below left, and the scale is not touched.
    float left = 999999, right = -999999, top = 999999, bottom = -999999;
    for (int v = 0; v < kRoomViewCount; ++v) {
        GR_Window_ClearViewMapping(v);
        const SRoomView& view = room->m_views[v];
        if (!view.visible) continue;
        GR_Window_SetViewMapping(v, float(view.portX), float(view.portY), float(view.portWidth), float(view.portHeight),
                                 view.x, view.y, view.width, view.height, view.angle, view.surface);
        left = std::min(left, float(view.portX));
        top = std::min(top, float(view.portY));
        right = std::max(right, float(view.portX + view.portWidth));
        bottom = std::max(bottom, float(view.portY + view.portHeight));
    }
    // Scales the area the ports span to the surface: ports covering 0 to 1280 on a surface 640
    // wide give 0.5.
    if (right > left && bottom > top)
        SetViewScale(float(Game().run.appSurface.width) / (right - left),
                     float(Game().run.appSurface.height) / (bottom - top));
}

void Window_SizeFromViews() {
    const CGameRoom* room = Game().room;
    if (room == nullptr) return;
    int w = 0, h = 0;
    // With views on, the size reaches from the origin to the furthest visible port edge and is at
    // least 8 by 8, even with no visible view.
    if (room->m_enableViews) {
        // Ports far out (set by game code or a saved game) must not overflow.
        int64_t right = 8, bottom = 8;
        for (const SRoomView& v : room->m_views) {
            if (!v.visible) continue;
            right = std::max(right, int64_t(v.portX) + v.portWidth);
            bottom = std::max(bottom, int64_t(v.portY) + v.portHeight);
        }
        w = int(std::min<int64_t>(right, INT32_MAX));
        h = int(std::min<int64_t>(bottom, INT32_MAX));
    } else {
        w = room->m_width;
        h = room->m_height;
    }
    const int screenW = GR_D3D_GetDisplayWidth(), screenH = GR_D3D_GetDisplayHeight();
    // A display size of 0 or less sets no limit.
    if (screenW > 0) w = std::min(w, screenW);
    if (screenH > 0) h = std::min(h, screenH);
    // The screen size is set only when it differs from the present one.
    if (w != BackBufferWidth() || h != BackBufferHeight()) GR_D3D_SetScreenSize(w, h);
}

void Draw_AppSurfaceToWindow(int surface, int x, int y, int width, int height, bool keepAspect, bool resetStates) {
    // What is batched so far belongs under the copy and under the present states, so it goes out
    // before either changes.
    GraphicsFlush();
    const SSurface* s = GR_Surface_Find(surface);
    if (s == nullptr || s->texture < 0 || s->width <= 0 || s->height <= 0) return;
    // The states are switched off for the copy only: the game's come back after it.
    if (resetStates) {
        GR_RenderStates().Save();
        GR_RenderStates().SetRenderState(eRS_CullMode, 0);  // no culling
        GR_RenderStates().SetRenderState(eRS_ZEnable, 0);
        GR_RenderStates().SetRenderState(eRS_Lighting, 0);
        GR_RenderStates().SetRenderState(eRS_FogEnable, 0);
        GR_RenderStates().SetRenderState(eRS_AlphaBlendEnable, 0);
        GR_RenderStates().SetRenderState(eRS_AlphaTestEnable, 0);
        GR_RenderStates().SetRenderState(eRS_StencilEnable, 0);
    }
    float dx = float(x), dy = float(y), dw = float(width), dh = float(height);
    // Shrinks one side to the surface's proportions and centres the result. A 640 by 480 surface
    // in 1920 by 1080 would need a height of 1440, so the width becomes 1440 instead and dx 240,
    // leaving a bar at each side.
    if (keepAspect) {
        const float a = float(s->width) / float(s->height);
        if (dh > dw / a) {
            const float h = dw * float(s->height) / float(s->width);
            dy += (dh - h) / 2;
            dh = h;
        } else if (dh < dw / a) {
            const float w = dh * a;
            dx += (dw - w) / 2;
            dw = w;
        }
    }
    GR_Surface_DrawStretched(surface, dx, dy, dw, dh, 0xFFFFFF, 1.0f);
    // The copy must be sent before the states come back, or it would be drawn with the game's
    // blending and tests.
    GraphicsFlush();
    if (resetStates) {
        GR_RenderStates().Restore();
        GR_RenderStates().ForceAll();
    }
}

// Sets the view matrix for GUI drawing and returns the part of GUI space the window shows. Offsets
// are measured from the middle of the window, because the projection is centred there.
SDrawBounds Draw_SetGUITransform() {
    const float W = float(BackBufferWidth()), H = float(BackBufferHeight());
    float sx = 1, sy = 1, ox, oy;
    // In this mode scale and offset are the given ones, counted from the window's top left corner;
    // an unset offset counts as 0.
    if (Game().roomDraw.guiMaximise) {
        sx = Game().roomDraw.guiMaxXScale;
        sy = Game().roomDraw.guiMaxYScale;
        ox = -std::floor(W / 2) +
             (Game().roomDraw.guiMaxXOffset != kGuiOffsetUnset ? float(Game().roomDraw.guiMaxXOffset) : 0);
        oy = -std::floor(H / 2) +
             (Game().roomDraw.guiMaxYOffset != kGuiOffsetUnset ? float(Game().roomDraw.guiMaxYOffset) : 0);
    } else {
        int x1, y1, x2, y2;
        GR_Window_GetAppSurfaceRect(&x1, &y1, &x2, &y2);
        const float w = float(x2 - x1), h = float(y2 - y1);
        const float gw = Game().roomDraw.guiWidth > 0 ? float(Game().roomDraw.guiWidth) : W;
        const float gh = Game().roomDraw.guiHeight > 0 ? float(Game().roomDraw.guiHeight) : H;
        // Setting one GUI dimension is enough to switch scaling on; the other then uses the back
        // buffer's. With neither set, one GUI unit stays one pixel.
        if (Game().roomDraw.guiWidth > 0 || Game().roomDraw.guiHeight > 0) {
            sx = w / gw;
            sy = h / gh;
        }
        ox = -std::floor(w / 2);
        oy = -std::floor(h / 2);
    }
    SMatrix scale, move, view;
    Matrix_Scaling(&scale, sx, sy, 1);
    // Joined after the scale, so the offset is in window pixels and not in GUI units.
    Matrix_Translation(&move, ox, oy, 1);
    Matrix_Multiply(&view, &scale, &move);
    GR_D3D_SetMatrix(eMatrix_View, view);
    KeepWindowToGui(view, W, H);
    // Takes the window's edges back through the view, rounding outwards so that nothing partly
    // visible is culled. For a window 1280 wide, a surface area of 960 and a GUI width of 320, the
    // scale is 3 and ox -480, giving -54 to 374: the bars beside the surface count as visible too.
    return SDrawBounds{std::floor((-W / 2 - ox) / sx), std::floor((-H / 2 - oy) / sy), std::ceil((W / 2 - ox) / sx),
                       std::ceil((H / 2 - oy) / sy)};
}

void Draw_SetGUIProjection() {
    const int W = BackBufferWidth(), H = BackBufferHeight();
    GR_D3D_SetViewport(0, 0, W, H);
    SMatrix projection;
    // The negative height makes y grow downwards, as in the rest of the drawing.
    Matrix_Ortho(&projection, float(W), -float(H), 1.0f, 32000.0f);
    GR_D3D_SetMatrix(eMatrix_Projection, projection);
    Game().roomDraw.bounds = Draw_SetGUITransform();
    // Culling works against the rectangle drawn to: the GUI's own, not the
    // last room view's or a surface's left behind by surface_reset_target.
    const SDrawBounds& b = Game().roomDraw.bounds;
    GR_SetViewRegion(b.left, b.top, b.right - b.left, b.bottom - b.top, 0);
    GR_MarkMatricesDirty();
}

// Draws the room once for one view. The depths set between the steps keep the order: backgrounds
// at 12000, items at 11000 or nearer, foregrounds at -12000, and draw-end starting at -13000.
void DrawTheRoom(const SDrawBounds& b) {
    CProfileScope section(PROFILE_DRAW_THE_ROOM);
    Game().roomDraw.bounds = b;
    CGameRoom* room = Game().room;
    if (room == nullptr) return;
    if (room->m_showColour) GR_D3D_Clear(uint32_t(room->m_colour) & 0xFFFFFFu, 1.0f, 0, 7);
    Draw_InstancesEvent(b, kDrawEvent, kDrawBegin);
    GR_3D_SetDepth(12000);
    DrawLayers(*room, b, false);
    DrawItems(*room, b);
    GR_3D_SetDepth(-12000);
    DrawLayers(*room, b, true);
    GR_3D_SetDepth(-13000);
    Draw_InstancesEvent(b, kDrawEvent, kDrawEnd);
}

// Runs a whole frame: pre-draw on the back buffer, the room into the application surface,
// post-draw and the copy of the surface on the back buffer again, then the GUI events and last the
// cursor sprite.
void DrawRoom() {
    CProfileScope section(PROFILE_DRAW_ROOM);
    CGameRoom* room = Game().room;
    if (room == nullptr) return;
    AppSurfaceUpkeep();
    const SApplicationSurface& a = Game().run.appSurface;
    // Fixed for the whole frame, so that the target set below is also the one reset, even if an
    // event switches the surface off meanwhile.
    const bool surfaceOn = Game().roomDraw.appSurfaceEnabled && int(a.id) >= 0;
    // A frame that copies the surface over the whole back buffer need not
    // first make the copy the last frame still owes it.
    if (CoversBackBuffer(surfaceOn)) GR_D3D_ForgetBackBufferSource();
    FullViewport();
    SetViewScale(1, 1);
    // Without an application surface this clear is not made at all.
    const bool clearAsked = room->m_displayClear && surfaceOn;
    // Still owed when no instance has a pre-draw event. When one does, the clear came before it,
    // and clearing again later would wipe out what it drew.
    const bool owedClear =
        !Draw_InstancesEventClearFirst(WholeBackBuffer(), kDrawEvent, kPreDraw, clearAsked) && clearAsked;
    if (surfaceOn) GR_Surface_SetTarget(0, int(a.id));
    // Has to follow the SetViewScale(1, 1) above, since it puts the real scale in place for the
    // view ports below.
    View_UpdateAll();
    room->SortTiles();
    if (room->m_enableViews) {
        // Once before all views, not per view, so that no view wipes out one drawn earlier.
        if (room->m_viewsClear) ClearToWindowColour();
        for (int v = 0; v < kRoomViewCount; ++v) {
            const SRoomView& view = room->m_views[v];
            if (!view.visible) continue;
            Game().run.viewCurrent = v;
            const bool toSurface = view.surface >= 0 && GR_Surface_Exists(view.surface);
            if (toSurface) {
                // Batched drawing is still meant for the old target and has to go out before the
                // switch.
                GraphicsFlush();
                GR_Surface_SetTarget(0, view.surface);
                GR_D3D_SetViewport(0, 0, GR_Surface_GetWidth(view.surface), GR_Surface_GetHeight(view.surface));
            } else {
                // Ports are given in window units, so they are scaled to the surface's pixels. A
                // view's own surface, above, is filled completely instead.
                GR_D3D_SetViewport(int(float(view.portX) * Game().roomDraw.viewScaleX),
                                   int(float(view.portY) * Game().roomDraw.viewScaleY),
                                   int(float(view.portWidth) * Game().roomDraw.viewScaleX),
                                   int(float(view.portHeight) * Game().roomDraw.viewScaleY));
            }
            GR_SetViewProjection(view.x, view.y, view.width, view.height, view.angle);
            // Must follow the projection, which it works from; the visible rectangle it leaves
            // becomes the bounds for culling and events.
            GR_UpdateVisibleRect();
            DrawTheRoom(SDrawBounds{float(GR_View().visibleMinX), float(GR_View().visibleMinY),
                                    float(GR_View().visibleMaxX), float(GR_View().visibleMaxY)});
            if (toSurface) GR_Surface_ResetTarget();
        }
        GraphicsFlush();
    } else {
        Game().run.viewCurrent = 0;
        GraphicsFlush();
        GR_D3D_SetViewport(0, 0, a.width, a.height);
        GR_SetViewProjection(0, 0, float(room->m_width), float(room->m_height), 0);
        GR_UpdateVisibleRect();
        DrawTheRoom(SDrawBounds{float(GR_View().visibleMinX), float(GR_View().visibleMinY),
                                float(GR_View().visibleMaxX), float(GR_View().visibleMaxY)});
    }
    if (surfaceOn) GR_Surface_ResetTarget();
    // An event set a target without resetting it. The frame ends here, without post-draw, surface
    // copy, GUI or cursor, because they would land on the wrong target.
    if (GR_Surface_StackDepth() != 0) {
        Code_ReportRuntimeError("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
        Game().run.viewCurrent = 0;
        return;
    }
    const bool was3D = GR_3D().enabled;
    GR_3D_SetEnabled(false);
    FullViewport();
    // Post-draw works in plain back buffer pixels, so the views' scale is set aside and put back
    // after it.
    const float scaleX = Game().roomDraw.viewScaleX, scaleY = Game().roomDraw.viewScaleY;
    SetViewScale(1, 1);
    if (owedClear) ClearToWindowColour();
    Draw_InstancesEvent(WholeBackBuffer(), kDrawEvent, kPostDraw);
    SetViewScale(scaleX, scaleY);
    // The surface of the back buffer's size, copied plainly: the device shows
    // it as it is, and copies it only when the back buffer is drawn to or read.
    if (a.draw && surfaceOn && !(CoversBackBuffer(surfaceOn) && GR_D3D_ShowSurfaceAsBackBuffer(int(a.id))))
        Draw_AppSurfaceToWindow(int(a.id), 0, 0, BackBufferWidth(), BackBufferHeight(), GR_GraphicsDevice().keepAspect,
                                true);
    GR_3D_SetEnabled(false);
    GR_3D_SetDepth(0);
    // Raised before the projection is set, and lowered as soon as the GUI events are over.
    Game().roomDraw.drawingGUI = true;
    Draw_SetGUIProjection();
    // A copy, because each event pass stores its bounds in the shared field and the events
    // themselves may change it.
    const SDrawBounds gui = Game().roomDraw.bounds;
    Draw_InstancesEvent(gui, kDrawEvent, kDrawGUIBegin);
    Draw_InstancesEvent(gui, kDrawEvent, kDrawGUI);
    Draw_InstancesEvent(gui, kDrawEvent, kDrawGUIEnd);
    Game().roomDraw.drawingGUI = false;
    if (const CSprite* cursor = Sprite_Get(Game().run.cursorSprite)) {
        const int W = BackBufferWidth(), H = BackBufferHeight();
        SMatrix identity, world;
        Matrix_Identity(&identity);
        GR_D3D_SetMatrix(eMatrix_View, identity);
        // Moves window pixels into the centred projection: in a window 1280 wide, a mouse at x = 0
        // is drawn at -640. The GUI's scale and offset do not apply, as the view is the identity.
        Matrix_Translation(&world, -float(W) / 2, -float(H) / 2, 16000);
        GR_D3D_SetMatrix(eMatrix_World, world);
        const bool cull = GR_3D().noViewCull;
        // The culling region is still in GUI units while the cursor is placed in window pixels, so
        // culling could drop it wrongly.
        GR_3D().noViewCull = true;
        cursor->Draw(Game().run.stepCounter, float(GR_Window_RawMouseX()), float(GR_Window_RawMouseY()), 1, 1, 0,
                     0xFFFFFF, 1);
        // Sent while the shifted world matrix and the culling switch still hold; both are put back
        // straight after.
        GraphicsFlush();
        GR_3D().noViewCull = cull;
        GR_D3D_SetMatrix(eMatrix_World, identity);
    }
    GR_3D_SetEnabled(was3D);
    Game().run.viewCurrent = 0;
}

// Leaves services that are already installed in place, so a second call changes nothing.
void Room_DrawInstall() {
    if (!g_DeviceServices.Installed()) g_DeviceServices.Install(&g_roomDrawServices);
    if (!g_WindowMapServices.Installed()) g_WindowMapServices.Install(&g_roomDrawServices);
}
