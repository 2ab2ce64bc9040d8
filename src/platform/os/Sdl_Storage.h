// SDL keeps per-thread data (its error text, among others) in thread storage
// that nothing frees when the process ends; the main thread's is handed back
// at exit, so an exit leaves nothing of SDL's behind.
#pragma once

// Registers the hand-back once; call it where an SDL subsystem starts.
void SdlStorage_FreeAtExit();
// Hands the calling thread's back now (SDL makes it again when it needs it):
// for a leak check that runs while the process goes on.
void SdlStorage_FreeNow();
