// The 3D primitive list (early sends that continue strips and fans), the
// shapes built through it, and models: their items, recordings, recolouring
// and text format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/Draw_Colour.h"
#include "graphics/Graphics_TestSupport.h"
#include "graphics/Model_3D.h"
#include "graphics/Prim3D_Main.h"
#include "graphics/RenderState_Workers.h"

namespace {

// Keeps every primitive sent while it is the recording target.
struct Sends : I3DRecordingTarget {
    // The vertices are copied out of the pointer handed to Add, so a test can look at them after
    // the list has been ended or filled again.
    struct Send {
        int kind;
        std::vector<SVertexPNCT> v;
    };
    std::vector<Send> sends;
    // Being the target is tied to the object's lifetime. The destructor sets the target to null,
    // not back to an earlier one, so two of these must not overlap: the first to go would also cut
    // off the other. That is why the tests give each its own scope.
    Sends() { GR_3D_SetRecordingTarget(this); }
    ~Sends() override { GR_3D_SetRecordingTarget(nullptr); }
    void Add(int kind, const SVertexPNCT* v, int n) override { sends.push_back({kind, {v, v + n}}); }
    // The sizes in the order of sending, so one comparison checks how a list was split as well as
    // how often it was sent; nothing sent gives an empty vector.
    std::vector<int> Counts() const {
        std::vector<int> c;
        for (const Send& s : sends) c.push_back(int(s.v.size()));
        return c;
    }
};

class Prim3D : public ::testing::Test {
protected:
    wftest::GraphicsDevice dev_{ED3DBackend::Null, 64, 48};
    void SetUp() override {
        ASSERT_TRUE(dev_.ok());
        GR_ResetDrawColour();
    }
    // Models and the draw colour outlive a single test, and the slot test below expects its first
    // model to get number 0. This runs before dev_ is destroyed, so the models are freed while the
    // device still exists.
    void TearDown() override {
        GR_Model_FreeAll();
        GR_ResetDrawColour();
    }
};

TEST_F(Prim3D, FullListsAreSentInPiecesThatDrawTheSamePicture) {
    {
        Sends s;
        GR_3D_PrimitiveBegin(ePrim_TriangleList, -1);
        // 999 is a multiple of 3, so no triangle is cut in two: 333 + 333 + 167 triangles make the
        // 833 that 2499 vertices describe.
        for (int i = 0; i < 2499; ++i) GR_3D_Vertex(float(i), 0, 0);
        GR_3D_PrimitiveEnd();
        EXPECT_EQ(s.Counts(), (std::vector<int>{999, 999, 501}));
    }
    {
        Sends s;  // a strip of 1001: 1000, then the last two of those and the 1001st
        GR_3D_PrimitiveBegin(ePrim_TriangleStrip, -1);
        for (int i = 0; i < 1001; ++i) GR_3D_Vertex(float(i), 0, 0);
        GR_3D_PrimitiveEnd();
        ASSERT_EQ(s.Counts(), (std::vector<int>{1000, 3}));
        EXPECT_EQ(s.sends[1].v[0].x, 998);
        EXPECT_EQ(s.sends[1].v[1].x, 999);
        EXPECT_EQ(s.sends[1].v[2].x, 1000);
    }
    {
        Sends s;  // an odd count sent: the second-last twice keeps the winding
        GR_3D_PrimitiveBegin(ePrim_TriangleStrip, -1);
        // Exactly 1000 vertices make a single send. No piece holding only carried-over vertices
        // may follow it, which is why the counts below go straight on to the fan.
        for (int i = 0; i < 1000; ++i) GR_3D_Vertex(float(i), 0, 0);
        GR_3D_PrimitiveEnd();  // not cleared: the list still holds the 1000
        GR_3D_PrimitiveBegin(ePrim_TriangleFan, -1);
        for (int i = 0; i < 1002; ++i) GR_3D_Vertex(float(i), 0, 0);
        GR_3D_PrimitiveEnd();
        // The fan's 1002 vertices describe 1000 triangles: 998 in the first send and 2 in the
        // second, whose four vertices are numbers 0, 999, 1000 and 1001.
        ASSERT_EQ(s.Counts(), (std::vector<int>{1000, 1000, 4}));
        const auto& fan = s.sends[2].v;  // the centre, the last sent, then the rest
        EXPECT_EQ(fan[0].x, 0);
        EXPECT_EQ(fan[1].x, 999);
        EXPECT_EQ(fan[3].x, 1001);
    }
}

TEST_F(Prim3D, VerticesFollowTheDrawColourUnlessGivenTheirOwn) {
    Sends s;
    GR_SetColour(0x00FF00);
    GR_3D_PrimitiveBegin(ePrim_PointList, -1);
    GR_3D_VertexColour(0, 0, 0, 0x000000, 1);
    GR_3D_VertexNormalTexture(1, 2, 3, 0, 0, 1, 0.5f, 0.25f);
    GR_3D_PrimitiveEnd();
    ASSERT_EQ(s.Counts(), (std::vector<int>{2}));
    EXPECT_EQ(s.sends[0].v[0].colour, 0xFF010000u);  // alpha 255, red 1 marks an own colour
    // Green leaves the lowest red bit (0x00010000) clear, and that is what tells this vertex from
    // the one before it, which was given black and came out with that bit set.
    EXPECT_EQ(s.sends[0].v[1].colour, 0xFF00FF00u & ~1u);
    EXPECT_EQ(s.sends[0].v[1].u, 0.5f);
    EXPECT_EQ(s.sends[0].v[1].nz, 1.0f);
}

TEST_F(Prim3D, ShapesClampTheirStepsAndKeepTheRepeatFlag) {
    // Off before the first shape, so one that switched repeating on for its own drawing and did
    // not put it back would fail the check in the loop.
    GR_Texture_SetRepeat(false);
    struct Case {
        const char* name;
        void (*draw)();
        std::vector<int> counts;
    };
    // With n steps a cap takes n + 2 vertices and a side 2 * (n + 1), the first pair being
    // repeated to close the ring. Three steps give 5, 8 and 5; 128 give 258; the cone with 4 gives
    // a side of 10 and a base of 6. A block is 6 faces of 2 triangles, 36 vertices. A wall without
    // length has no direction to take a normal from and sends nothing.
    const Case cases[] = {
        {"closed cylinder of 2 steps uses 3",
         [] { GR_3D_DrawCylinder(0, 0, 0, 10, 10, 10, -1, 1, 1, true, 2); },
         {5, 8, 5}},
        {"open cylinder of 500 steps uses 128",
         [] { GR_3D_DrawCylinder(0, 0, 0, 10, 10, 10, -1, 1, 1, false, 500); },
         {258}},
        {"closed cone", [] { GR_3D_DrawCone(0, 0, 0, 10, 10, 10, -1, 1, 1, true, 4); }, {10, 6}},
        {"ellipsoid of 4 steps: two rings", [] { GR_3D_DrawEllipsoid(0, 0, 0, 10, 10, 10, -1, 1, 1, 4); }, {10, 10}},
        {"block", [] { GR_3D_DrawBlock(0, 0, 0, 10, 10, 10, -1, 1, 1); }, {36}},
        {"wall", [] { GR_3D_DrawWall(0, 0, 0, 10, 0, 10, -1, 1, 1); }, {4}},
        {"wall without length", [] { GR_3D_DrawWall(5, 5, 0, 5, 5, 10, -1, 1, 1); }, {}},
        {"floor", [] { GR_3D_DrawFloor(0, 0, 0, 10, 10, 0, -1, 1, 1); }, {4}},
    };
    for (const Case& c : cases) {
        // A new object for each case starts the counts at zero and gives up the target before the
        // next one takes it.
        Sends s;
        c.draw();
        EXPECT_EQ(s.Counts(), c.counts) << c.name;
        EXPECT_FALSE(GR_Texture_GetRepeat()) << c.name;
    }
    Sends s;  // the wall's normal lies flat, to the right of its direction
    // The wall runs along +y, so its normal is +x. Vertex 2 is the corner where both texture
    // repeats arrive in full.
    GR_3D_DrawWall(0, 0, 0, 0, 10, 5, -1, 2, 3);
    ASSERT_EQ(s.sends.size(), 1u);
    EXPECT_FLOAT_EQ(s.sends[0].v[0].nx, 1.0f);
    EXPECT_FLOAT_EQ(s.sends[0].v[2].u, 2.0f);
    EXPECT_FLOAT_EQ(s.sends[0].v[2].v, 3.0f);
}

// Serves any item kind, not just plain vertices; the length of the list becomes the item's value
// count. The values live only until the call returns.
void AddVertex(int model, int kind, std::vector<double> values) {
    GR_Model_AddItem(model, kind, values.data(), int(values.size()));
}

TEST_F(Prim3D, ModelRecordingsTurnStripsAndFansIntoTriangles) {
    const int m = GR_Model_Create();
    const double strip[] = {ePrim_TriangleStrip};
    GR_Model_AddItem(m, eModel_PrimitiveBegin, strip, 1);
    for (int i = 0; i < 5; ++i) AddVertex(m, eModel_Vertex, {double(i), 0, 0});
    GR_Model_AddItem(m, eModel_PrimitiveEnd, nullptr, 0);
    GR_Model_AddItem(m, eModel_PrimitiveBegin, strip, 1);
    for (int i = 0; i < 2; ++i) AddVertex(m, eModel_Vertex, {double(i), 0, 0});
    GR_Model_AddItem(m, eModel_PrimitiveEnd, nullptr, 0);
    const double lineStrip[] = {ePrim_LineStrip};
    GR_Model_AddItem(m, eModel_PrimitiveBegin, lineStrip, 1);
    for (int i = 0; i < 4; ++i) AddVertex(m, eModel_Vertex, {double(i), 0, 0});
    GR_Model_AddItem(m, eModel_PrimitiveEnd, nullptr, 0);
    GR_Model_Draw(m, 0, 0, 0, -1);
    // The second argument is the texture value the model was drawn with, the third picks the list:
    // 0 triangles, 1 lines, 2 points. A draw has to come first, as it makes the recording.
    const auto* triangles = GR_Model_Recorded(m, -1, 0);
    ASSERT_NE(triangles, nullptr);
    ASSERT_EQ(triangles->size(), 9u);                    // 5 strip vertices: 3 triangles; 2: none
    const float order[9] = {0, 1, 2, 3, 2, 1, 2, 3, 4};  // every second triangle turned round
    for (int i = 0; i < 9; ++i) EXPECT_EQ((*triangles)[size_t(i)].x, order[i]) << i;
    // Four line strip vertices give the segments 0-1, 1-2 and 2-3, each stored with both its ends.
    EXPECT_EQ(GR_Model_Recorded(m, -1, 1)->size(), 6u);
    EXPECT_EQ(GR_Model_Recorded(m, -1, 2)->size(), 0u);
    GR_Model_Draw(m, 0, 0, 0, 7);  // another texture value: another recording
    // The position is no part of a recording's identity: this draw at x = 5 uses the one made for
    // texture -1, so two remain, for -1 and 7.
    GR_Model_Draw(m, 5, 0, 0, -1);
    EXPECT_EQ(GR_Model_RecordingCount(m), 2);
}

TEST_F(Prim3D, ANewDrawColourRecoloursOnlyVerticesThatFollowIt) {
    const int m = GR_Model_Create();
    const double list[] = {ePrim_PointList};
    GR_Model_AddItem(m, eModel_PrimitiveBegin, list, 1);
    AddVertex(m, eModel_Vertex, {0, 0, 0});
    AddVertex(m, eModel_VertexColour, {1, 0, 0, 0x0000FF, 1});
    GR_Model_AddItem(m, eModel_PrimitiveEnd, nullptr, 0);
    // A second model in which no vertex follows the draw colour, so a new colour must leave its
    // recording as it was.
    const int own = GR_Model_Create();
    GR_Model_AddItem(own, eModel_PrimitiveBegin, list, 1);
    AddVertex(own, eModel_VertexColour, {1, 0, 0, 0x0000FF, 1});
    GR_Model_AddItem(own, eModel_PrimitiveEnd, nullptr, 0);

    GR_SetColour(0xFF0000);  // blue
    GR_Model_Draw(m, 0, 0, 0, -1);
    GR_Model_Draw(own, 0, 0, 0, -1);
    GR_SetColour(0x00FF00);  // green
    GR_Model_Draw(m, 0, 0, 0, -1);
    GR_Model_Draw(own, 0, 0, 0, -1);
    // The green draw changed the colours inside the existing recording instead of adding one for
    // each draw colour.
    EXPECT_EQ(GR_Model_RecordingCount(m), 1);
    const auto& points = *GR_Model_Recorded(m, -1, 2);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].colour, 0xFF00FF00u & ~1u);
    EXPECT_EQ(points[1].colour, 0xFFFF0000u);  // red with its marking bit, kept
    const auto& kept = *GR_Model_Recorded(own, -1, 2);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].colour, 0xFFFF0000u);
}

