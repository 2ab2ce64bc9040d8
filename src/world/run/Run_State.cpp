// The run state's globals, their defaults and their release.
#include "world/run/Run_State.h"

#include <algorithm>
#include <cstring>

#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Run_CommandLine.h"
#include "value/SValue.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Perform.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/Room_Main.h"

namespace {

// A caption in a block of `size` bytes.
char* Caption(const char* text, size_t size) {
    char* block = static_cast<char*>(MEM_ALLOC(size));
    // One byte is kept for the terminator, so longer text is cut. "Lives: " has 7 characters and
    // just fits its block of 8. A size of 0 would wrap around in the subtraction and must not be
    // passed.
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(block, text, n);
    block[n] = '\0';
    return block;
}

void FreeText(char** text) {
    // Run_InitGlobals frees the same four texts as Run_FreeGlobals, so the pointer is cleared to
    // keep a block from being freed twice.
    MEM_FREE(*text);
    *text = nullptr;
}

}  // namespace

void Run_InitGlobals() {
    CGame& game = Game();
    FreeText(&game.run.captionScore);
    FreeText(&game.run.captionLives);
    FreeText(&game.run.captionHealth);
    FreeText(&game.run.loadName);
    game.run.carry.Clear();
    game.depthChanges.Clear();
    game.activationChanges.Clear();
    game.objectChanges.Clear();
    // This overwrites the text pointers, so their blocks are freed above and the default captions
    // are made below.
    game.run = SRunState{};
    game.newRoom = 0;
    game.room = nullptr;
    game.run.captionScore = Caption("Score: '", 9);
    game.run.captionLives = Caption("Lives: ", 8);
    game.run.captionHealth = Caption("Health: ", 9);
}

void Run_FreeGlobals() {
    CGame& game = Game();
    FreeText(&game.run.captionScore);
    FreeText(&game.run.captionLives);
    FreeText(&game.run.captionHealth);
    FreeText(&game.run.loadName);
    // With the name gone, RunnerLoadGame asks for a file unless a new name is set.
    CommandLineOption().game.clear();
    LoadSave_SetWorkingDirectory("");
    game.run.gameId = 0;
    game.run.appSurface = SApplicationSurface{};
}

void Run_SetLives(int32_t lives) {
    const int32_t old = Game().run.lives;
    Game().run.lives = lives;
    // Only the crossing counts: 1 to 0 runs the event, 0 to -1 does not. The new value is stored
    // first, so a handler that sets lives again starts from it.
    if (old > 0 && lives < 1) PerformEventAllInstances(EVENT_OTHER, OTHER_NO_MORE_LIVES);
}

void Run_SetHealth(double health) {
    const double old = Game().run.health;
    Game().run.health = health;
    // Fractions count as health left: 0.5 runs nothing, and going from 0.5 to 0 runs the event.
    if (old > 0 && health <= 0) PerformEventAllInstances(EVENT_OTHER, OTHER_NO_MORE_HEALTH);
}

void Run_SetCaption(char** caption, const char* text) {
    // The old caption goes before the copy is made, so the text must not point into it.
    MEM_FREE(*caption);
    *caption = text != nullptr ? VM_StrDup(text) : nullptr;
}

int Run_RoomSpeed() { return Game().RoomSpeed(); }
