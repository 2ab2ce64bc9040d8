#include <cstdio>

#include "foundation/Console.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    DebugConsole->Output("Runner: nothing to run yet\n");
    return 0;
}
