// The vertex-format and vertex-buffer builtins as game code calls them:
// format layouts, the builder's checks and reports, the bytes the checked and
// release-mode writers leave, the round trip through byte buffers, and
// submitted buffers drawn on OpenGL and read back.
// Element types by number: 1 float1, 2 float2, 3 float3, 4 float4, 5 colour,
// 6 ubyte4; primitive kinds: 4 triangle list, 6 triangle fan.
#include <gtest/gtest.h>

#include <cstring>

#include "builtins/Script_Builtins_Fixture.h"
#include "foundation/MemoryManager.h"
#include "graphics/Graphics_Builtins.h"
#include "graphics/Graphics_TestSupport.h"
#include "graphics/Vertex_Buffer.h"
#include "graphics/Vertex_Format.h"

namespace {

class VertexBuiltins : public ScriptBuiltins {
protected:
    void SetUp() override {
        ScriptBuiltins::SetUp();
        if (vmtest::FunctionId("vertex_begin") < 0) VertexBuffer_RegisterBuiltins();
        if (vmtest::FunctionId("vertex_format_begin") < 0) VertexFormat_RegisterBuiltins();
        FreeVertexState();
    }
    void TearDown() override {
        FreeVertexState();
        ScriptBuiltins::TearDown();
    }
    static void FreeVertexState() {
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
    }
    // Runs a source and answers the last report ("" for none), ready for the next.
    std::string Report(const std::string& source) {
        Code_Error_Reset();
        errors.Rearm();
        RunSource(source);
        std::string message = errors.LastMessage();
        errors.Rearm();
        Code_Error_Reset();
        return message;
    }
};

// A position-then-colour format in f and a fresh buffer in vb.
constexpr const char* kPosColour =
    "vertex_format_begin(); vertex_format_add_position(); vertex_format_add_colour(); f = vertex_format_end();"
    "vb = vertex_create_buffer();";

TEST_F(VertexBuiltins, FormatsLayTheirElementsOutInOrder) {
    struct Case {
        const char* adds;
        int stride;
        std::vector<int> offsets;
    };
    const Case cases[] = {
        {"vertex_format_add_position(); vertex_format_add_colour();", 12, {0, 8}},
        {"vertex_format_add_position_3d(); vertex_format_add_normal(); vertex_format_add_colour(); "
         "vertex_format_add_textcoord();",
         36,
         {0, 12, 24, 28}},
        {"vertex_format_add_custom(1, 5); vertex_format_add_custom(2, 6); vertex_format_add_custom(3, 7); "
         "vertex_format_add_custom(4, 8); vertex_format_add_custom(5, 2); vertex_format_add_custom(6, 14);",
         48,
         {0, 4, 12, 24, 40, 44}},
    };
    for (const Case& c : cases) {
        const int id = int(RunReal(std::string("vertex_format_begin();") + c.adds + "return vertex_format_end();"));
        const CVertexFormat* format = VertexFormat_Get(id);
        ASSERT_NE(format, nullptr) << c.adds;
        EXPECT_TRUE(id & kVertexFormatIdBit);
        EXPECT_EQ(format->stride, c.stride) << c.adds;
        ASSERT_EQ(format->count, int(c.offsets.size()));
        for (int i = 0; i < format->count; ++i) {
            EXPECT_EQ(format->offsets[i], c.offsets[size_t(i)]) << c.adds << " element " << i;
            EXPECT_EQ(format->bits[i], 1u << i);
        }
        EXPECT_EQ(format->mask, (1u << format->count) - 1);
        EXPECT_EQ(VertexFormat_Get(id & ~kVertexFormatIdBit), nullptr);  // the id bit is required
    }
    // A deleted format's slot is the next format's.
    EXPECT_EQ(RunReal("vertex_format_begin(); vertex_format_add_position(); a = vertex_format_end();"
                      "vertex_format_begin(); vertex_format_add_position(); b = vertex_format_end();"
                      "vertex_format_delete(a); vertex_format_begin(); vertex_format_add_colour();"
                      "return (vertex_format_end() == a) + (b == a + 1) * 10;"),
              11);
    EXPECT_EQ(errors.LastMessage(), "");
}

TEST_F(VertexBuiltins, FormatMisuseIsReportedAndChangesNothing) {
    const char* cases[][2] = {
        {"vertex_format_add_position();", "vertex_format_add_position(): haven't started a new format."},
        {"vertex_format_end();", "vertex_format_end(): Can't end format, you haven't started one yet."},
        {"vertex_format_begin(); vertex_format_begin();",
         "vertex_format_begin(): Can't start a new format, still creating another one."},
        {"vertex_format_begin(); for (i = 0; i < 33; i += 1) vertex_format_add_normal();",
         "vertex_format_add_normal(): Too many elements"},
        {"vertex_format_begin(); vertex_format_add_custom(7, 1);", "vertex_format_add_custom(): illegal types"},
        {"vertex_format_begin(); vertex_format_add_custom(1, 15);", "vertex_format_add_custom(): illegal usage"},
        // Reported, and the call goes on (here to refuse the type).
        {"vertex_format_begin(); vertex_format_add_custom(\"1\", 1);", "vertex_format_add_custom(): illegal types"},
        {"vertex_format_delete(\"x\");", "vertex_format_delete(): Illegal argument type"},
    };
    for (const auto& c : cases) {
        VertexFormat_Reset();
        EXPECT_NE(Report(c[0]).find(c[1]), std::string::npos) << c[0];
    }
    EXPECT_NE(errors.Output().find("vertex_format_add_custom(): incorrect formats."), std::string::npos);
    // 32 elements fit; the 33rd is refused and the format stays as it was.
    VertexFormat_Reset();
    Report("vertex_format_begin(); for (i = 0; i < 33; i += 1) vertex_format_add_custom(1, 5);");
    ASSERT_NE(GR_VertexFormatBuilder().format, nullptr);
    EXPECT_EQ(GR_VertexFormatBuilder().format->count, 32);
    EXPECT_EQ(GR_VertexFormatBuilder().format->stride, 128);
    VertexFormat_Reset();
    EXPECT_EQ(GR_VertexFormatBuilder().format, nullptr);
}

TEST_F(VertexBuiltins, BuilderChecksEveryStepWithItsReport) {
    const char* cases[][2] = {
        {"vertex_position(vb, 1, 2);", "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
        {"vertex_position(99, 1, 2);", "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_position(vb, \"a\", 2);", "VERTEX BUILDER: Illegal argument type"},
        {"vertex_begin(vb, f); vertex_position(vb, 1, 2); vertex_position(vb, 1, 2);",
         "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"},
        {"vertex_begin(vb, f); vertex_normal(vb, 0, 0, 1);",
         "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
        {"vertex_begin(vb, f); vertex_float2(vb, 0, 0); vertex_float2(vb, 0, 0);",
         "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"},
        {"vertex_begin(vb, f); vertex_position(vb, 1, 2); vertex_end(vb);",
         "vertex_end: Must finish writing vertex before end."},
        {"vertex_begin(vb, f & 255);", "vertex_create_buffer: Illegal vertex format specified"},
        {"vertex_begin(vb + 1, f);", "vertex_begin: Illegal vertex buffer specified."},
        {"vertex_begin(vb, f); vertex_submit(vb, 4, -1);",
         "vertex_submit: Must finish with vertex_end() before submitting."},
        {"vertex_submit(vb, 4, -1);", "vertex_submit: Must finish with vertex_end() before submitting."},
        {"vertex_begin(vb, f); vertex_end(vb); vertex_submit(vb, 6, -1);", "vertex_submit: Primitive type error."},
        {"vertex_begin(vb, f); vertex_end(vb); vertex_submit(vb, 4, \"t\");", "vertex_submit: Illegal argument type"},
        {"vertex_begin(vb, f); vertex_freeze(vb);", "vertex_freeze: must end the vertex builder first"},
        {"vertex_freeze(vb);", "vertex_freeze: must end the vertex builder first"},
        {"vertex_delete_buffer(vb); vertex_delete_buffer(vb);",
         "vertex_delete_buffer: Invalid vertex buffer specified"},
        {"vertex_get_number(vb + 5);", "vertex_get_number: specified vertex buffer doesn't exists"},
        {"vertex_get_buffer_size(-1);", "Vertex Buffer index is out of range"},
    };
    for (const auto& c : cases) {
        FreeVertexState();
        EXPECT_NE(Report(std::string(kPosColour) + c[0]).find(c[1]), std::string::npos) << c[0];
    }
}

TEST_F(VertexBuiltins, CheckedWritersMatchElementsAndGrowTheBlock) {
    // Colour before position is matched to its element; the bytes sit in format order.
    EXPECT_EQ(RunReal(std::string(kPosColour) +
                      "vertex_begin(vb, f); vertex_colour(vb, 255, 0.5); vertex_position(vb, 1.5, -2);"
                      "vertex_argb(vb, 4278255360); vertex_position(vb, 3, 4); vertex_end(vb);"
                      "return vertex_get_number(vb);"),
              2);
    EXPECT_EQ(errors.LastMessage(), "");
    const CVertexBuffer* vb = VertexBuffer_Get(0);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->used, 24);
    float xy[2];
    uint32_t colour[2];
    std::memcpy(xy, vb->data, 8);
    std::memcpy(&colour[0], vb->data + 8, 4);
    std::memcpy(&colour[1], vb->data + 20, 4);
    EXPECT_EQ(xy[0], 1.5f);
    EXPECT_EQ(xy[1], -2.0f);
    EXPECT_EQ(colour[0], 0x7FFF0000u);  // red at half alpha as 0xAARRGGBB
    EXPECT_EQ(colour[1], 0xFF00FF00u);  // stored as given

    // Sizes: 32768 by default, the ext form at least 256; the block grows by
    // half its size plus one vertex when a vertex does not fit.
    EXPECT_EQ(RunReal("return vertex_get_buffer_size(vertex_create_buffer());"), 32768);
    EXPECT_EQ(RunReal("return vertex_get_buffer_size(vertex_create_buffer_ext(10));"), 256);
    EXPECT_EQ(RunReal("return vertex_get_buffer_size(vertex_create_buffer_ext(-5));"), 256);
    EXPECT_EQ(RunReal("return vertex_get_buffer_size(vertex_create_buffer_ext(1000));"), 1000);
    EXPECT_EQ(RunReal("vertex_format_begin(); vertex_format_add_custom(6, 5); u = vertex_format_end();"
                      "b = vertex_create_buffer_ext(0); vertex_begin(b, u);"
                      "for (i = 0; i < 65; i += 1) vertex_ubyte4(b, 257, -1, 2.9, i); vertex_end(b);"
                      "return vertex_get_buffer_size(b) * 1000 + vertex_get_number(b);"),
              388065);
    const CVertexBuffer* bytes = VertexBuffer_Get(5);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->data[256], 1);     // 257 & 255
    EXPECT_EQ(bytes->data[257], 0xFF);  // -1
    EXPECT_EQ(bytes->data[258], 2);     // truncated
    EXPECT_EQ(bytes->data[259], 64);
    EXPECT_EQ(errors.LastMessage(), "");
}

// A buffer takes its block at its first write, so that buffers made and not
// used cost little; the live buffers and the bytes of all blocks are bounded,
// and deleting makes room again. Past the count a creation answers -1 with
// one line on the debug console, given once until a buffer is deleted (a game
// that makes buffers every frame is told once, not at every call); past the
// bytes, the fatal report.
TEST_F(VertexBuiltins, BuffersAreBoundedAndCostNothingUntilWritten) {
    DebugConsoleCapture debug;
    const std::string refused =
        "vertex_create_buffer: too many vertex buffers (at most 1002 at a time); creations answer -1 until one is "
        "deleted\n";
    auto refusalLines = [&] {
        size_t n = 0;
        for (size_t at = debug.Text().find(refused); at != std::string::npos; at = debug.Text().find(refused, at + 1))
            ++n;
        return n;
    };
    const int64_t before = MemoryManager::BytesInUse();
    EXPECT_EQ(RunReal("for (i = 0; i < 1000; i += 1) vertex_create_buffer(); return i;"), 1000);
    EXPECT_EQ(errors.LastMessage(), "");
    EXPECT_LT(MemoryManager::BytesInUse() - before, 64 * 1024) << "1000 unused buffers of 32768 bytes";
    EXPECT_EQ(VertexBuffer_Bytes(), 0);
    EXPECT_EQ(RunReal("return vertex_get_buffer_size(999);"), 32768) << "the size asked for, before any block";
    EXPECT_EQ(
        RunReal(std::string(kPosColour) + "vertex_begin(vb, f); vertex_position(vb, 1, 2);"
                                          "vertex_colour(vb, 255, 1); vertex_end(vb); return vertex_get_number(vb);"),
        1);
    EXPECT_EQ(VertexBuffer_Bytes(), 32768);

    const SVertexBufferLimits saved = VertexBuffer_Limits();
    VertexBuffer_SetLimits({1002, 40000});
    struct {
        const char* source;
        const char* report;  // "" for none
        size_t lines;        // refusal lines on the debug console so far
    } cases[] = {
        {"b = vertex_create_buffer();", "", 0},
        {"c = vertex_create_buffer();", "", 1},
        {"c = vertex_create_buffer_ext(100);", "", 1},
        {"for (i = 0; i < 4000; i += 1) c = vertex_create_buffer();", "", 1},
        {"vertex_delete_buffer(5); c = vertex_create_buffer_ext(8000);", "", 1},
        // 32768 + 8000 bytes would pass 40000: the block of c is not made.
        {"vertex_begin(c, f); vertex_position(c, 1, 2);",
         "VERTEX BUILDER: vertex buffer too large (at most 1073741824 bytes in one buffer, 40000 bytes in all of "
         "them)",
         1},
        {"vertex_delete_buffer(vb); vertex_begin(c, f); vertex_position(c, 1, 2); vertex_colour(c, 255, 1);"
         "vertex_end(c);",
         "", 1},
    };
    for (const auto& c : cases) {
        const std::string report = Report(std::string(c.source));
        if (*c.report == '\0')
            EXPECT_EQ(report, "") << c.source;
        else
            EXPECT_NE(report.find(c.report), std::string::npos) << c.source << "\n" << report;
        EXPECT_EQ(refusalLines(), c.lines) << c.source;
    }
    EXPECT_EQ(VertexBuffer_Count(), 1001);
    EXPECT_EQ(VertexBuffer_Bytes(), 8000);
    // Past the count a creation is refused, not fatal: it answers -1 and the
    // code after it runs.
    Code_Error_Reset();
    errors.Rearm();
    const size_t outputBefore = errors.Output().size();
    EXPECT_EQ(RunReal("d = vertex_create_buffer(); e = vertex_create_buffer(); return e * 10 + (d >= 0);"), -9);
    const std::string out = errors.Output().substr(outputBefore);
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_EQ(refusalLines(), 2u) << "told again after a buffer was deleted";
    errors.Rearm();
    Code_Error_Reset();
    VertexBuffer_SetLimits(saved);
}

TEST_F(VertexBuiltins, ReleaseModeAppendsElementsInCallOrder) {
    RunSource(std::string(kPosColour) + "vertex_begin(vb, f);");
    Code_Function_SetChecked(false);
    // No matching: the colour goes first because it is written first.
    EXPECT_EQ(RunReal("vertex_colour(vb, 65280, 1); vertex_position(vb, 5, 6); vertex_normal(vb, 1, 2, 3);"
                      "vertex_position(99, 0, 0); return vertex_get_number(vb);"),
              1);
    Code_Function_SetChecked(true);
    const CVertexBuffer* vb = VertexBuffer_Get(0);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->used, 24);  // 4 + 8 + 12
    uint32_t colour;
    float x;
    std::memcpy(&colour, vb->data, 4);
    std::memcpy(&x, vb->data + 4, 4);
    EXPECT_EQ(colour, 0xFF00FF00u);
    EXPECT_EQ(x, 5.0f);
    EXPECT_EQ(vb->elementsWritten, 1);  // the normal began a second vertex
    EXPECT_EQ(errors.LastMessage(), "");
}

