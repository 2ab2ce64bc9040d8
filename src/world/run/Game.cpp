// The game object: its start and its release, and the standby game.
#include "world/run/Game.h"

#include "foundation/MemoryManager.h"
#include "script/VM_Exec.h"
#include "world/instances/World_Instances.h"

namespace {

// The game of code that runs outside a pass (tests, tools).
CGame g_standbyGame;

constexpr int kNoRoomSpeed = 60;

void FreeText(char** text) {
    MEM_FREE(*text);
    *text = nullptr;
}

}  // namespace

CGame* g_Game = &g_standbyGame;

void Game_SetCurrent(CGame* game) {
    g_Game = game;
    World_FollowGame();
}

void Game_SetRoomChange(int32_t code) {
    Game().newRoom = code;
    VM_PassListsMoved();
}

CGame::CGame(bool firstPass, bool playerMode) : firstPass(firstPass), playerMode(playerMode) {}

int CGame::RoomSpeed() {
    if (room == nullptr) return kNoRoomSpeed;
    if (room->m_speed <= 0) room->m_speed = 1;
    return room->m_speed;
}

CGame::~CGame() {
    FreeText(&run.captionScore);
    FreeText(&run.captionLives);
    FreeText(&run.captionHealth);
    FreeText(&run.loadName);
    MEM_FREE(splash.bytes);
    run.carry.Clear();
    objectChanges.Clear();
    depthChanges.Clear();
    activationChanges.Clear();
}
