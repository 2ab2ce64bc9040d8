// The builtin variables: the instance group (x, speed, alarm, ...) and the
// global group (room, score, view_xview, argument0, ...), registered in a
// fixed order so that a variable's id is its position in the table.
#pragma once

class CGameInstance;
struct SValue;

// Clears the table and registers the instance group, then the global group
// (whose last step registers the operating-system variables). Run by every
// pass's pre-initialisation.
void Variable_BuiltIn_Init();
void Variable_BuiltIn_InitInstance();
void Variable_BuiltIn_InitGlobal();

// Prints the working folder of the game file once per process (the
// `working_directory` text itself is kept by the save-area layer).
void Variable_InitWorkingDirectory(const char* gamePath);
