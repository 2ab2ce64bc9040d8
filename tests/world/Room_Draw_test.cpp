// Room drawing: instances merged by depth into the application surface and
// copied to the window (pixels under SDL's offscreen driver), views
// following an instance within borders and speed, the window sized from the
// views, and the GUI bounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/MemoryManager.h"
#include "foundation/Random.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/TexturePage_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Services.h"
#include "graphics/Graphics_TestSupport.h"
#include "graphics/Image_Decode.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/Surface_Main.h"
#include "graphics/Window_Mapping.h"
#include "world/World_TestSupport.h"
#include "world/instances/Instance_Table.h"
#include "world/instances/World_Instances.h"
#include "world/particles/Particle_Shapes.h"
#include "world/particles/Particle_System.h"
#include "world/particles/Particle_Types.h"
#include "world/rooms/Room_Draw.h"
#include "world/rooms/World_Room.h"
#include "world/run/Run_State.h"

namespace {

// A room of its own as the current room, its instances freed at the end.
class RoomGuard {
public:
    RoomGuard()
        : m_saved(Game().room),
          m_savedSurface(Game().run.appSurface),
          m_savedDraw(Game().roomDraw),
          m_savedMap(GR_WindowMap()) {
        room.InitEmpty();
        Game().room = &room;
    }
    ~RoomGuard() {
        room.FreeInstances();
        Game().room = m_saved;
        Game().run.appSurface = m_savedSurface;
        Game().roomDraw = m_savedDraw;
        GR_WindowMap() = m_savedMap;
    }
    CGameInstance* Add(float x, float y, float depth) {
        CGameInstance* i = room.AddInstance(x, y, -1);
        room.m_Active.Unlink(i);
        i->i_depth = depth;
        room.m_Active.InsertByDepth(i);
        return i;
    }
    CGameRoom room;

private:
    CGameRoom* m_saved;
    SApplicationSurface m_savedSurface;
    SRoomDrawState m_savedDraw;
    SWindowMapState m_savedMap;
};

TEST(RoomViews, FollowWithinBordersAndSpeed) {
    RoomGuard g;
    g.room.m_enableViews = true;
    SRoomView& v = g.room.m_views[0];
    v.visible = true;
    v.width = 320, v.height = 240;
    v.portWidth = 320, v.portHeight = 240;
    CGameInstance* player = g.Add(10, 10, 0);
    v.object = player->i_id;
    View_UpdateAll();
    EXPECT_EQ(v.x, 0);  // 10 from the left edge with border 32: stays at 0
    EXPECT_EQ(v.y, 0);
    player->i_x = 400;
    v.hspeed = 4;
    View_UpdateAll();
    EXPECT_EQ(v.x, 4);  // toward 400 + 32 - 320 = 112, 4 a step
    v.hspeed = -1;
    View_UpdateAll();
    EXPECT_EQ(v.x, 112);
    player->i_x = 639;
    View_UpdateAll();
    EXPECT_EQ(v.x, 320);  // never past the room's right edge
    EXPECT_TRUE(GR_WindowMap().mappings[0].active);
    EXPECT_FALSE(GR_WindowMap().mappings[1].active);
}

class RoomDraw : public ::testing::Test {
protected:
    static constexpr int kW = 160, kH = 120;
    wftest::LeakCheckPause pause_;
    wftest::GraphicsDevice dev_{ED3DBackend::OpenGL, kW, kH};
    RoomGuard room_;
    std::vector<int> sprites_;
    std::vector<uint32_t> pixels_[2];

    void SetUp() override {
        ASSERT_TRUE(dev_.ok()) << "no OpenGL 3.3 device under the offscreen driver";
        const uint32_t colours[2] = {0xFFFF0000u, 0xFF00FF00u};  // red, green
        for (int k = 0; k < 2; ++k) {
            pixels_[k].assign(64, colours[k]);
            const int index = Sprite_AddNew();
            CSprite* s = Sprite_Get(index);
            STexturePageEntry e;
            e.width = e.height = e.cropWidth = e.cropHeight = e.originalWidth = e.originalHeight = 8;
            e.texture = GR_Texture_CreateFromPixels(8, 8, pixels_[k].data(), 256);
            s->entries = {TexturePage_AddLocal(e)};
            s->ownsLocalEntries = true;
            s->frameCount = 1;
            s->width = s->height = 8;
            s->ComputeBoundingBox();
            sprites_.push_back(index);
        }
        room_.room.m_width = kW;
        room_.room.m_height = kH;
        room_.room.m_colour = 0x000000;
        Game().run.appSurface = SApplicationSurface{};
        Game().roomDraw = SRoomDrawState{};
    }
    void TearDown() override {
        for (int s : sprites_) Sprite_Delete(s);
        GR_Surface_FreeAll();
    }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kW + x] & 0xFFFFFF; }
};

