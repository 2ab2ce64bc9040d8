// What other subsystems need of the graphics layer before it exists in full.
#pragma once

// Leaves full-screen mode so a message box can be seen.
void GR_D3D_LeaveFullscreen();

// The window caption the game last set (UTF-8); "" when none.
const char* Window_GetCaption();
