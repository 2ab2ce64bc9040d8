// The resource lists (texture pages, sprites, backgrounds, fonts, paths,
// timelines) as a whole. Their chunk readers, resets and the timelines'
// prepare step sit in the game-data loader's own tables (GameData_File.cpp).
#pragma once

// Lends the texture-page entries to the graphics layer's drawing.
void Resources_Install();
// The sprites' reset before a load: sprites, texture pages, paths and timelines.
void Resources_ResetSprites();
// Frees every sprite, background, font, texture page, path and timeline.
void Resources_Free();