TEST_F(RoomDraw, InstancesMergeByDepthThroughTheApplicationSurface) {
    // Overlapping pairs: (a) green deeper than red: red on top; (b) equal
    // depths: the later one is drawn first, so the earlier one is on top.
    CGameInstance* a1 = room_.Add(10, 10, 5);
    a1->i_spriteindex = sprites_[0];
    CGameInstance* a2 = room_.Add(14, 14, 10);
    a2->i_spriteindex = sprites_[1];
    CGameInstance* b1 = room_.Add(50, 10, 0);
    b1->i_spriteindex = sprites_[1];
    CGameInstance* b2 = room_.Add(54, 14, 0);
    b2->i_spriteindex = sprites_[0];
    CGameInstance* hidden = room_.Add(90, 10, 0);
    hidden->i_spriteindex = sprites_[0];
    hidden->i_visible = false;
    GR_Start_Frame();
    DrawRoom();
    const auto p = wftest::ReadBackBuffer();
    GR_End_Frame(true);
    EXPECT_GE(int(Game().run.appSurface.id), 0) << "the application surface was made";
    EXPECT_EQ(At(p, 15, 15), 0xFF0000u);  // red over the deeper green
    EXPECT_EQ(At(p, 20, 20), 0x00FF00u);
    EXPECT_EQ(At(p, 55, 15), 0x00FF00u);  // the earlier green over the later red
    EXPECT_EQ(At(p, 60, 20), 0xFF0000u);
    EXPECT_EQ(At(p, 92, 12), 0u);  // invisible: not drawn
    EXPECT_EQ(At(p, 5, 5), 0u);    // the room colour
}

