// The vertex batch: which requests share a draw call, buffer sizes and reuse.
#include "Graphics_TestSupport.h"

namespace {

using wftest::GraphicsDevice;

class BatchTest : public ::testing::Test {
protected:
    GraphicsDevice dev_{ED3DBackend::Null, 64, 64};
    void SetUp() override {
        ASSERT_TRUE(dev_.ok());
        GR_Start_Frame();
        // Zeroed after the frame has started, so draws made by the start-up do not count.
        GR_BatchStats().drawCalls = 0;
    }
    void TearDown() override { GR_End_Frame(false); }
    static int Draws() {
        // The flush closes the batch still open; without it the last draw call would be missing
        // from the count.
        GraphicsFlush();
        return GR_BatchStats().drawCalls;
    }
};

// Items of a list are independent, so two requests can be joined into one draw. Joining two strips
// or fans would create primitives between them, so they need two draws.
TEST_F(BatchTest, ListsExtendStripsDoNot) {
    const struct {
        int kind;
        int count;
        int draws;
    } cases[] = {
        {ePrim_TriangleList, 3, 1},  {ePrim_LineList, 2, 1},    {ePrim_PointList, 1, 1},
        {ePrim_TriangleStrip, 4, 2}, {ePrim_TriangleFan, 4, 2}, {ePrim_LineStrip, 2, 2},
    };
    for (const auto& c : cases) {
        GR_BatchStats().drawCalls = 0;
        GR_Batch_AllocVerts(c.kind, nullptr, 16, c.count);
        GR_Batch_AllocVerts(c.kind, nullptr, 16, c.count);
        EXPECT_EQ(Draws(), c.draws) << "kind " << c.kind;
    }
}

TEST_F(BatchTest, KindTextureLayoutAndPendingStatesCloseTheBatch) {
    const int tex = GR_Texture_Create(4, 4, false);
    GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 16, 3);
    GR_Batch_AllocVerts(ePrim_TriangleList, GR_Texture_Get(tex), 24, 3);  // texture and layout differ
    GR_Batch_AllocVerts(ePrim_TriangleList, GR_Texture_Get(tex), 36, 3);  // layout differs
    GR_Batch_AllocVerts(ePrim_LineList, GR_Texture_Get(tex), 36, 2);      // kind differs
    // Each of the four requests differs from the one before it, so none can join its predecessor.
    EXPECT_EQ(Draws(), 4);

    GR_BatchStats().drawCalls = 0;
    GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 16, 3);
    GR_RenderStates().SetRenderState(eRS_SrcBlend, 2);  // differs from what was sent
    GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 16, 3);
    EXPECT_EQ(Draws(), 2);

    // Set and set back before the next request: nothing pending, the batch goes on.
    GR_BatchStats().drawCalls = 0;
    GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 16, 3);
    GR_RenderStates().SetRenderState(eRS_AlphaBlendEnable, 0);
    GR_RenderStates().SetRenderState(eRS_AlphaBlendEnable, 1);
    GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 16, 3);
    EXPECT_EQ(Draws(), 1);
}

TEST_F(BatchTest, AFlushWithoutABatchStillAppliesStates) {
    // No vertices are requested, so the changed state has no batch to travel with and must be sent
    // by the flush alone.
    GR_RenderStates().SetRenderState(eRS_CullMode, 2);
    EXPECT_NE(GR_RenderStates().dirty, 0u);
    GraphicsFlush();
    EXPECT_EQ(GR_RenderStates().dirty, 0u);
    DWORD cull = 0;
    GR_Device()->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
}

TEST_F(BatchTest, ShortPrimitivesDrawNothing) {
    // Five vertices make 5 / 3 = 1 triangle with two left over. A strip of n vertices makes n - 2
    // triangles, so two vertices make none and no draw call is issued.
    GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 16, 5);  // one triangle
    EXPECT_EQ(Draws(), 1);
    GR_BatchStats().drawCalls = 0;
    GR_Batch_AllocVerts(ePrim_TriangleStrip, nullptr, 16, 2);  // no triangle
    EXPECT_EQ(Draws(), 0);
}

TEST_F(BatchTest, BigRequestsGetABufferOfExactlyTheirSize) {
    // Capacity counts vertices, not bytes. 20000 exceeds the usual 16384, so the buffer is made to
    // fit; the small request after it has another stride and gets a buffer of the usual size.
    GR_Batch_AllocVerts(ePrim_PointList, nullptr, 24, 20000);
    EXPECT_EQ(GR_BatchPool().tail->capacity, 20000);
    EXPECT_EQ(GR_BatchPool().tail->stride, 24);
    GR_Batch_AllocVerts(ePrim_PointList, nullptr, 16, 10);
    EXPECT_EQ(GR_BatchPool().tail->capacity, 16384);
}

TEST_F(BatchTest, ReturnedVerticesAreContinuedFrom) {
    auto* a = static_cast<SVertexPC*>(GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 16, 30));
    // Giving back 27 of 30 leaves 3 in use, so the next request starts at a + 3 and brings the
    // total to 6.
    GR_Batch_ReturnVerts(27);
    auto* b = static_cast<SVertexPC*>(GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 16, 3));
    EXPECT_EQ(b, a + 3);
    EXPECT_EQ(GR_BatchPool().head->used, 6);
}

TEST_F(BatchTest, ABufferWaitsFourFramesBeforeItIsReused) {
    GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 16, 3);
    CDeviceVertexBuffer* first = GR_BatchPool().tail;
    int made = GR_BatchStats().buffersCreated;
    // The loop ends inside frame 4 with the first buffer still held back. The next frame, the
    // fifth after its use, must take it again without creating one.
    for (int frame = 0; frame < 4; ++frame) {
        GR_End_Frame(false);
        GR_Start_Frame();
        GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 16, 3);
    }
    // Frames 1..4 each needed another buffer: the first was used in frame 0.
    EXPECT_GT(GR_BatchStats().buffersCreated, made);
    made = GR_BatchStats().buffersCreated;
    GR_End_Frame(false);
    GR_Start_Frame();
    GR_Batch_AllocVerts(ePrim_TriangleList, nullptr, 16, 3);
    EXPECT_EQ(GR_BatchStats().buffersCreated, made);
    // An unchanged creation count could also come from reusing some other buffer; the flag on the
    // first one shows that it was the one taken.
    EXPECT_NE(first->flags & CDeviceVertexBuffer::kUsedThisFrame, 0u);
}

}  // namespace
