// Captures of the screen (or of the surface bound as render target) into
// bitmaps, for sprites and backgrounds made from the screen.
#pragma once

class TBitmap;

// The rectangle as a new 32-bit bitmap (bytes blue, green, red, alpha): the
// position clamped to 0, the size cut to the current view region; null when
// nothing of it is left. When the device cannot read the pixels the bitmap
// keeps its initial (zero) pixels.
TBitmap* GR_CaptureScreenBitmap(int x, int y, int width, int height);
