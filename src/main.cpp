// The program entry: the command line's tokens go to the world's entry,
// which runs the game (and any game it hands over to) and answers the
// process's exit code.
#include <string>
#include <vector>

#include "debug/Debug_Capture.h"
#include "debug/Debug_Install.h"
#include "extensions/Builtin_Install.h"
#include "extensions/DLL_Functions.h"
#include "world/run/Main_Entry.h"

int main(int argc, char** argv) {
    std::vector<std::string> tokens;
    for (int i = 0; i < argc; ++i)
        if (argv[i] != nullptr) tokens.emplace_back(argv[i]);
    // The layers above the world install their parts before the run.
    Debug_InstallCapture();
    Debug_InstallServices();
    Runner_InstallBuiltins();
    const int code = Main_Run(tokens);
    // The game has ended: a native library's thread that still calls the
    // runner's callbacks is refused while the exit handlers run.
    DLL_CloseCallbacks();
    return code;
}
