// Texture pages decoded ahead: as soon as the data file is in memory, worker
// threads decode the TXTR chunk's page images while the main thread opens the
// window and the graphics device; the chunk reader then takes the pixels
// instead of decoding them itself. A page the workers could not decode is
// decoded again by the reader, which reports its fault as it always does, so
// what the game sees and logs does not change. The workers also make the
// heap memory the pages' texture storage will take resident ahead of time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/Image_Decode.h"

// Starts decoding the pages of the file's TXTR chunk. The bytes must stay
// unchanged where the images lie until TexturePage_DropDecoded.
void TexturePage_StartDecode(const uint8_t* bytes, size_t size);

// Takes the decoded image that starts at `dataOffset` of the file `bytes`
// (waiting for the workers first); false when there is none.
bool TexturePage_TakeDecoded(const uint8_t* bytes, uint64_t dataOffset, SDecodedImage& out);

// Waits for the workers and frees every image not taken.
void TexturePage_DropDecoded();
