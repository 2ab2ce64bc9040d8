// The shader translator: a Direct3D-9-style HLSL source (shader model 2 or 3)
// becomes GLSL 3.30 text for the device, with its constant table (the
// constants' names, register sets, registers, classes, types and sizes) and
// where each constant register lands in the text's uniform block.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/d3d/D3D9.h"

// Classes and types of constants, as the constant table reports them.
enum EShaderConstantClass { eSCC_Scalar = 0, eSCC_Vector, eSCC_MatrixRows, eSCC_MatrixColumns, eSCC_Object, eSCC_Struct };
enum EShaderConstantType { eSCT_Void = 0, eSCT_Bool, eSCT_Int, eSCT_Float, eSCT_Sampler2D = 12 };

struct SShaderConstant {
    std::string name;
    int registerSet = D3DXRS_FLOAT4;
    int registerIndex = 0;
    int registerCount = 0;
    int cls = eSCC_Scalar;
    int type = eSCT_Float;
    int rows = 1, columns = 1, elements = 1;
    int bytes = 0;
};

struct SShaderTranslation {
    std::string error;  // the compiler's message when translation failed
    D3DShaderCode code;
    std::vector<SShaderConstant> constants;  // in declaration order
};

// Limits on what a source may ask of the compiler.
constexpr size_t kShaderMaxSourceBytes = 1 << 20;
constexpr int kShaderMaxNesting = 128;
constexpr double kShaderMaxMacroTokens = 1e6;

// Translates one half; false with `error` set when it does not compile.
bool Shader_Translate(const char* source, size_t length, bool vertex, SShaderTranslation* out);
