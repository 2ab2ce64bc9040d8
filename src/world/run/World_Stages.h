// The world's stages object (Run_Stages.h), and the persistent instances
// carried between rooms.
#pragma once

struct SInstanceArray;

// Copies aside every persistent, live instance of the current room (the
// originals marked for removal); places the copies in the current room,
// replacing the room's instance of the same id, marked as carried over.
void Run_CollectCarried(SInstanceArray* carry);
void Run_PlaceCarried(SInstanceArray* carry);
// Frees copies still waiting in the carry list.
void Run_FreeCarried(SInstanceArray* carry);

// Lets the compiler resolve the names of objects, sprites, backgrounds,
// paths, fonts, timelines, scripts and rooms (World_ResourceNames.cpp).
void World_InstallResourceFinders();
