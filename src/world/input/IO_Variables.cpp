// The builtin variables' view of the input state.
#include "world/input/IO_Variables.h"

#include "foundation/UTF8.h"
#include "graphics/Window_Mapping.h"
#include "world/input/IO_Main.h"

float IO_RoomMouseX() { return float(GR_Window_GetMouseX(0)); }
float IO_RoomMouseY() { return float(GR_Window_GetMouseY(0)); }

std::string IO_LastCharText() {
    const auto c = uint16_t(IO_GetLastChar());
    if (c == 0) return std::string();
    char bytes[4] = {};
    char* p = bytes;
    // UTF8_Encode moves p past what it writes, so p - bytes is the length. A 16-bit value needs at
    // most three bytes.
    UTF8_Encode(&p, c);
    return std::string(bytes, size_t(p - bytes));
}
