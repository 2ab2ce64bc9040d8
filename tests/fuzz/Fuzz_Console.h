// A console that keeps nothing, for fuzz targets whose inputs would
// otherwise write a line each (install it with DebugConsole = &silent).
#pragma once

#include "foundation/Console.h"

struct SSilentConsole : tagIConsole {
    bool Test(int, int) override { return true; }
    void Output(const char*, ...) override {}
};
