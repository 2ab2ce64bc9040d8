// Starting, restarting and ending the game, and leaving and entering rooms.
#include "world/run/Run_Loop.h"

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "gamedata/Options.h"
#include "graphics/Device_Main.h"
#include "graphics/RenderState_Workers.h"
#include "graphics/Vertex_Format.h"
#include "world/run/Main_Entry.h"
#include "world/rooms/Room_Draw.h"
#include "world/rooms/Room_Main.h"
#include "world/rooms/Room_Table.h"
#include "world/run/Run_Stages.h"
#include "world/run/Run_State.h"
#include "world/instances/World_Instances.h"
#include "world/run/World_Stages.h"

namespace {

void FreeMarked() {
    if (Run_Room != nullptr) Run_Room->RemoveMarked();
}

// Runs an event on every instance and frees the instances it destroyed.
void EventOnAll(int subtype) {
    World_Stages().PerformEventAll(EVENT_OTHER, subtype);
    FreeMarked();
}

void DestroyRunRooms() {
    for (CGameRoom*& room : g_Run.rooms) {
        delete room;
        room = nullptr;
    }
    g_Run.rooms.clear();
    Run_Room = nullptr;
}

}  // namespace

void StartGame() {
    CWorldStages& stages = World_Stages();
    DebugConsole->Output("StartGame()\n");
    stages.RebuildEventLists();
    g_Run.score = 0;
    g_Run.lives = -1;
    g_Run.cursorSprite = -1;
    g_Run.stepCounter = 0;
    g_Run.transitionKind = 0;
    stages.RunLibraryInit();
    if (!stages.ExtensionsInit()) return;
    stages.SetCursorArrow(Options().ShowCursor());
    GR_Texture_SetInterpolation(GR_GraphicsDevice().interpolateAtStart);  // a restart undoes the game's changes

    DestroyRunRooms();
    g_Run.rooms.assign(size_t(Room_Count() > 0 ? Room_Count() : 0), nullptr);
    Run_FreeCarried(&g_Run.carry);

    if (!Main_WaitingForDebugger()) Run_EnterFirstRoom();
    DebugConsole->Output("StartGame() - DONE\n");
    DebugConsole->Output("Total memory used = %lld\n", static_cast<long long>(MemoryManager::BytesInUse()));
}

void Run_EndGame() {
    CWorldStages& stages = World_Stages();
    Run_EndRoom(true);
    DestroyRunRooms();
    Run_FreeCarried(&g_Run.carry);
    VertexFormat_Reset();
    if (stages.ExtensionsFinal()) {
        stages.SetCursorArrow(true);
        stages.StopAllSound();
        stages.ResetDrawState();
    }
}

void Run_EndRoom(bool gameEnd) {
    if (Run_Room == nullptr) return;
    CWorldStages& stages = World_Stages();
    FreeMarked();
    const int32_t pending = New_Room;
    New_Room = ROOM_CHANGE_NONE;
    EventOnAll(OTHER_ROOM_END);
    if (gameEnd) EventOnAll(OTHER_GAME_END);
    New_Room = pending;
    stages.IO_ClearVirtualButtons();

    stages.CollectCarried(&g_Run.carry);
    FreeMarked();

    CGameRoom* room = Run_Room;
    if (room->m_persistent) {
        RoomTable_Keep(room);
    } else {
        delete room;
        const size_t index = size_t(g_Run.currentRoomIndex);
        if (g_Run.currentRoomIndex >= 0 && index < g_Run.rooms.size() && g_Run.rooms[index] == room)
            g_Run.rooms[index] = nullptr;
        Run_Room = nullptr;
    }
    g_InstanceActivateArray.count = 0;
}

void Run_EnterRoom(int32_t index, bool gameStart) {
    CWorldStages& stages = World_Stages();
    New_Room = ROOM_CHANGE_NONE;
    if (index < 0) return;
    if (gameStart) stages.IO_Clear();
    stages.ClearEffects();

    if (g_Run.rooms.size() < size_t(index) + 1) g_Run.rooms.resize(size_t(index) + 1, nullptr);
    g_Run.currentRoomIndex = index;
    CGameRoom* room = g_Run.rooms[size_t(index)];
    const bool isNew = room == nullptr;
    if (isNew) {
        room = RoomTable_Create(index);
        g_Run.rooms[size_t(index)] = room;
    } else {
        RoomTable_Rejoin(room);
    }
    Run_Room = room;
    if (room == nullptr) {
        DebugConsole->Output("Room %d does not exist\n", int(index));
        Run_FreeCarried(&g_Run.carry);
        return;
    }

    Window_SizeFromViews();
    stages.PlaceCarried(&g_Run.carry);
    Run_FreeCarried(&g_Run.carry);
    if (isNew) RoomTable_RunCreatedInstances(room);
    FreeMarked();
    if (gameStart) EventOnAll(OTHER_GAME_START);
    if (isNew && RoomTable_RunCreationCode(room) && Main_HeadlessExitAfterCreation())
        Main_ExitProcess(0);
    EventOnAll(OTHER_ROOM_START);
}

void Run_GotoRoom(int32_t index) {
    Run_EndRoom(false);
    Run_EnterRoom(index, false);
}

void Run_EnterFirstRoom() {
    New_Room = Room_First();
    if (New_Room < 0) {
        DebugConsole->Output("The game has no rooms\n");
        New_Room = ROOM_CHANGE_NONE;
        return;
    }
    Run_EnterRoom(New_Room, true);
    // The first room's start asked for another room: go there once. A game
    // end, restart or fatal error (negative codes) is left to the frame.
    if (New_Room >= 0) Run_GotoRoom(New_Room);
}
