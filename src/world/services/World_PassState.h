// The state the world's input, particles and high scores keep for one pass
// of the game: made fresh when a pass starts and freed when it ends, so that
// the next pass (a restart, a game change) starts from nothing left over.
#pragma once

void World_BeginPassState();
void World_EndPassState();
