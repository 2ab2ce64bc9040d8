// Loading the OpenGL driver ahead of need. Mapping and relocating the driver
// (and the compiler libraries behind a software rasteriser) is the largest
// single cost of a start; a worker thread does it while the main thread reads
// the game, and the window's own driver load then finds it done. Nothing the
// worker does is visible to the game: it opens and closes a display of its
// own and only keeps the driver's files mapped.
#pragma once

// Starts the worker once per process; later calls do nothing.
void Video_PreloadDriver();

// Waits for the worker (at once when it is done or never started). The
// video system calls it before its own first use of the driver.
void Video_FinishPreload();
