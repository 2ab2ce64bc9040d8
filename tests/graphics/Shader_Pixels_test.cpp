// Game shaders drawing through the device on OpenGL, checked by pixels read
// back: a pass-through shader draws as the fixed-function work does, and a
// greyscale shader reads a uniform and a second texture stage.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Graphics_TestSupport.h"
#include "Shader_TestSupport.h"
#include "foundation/Bitmap.h"
#include "graphics/RenderState_Workers.h"
#include "graphics/Surface_Main.h"
#include "script/Error_Capture.h"

namespace {

using wftest::ReadBackBuffer;

void TexturedQuad(CDeviceTexture* t, float x0, float y0, float x1, float y1, uint32_t colour) {
    auto* v = static_cast<SVertexPCT*>(GR_Batch_AllocVerts(ePrim_TriangleList, t, 24, 6));
    const SVertexPCT a{x0, y0, 0, colour, 0, 0}, b{x1, y0, 0, colour, 1, 0}, c{x0, y1, 0, colour, 0, 1},
        d{x1, y1, 0, colour, 1, 1};
    v[0] = a, v[1] = b, v[2] = c, v[3] = b, v[4] = d, v[5] = c;
}

class ShaderPixels : public ::testing::Test {
protected:
    static constexpr int kW = wftest::ShaderFrame::kW;
    wftest::ShaderFrame frame_;
    void SetUp() override { ASSERT_TRUE(frame_.Begin()) << "no OpenGL 3.3 device under the offscreen driver"; }
    void TearDown() override { frame_.End(); }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kW + x]; }
    static int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }
};

// Sprites drawn 1:1, stretched with linear filtering, tinted and turned by
// the world matrix: the same pixels with and without the shader.
TEST_F(ShaderPixels, PassThroughShaderDrawsAsTheFixedFunctionPath) {
    wftest::ShaderTable table({{"pass", wftest::kPassVertex, wftest::kPassPixel}});
    CShader* pass = Shader_Get(Shader_FindByName("pass"));
    ASSERT_NE(pass, nullptr);
    ASSERT_FALSE(pass->hasError) << pass->error;
    std::vector<uint32_t> texels(64);
    for (int i = 0; i < 64; ++i)
        texels[size_t(i)] = 0xFF000000u | uint32_t(i * 4) << 16 | uint32_t(255 - i * 3) << 8 | uint32_t(i & 7) * 30;
    const int id = GR_Texture_CreateFromPixels(8, 8, texels.data(), 256);
    CDeviceTexture* t = GR_Texture_Get(id);

    auto draw = [&] {
        GR_D3D_Clear(0x203040, 1, 0, 7);
        GR_Texture_SetInterpolation(false);
        TexturedQuad(t, 3, 5, 11, 13, 0xFFFFFFFFu);
        TexturedQuad(t, 20, 4, 36, 20, 0xC080FF40u);
        GraphicsFlush();
        GR_Texture_SetInterpolation(true);
        TexturedQuad(t, 40, 10, 77, 33, 0xFFFFFFFFu);
        GraphicsFlush();
        SMatrix turn, identity;
        Matrix_Identity(&identity);
        Matrix_RotationZ(&turn, 30.0f);
        turn.m[12] = 90, turn.m[13] = 40;
        GR_D3D_SetMatrix(eMatrix_World, turn);
        TexturedQuad(t, -10, -10, 10, 10, 0xFFFFFFFFu);
        GraphicsFlush();
        GR_D3D_SetMatrix(eMatrix_World, identity);
        GR_Texture_SetInterpolation(false);
        return ReadBackBuffer();
    };
    const std::vector<uint32_t> fixed = draw();
    Shader_Select(pass);
    EXPECT_EQ(Shader_BaseTextureStage(), 0);
    const std::vector<uint32_t> shaded = draw();
    Shader_Select(nullptr);
    int different = 0;
    for (size_t i = 0; i < fixed.size(); ++i)
        if (fixed[i] != shaded[i] && different++ < 5)
            ADD_FAILURE() << "pixel " << i % kW << "," << i / kW << ": " << std::hex << fixed[i] << " vs " << shaded[i];
    EXPECT_EQ(different, 0);
    EXPECT_EQ(At(fixed, 3, 5), texels[0]);  // the frame is not empty
    GR_Texture_Free(id);
}

