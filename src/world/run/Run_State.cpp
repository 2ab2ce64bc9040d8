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
#include "world/rooms/Room_Main.h"
#include "world/instances/World_Instances.h"


SRunState g_Run;

namespace {

// A caption in a block of `size` bytes.
char* Caption(const char* text, size_t size) {
    char* block = static_cast<char*>(MEM_ALLOC(size));
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(block, text, n);
    block[n] = '\0';
    return block;
}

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

void Run_SetLives(int32_t lives) {
    const int32_t old = g_Run.lives;
    g_Run.lives = lives;
    if (old > 0 && lives < 1) PerformEventAllInstances(EVENT_OTHER, OTHER_NO_MORE_LIVES);
}

void Run_SetHealth(double health) {
    const double old = g_Run.health;
    g_Run.health = health;
    if (old > 0 && health <= 0) PerformEventAllInstances(EVENT_OTHER, OTHER_NO_MORE_HEALTH);
}

void Run_SetCaption(char** caption, const char* text) {
    MEM_FREE(*caption);
    *caption = text != nullptr ? VM_StrDup(text) : nullptr;
}

int Run_RoomSpeed() {
    if (Run_Room == nullptr) return 60;
    if (Run_Room->m_speed <= 0) Run_Room->m_speed = 1;
    return Run_Room->m_speed;
}

