// The path list: every path of the game with its name, by path id. Filled
// from the PATH chunk and changed by the path builtins while the game runs;
// deleting a path leaves its slot empty, so other ids never move.
#pragma once

#include "gamedata/GameData_View.h"

class CPath;

// Frees every path and name (the main pass, before the chunks).
void Path_Init();
// PATH: fills the list. False (failure recorded) when the chunk is damaged.
bool Path_Load(CDataView& view, const SChunk& chunk);
int Path_Count();
bool Path_Exists(int id);
CPath* Path_Get(int id);
// "<undefined>" for an id that names no path.
const char* Path_GetName(int id);
int Path_Find(const char* name);
// Appends an empty path named "__newpath<id>"; its id.
int Path_Add();
// Appends a copy of a path under a new name; -1 when the id names none.
int Path_Duplicate(int id);
// Copies the source path into the target slot (made when empty); false when
// the source is missing or an id is out of range. A path assigned to itself
// is reported as a runtime error.
bool Path_Assign(int target, int source);
bool Path_Delete(int id);
void Path_Free();