TEST_F(ShaderPixels, GreyscaleTintAndASecondStage) {
    wftest::ShaderTable table({{"grey", wftest::kPassVertex, wftest::kGreyPixel}});
    CShader* grey = Shader_Get(0);
    ASSERT_FALSE(grey->hasError) << grey->error;
    const std::vector<uint32_t> red(16, 0xFFFF0000u), blue(16, 0xFF0000FFu);
    const int base = GR_Texture_CreateFromPixels(4, 4, red.data(), 64);
    const int overlay = GR_Texture_CreateFromPixels(4, 4, blue.data(), 64);
    Shader_Select(grey);
    EXPECT_EQ(Shader_FindSampler(grey, "overlay"), 1);
    GR_D3D_SetTexture(1, GR_Texture_Get(overlay));
    const int tint = Shader_FindUniform(grey, "tint");
    const double full[4] = {1, 0.5, 0, 0}, half[4] = {0.5, 1, 0, 0};
    GR_Shader_SetUniformF(tint, 4, full);
    TexturedQuad(GR_Texture_Get(base), 0, 0, 8, 8, 0xFFFFFFFFu);
    GraphicsFlush();
    GR_Shader_SetUniformF(tint, 2, half);
    TexturedQuad(GR_Texture_Get(base), 10, 0, 18, 8, 0xFFFFFFFFu);
    const auto p = ReadBackBuffer();
    Shader_Select(nullptr);
    GR_D3D_SetTexture(1, nullptr);
    const int g = 76;  // 0.299 of full red
    EXPECT_NEAR(Channel(At(p, 4, 4), 16), g, 1);
    EXPECT_NEAR(Channel(At(p, 4, 4), 8), g / 2, 1);
    EXPECT_EQ(Channel(At(p, 4, 4), 0), 255);
    EXPECT_NEAR(Channel(At(p, 14, 4), 16), g / 2, 1);
    EXPECT_NEAR(Channel(At(p, 14, 4), 8), g, 1);
    EXPECT_EQ(Channel(At(p, 14, 4), 0), 255);
    GR_Texture_Free(base);
    GR_Texture_Free(overlay);
}

// A shader selected takes effect at the next draw, and one selected and
// reset again before anything is drawn costs nothing; what is drawn must
// still be what an immediate switch draws. Each case draws a red quad at
// (0,0)-(8,8) and reads the pixel at (4,4): red where no shader draws it,
// grey scaled by the tint where the greyscale shader does.
TEST_F(ShaderPixels, ASwitchTakesEffectAtTheNextDraw) {
    wftest::ShaderTable table({{"grey", wftest::kPassVertex, wftest::kGreyPixel}});
    CShader* grey = Shader_Get(0);
    ASSERT_FALSE(grey->hasError) << grey->error;
    const std::vector<uint32_t> red(16, 0xFFFF0000u);
    const int base = GR_Texture_CreateFromPixels(4, 4, red.data(), 64);
    CDeviceTexture* t = GR_Texture_Get(base);
    const int tint = Shader_FindUniform(grey, "tint");
    const double tinted[4] = {1, 0.5, 0, 0};
    constexpr uint32_t kRed = 0xFFFF0000u, kGrey = 0xFF4C2600u;  // 0.299 of red, tinted (1, 0.5)
    SMatrix identity, moved;
    Matrix_Identity(&identity);
    Matrix_Translation(&moved, 40, 0, 0);
    const struct {
        const char* what;
        std::function<void()> steps;  // leave the quad drawn
        uint32_t at4, at44;           // the pixels at (4,4) and (44,4)
    } cases[] = {
        {"a uniform set, the shader reset, then a draw",
         [&] {
             Shader_Select(grey);
             GR_Shader_SetUniformF(tint, 4, tinted);
             Shader_Select(nullptr);
             TexturedQuad(t, 0, 0, 8, 8, 0xFFFFFFFFu);
         },
         kRed, 0},
        {"a switch with nothing drawn, then a draw",
         [&] {
             Shader_Select(grey);
             Shader_Select(nullptr);
             TexturedQuad(t, 0, 0, 8, 8, 0xFFFFFFFFu);
         },
         kRed, 0},
        {"a draw with the shader, a switch away and back, a draw",
         [&] {
             Shader_Select(grey);
             GR_Shader_SetUniformF(tint, 4, tinted);
             TexturedQuad(t, 0, 0, 8, 8, 0xFFFFFFFFu);
             Shader_Select(nullptr);
             Shader_Select(grey);
             TexturedQuad(t, 40, 0, 48, 8, 0xFFFFFFFFu);
         },
         kGrey, kGrey},
        {"a matrix changed while the shader was switched away",
         [&] {
             Shader_Select(grey);
             GR_Shader_SetUniformF(tint, 4, tinted);
             TexturedQuad(t, 0, 0, 8, 8, 0xFFFFFFFFu);
             Shader_Select(nullptr);
             GR_D3D_SetMatrix(eMatrix_World, moved);
             Shader_Select(grey);
             TexturedQuad(t, 0, 0, 8, 8, 0xFFFFFFFFu);  // drawn at 40
             GraphicsFlush();
             GR_D3D_SetMatrix(eMatrix_World, identity);
         },
         kGrey, kGrey},
        {"the shader selected, the quad drawn without it after a reset",
         [&] {
             Shader_Select(grey);
             GR_Shader_SetUniformF(tint, 4, tinted);
             TexturedQuad(t, 40, 0, 48, 8, 0xFFFFFFFFu);
             Shader_Select(nullptr);
             TexturedQuad(t, 0, 0, 8, 8, 0xFFFFFFFFu);
         },
         kRed, kGrey},
    };
    // Colours within 1 a channel (the shader's arithmetic rounds).
    auto same = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(Channel(a, shift) - Channel(b, shift)) > 1) return false;
        return true;
    };
    for (const auto& c : cases) {
        GR_D3D_Clear(0x000000, 1, 0, 7);
        c.steps();
        const auto p = ReadBackBuffer();
        Shader_Select(nullptr);
        EXPECT_PRED2(same, At(p, 4, 4), c.at4) << c.what;
        EXPECT_PRED2(same, At(p, 44, 4), c.at44) << c.what;
    }

    // A surface made the target between the switch and the draw: the quad
    // in the surface is drawn with the shader, the one on the screen before
    // the switch without it.
    const int surface = GR_Surface_Create(16, 16, -1);
    GR_D3D_Clear(0x000000, 1, 0, 7);
    TexturedQuad(t, 0, 0, 8, 8, 0xFFFFFFFFu);
    Shader_Select(grey);
    GR_Shader_SetUniformF(tint, 4, tinted);
    ASSERT_TRUE(GR_Surface_SetTarget(0, surface));
    GR_D3D_Clear(0x000000, 1, 0, 7);
    TexturedQuad(t, 0, 0, 8, 8, 0xFFFFFFFFu);
    GR_Surface_ResetTarget();
    Shader_Select(nullptr);
    const auto screen = ReadBackBuffer();
    EXPECT_PRED2(same, At(screen, 4, 4), kRed);
    TBitmap* inSurface = GR_Surface_GetBitmap(surface, 4, 4, 1, 1);
    ASSERT_NE(inSurface, nullptr);
    uint8_t* row = nullptr;
    int stride = 0;
    inSurface->Lock(0, &row, &stride);
    uint32_t pixel = 0;
    std::memcpy(&pixel, row, 4);
    delete inSurface;
    EXPECT_PRED2(same, pixel, kGrey);
    GR_Surface_Free(surface, true);
    GR_Texture_Free(base);
}

