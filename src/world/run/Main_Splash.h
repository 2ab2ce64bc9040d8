// The splash screen of start-up: "splash.png" from the bundle area, fitted
// into the back buffer with its aspect kept, shown for a few frames while
// the game loads.
#pragma once

#include <cstddef>
#include <cstdint>

// The splash of a pass (CGame::splash).
struct SSplashState {
    uint8_t* bytes = nullptr;  // the file, until start-up is done with it
    size_t size = 0;
    int texture = -1;
};

// Where the image lies in the back buffer: fractions of its width and height.
struct SSplashFit {
    float left, top, right, bottom;
};
// The image centred with its aspect kept: bars at the sides when the back
// buffer is wider than the image, above and below when it is taller.
SSplashFit Main_SplashFit(int backWidth, int backHeight, int imageWidth, int imageHeight);

// Draws the splash into the current frame (reading the file and making its
// texture on first use); -1 frees the file's bytes (the texture stays).
void Main_ShowSplash(int frame);

// Frees the texture and the bytes (at the end of a pass, while the device
// still exists: the next pass makes its own).
void Main_FreeSplash();

// Start-up's splash: five frames of the splash unless head-less or when the
// game has no "splash.png".
void Main_SplashScreen();
