// The registrars of the builtins that graphics owns; the registration pass
// calls them inside the "Buffers.." and "Shaders.." groups.
#pragma once

#include "script/Builtin_Functions.h"

void Shader_RegisterBuiltins();        // "Shaders..", first half
void VertexFormat_RegisterBuiltins();  // "Shaders..", second half
void VertexBuffer_RegisterBuiltins();  // "Buffers..", second half
