// The room and game-control routines of the "Game.." group: room changes,
// ending and restarting the game, the transition queries and sleeping. A room
// change or the game's end is only asked for here; the frame carries it out.
#include <cmath>

#include "builtins/game/Function_Game.h"
#include "foundation/Timing.h"
#include "script/Builtin_Args.h"
#include "value/SValue.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Commands.h"

WF_BUILTIN(F_RoomGoto) { Command_GotoRoom(Arg_Round(argc, args, 0)); }
WF_BUILTIN(F_RoomGotoPrevious) { Command_GotoPreviousRoom(); }
WF_BUILTIN(F_RoomGotoNext) { Command_GotoNextRoom(); }
WF_BUILTIN(F_RoomRestart) { Command_RestartRoom(); }

// The room before (after) a room of the order; -1 for the first (last) room
// and for an index that names no room.
WF_BUILTIN(F_RoomPrevious) {
    const int32_t room = Arg_Round(argc, args, 0);
    *result = SValue_Real(Room_Exists(room) && room != Room_First() ? Room_Previous(room) : -1);
}
WF_BUILTIN(F_RoomNext) {
    const int32_t room = Arg_Round(argc, args, 0);
    *result = SValue_Real(Room_Exists(room) && room != Room_Last() ? Room_Next(room) : -1);
}

WF_BUILTIN(F_GameEnd) { Command_EndGame(); }
WF_BUILTIN(F_GameRestart) { Command_RestartGame(); }

// Room transitions are not drawn: no kind can be defined or exists.
WF_BUILTIN(F_TransitionDefine) { *result = SValue_Real(-1); }
WF_BUILTIN(F_TransitionExists) { *result = SValue_Real(-1); }

// Waits the milliseconds (at most 3 seconds), keeping the window answering.
WF_BUILTIN(F_Sleep) { Timing_Wait(Real_Trunc64(std::nearbyint(Arg_Real(argc, args, 0) * 1000.0))); }
