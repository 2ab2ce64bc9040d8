// The world's side of skeleton posing: the room speed that turns frames into
// animation time, and the "Animation Update" event an instance gets before
// its skeleton's world transform is computed.
#pragma once

// Installs the world's implementation of g_SkeletonWorld (gamedata/Skeleton_Sprite.h).
void Skeleton_InstallWorld();
