// Starting, restarting and ending the game, and leaving and entering rooms.
#include "world/run/Run_Loop.h"

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "gamedata/Options.h"
#include "graphics/Device_Main.h"
#include "graphics/RenderState_Workers.h"
#include "graphics/Vertex_Format.h"
#include "script/Code_Error.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/Room_Draw.h"
#include "world/rooms/Room_Main.h"
#include "world/rooms/Room_Table.h"
#include "world/run/Main_Entry.h"
#include "world/run/Run_Stages.h"
#include "world/run/Run_State.h"
#include "world/run/World_Stages.h"

namespace {

void FreeMarked() {
    if (Game().room != nullptr) Game().room->RemoveMarked();
}

// Runs an event on every instance and frees the instances it destroyed.
void EventOnAll(int subtype) {
    World_Stages().PerformEventAll(EVENT_OTHER, subtype);
    FreeMarked();
}

void DestroyRunRooms() {
    for (CGameRoom*& room : Game().run.rooms) {
        delete room;
        room = nullptr;
    }
    Game().run.rooms.clear();
    Game().room = nullptr;
}

}  // namespace

void StartGame() {
    CWorldStages& stages = World_Stages();
    DebugConsole->Output("StartGame()\n");
    stages.RebuildEventLists();
    Game().run.score = 0;
    Game().run.lives = -1;
    Game().run.cursorSprite = -1;
    Game().run.stepCounter = 0;
    Game().run.transitionKind = 0;
    stages.RunLibraryInit();
    if (!stages.ExtensionsInit()) return;
    stages.SetCursorArrow(Options().ShowCursor());
    GR_Texture_SetInterpolation(GR_GraphicsDevice().interpolateAtStart);  // a restart undoes the game's changes

    DestroyRunRooms();
    Game().run.rooms.assign(size_t(Room_Count() > 0 ? Room_Count() : 0), nullptr);
    Run_FreeCarried(&Game().run.carry);

    if (!Main_WaitingForDebugger()) Run_EnterFirstRoom();
    DebugConsole->Output("StartGame() - DONE\n");
    DebugConsole->Output("Total memory used = %lld\n", static_cast<long long>(MemoryManager::BytesInUse()));
}

void Run_EndGame() {
    CWorldStages& stages = World_Stages();
    Run_EndRoom(true);
    DestroyRunRooms();
    Run_FreeCarried(&Game().run.carry);
    VertexFormat_Reset();
    if (stages.ExtensionsFinal()) {
        stages.SetCursorArrow(true);
        stages.StopAllSound();
        stages.ResetDrawState();
    }
}

void Run_EndRoom(bool gameEnd) {
    if (Game().room == nullptr) return;
    CWorldStages& stages = World_Stages();
    FreeMarked();
    const int32_t pending = Game().newRoom;
    Game().newRoom = ROOM_CHANGE_NONE;
    EventOnAll(OTHER_ROOM_END);
    if (gameEnd) EventOnAll(OTHER_GAME_END);
    Game().newRoom = pending;
    stages.IO_ClearVirtualButtons();

    stages.CollectCarried(&Game().run.carry);
    FreeMarked();

    CGameRoom* room = Game().room;
    // What the room's end events activated or deactivated takes effect
    // first: a kept room then holds its deactivated instances apart, out of
    // their objects' lists, as it does after any stage.
    if (Game().activationChanges.count > 0) room->UpdateActivation();
    if (room->m_persistent) {
        RoomTable_Keep(room);
    } else {
        delete room;
        const size_t index = size_t(Game().run.currentRoomIndex);
        if (Game().run.currentRoomIndex >= 0 && index < Game().run.rooms.size() && Game().run.rooms[index] == room)
            Game().run.rooms[index] = nullptr;
        Game().room = nullptr;
    }
    Game().activationChanges.count = 0;
}

void Run_EnterRoom(int32_t index, bool gameStart) {
    CWorldStages& stages = World_Stages();
    Game().newRoom = ROOM_CHANGE_NONE;
    if (index < 0) return;
    if (gameStart) stages.IO_Clear();
    stages.ClearEffects();

    if (Game().run.rooms.size() < size_t(index) + 1) Game().run.rooms.resize(size_t(index) + 1, nullptr);
    Game().run.currentRoomIndex = index;
    CGameRoom* room = Game().run.rooms[size_t(index)];
    const bool isNew = room == nullptr;
    if (isNew) {
        room = RoomTable_Create(index);
        Game().run.rooms[size_t(index)] = room;
    } else {
        RoomTable_Rejoin(room);
    }
    Game().room = room;
    // A kept room's instances were last walked before it was left.
    Instance_MotionChanged();
    Instance_DrawnChanged();
    if (room == nullptr) {
        DebugConsole->Output("Room %d does not exist\n", int(index));
        Run_FreeCarried(&Game().run.carry);
        return;
    }

    Window_SizeFromViews();
    stages.PlaceCarried(&Game().run.carry);
    Run_FreeCarried(&Game().run.carry);
    if (isNew) RoomTable_RunCreatedInstances(room);
    FreeMarked();
    if (gameStart) EventOnAll(OTHER_GAME_START);
    // -headless ends the process after the creation code: with 0, unless a
    // fatal error in it (a builtin's, which lets the code run on) ended the game.
    if (isNew && RoomTable_RunCreationCode(room) && Main_HeadlessExitAfterCreation())
        Main_ExitProcess(Code_ErrorState().quitting ? -1 : 0);
    EventOnAll(OTHER_ROOM_START);
}

void Run_GotoRoom(int32_t index) {
    Run_EndRoom(false);
    Run_EnterRoom(index, false);
}

void Run_EnterFirstRoom() {
    Game().newRoom = Room_First();
    if (Game().newRoom < 0) {
        DebugConsole->Output("The game has no rooms\n");
        Game().newRoom = ROOM_CHANGE_NONE;
        return;
    }
    Run_EnterRoom(Game().newRoom, true);
    // The first room's start asked for another room: go there once. A game
    // end, restart or fatal error (negative codes) is left to the frame.
    if (Game().newRoom >= 0) Run_GotoRoom(Game().newRoom);
}