// A run of instances not drawn (invisible, or marked) between two drawn ones
// is passed over whole: the drawn ones still merge by depth, and none of the
// run shows.
TEST_F(RoomDraw, ARunOfHiddenInstancesIsPassedOver) {
    CGameInstance* deep = room_.Add(14, 14, 10);
    deep->i_spriteindex = sprites_[1];
    for (int k = 0; k < 3; ++k) {
        CGameInstance* hidden = room_.Add(float(40 + 20 * k), 40, float(7 + k));
        hidden->i_spriteindex = sprites_[k % 2];
        if (k == 1)
            hidden->i_marked = true;
        else
            hidden->i_visible = false;
    }
    CGameInstance* shallow = room_.Add(10, 10, 5);
    shallow->i_spriteindex = sprites_[0];
    GR_Start_Frame();
    DrawRoom();
    const auto p = wftest::ReadBackBuffer();
    GR_End_Frame(true);
    EXPECT_EQ(At(p, 15, 15), 0xFF0000u);  // red over the deeper green
    EXPECT_EQ(At(p, 20, 20), 0x00FF00u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(At(p, 42 + 20 * k, 42), 0u) << k;
}

// The drawn instances a frame found are the next frame's while nothing that
// may change them was written: after each change the next frame draws what
// the list says, whether the change went through a writer or, for those
// that stop an instance being drawn, was written in place.
TEST_F(RoomDraw, TheDrawnInstancesFoundHoldUntilAChange) {
    struct SCase {
        const char* change;
        bool (*apply)(RoomGuard& g, CGameInstance* red, CGameInstance* green);  // whether red shows after it
    };
    const SCase cases[] = {
        {"made visible", [](RoomGuard&, CGameInstance* red, CGameInstance*) { return red->SetVisible(true), true; }},
        {"hidden", [](RoomGuard&, CGameInstance* red, CGameInstance*) { return red->SetVisible(false), false; }},
        {"marked in place", [](RoomGuard&, CGameInstance* red, CGameInstance*) { return red->i_marked = true, false; }},
        {"deactivated in place",
         [](RoomGuard&, CGameInstance* red, CGameInstance*) { return red->i_deactivated = true, false; }},
        {"hidden in place",
         [](RoomGuard&, CGameInstance* red, CGameInstance*) { return red->i_visible = false, false; }},
        {"deeper than green",
         [](RoomGuard& g, CGameInstance* red, CGameInstance*) {
             g.room.m_Active.Unlink(red);
             red->i_depth = 20;
             g.room.m_Active.InsertByDepth(red);
             return false;  // green, drawn after it, covers it
         }},
    };
    for (const SCase& c : cases) {
        CGameInstance* green = room_.Add(10, 10, 10);
        green->i_spriteindex = sprites_[1];
        CGameInstance* red = room_.Add(10, 10, 0);  // over green
        red->i_spriteindex = sprites_[0];
        if (std::string(c.change) == "made visible") red->SetVisible(false);
        uint32_t shown[2];
        bool redAfter = false;
        for (int frame = 0; frame < 2; ++frame) {
            if (frame == 1) {
                ASSERT_EQ(Game().run.walks.drawn, &room_.room) << c.change << ": the drawn ones are held";
                redAfter = c.apply(room_, red, green);
            }
            GR_Start_Frame();
            DrawRoom();
            shown[frame] = At(wftest::ReadBackBuffer(), 12, 12);
            GR_End_Frame(true);
        }
        const bool redBefore = std::string(c.change) != "made visible";
        EXPECT_EQ(shown[0], redBefore ? 0xFF0000u : 0x00FF00u) << c.change;
        EXPECT_EQ(shown[1], redAfter ? 0xFF0000u : 0x00FF00u) << c.change;
        room_.room.FreeInstances();
    }
}

TEST_F(RoomDraw, ViewsScaleIntoTheirPorts) {
    // One view of the room's top-left quarter fills the whole window.
    room_.room.m_enableViews = true;
    SRoomView& v = room_.room.m_views[0];
    v.visible = true;
    v.width = kW / 2, v.height = kH / 2;
    v.portWidth = kW, v.portHeight = kH;
    room_.Add(10, 10, 0)->i_spriteindex = sprites_[0];
    GR_Start_Frame();
    DrawRoom();
    const auto p = wftest::ReadBackBuffer();
    GR_End_Frame(true);
    EXPECT_EQ(At(p, 21, 21), 0xFF0000u);  // (10, 10) doubled
    EXPECT_EQ(At(p, 35, 35), 0xFF0000u);
    EXPECT_EQ(At(p, 37, 37), 0u);
    TServiceGuard<IWindowMapServices> mapGuard(g_WindowMapServices);
    TServiceGuard<IDeviceServices> deviceGuard(g_DeviceServices);
    Room_DrawInstall();
    int rx, ry;
    GR_Window_MouseToRoom(40, 40, &rx, &ry);
    EXPECT_EQ(std::make_pair(rx, ry), std::make_pair(20, 20));
}

TEST_F(RoomDraw, PortsFarOutSizeTheWindowWithoutOverflowing) {
    // Ports this far out (from game code or a saved game) once overflowed
    // the sum of position and size.
    room_.room.m_enableViews = true;
    SRoomView& v = room_.room.m_views[0];
    v.visible = true;
    v.portX = v.portY = 2000000000;
    v.portWidth = v.portHeight = 2000000000;
    Window_SizeFromViews();
    EXPECT_GT(GR_GraphicsDevice().screenWidth, 0);
    EXPECT_GT(GR_GraphicsDevice().screenHeight, 0);
}

TEST_F(RoomDraw, LetterboxedCopyAndGuiBounds) {
    // An 800 x 800 window showing a 640 x 480 surface keeps its aspect:
    // 800 x 600 at y 100; the GUI layer covers the back buffer.
    GR_GraphicsDevice().screenWidth = GR_GraphicsDevice().clientWidth = 800;
    GR_GraphicsDevice().screenHeight = GR_GraphicsDevice().clientHeight = 800;
    GR_GraphicsDevice().keepAspect = true;
    GR_WindowMap().appSurfaceEnabled = true;
    GR_WindowMap().appSurfaceWidth = 640;
    GR_WindowMap().appSurfaceHeight = 480;
    int r[4];
    GR_Window_GetAppSurfaceRect(&r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ(std::vector<int>(r, r + 4), (std::vector<int>{0, 100, 800, 700}));
    const SDrawBounds b = Draw_SetGUITransform();
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, -100);  // the GUI's origin is the drawn area's corner
    EXPECT_EQ(b.right, 800);
    EXPECT_EQ(b.bottom, 700);
    Game().roomDraw.guiWidth = 400, Game().roomDraw.guiHeight = 300;  // scaled by 2
    const SDrawBounds s = Draw_SetGUITransform();
    EXPECT_EQ(s.right - s.left, 400);
    EXPECT_EQ(s.bottom - s.top, 400);

    // Maximised, the GUI origin moves by the offsets, fractions included.
    const SRoomDrawState saved = Game().roomDraw;
    Game().roomDraw.guiMaximise = true;
    Game().roomDraw.guiMaxXOffset = 10.5;
    Game().roomDraw.guiMaxYOffset = -0.25;
    const SDrawBounds m = Draw_SetGUITransform();
    EXPECT_EQ(m.left, -11);  // floor(-400 + 389.5)
    EXPECT_EQ(m.top, 0);     // floor(-400 + 400.25)
    EXPECT_EQ(m.right, 790);
    EXPECT_EQ(GR_View().matrices[eMatrix_View].m[12], -389.5f);
    EXPECT_EQ(GR_View().matrices[eMatrix_View].m[13], -400.25f);
    Game().roomDraw = saved;
}

// Draw GUI culls against the GUI's own rectangle: not against the room view
// left behind (far away here), nor against a surface that was set and reset
// in the event.
TEST_F(RoomDraw, GuiDrawingCullsAgainstTheRectangleDrawnTo) {
    TServiceGuard<IDeviceServices> device{g_DeviceServices, nullptr};
    TServiceGuard<IWindowMapServices> map{g_WindowMapServices, nullptr};
    Room_DrawInstall();
    const CSprite* sprite = Sprite_Get(sprites_[0]);
    GR_Start_Frame();
    GR_SetViewProjection(1000, 1000, float(kW), float(kH), 0);
    Game().roomDraw.drawingGUI = true;
    Draw_SetGUIProjection();
    int before = wftest::VerticesUsed();
    sprite->Draw(0, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(wftest::VerticesUsed(), before + 6) << "culled against the room view";
    const int surface = GR_Surface_Create(16, 16, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface));
    ASSERT_TRUE(GR_Surface_ResetTarget());
    before = wftest::VerticesUsed();
    sprite->Draw(0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);  // outside the 16 x 16 surface, inside the GUI
    EXPECT_EQ(wftest::VerticesUsed(), before + 6) << "culled against the surface";
    Game().roomDraw.drawingGUI = false;
    GR_End_Frame(true);
}

}  // namespace

