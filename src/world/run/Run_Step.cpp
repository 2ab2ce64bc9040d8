// One step of the game: the event stages in their fixed order, the queued
// instance changes applied after each stage, and the early return when a
// room change is pending.
#include "world/run/Run_Loop.h"

#include "foundation/Profile_Markers.h"
#include "foundation/Timing.h"
#include "gamedata/Options.h"
#include "world/services/Debug_Services.h"
#include "world/rooms/Room_Draw.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Stages.h"
#include "world/run/Run_State.h"
#include "world/instances/World_Instances.h"

namespace {

// After a stage: the queued changes, then true when the step must end.
bool StageDone() {
    UpdateActiveLists();
    return New_Room != ROOM_CHANGE_NONE;
}

}  // namespace

void UpdateActiveLists() {
    CProfileScope section(PROFILE_UPDATE_ACTIVE_LISTS);
    CWorldStages& stages = World_Stages();
    if (g_InstanceChangeArray.count > 0) {
        // A stage may queue further changes while these are applied: walk by index.
        for (int i = 0; i < g_InstanceChangeArray.count; ++i) stages.MoveToObject(g_InstanceChangeArray.items[i]);
        g_InstanceChangeArray.count = 0;
    }
    SInstanceArray& depth = g_InstanceDepthChangeArray;
    if (depth.count > 0) {
        for (int i = 0; i < depth.count; ++i)
            if (!depth.items[i]->i_deactivated) stages.UnlinkActive(depth.items[i]);
        for (int i = 0; i < depth.count; ++i)
            if (!depth.items[i]->i_deactivated) stages.InsertByDepth(depth.items[i]);
        depth.count = 0;
    }
    if (g_InstanceActivateArray.count > 0) {
        if (Run_Room != nullptr) Run_Room->UpdateActivation();
        g_InstanceActivateArray.count = 0;
    }
}

void DoAStep() {
    CWorldStages& stages = World_Stages();
    const int64_t now = Timing_Time();
    g_Run.deltaTime = now - g_Run.lastStepTime;
    g_Run.lastStepTime = now;

    stages.ProcessQueuedLoad();
    stages.IO_Update();
    stages.AchievementCacheUpdate();
    if (Options().FreezeInactive() && !stages.WindowActive()) return;

    bool anyTimeline = false, anyPath = false;
    IDebugServices& debug = *g_DebugServices;
    debug.OverlayBeginMarker(0xff0000ff, "Update");
    struct SUpdateMarker {
        IDebugServices& debug;
        bool open = true;
        void Close() {
            if (open) debug.OverlayEndMarker();
            open = false;
        }
        ~SUpdateMarker() { Close(); }
    } update{debug};
    stages.Animate(&anyTimeline, &anyPath);

    stages.BeginStep();
    if (StageDone()) return;
    stages.NetworkPoll();
    stages.SteamCallbacks();
    if (StageDone()) return;
    if (anyTimeline) stages.Timelines();
    if (StageDone()) return;
    stages.Alarms();
    if (StageDone()) return;
    stages.Keyboard();
    if (StageDone()) return;
    stages.Joystick();
    if (StageDone()) return;
    stages.Mouse();
    if (StageDone()) return;
    stages.Step();
    if (StageDone()) return;
    const bool physicsStepped = stages.Motion(anyPath);
    if (StageDone()) return;
    stages.OtherEvents();
    if (StageDone()) return;
    stages.AsyncEvents();
    if (StageDone()) return;
    if (!physicsStepped) {
        stages.Collisions();
        if (StageDone()) return;
    }
    stages.EndStep();
    if (StageDone()) return;
    stages.Particles();
    update.Close();

    if (Run_Room != nullptr && g_Run.removalsPending) {
        g_Run.removalsPending = false;
        Run_Room->RemoveMarked();
    }
    if (g_Run.drawEvents) {
        debug.OverlayBeginMarker(0xff00ffff, "Draw");
        if (Run_Room != nullptr) DrawRoom();
        debug.OverlayEndMarker();
        UpdateActiveLists();
    }
    if (Run_Room != nullptr) Run_Room->ScrollBackgrounds();
    UpdateActiveLists();
    ++g_Run.stepCounter;
}
