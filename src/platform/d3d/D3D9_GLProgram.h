// Inside the device layer: the OpenGL program that does the fixed-function
// work of the device (transforms, Direct3D's raster conventions, lighting,
// texture stage 0, alpha test and fog), and its uniforms.
#pragma once

#include "platform/d3d/D3D9_Device.h"
#include "platform/d3d/D3D9_GLFunctions.h"

// Attribute locations.
enum : GLuint { kAttrPosition = 0, kAttrNormal = 1, kAttrColour = 2, kAttrTexcoord = 3 };

class CGLFixedProgram {
public:
    bool Create(const SGLFunctions& gl);
    void Destroy(const SGLFunctions& gl);
    // Uses the program with the uniforms for a draw.
    void Apply(const SGLFunctions& gl, const SD3DState& state, const SD3DVertexLayout& layout, bool hasTexture);

private:
    GLuint m_program = 0;
    enum Uniform {
        uWorldView, uView, uProj, uPretransformed, uViewport, uHasColour, uHasNormal, uLighting, uAmbient,
        uMatDiffuse, uMatAmbient, uMatEmissive, uLightCount, uLightKind, uLightVec, uLightDiffuse, uLightAmbient,
        uLightAtt, uFog, uFogUseW, uFogRange, uFogColour, uTex, uHasTex, uStageOps, uAlphaTest, uFlat,
        kUniformCount
    };
    GLint m_loc[kUniformCount] = {};
};
