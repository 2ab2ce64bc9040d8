// What the builtin variables read of the step's input beyond the plain
// IO_* calls: pointer 0 in the room, through the window and view mappings
// (mouse_x, mouse_y), and the last typed character as UTF-8 text
// (keyboard_lastchar).
#pragma once

#include <string>

float IO_RoomMouseX();
float IO_RoomMouseY();
std::string IO_LastCharText();
