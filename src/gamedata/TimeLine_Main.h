// The timeline list: every timeline with its name, by timeline id. Filled
// from the TMLN chunk and changed by the timeline builtins; deleting a
// timeline moves the later ones down one id.
#pragma once

#include "gamedata/GameData_View.h"

class CTimeLine;

// Empties the list (the main pass, before the chunks).
void TimeLine_Init();
// TMLN: fills the list. False (failure recorded) when the chunk is damaged.
bool TimeLine_Load(CDataView& view, const SChunk& chunk);
// Compiles every timeline in id order; false at the first failure.
bool TimeLine_Prepare();
int TimeLine_Count();
bool TimeLine_Exists(int id);
CTimeLine* TimeLine_Get(int id);
// "<undefined>" for an id that names no timeline.
const char* TimeLine_GetName(int id);
int TimeLine_Find(const char* name);
// Appends an empty timeline named "__newtimeline<id>"; its id.
int TimeLine_Add();
// Removes the timeline: the later ones move down one id. False when the id
// names none.
bool TimeLine_Delete(int id);
void TimeLine_Free();
