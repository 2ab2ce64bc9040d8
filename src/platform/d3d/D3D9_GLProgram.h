// Inside the device layer: the OpenGL program that does the fixed-function
// work of the device (transforms, Direct3D's raster conventions, lighting,
// texture stage 0, alpha test and fog), and its uniforms.
#pragma once

#include <unordered_map>

#include "platform/d3d/D3D9_Device.h"
#include "platform/d3d/D3D9_GLFunctions.h"

// Attribute locations.
enum : GLuint { kAttrPosition = 0, kAttrNormal = 1, kAttrColour = 2, kAttrTexcoord = 3 };

class CGLFixedProgram {
public:
    // False when the driver cannot run the program's sources; builds nothing.
    bool Create(const SGLFunctions& gl);
    void Destroy(const SGLFunctions& gl);
    // Uses the program variant for the states of a draw, with its uniforms;
    // false when the variant cannot be made.
    bool Apply(const SGLFunctions& gl, const SD3DState& state, const SD3DVertexLayout& layout, bool hasTexture);

    enum Uniform {
        uWorldView,
        uProj,
        uViewport,
        uAmbient,
        uMatDiffuse,
        uMatAmbient,
        uMatEmissive,
        uLightCount,
        uLightKind,
        uLightVec,
        uLightDiffuse,
        uLightAmbient,
        uLightAtt,
        uFogUseW,
        uFogRange,
        uFogColour,
        uTex,
        uAlphaRef,
        kUniformCount
    };
    struct SVariant {
        GLuint program = 0;
        GLint loc[kUniformCount] = {};
    };

    // A shading language version string as major * 100 + minor ("4.50 Mesa"
    // gives 450, "3.3" 330); 0 when it is not one.
    static int ShadingLanguageVersion(const char* text);

private:
    SVariant* Variant(const SGLFunctions& gl, uint32_t key);
    std::unordered_map<uint32_t, SVariant> m_variants;
};
