// The sprite list: every sprite of the game by index, filled from the SPRT
// chunk and grown while the game runs; lookups and the list operations
// behind sprite_duplicate, sprite_assign and sprite_delete.
#pragma once

#include "gamedata/GameData_View.h"

class CSprite;

// Destroys every sprite and name; count 0 (before the chunks are read).
void Sprite_Init();
// SPRT: fills the list. False (failure recorded) when the chunk is damaged.
bool Sprite_Load(CDataView& view, const SChunk& chunk);
// At graphics start-up: own textures and entries of every run-time sprite.
void Sprite_InitTextures();

int Sprite_Count();
bool Sprite_Exists(int index);
CSprite* Sprite_Get(int index);
// "<undefined>" for an empty or missing slot.
const char* Sprite_GetName(int index);
// The lowest non-empty slot of that exact name, -1 when none.
int Sprite_Find(const char* name);

// Appends an empty sprite named "__newsprite<index>"; its index.
int Sprite_AddNew();
// A sprite from an image file of the save or bundle area, cut into frames:
// the new index, or -1 when the file is in neither area or does not decode
// (nothing is appended then). Web addresses are the caller's to refuse.
int Sprite_Add(const char* name, int frames, bool precise, bool removeBack, bool smooth, bool preload, int xOrigin,
               int yOrigin);
// The same into an existing slot (an empty one gets a new sprite): false for
// an index outside the list, a missing file or data that does not decode,
// which leave the slot as it was.
bool Sprite_Replace(int index, const char* name, int frames, bool precise, bool removeBack, bool smooth, bool preload,
                    int xOrigin, int yOrigin);
bool Sprite_Delete(int index);
// A copy with frames of its own; the new index, -1 when the source is missing.
int Sprite_Duplicate(int index);
bool Sprite_Assign(int destination, int source);
void Sprite_DeleteAll();
// At program end: names, own textures, then every sprite.
void Sprite_FreeAll();
