// A console that keeps nothing, for fuzz targets whose inputs would
// otherwise write a line each (install it with DebugConsole = &silent).
#pragma once

#include "foundation/Console.h"
#include "script/Code_Error.h"

struct SSilentConsole : tagIConsole {
    bool Test(int, int) override { return true; }
    void Output(const char*, ...) override {}
};

// The game's messages and error reports go nowhere, and no report waits on
// a dialog: for targets that run builtins.
inline void Fuzz_SilenceGame() {
    static SSilentConsole silent;
    OutputConsole = &silent;
    DebugConsole = &silent;
    Code_ErrorSettings().headless = true;
    Code_ErrorSettings().displayErrors = false;
}
