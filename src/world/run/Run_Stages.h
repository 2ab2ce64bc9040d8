// The stages of a step and the other calls of the run loop into the parts
// of the world and the subsystems that are made elsewhere: events and
// instances, input, particles, the debugger link, audio and extensions.
// The world's stages object (World_Stages(), World_Stages.cpp) runs them;
// the subsystems above the world are reached through their own services.
#pragma once

#include <string>

#include "world/events/Event_Class.h"

class CGameInstance;
struct SInstanceArray;
struct SErrorEventInfo;

class CWorldStages {
public:
    // ---- Events and instances
    // The event being run, for error reports; false when none runs.
    bool CurrentEvent(SErrorEventInfo* out);
    std::string EventFullName(int type, int subtype);
    const char* ObjectName(int objectIndex);
    const char* TimelineName(int timelineIndex);
    // Runs an event on every instance of the current room.
    void PerformEventAll(int type, int subtype);
    // Rebuilds the per-event object lists and the collision pairs.
    void RebuildEventLists();
    // Runs the library initialisation code.
    void RunLibraryInit();
    // Animation: previous positions, image index and Animation End events;
    // tells whether any instance runs a timeline or follows a path.
    void Animate(bool* anyTimeline, bool* anyPath);
    void BeginStep();
    void Timelines();
    void Alarms();
    void Keyboard();
    void Joystick();
    void Mouse();
    void Step();
    // Motion; true when the room's physics world stepped.
    bool Motion(bool anyPath);
    void OtherEvents();  // outside, boundary and views
    void AsyncEvents();
    void Collisions();
    void EndStep();
    void Particles();
    void ClearEffects();
    // An instance whose object changed moves to its new object's lists.
    void MoveToObject(CGameInstance* instance);
    // Depth changes: out of the active list, then in again by depth, all in
    // one walk of the list, each placed as if inserted alone in their order.
    void UnlinkActive(CGameInstance* instance);
    void InsertAllByDepth(std::vector<CGameInstance*>& instances);
    // Copies the persistent instances of the current room into the carry
    // list (marking them in the room); places the carried instances in the
    // newly entered room.
    void CollectCarried(SInstanceArray* carry);
    void PlaceCarried(SInstanceArray* carry);
    void FreeAllInstances();

    // ---- Input
    void IO_Update();
    void IO_Clear();
    void IO_ClearVirtualButtons();
    void IO_DrawVirtualButtons();
    // The game's window is the active window (for the freeze option).
    bool WindowActive();

    // ---- Saved games
    bool ProcessQueuedLoad();
    void LoadGameAtFrameEnd();

    // ---- Other subsystems
    void AudioTick();
    void StopAllSound();
    void NetworkPoll();
    void SteamCallbacks();
    void AchievementCacheUpdate();
    bool ExtensionsInit();
    bool ExtensionsFinal();
    void DebugTick();
    void ProfilerFrameStart();
    void ProfilerFrameEnd();

    // ---- Window and drawing state
    // The arrow when shown, else no cursor (the cursor value 0 or -1).
    void SetCursorArrow(bool shown);
    // Text-drawing state, render states and vertex formats back to their defaults.
    void ResetDrawState();
};
// The one stages object of the run loop.
CWorldStages& World_Stages();
