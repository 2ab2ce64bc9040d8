// Saved games: the whole state of a running game (run state, global
// variables, every run-time room with its tiles and instances, and the
// virtual-button table) written into a byte buffer, and read back at the
// start of a later step.
//
// A load reads the whole saved game into a staging copy first; the live
// rooms and instances are replaced only when every part of it was read
// correctly, so a damaged save leaves the game as it was.
#pragma once

#include <cstdint>

class IBuffer;

// The format number that opens a saved game and its virtual-button part.
constexpr int32_t kSaveGameFormat = 851;

// Writes the saved game into the buffer at its position. False, with
// nothing written, when a room uses physics (reported as a fatal error), and
// false with the position put back when the values pass the bound of one
// walk or the process is asked to stop meanwhile (SValue_Walk.h; reported
// as a refusal): a save file is then not written, and an older one stays.
bool Run_WriteSavedGame(IBuffer* buffer);

// game_save: the saved game as a file of that name in the save area.
// False when nothing was stored.
bool Run_SaveGame(const char* fileName);
// game_save_buffer: the saved game written into the buffer of that id.
// False when there is no such buffer or nothing was written.
bool Run_SaveGameToBuffer(int32_t bufferId);

// game_load: reads the file (save area first, then the game's folder) into
// a new buffer and queues it; the buffer is deleted after the load.
void Run_LoadGame(const char* fileName);
// game_load_buffer: queues the buffer of that id. The id is kept and looked
// up when the load runs.
void Run_QueueLoadGame(int32_t bufferId);
// The first stage of every step: applies a queued load. True when a saved
// game replaced the game's state.
bool Run_ProcessQueuedLoad();
// Room-change code -300: loads the run state's load name.
void Run_LoadGameAtFrameEnd();

// Reads a saved game from the buffer's position and, when all of it is
// sound, makes it the game's state. False (the game unchanged) otherwise.
bool Run_LoadSavedGame(IBuffer* buffer);
