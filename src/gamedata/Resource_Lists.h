// Connects the resource lists (texture pages, sprites, backgrounds, fonts,
// paths, timelines) to the game-data loader: their chunk readers, resets and
// the timelines' prepare step.
#pragma once

// Registers the SPRT, BGND, FONT, TPAG, TXTR, PATH and TMLN readers, the
// resets and the timelines' preparation.
void Resources_Install();
// Frees every sprite, background, font, texture page, path and timeline.
void Resources_Free();
