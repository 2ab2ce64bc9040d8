// One step of the game: the event stages in their fixed order, the queued
// instance changes applied after each stage, and the early return when a
// room change is pending.
#include "world/run/Run_Loop.h"

#include "foundation/Profile_Markers.h"
#include "foundation/Timing.h"
#include "gamedata/Options.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/Room_Draw.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Stages.h"
#include "world/run/Run_State.h"
#include "world/services/Debug_Services.h"

namespace {

// After a stage: the queued changes, then true when the step must end.
bool StageDone(CGame& game) {
    UpdateActiveLists(game);
    return game.newRoom != ROOM_CHANGE_NONE;
}

}  // namespace

void UpdateActiveLists(CGame& game) {
    CProfileScope section(PROFILE_UPDATE_ACTIVE_LISTS);
    CWorldStages& stages = World_Stages();
    if (game.objectChanges.count > 0) {
        // A stage may queue further changes while these are applied: walk by index.
        for (int i = 0; i < game.objectChanges.count; ++i) stages.MoveToObject(game.objectChanges.items[i]);
        game.objectChanges.count = 0;
    }
    SInstanceArray& depth = game.depthChanges;
    if (depth.count > 0) {
        // Only those in the room's active list move (one activated in this
        // stage still sits in the deactivated list, and takes its place when
        // the activation changes are applied); all leave before any rejoins.
        depth.RemoveAll([&](const CGameInstance* i) {
            return i->i_deactivated || game.room == nullptr || i->i_list != &game.room->m_Active;
        });
        for (int i = 0; i < depth.count; ++i) stages.UnlinkActive(depth.items[i]);
        std::vector<CGameInstance*> moved(depth.items, depth.items + depth.count);
        stages.InsertAllByDepth(moved);
        depth.count = 0;
    }
    if (game.activationChanges.count > 0) {
        if (game.room != nullptr) game.room->UpdateActivation();
        game.activationChanges.count = 0;
    }
}

void DoAStep(CGame& game) {
    CWorldStages& stages = World_Stages();
    const int64_t now = Timing_Time();
    game.run.deltaTime = now - game.run.lastStepTime;
    game.run.lastStepTime = now;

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
    if (StageDone(game)) return;
    stages.NetworkPoll();
    stages.SteamCallbacks();
    if (StageDone(game)) return;
    if (anyTimeline) stages.Timelines();
    if (StageDone(game)) return;
    stages.Alarms();
    if (StageDone(game)) return;
    stages.Keyboard();
    if (StageDone(game)) return;
    stages.Joystick();
    if (StageDone(game)) return;
    stages.Mouse();
    if (StageDone(game)) return;
    stages.Step();
    if (StageDone(game)) return;
    const bool physicsStepped = stages.Motion(anyPath);
    if (StageDone(game)) return;
    stages.OtherEvents();
    if (StageDone(game)) return;
    stages.AsyncEvents();
    if (StageDone(game)) return;
    if (!physicsStepped) {
        stages.Collisions();
        if (StageDone(game)) return;
    }
    stages.EndStep();
    if (StageDone(game)) return;
    stages.Particles();
    update.Close();

    if (game.room != nullptr && game.run.removalsPending) {
        game.run.removalsPending = false;
        game.room->RemoveMarked();
    }
    if (game.run.drawEvents) {
        debug.OverlayBeginMarker(0xff00ffff, "Draw");
        if (game.room != nullptr) DrawRoom();
        debug.OverlayEndMarker();
        UpdateActiveLists(game);
    }
    if (game.room != nullptr) game.room->ScrollBackgrounds();
    UpdateActiveLists(game);
    ++game.run.stepCounter;
}
