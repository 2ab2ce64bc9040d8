#include "platform/os/Sdl_Storage.h"

#include <SDL.h>

#include <cstdlib>

void SdlStorage_FreeAtExit() {
    static const bool registered = std::atexit([] { SDL_TLSCleanup(); }) == 0;
    (void)registered;
}
