// The game's shaders: the table of shaders from the game file, their device
// programs and constant (uniform) tables, the shader selection, the standard
// uniforms uploaded on selection and on every matrix change, and the uniform
// setters the shader builtins call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d/D3D9.h"

struct SMatrix;

struct SShaderUniform {
    std::string name;
    int vertex = 0;  // 1: a vertex-shader constant, 0: a pixel-shader constant
    int registerSet = D3DXRS_FLOAT4;
    int registerIndex = 0;
    int registerCount = 0;
    int cls = 0, type = 0, bytes = 0;
    int columns = 1, rows = 1, size = 1, elements = 1;  // size: columns x rows
};

struct SShaderProgram {
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    std::vector<SShaderUniform> uniforms;  // the vertex shader's first
    ~SShaderProgram();
};

// One entry of the SHDR chunk, as read from the file (texts stay in the file image).
struct SShaderEntry {
    const char* name = nullptr;
    uint32_t type = 0;            // with the extended form's top bit
    const char* sources[8] = {};  // four vertex/pixel pairs
    std::vector<const char*> attributes;
    const void* blobs[4] = {};
    uint32_t blobSizes[4] = {};
    const char* further[2] = {};
};

class CShader {
public:
    int id = -1;
    std::string name;
    int type = 0;
    const char* sources[8] = {};
    const void* blobs[4] = {};
    uint32_t blobSizes[4] = {};
    const char* further[2] = {};
    bool hasError = false;
    std::string error;
    int errorKind = 0;  // 0 vertex, 1 fragment
    std::vector<const char*> attributes;
    SShaderProgram* program = nullptr;
    D3DShaderCode vertexCode, pixelCode;  // to make the device shaders again
    int baseTextureSampler = -1;
    // The pixel constant registers its vertices can carry (see
    // Shader_CarriedRegisters): -1 until the device has been asked, 0 never.
    int carried = -1;
    int uMatrices = -1, uLightsDirection = -1, uLightsPosRange = -1, uLightsColour = -1, uAmbientColour = -1,
        uLightingEnabled = -1;
};

// The table.
bool Shader_Load(const std::vector<SShaderEntry>& entries);
void Shader_Free();
CShader* Shader_Add(const SShaderEntry& entry);
int Shader_Count();
CShader* Shader_Get(int id);  // null outside the table
int Shader_FindByName(const char* name);
int Shader_FindUniform(const CShader* shader, const char* name);
int Shader_FindSampler(const CShader* shader, const char* name);

// Selection.
void Shader_Select(CShader* shader);  // the wanted shader; applied when it differs
CShader* Shader_Wanted();
CShader* Shader_Current();
bool Shader_Pending();
void Shader_Apply();
void Shader_SetDevice(CShader* shader);
int Shader_BaseTextureStage();
void Shader_ResetBaseTextureStage();  // := 0
// The five standard matrices (view, projection, world, world-view,
// world-view-projection) to the current shader.
void Shader_UploadMatrices(const SMatrix* matrices);

// The pixel shader's float constant registers (0..n-1) that the vertices
// drawn with the current shader carry, so that the batch need not be drawn
// when they change: n when the shader's pixel half has only float scalars and
// vectors, at most kD3DMaxCarriedRegisters, and the device made its carried
// program, asked at the first write into those registers (see below); 0
// otherwise, before that, and while a switch waits.
int Shader_CarriedRegisters();
// The current shader carries nothing from now on (the batch could not).
void Shader_StopCarrying();
// True when a write of the uniform goes into registers the current shader's
// vertices carry, with a batch open that carries them: the batch keeps the
// values its vertices were given. The first such write to a shader asks the
// device for the carrying program and is false: that write draws the batch.
bool GR_Shader_UniformIsCarried(int index);

// Uniform setters on the current shader; false for a bad index or no current program.
bool GR_Shader_SetUniformI(int index, int n, const double values[4]);
bool GR_Shader_SetUniformF(int index, int n, const double values[4]);
// True when the current shader's float uniform already holds the values as
// GR_Shader_SetUniformF would write them: writing them again changes nothing
// that is drawn, so the vertex batch need not be drawn first.
bool GR_Shader_UniformHoldsF(int index, int n, const double values[4]);
bool GR_Shader_SetUniformIArray(int index, int count, const double* values);
bool GR_Shader_SetUniformFArray(int index, int count, const double* values);
bool GR_Shader_SetUniformBool(int index, bool value);
bool GR_Shader_SetMatrices(int index, int count, const SMatrix* matrices);
