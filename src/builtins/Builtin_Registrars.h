// The registrars of the builtin groups of this layer, one per area file
// (Function_<Area>.cpp); the registration pass (Builtin_Groups.h) calls them
// in their fixed order. A later builtin takes its place by pointing its row
// in the area's table at its routine.
#pragma once

#include "script/Builtin_Functions.h"

void InitGameFunctions();          // "Game.."
void InitMathFunctions();          // "Math.."
void InitGraphicFunctions();       // "Graphic.."
void InitActionFunctions();        // "Action.."
void File_RegisterFunctions();     // "File.."
void Resource_RegisterBuiltins();  // "Resource.."
void InitInteractionFunctions();   // "Interaction.."
void Init3DFunctions();            // "3D.."
void InitParticleFunctions();      // "Particle.."
void InitMiscFunctions();          // "Misc.."
void DS_RegisterFunctions();       // "DS.."
void InitGamepadFunctions();       // "Gamepad.."
void InitBufferFunctions();        // "Buffers.." (then the vertex buffers of graphics)
void Zarn_RegisterFunctions();     // "Zarn.."
void InitWin8Functions();          // the absent-platform group
