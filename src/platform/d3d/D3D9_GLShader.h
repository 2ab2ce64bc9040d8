// Inside the device layer: the OpenGL programs made of a vertex and a pixel
// shader pair, linked on first use and kept until either shader goes away,
// with the upload of the constant registers into their uniform blocks.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "platform/d3d/D3D9_Device.h"
#include "platform/d3d/D3D9_GLFunctions.h"

class CGLShaderPrograms {
public:
    // Uses the program of the state's shader pair, with its constants and the
    // pixel rules of the viewport; false when the pair does not link. With
    // `carried`, the program that takes the pixel constants from the
    // vertices (CarriedLocations says where).
    bool Apply(const SGLFunctions& gl, const SD3DState& state, bool carried = false);
    // The attribute locations of the current program's carried registers.
    const GLuint* CarriedLocations() const { return m_current != nullptr ? m_current->carriedAt : nullptr; }
    // The texture stages the current program samples (bit per stage).
    uint32_t SampledStages() const { return m_current != nullptr ? m_current->stages : 0; }
    // Links the pair now (once); false with the driver's message.
    bool Links(const SGLFunctions& gl, IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps, std::string* log,
               bool carried = false);
    void Forget(const SGLFunctions& gl, IDirect3DVertexShader9* shader);
    void Destroy(const SGLFunctions& gl);

private:
    struct SProgram {
        GLuint program = 0;
        GLuint blocks[2] = {};  // uniform buffers: vertex, pixel
        GLint pixelLoc = -1, alphaFuncLoc = -1, alphaRefLoc = -1;
        uint32_t stages = 0;
        GLuint carriedAt[kD3DMaxCarriedRegisters] = {};       // a carried program's attribute locations
        uint64_t uploaded[2] = {~uint64_t(0), ~uint64_t(0)};  // the constant counts at the last upload
        std::vector<uint8_t> bytes;                           // scratch for building a block
        std::string log;                                      // the driver's message when the pair failed
    };
    // A program by its shaders' serials and whether it carries.
    using SKey = std::tuple<uint64_t, uint64_t, bool>;
    SProgram* Link(const SGLFunctions& gl, IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps, bool carried);
    void Upload(const SGLFunctions& gl, SProgram& p, const SD3DState& s);

    std::map<SKey, SProgram> m_programs;
    SProgram* m_current = nullptr;
};
