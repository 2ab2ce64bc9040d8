// Connects the image resources (texture pages, sprites, backgrounds, fonts)
// to the game-data loader: their chunk readers and their resets.
#pragma once

// Registers the SPRT, BGND, FONT, TPAG and TXTR readers and the resets.
void Resources_Install();
// Frees every sprite, background, font and texture page.
void Resources_Free();
