// Saving and loading the game from game code. Each builtin acts only when
// given exactly one argument of its kind, and answers -1 whatever happened:
// failures show on the console.
#include "builtins/game/Function_Game.h"

#include "script/Builtin_Args.h"
#include "value/SValue.h"
#include "world/saves/Game_Save.h"

namespace {

bool OneText(int argc, const SValue* args) { return argc == 1 && Arg_IsString(argc, args, 0); }
bool OneReal(int argc, const SValue* args) { return argc == 1 && Arg_IsReal(argc, args, 0); }

}  // namespace

WF_BUILTIN(F_GameSave) {
    if (OneText(argc, args)) Run_SaveGame(Arg_Text(argc, args, 0));
    *result = SValue_Real(-1);
}

WF_BUILTIN(F_GameLoad) {
    if (OneText(argc, args)) Run_LoadGame(Arg_Text(argc, args, 0));
    *result = SValue_Real(-1);
}

WF_BUILTIN(F_GameSaveBuffer) {
    if (OneReal(argc, args)) Run_SaveGameToBuffer(Arg_Round(argc, args, 0));
    *result = SValue_Real(-1);
}

WF_BUILTIN(F_GameLoadBuffer) {
    if (OneReal(argc, args)) Run_QueueLoadGame(Arg_Round(argc, args, 0));
    *result = SValue_Real(-1);
}
