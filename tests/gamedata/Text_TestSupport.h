// A fixture for text drawn on OpenGL: a small device under the offscreen
// driver, the block font on a white sheet as the drawing font, and a frame
// begun on black; afterwards the frame ends and the text and font state are
// reset.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gamedata/Font_Main.h"
#include "gamedata/Font_TestSupport.h"
#include "gamedata/Text_Draw.h"
#include "graphics/Graphics_TestSupport.h"

namespace wftest {

class BlockFontFrameTest : public ::testing::Test {
protected:
    static constexpr int kW = 160, kH = 120;
    LeakCheckPause pause_;
    GraphicsDevice dev_{ED3DBackend::OpenGL, kW, kH};
    std::vector<uint32_t> white_ = std::vector<uint32_t>(256 * 128, 0xFFFFFFFFu);

    void SetUp() override {
        ASSERT_TRUE(dev_.ok()) << "no OpenGL 3.3 device under the offscreen driver";
        Font_Init();
        GR_Text_Reset();
        const int texture = GR_Texture_CreateFromPixels(256, 128, white_.data(), int(white_.size() * 4));
        GR_Text_SetFont(AddBlockFont(texture));
        GR_Start_Frame();
        GR_D3D_Clear(0x000000, 1, 0, 7);
    }
    void TearDown() override {
        GR_End_Frame(true);
        GR_Text_Shutdown();
        Font_Init();
    }
};

}  // namespace wftest
