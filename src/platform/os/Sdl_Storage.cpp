/*
 * Registers one exit handler, through a static's initialiser, that frees SDL's thread storage.
 */
#include "platform/os/Sdl_Storage.h"

#include <SDL.h>

#include <cstdlib>

void SdlStorage_FreeAtExit() {
    static const bool registered = std::atexit(SdlStorage_FreeNow) == 0;
    (void)registered;
}

void SdlStorage_FreeNow() { SDL_TLSCleanup(); }
