// The run state of the game being run (CGame::run in world/run/Game.h: the
// running flag, the run-time room table, score, lives, health and their
// captions, the frame timing and the rest): its defaults and its release.
#pragma once

#include <cstdint>
#include <vector>

#include "script/World_Access.h"
#include "world/instances/World_Instances.h"
#include "world/run/Game.h"

// The defaults of a new pass (captions "Score: '", "Lives: ", "Health: ").
void Run_InitGlobals();
// Frees the captions, the load name and the pass's strings; resets the game
// id and the application surface.
void Run_FreeGlobals();

// Lives and health: on the step from above 0 to 0 or less the other event
// no-more-lives (no-more-health) runs for every instance.
void Run_SetLives(int32_t lives);
void Run_SetHealth(double health);
// A caption text becomes an own copy of the text (none for null).
void Run_SetCaption(char** caption, const char* text);

// The game's room speed (CGame::RoomSpeed).
int Run_RoomSpeed();
