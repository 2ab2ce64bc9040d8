// The device's check that the driver runs its drawing programs: the
// shading language version the driver reports, read from its text.
#include <gtest/gtest.h>

#include "platform/d3d/D3D9_GLProgram.h"

namespace {

TEST(GLProgram, ShadingLanguageVersionsAreReadFromTheDriversText) {
    const struct {
        const char* text;
        int version;
    } cases[] = {
        {"4.50", 450},
        {"3.30 NVIDIA via Cg compiler", 330},
        {"3.3", 330},
        {"4.60.0 build 1", 460},
        {"1.10", 110},
        {"3.20", 320},
        {"10.00", 1000},
        {"", 0},
        {"OpenGL ES GLSL ES 3.00", 0},
        {"4.", 0},
        {".50", 0},
        {"12345.0", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CGLFixedProgram::ShadingLanguageVersion(c.text), c.version) << (c.text ? c.text : "(none)");
}

}  // namespace