TEST_F(Prim3D, ModelFilesRoundTripAndLoadLeniently) {
    const int m = GR_Model_Create();
    const double cylinder[] = {0, 0, 0, 10, 10, 20, 1, 2, 1, 24};
    GR_Model_AddItem(m, eModel_Cylinder, cylinder, 10);
    // Only five values are given; the saved line is filled up with zeros to ten. 0xFF8040 is
    // written in decimal as 16744512.0000, which is wider than its column, so just the separating
    // space keeps it apart from its neighbour.
    AddVertex(m, eModel_VertexColour, {1.5, -2, 3, 0xFF8040, 0.5});
    std::string text;
    ASSERT_TRUE(GR_Model_Save(m, &text));
    EXPECT_EQ(text,
              "100\r\n2\r\n"
              "11     0.0000     0.0000     0.0000    10.0000    10.0000    20.0000     1.0000     2.0000     1.0000"
              "    24.0000\r\n"
              "3     1.5000    -2.0000     3.0000 16744512.0000     0.5000     0.0000     0.0000     0.0000     0.0000"
              "     0.0000\r\n");
    const int copy = GR_Model_Create();
    ASSERT_TRUE(GR_Model_Load(copy, text.data(), text.size()));
    ASSERT_EQ(GR_Model_ItemCount(copy), 2);
    // The text holds every value as a decimal number, but steps, the closed flag and colours come
    // back as integers, coordinates as floats. The item kind decides which member is valid.
    EXPECT_EQ(GR_Model_Item(copy, 0)->values[9].i, 24);
    EXPECT_EQ(GR_Model_Item(copy, 0)->values[8].i, 1);
    EXPECT_EQ(GR_Model_Item(copy, 1)->values[3].i, 0xFF8040);
    EXPECT_FLOAT_EQ(GR_Model_Item(copy, 1)->values[0].f, 1.5f);
    {
        Sends s;  // the loaded cylinder draws closed with 24 steps
        GR_Model_Draw(copy, 0, 0, 0, -1);
        // Each cap is 24 triangles and the side 48, two for each step, so 288 vertices in all.
        EXPECT_EQ(GR_Model_Recorded(copy, -1, 0)->size(), size_t(3 * 24 + 3 * 48 + 3 * 24));
    }

    const struct {
        const char* text;
        bool ok;
        int items;
    } cases[] = {
        {"100\n1\n2 1 2 3 0 0 0 0 0 0 0", true, 1},  // last line without a break
        {"\r\n\r\n100\r\r\n1\n\n6 1 2 3 0 0 1 0 0 0 0\n", true, 1},
        {"101\n1\n2 1 2 3 0 0 0 0 0 0 0\n", false, 0},  // wrong version: empty
        {"100\n5\n2 1 2 3 0 0 0 0 0 0 0\n", true, 1},   // fewer lines than announced
        {"100\n-3\n", true, 0},
        {"100\n2000000000\n0 1e30 0 0 0 0 0 0 0 0 0\n11 0 0 0 1 1 1 1 1 nan inf\n", true, 2},  // no huge block
        {"", false, 0},
    };
    for (const auto& c : cases) {
        // Each case loads into the same model, so a refused text must also remove the items left
        // by the case before.
        EXPECT_EQ(GR_Model_Load(copy, c.text, std::char_traits<char>::length(c.text)), c.ok) << c.text;
        EXPECT_EQ(GR_Model_ItemCount(copy), c.items) << c.text;
        // The draw that ended the previous pass made a recording; loading has to drop it, or the
        // old shape would still be drawn.
        EXPECT_EQ(GR_Model_RecordingCount(copy), 0) << c.text;
        GR_Model_Draw(copy, 0, 0, 0, -1);  // whatever was read draws without harm
    }
}

TEST_F(Prim3D, ModelSlotsAreReusedAndMissingModelsIgnored) {
    EXPECT_EQ(GR_Model_Create(), 0);
    EXPECT_EQ(GR_Model_Create(), 1);
    EXPECT_EQ(GR_Model_Create(), 2);
    GR_Model_Destroy(0);
    // The lowest free slot is taken first: 0 again, not 3.
    EXPECT_EQ(GR_Model_Create(), 0);
    GR_Model_Destroy(1);
    const double v[] = {1, 2, 3};
    // A slot freed just now, a negative number and one past the end must all act alike.
    for (int bad : {1, -1, 99}) {
        GR_Model_AddItem(bad, eModel_Vertex, v, 3);
        GR_Model_Draw(bad, 0, 0, 0, -1);
        std::string text;
        EXPECT_FALSE(GR_Model_Save(bad, &text));
        EXPECT_FALSE(GR_Model_Load(bad, "100\n0\n", 6));
        // -1 sets a missing model apart from an existing one without items, which answers 0.
        EXPECT_EQ(GR_Model_ItemCount(bad), -1);
    }
}

}  // namespace