namespace {

// A packed game run head-less: the background tiled over the room, tiles in
// depth order over it, the foreground over everything, read from the frame
// that WF_TEST_DUMP_FRAME wrote.
TEST(RoomDrawGame, LayersAndTilesInTheDumpedFrame) {
    wftest::TempDir dir;
    ASSERT_EQ(wftest::Pack(wftest::GameProject("room_drawing"), dir.File("game.win"), false), "");
    wftest::EnvGuard dump("WF_TEST_DUMP_FRAME", "2:frame.png");
    const RunResult r = wftest::RunRunner(dir, {"-game", dir.File("game.win"), "-headless"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    SDecodedImage image;
    ASSERT_TRUE(wftest::ReadDumpedFrame(dir, "frame.png", &image)) << "no frame written";
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    auto at = [&](int x, int y) { return image.pixels[size_t(y) * 64 + x] & 0xFFFFFFu; };
    EXPECT_EQ(at(40, 40), 0xFF0000u);  // the tiled background
    EXPECT_EQ(at(63, 47), 0xFF0000u);
    EXPECT_EQ(at(20, 20), 0x00FF00u);  // a tile over it
    EXPECT_EQ(at(24, 24), 0xFF0000u);
    EXPECT_EQ(at(3, 3), 0x0000FFu);  // the foreground over the other tile
    EXPECT_EQ(at(5, 5), 0x00FF00u);
    MemoryManager::Free(image.pixels);
}

}  // namespace

namespace {

// Particle systems take their place among the instances by depth: a system
// is drawn after an instance of its own depth and before the instances
// above it; the copy to the window leaves the game's render states as they were.
TEST_F(RoomDraw, ParticleSystemsMergeByDepth) {
    const int32_t seed = Common_RandomGetSeed();
    Particle_ResetAll();
    Particle_InitShapes();
    const int type = ParticleType_Create();
    ParticleType_Shape(type, 2);                    // a filled square
    ParticleType_Size(type, 0.125f, 0.125f, 0, 0);  // 8 x 8 pixels, from 14 to 22
    const int system = ParticleSystem_Create();
    ParticleSystem_CreateParticlesColour(system, 18, 18, type, 0xFF0000, 1);  // blue
    room_.Add(10, 10, 10)->i_spriteindex = sprites_[0];                       // red, 10..17, behind
    room_.Add(20, 20, 0)->i_spriteindex = sprites_[1];                        // green, 20..27, in front
    const int destBlend = GR_RenderStates().GetRenderState(eRS_DestBlend);
    const struct {
        float depth;
        uint32_t overRed, overGreen;
    } cases[] = {
        {5, 0x0000FFu, 0x00FF00u}, {10, 0x0000FFu, 0x00FF00u}, {11, 0xFF0000u, 0x00FF00u}, {-1, 0x0000FFu, 0x0000FFu}};
    for (const auto& c : cases) {
        ParticleSystem_Depth(system, c.depth);
        GR_Start_Frame();
        DrawRoom();
        const auto p = wftest::ReadBackBuffer();
        GR_End_Frame(true);
        EXPECT_EQ(At(p, 16, 16), c.overRed) << "depth " << c.depth;
        EXPECT_EQ(At(p, 21, 21), c.overGreen) << "depth " << c.depth;
        EXPECT_EQ(At(p, 19, 19), 0x0000FFu) << "depth " << c.depth;
    }
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_DestBlend), destBlend);
    EXPECT_EQ(GR_RenderStates().GetRenderState(eRS_AlphaBlendEnable), 1);
    Particle_Shutdown();
    Common_RandomSeed(seed);
}

}  // namespace
