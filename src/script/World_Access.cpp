// The slot of the world's implementation of the engine's view of the world.
#include "script/World_Access.h"

TService<IWorldAccess> g_WorldAccess;
