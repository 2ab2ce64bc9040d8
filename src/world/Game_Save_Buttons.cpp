// The virtual-button table's part of a saved game.
#include "world/Game_Save_Format.h"

// The table has no slots of its own in this build: a save holds none, and
// the slots of a loaded save are read, checked and left out.
std::vector<SSavedVirtualButton> Run_SavedVirtualButtons() { return {}; }

void Run_RestoreVirtualButtons(const std::vector<SSavedVirtualButton>&) {}