// Each half translates, but the driver refuses the pair: between them they
// pass more values from vertex to pixel than the driver (and the shader
// model) has room for. The shader is not compiled, it is reported at once
// under its own name with the driver's message, and the one after it is.
TEST_F(ShaderPixels, APairTheDriverRejectsIsNotCompiled) {
    ErrorCapture errors;
    std::string fields, sum = "float4(0, 0, 0, 0)", writes;
    for (int i = 0; i < 48; ++i) {
        const std::string n = std::to_string(i);
        fields += "float4 v" + n + " : " +
                  (i < 16   ? "TEXCOORD"
                   : i < 32 ? "COLOR"
                            : "NORMAL") +
                  std::to_string(i % 16) + ";";
        sum += " + v.v" + n;
        writes += "v.v" + n + " = pos * " + n + ";";
    }
    const std::string vertex = "struct V { float4 pos : POSITION; " + fields +
                               " };"
                               "V main(float4 pos : POSITION) { V v; v.pos = pos; " +
                               writes + " return v; }";
    const std::string pixel = "struct V { " + fields + " }; float4 main(V v) : COLOR0 { return " + sum + "; }";
    wftest::ShaderTable table(
        {{"unlinked", vertex.c_str(), pixel.c_str()}, {"pass", wftest::kPassVertex, wftest::kPassPixel}});
    const CShader* unlinked = Shader_Get(0);
    ASSERT_NE(unlinked, nullptr);
    EXPECT_TRUE(unlinked->hasError);
    EXPECT_EQ(unlinked->program, nullptr);
    EXPECT_FALSE(unlinked->error.empty());
    EXPECT_FALSE(Shader_Get(1)->hasError) << Shader_Get(1)->error;
    const std::string report = errors.Output();
    EXPECT_NE(report.find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: unlinked\n"), std::string::npos)
        << report;
}

}  // namespace