TEST_F(VertexBuiltins, VerticesRoundTripThroughByteBuffers) {
    const std::string three = std::string(kPosColour) +
                              "vertex_begin(vb, f); for (i = 0; i < 3; i += 1) { vertex_position(vb, i, i * 10);"
                              "vertex_argb(vb, 4278190080 + i); } vertex_end(vb);";
    // Vertices out to a buffer and back give the same bytes and count.
    EXPECT_EQ(
        RunReal(
            three +
            "b = buffer_create_from_vertex_buffer(vb, 1, 1);"
            "v2 = vertex_create_buffer_from_buffer(b, f);"
            "return buffer_get_size(b) * 100 + vertex_get_number(v2) * 10 + buffer_peek(b, 12 + 8, 5) - 4278190080;"),
        3631);
    const CVertexBuffer* a = VertexBuffer_Get(0);
    const CVertexBuffer* b = VertexBuffer_Get(1);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_EQ(b->used, 36);
    EXPECT_EQ(std::memcmp(a->data, b->data, 36), 0);
    EXPECT_EQ(b->format, a->format);
    EXPECT_EQ(errors.LastMessage(), "");

    struct Case {
        const char* source;
        double want;
    };
    const Case cases[] = {
        // From vertex 1, five asked: cut to the two that remain.
        {"b = buffer_create_from_vertex_buffer_ext(vb, 0, 1, 1, 5); return buffer_get_size(b) * 10 + buffer_peek(b, 0, "
         "8);",
         241},
        // Copied into a grow buffer at an offset, which grows it.
        {"d = buffer_create(4, 1, 1); buffer_copy_from_vertex_buffer(vb, 2, 1, d, 4); return buffer_get_size(d) * 10 + "
         "buffer_peek(d, 4, 8);",
         162},
        // A 100-byte buffer holds 8 whole vertices of 12 bytes.
        {"b = buffer_create(100, 0, 1); buffer_poke(b, 99, 1, 7); return "
         "vertex_get_number(vertex_create_buffer_from_buffer(b, f));",
         8},
        // From a wrapping buffer the offset wraps and the copy goes on at its
        // start, for the source's size; the rest stays zero.
        {"b = buffer_create(8, 2, 1); buffer_poke(b, 0, 8, 42); v = vertex_create_buffer_from_buffer_ext(b, f, 12, 2);"
         "c = buffer_create_from_vertex_buffer(v, 1, 1); return buffer_peek(c, 4, 8) * 100 + buffer_peek(c, 12, 8) + "
         "buffer_get_size(c) / 1000;",
         4200.024},
        // From any other the copy stops at its end and the rest is zero.
        {"b = buffer_create(8, 0, 1); buffer_poke(b, 4, 8, 9); v = vertex_create_buffer_from_buffer_ext(b, f, 4, 2);"
         "c = buffer_create_from_vertex_buffer(v, 1, 1); return buffer_peek(c, 0, 8) * 10 + buffer_peek(c, 12, 8);",
         90},
    };
    for (const Case& c : cases) {
        FreeVertexState();
        Clean();
        EXPECT_NEAR(RunReal(three + c.source), c.want, 1e-9) << c.source;
        EXPECT_EQ(errors.LastMessage(), "") << c.source;
    }

    const char* reports[][2] = {
        {"buffer_create_from_vertex_buffer(vb + 7, 1, 1);",
         "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer(vertex_create_buffer(), 1, 1);",
         "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
        {"buffer_create_from_vertex_buffer(vb, 1, 0);", "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer_ext(vb, 1, 1, 0, 0);",
         "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
        {"buffer_create_from_vertex_buffer_ext(vb, 1, 1, 3, 1);",
         "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {"buffer_copy_from_vertex_buffer(vb, 0, 1, 99, 0);",
         "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
        {"buffer_copy_from_vertex_buffer(vb + 7, 0, 1, 0, 0);",
         "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
        {"vertex_create_buffer_from_buffer(99, f);",
         "vertex_create_buffer_from_buffer: specified buffer doesn't exists"},
        {"vertex_create_buffer_from_buffer_ext(buffer_create(4, 1, 1), f & 255, 0, 1);",
         "vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist"},
        {"vertex_create_buffer_from_buffer_ext(buffer_create(4, 1, 1), f, 0, -1);",
         "vertex_create_buffer_from_buffer_ext: could not create vertex buffer"},
    };
    for (const auto& r : reports) {
        FreeVertexState();
        Clean();
        EXPECT_NE(Report(three + r[0]).find(r[1]), std::string::npos) << r[0];
    }
}

// ---------------------------------------------------------------------------
// Drawing

class VertexPixels : public VertexBuiltins {
protected:
    static constexpr int kW = 64, kH = 48;
    wftest::LeakCheckPause pause_;
    std::unique_ptr<wftest::GraphicsDevice> device_;
    void SetUp() override {
        VertexBuiltins::SetUp();
        device_ = std::make_unique<wftest::GraphicsDevice>(ED3DBackend::OpenGL, kW, kH);
        ASSERT_TRUE(device_->ok()) << "no OpenGL 3.3 device under the offscreen driver";
        GR_Start_Frame();
        GR_D3D_Clear(0x000000, 1, 0, 7);
    }
    void TearDown() override {
        if (device_ && device_->ok()) GR_End_Frame(true);
        FreeVertexState();  // the device buffers go with the device
        device_.reset();
        VertexBuiltins::TearDown();
    }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kW + x]; }
};

TEST_F(VertexPixels, SubmittedTriangleListsDrawTheirVertices) {
    // Two triangles make a green square over (0,0)-(20,20); a red one
    // through the batch, a frozen blue square from its device buffer.
    const std::string quad =
        "vertex_begin(vb, f);"
        "vertex_position(vb, X, 0); vertex_colour(vb, C, 1); vertex_position(vb, X + 20, 0); vertex_colour(vb, C, 1);"
        "vertex_position(vb, X, 20); vertex_colour(vb, C, 1); vertex_position(vb, X + 20, 0); vertex_colour(vb, C, 1);"
        "vertex_position(vb, X + 20, 20); vertex_colour(vb, C, 1); vertex_position(vb, X, 20); vertex_colour(vb, C, 1);"
        "vertex_end(vb);";
    auto with = [&quad](int x, int colour) {
        std::string s = quad;
        for (size_t at; (at = s.find('X')) != std::string::npos;) s.replace(at, 1, std::to_string(x));
        for (size_t at; (at = s.find('C')) != std::string::npos;) s.replace(at, 1, std::to_string(colour));
        return s;
    };
    RunSource(std::string(kPosColour) + with(0, 0x00FF00) + "vertex_submit(vb, 4, -1);" +
              "vb = vertex_create_buffer();" + with(40, 0xFF0000) + "vertex_freeze(vb); vertex_submit(vb, 4, -1);");
    EXPECT_EQ(errors.LastMessage(), "");
    ASSERT_TRUE(VertexBuffer_Get(1) != nullptr && VertexBuffer_Get(1)->frozen);
    const auto p = wftest::ReadBackBuffer();
    EXPECT_EQ(At(p, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(At(p, 19, 19), 0xFF00FF00u);
    EXPECT_EQ(At(p, 20, 10), 0u);
    EXPECT_EQ(At(p, 40, 0), 0xFF0000FFu);  // script colour 0xBBGGRR: blue
    EXPECT_EQ(At(p, 59, 19), 0xFF0000FFu);
    EXPECT_EQ(At(p, 30, 30), 0u);

    // A frozen buffer takes no more writing and no copies out, but is counted
    // and drawn again after the device buffers are released.
    EXPECT_NE(Report("vertex_begin(vb, f);").find("vertex_begin: Illegal vertex buffer specified."), std::string::npos);
    EXPECT_NE(Report("buffer_create_from_vertex_buffer(vb, 1, 1);")
                  .find("buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."),
              std::string::npos);
    VertexBuffer_ReleaseDeviceBuffers();
    GR_D3D_Clear(0x000000, 1, 0, 7);
    EXPECT_EQ(RunReal("vertex_submit(vb, 4, -1); return vertex_get_number(vb);"), 6);
    const auto again = wftest::ReadBackBuffer();
    EXPECT_EQ(At(again, 45, 5), 0xFF0000FFu);
    EXPECT_EQ(At(again, 5, 5), 0u);
}

}  // namespace
