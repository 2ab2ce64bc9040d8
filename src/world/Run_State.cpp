// The run state's globals, their defaults and their release.
#include "world/Run_State.h"

#include <cstring>

#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Run_CommandLine.h"
#include "world/Room_Table.h"
#include "world/World_Instances.h"


SRunState g_Run;

namespace {

// A caption in a block of `size` bytes.
char* Caption(const char* text, size_t size) {
    char* block = static_cast<char*>(MEM_ALLOC(size));
    std::strncpy(block, text, size - 1);
    // strncpy writes no terminator when the text fills the size - 1 bytes, so it is set here:
    // "Lives: " has 7 characters and takes a block of 8.
    block[size - 1] = '\0';
    return block;
}

// Takes the pointer's address to clear it, since Run_FreeGlobals and Run_InitGlobals release the
// same fields and a stale pointer would be freed twice.
void FreeText(char** text) {
    MEM_FREE(*text);
    *text = nullptr;
}

}  // namespace

void Run_InitGlobals() {
    FreeText(&g_Run.captionScore);
    FreeText(&g_Run.captionLives);
    FreeText(&g_Run.captionHealth);
    FreeText(&g_Run.loadName);
    g_Run.carry.Clear();
    g_InstanceDepthChangeArray.Clear();
    g_InstanceActivateArray.Clear();
    g_InstanceChangeArray.Clear();
    // Must follow the releases above: the assignment overwrites the text pointers, and blocks
    // still held would be lost.
    g_Run = SRunState{};
    New_Room = 0;
    Run_Room = nullptr;
    g_Run.captionScore = Caption("Score: '", 9);
    g_Run.captionLives = Caption("Lives: ", 8);
    g_Run.captionHealth = Caption("Health: ", 9);
}

void Run_FreeGlobals() {
    FreeText(&g_Run.captionScore);
    FreeText(&g_Run.captionLives);
    FreeText(&g_Run.captionHealth);
    FreeText(&g_Run.loadName);
    CommandLineOption().game.clear();
    LoadSave_SetWorkingDirectory("");
    g_Run.gameId = 0;
    g_Run.appSurface = SApplicationSurface{};
}

int Run_RoomSpeed() {
    if (Run_Room == nullptr) return 60;
    int speed = g_RoomTable->Speed(Run_Room);
    // A speed of 0 or less is written back to the room as 1, so later reads of the room see the
    // same value.
    if (speed <= 0) {
        speed = 1;
        g_RoomTable->SetSpeed(Run_Room, speed);
    }
    return speed;
}

TService<IRoomTable> g_RoomTable;

