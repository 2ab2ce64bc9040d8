// The SHDR chunk: the game's shaders, handed to the shader table.
#pragma once

#include "gamedata/GameData_View.h"

bool Shader_LoadChunk(CDataView& view, const SChunk& chunk);
