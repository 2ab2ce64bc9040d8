// The beat of the game: the frame (its wait, the frame count, one step
// between the graphics frame's start and end, the room change), the step with
// its stages in order, starting, restarting and ending the game, and leaving
// and entering rooms.
#pragma once

#include <cstdint>

class CGameRoom;

class CGame;

// One frame of the game; the main loop calls it while the game is running.
void Run_Frame(CGame& game);
// One step: the stages in order, applying the queued instance changes after
// each and returning early when a room change is pending.
void DoAStep(CGame& game);
// Applies the game's pending object, depth and activation changes.
void UpdateActiveLists(CGame& game);

// Starts the run (once, from the game's preparation).
void Run_Start();
// Resets the frame timing.
void Run_EnterMainLoop();
// Starts or restarts the game: the lists, the run's numbers, the library
// initialisation code, the extensions, and the first room.
void StartGame();
// Ends the game: the room's and the game's end events, the run-time rooms
// freed, the extensions finalised.
void Run_EndGame();

void Run_GotoRoom(int32_t index);
void Run_EndRoom(bool gameEnd);
void Run_EnterRoom(int32_t index, bool gameStart);
// Enters the game's first room (once more when its start asks for another),
// or says the game has no rooms.
void Run_EnterFirstRoom();
