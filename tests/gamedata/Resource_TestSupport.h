// Helpers of the image-resource tests: PNG images drawn as text art, packed
// projects loaded in-process, and masks printed back as text art.
#pragma once

#include <string>
#include <vector>

#include "GameData_TestSupport.h"

class CSprite;

// A PNG of the art: one character per pixel, '.' transparent, '#' opaque
// red, 'g' opaque green, 'b' opaque blue, 'h' red at alpha 128.
std::string ArtPNG(const std::vector<std::string>& rows);

// The mask of a sprite as text art, rows joined by '\n' ('#' solid).
std::string MaskArt(const CSprite& sprite, int mask);

// Packs the project (files as in Pack) and loads it in-process; the bytes of
// the packed file come back in *bytes when asked.
LoadResult PackAndLoad(const std::string& projectJson, const std::map<std::string, std::string>& files,
                       std::vector<uint8_t>* bytes = nullptr);

// The file offset of entry i of the list that opens the chunk's payload.
uint32_t ChunkEntry(const std::vector<uint8_t>& bytes, const char* chunk, uint32_t i);
