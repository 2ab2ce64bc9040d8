// The stages of a step and the other calls of the run loop into the parts
// of the world and the subsystems that are made elsewhere: events and
// instances, input, particles, the debugger link, audio and extensions. Each owner installs its implementation in g_RunStages;
// every stage of the null implementation does nothing (and answers false).
#pragma once

#include "foundation/Service.h"
#include "world/events/Event_Class.h"

class CGameInstance;
struct SInstanceArray;
struct SErrorEventInfo;

class IRunStages {
public:
    virtual ~IRunStages() = default;

    // ---- Events and instances
    // The event being run, for error reports; false when none runs.
    virtual bool CurrentEvent(SErrorEventInfo* out) { return false; }
    virtual const char* EventFullName(int type, int subtype) { return "<Unknown Event>"; }
    virtual const char* ObjectName(int objectIndex) { return "<undefined>"; }
    virtual const char* TimelineName(int timelineIndex) { return "<undefined>"; }
    // Runs an event on every instance of the current room.
    virtual void PerformEventAll(int type, int subtype) {}
    // Rebuilds the per-event object lists and the collision pairs.
    virtual void RebuildEventLists() {}
    // Runs the library initialisation code.
    virtual void RunLibraryInit() {}
    // Animation: previous positions, image index and Animation End events;
    // tells whether any instance runs a timeline or follows a path.
    virtual void Animate(bool* anyTimeline, bool* anyPath) {}
    virtual void BeginStep() {}
    virtual void Timelines() {}
    virtual void Alarms() {}
    virtual void Keyboard() {}
    virtual void Joystick() {}
    virtual void Mouse() {}
    virtual void Step() {}
    // Motion; true when the room's physics world stepped.
    virtual bool Motion(bool anyPath) { return false; }
    virtual void OtherEvents() {}    // outside, boundary and views
    virtual void AsyncEvents() {}
    virtual void Collisions() {}
    virtual void EndStep() {}
    virtual void Particles() {}
    virtual void ClearEffects() {}
    // An instance whose object changed moves to its new object's lists.
    virtual void MoveToObject(CGameInstance* instance) {}
    // Depth changes: out of the active list, then in again by depth.
    virtual void UnlinkActive(CGameInstance* instance) {}
    virtual void InsertByDepth(CGameInstance* instance) {}
    // Copies the persistent instances of the current room into the carry
    // list (marking them in the room); places the carried instances in the
    // newly entered room.
    virtual void CollectCarried(SInstanceArray* carry) {}
    virtual void PlaceCarried(SInstanceArray* carry) {}
    virtual void FreeAllInstances() {}

    // ---- Input
    virtual void IO_Update() {}
    virtual void IO_Clear() {}
    virtual void IO_ClearVirtualButtons() {}
    virtual void IO_DrawVirtualButtons() {}
    // Closes the input recording (its file complete).
    virtual void CloseRecording() {}
    // The game's window is the active window (for the freeze option).
    virtual bool WindowActive() { return true; }

    // ---- Saved games
    virtual bool ProcessQueuedLoad() { return false; }
    virtual void LoadGameAtFrameEnd() {}

    // ---- Other subsystems
    virtual void AudioTick() {}
    virtual void StopAllSound() {}
    virtual void NetworkPoll() {}
    virtual void SteamCallbacks() {}
    virtual void AchievementCacheUpdate() {}
    virtual bool ExtensionsInit() { return true; }
    virtual bool ExtensionsFinal() { return true; }
    virtual void DebugTick() {}
    virtual void ProfilerFrameStart() {}
    virtual void ProfilerFrameEnd() {}

    // ---- Window and drawing state
    virtual void SetCursorArrow(bool shown) {}
    // Text-drawing state, render states and vertex formats back to their defaults.
    virtual void ResetDrawState() {}
};
extern TService<IRunStages> g_RunStages;
