// Texture pages: the TXTR chunk's page images and the TPAG chunk's entries
// that place each packed image (a sprite frame, a background, a font sheet)
// on a page. Entries live in one table and are handed around as checked
// handles (a tagged index into the table), never as addresses: anything
// that is not a live entry's handle is refused.
#pragma once

#include <cstdint>
#include <vector>

#include "gamedata/GameData_View.h"
#include "graphics/Texture_PageEntry.h"

struct SDecodedImage;

// An entry (graphics/Texture_PageEntry.h) holds the file's eleven 16-bit
// values; a data-file entry's texture is its page's, kept up to date here.

// A handle: kTexturePageHandleTag | index. Plain texture ids are small, so
// a handle never equals one.
using TPEHandle = int32_t;
constexpr int32_t kTexturePageHandleTag = 0x40000000;
constexpr int32_t kTexturePageHandleMask = 0x7F000000;
constexpr int32_t kTexturePageMaxEntries = 0x01000000;
constexpr TPEHandle kNoTexturePageEntry = -1;

// A device texture of width x height 0xAARRGGBB pixels for a page or a
// resource's own bitmap: its texture id, -1 while there is no graphics
// device (pages keep their decoded pixels either way). Free with
// TexturePage_FreeTexture (-1 is ignored).
int TexturePage_CreateTexture(int width, int height, const uint32_t* pixels);
// The texture id of a page that could not be decoded: valid, with no device
// texture behind it (-1 while there is no graphics device).
int TexturePage_CreateEmptyTexture();
void TexturePage_FreeTexture(int texture);
// Lets graphics code find entries by handle (g_TexturePageEntries).
void TexturePage_Install();

// Empties the entry table and frees the pages (before the chunks are read).
void TexturePage_Reset();

// The chunk readers. TPAG registers every listed entry; TXTR decodes every
// page (PNG or "RAW "; other kinds are logged and skipped) and makes its
// texture. Either order in the file works.
bool TPAG_Load(CDataView& view, const SChunk& chunk);
bool TXTR_Load(CDataView& view, const SChunk& chunk);

// The handle of the entry at a file offset that another chunk names (SPRT
// frames, BGND, FONT). Offset 0 gives kNoTexturePageEntry; an offset that is
// not a whole entry inside the TPAG chunk fails (recorded in the view).
bool TexturePage_EntryAt(CDataView& view, uint64_t fileOffset, TPEHandle& out);

// A new run-time entry (for a sprite's or background's own texture).
TPEHandle TexturePage_AddLocal(const STexturePageEntry& entry);
// Retires a run-time entry; its handle is refused from then on.
void TexturePage_FreeLocal(TPEHandle handle);

// True for the handle of a live entry (any number: values from game code
// are welcome here).
bool TexturePage_IsHandle(int64_t value);
// The entry of a handle, null when it is not one.
const STexturePageEntry* TexturePage_Get(TPEHandle handle);
// The texture id an entry draws from: its page's texture, or a local
// entry's own texture; -1 for no texture or no handle.
int TexturePage_GetTexture(TPEHandle handle);

// Pages by number: the count, the texture id (-1 none) and the decoded
// pixels (null when the page was skipped).
int TexturePage_PageCount();
int TexturePage_PageTexture(int page);
const SDecodedImage* TexturePage_PagePixels(int page);

// The entry's source rectangle as width x height pixels, rows from the top
// (clipped to the page; the rest 0). False when the handle or its page has
// no pixels.
bool TexturePage_ReadPixels(TPEHandle handle, std::vector<uint32_t>& out);
