// Test helpers of the builtin groups: the slots of the groups above the
// builtins layer filled as start-up fills them, and a builtin table that is
// empty for the test and emptied again after it.
#pragma once

#include "builtins/Builtin_Groups.h"
#include "extensions/Builtin_Install.h"
#include "gamedata/GameData_Services.h"
#include "script/Builtin_Functions.h"

// Fills every group slot and the game data's services as start-up does, and
// puts the previous ones back at the end.
class BuiltinSlotsInstalled {
public:
    BuiltinSlotsInstalled() {
        for (int s = 0; s < BUILTIN_SLOT_COUNT; ++s)
            m_saved[s] = Builtin_SetGroupRegistrar(static_cast<EBuiltinGroupSlot>(s), nullptr);
        Runner_InstallBuiltins();
    }
    ~BuiltinSlotsInstalled() {
        for (int s = 0; s < BUILTIN_SLOT_COUNT; ++s)
            Builtin_SetGroupRegistrar(static_cast<EBuiltinGroupSlot>(s), m_saved[s]);
    }
    BuiltinSlotsInstalled(const BuiltinSlotsInstalled&) = delete;
    BuiltinSlotsInstalled& operator=(const BuiltinSlotsInstalled&) = delete;

private:
    TServiceGuard<IGameDataServices> m_services{g_GameDataServices};
    BuiltinRegistrar m_saved[BUILTIN_SLOT_COUNT];
};

// The builtin table, empty while the guard lives and emptied at its end.
class BuiltinTableEmpty {
public:
    BuiltinTableEmpty() { Code_Function_Clear(); }
    ~BuiltinTableEmpty() { Code_Function_Clear(); }
    BuiltinTableEmpty(const BuiltinTableEmpty&) = delete;
    BuiltinTableEmpty& operator=(const BuiltinTableEmpty&) = delete;
};
