// The stages of a step that the world runs, the upkeep of the instance
// lists between stages, and the persistent instances carried between rooms.
#include "world/run/World_Stages.h"

#include "foundation/Profile_Markers.h"
#include "gamedata/Text_Draw.h"
#include "gamedata/TimeLine_Main.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/Window_Calls.h"
#include "script/Code_Error.h"
#include "world/async/Async_Requests.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Names.h"
#include "world/events/Event_Perform.h"
#include "world/input/IO_Main.h"
#include "world/input/Virtual_Buttons.h"
#include "world/instances/World_Instances.h"
#include "world/objects/Object_EventLists.h"
#include "world/objects/Object_Main.h"
#include "world/particles/Effects.h"
#include "world/particles/Particle_System.h"
#include "world/run/MainWindow_Messages.h"
#include "world/run/OS_Pause.h"
#include "world/run/Run_InputStages.h"
#include "world/run/Run_Stages.h"
#include "world/run/Run_State.h"
#include "world/run/Run_StepStages.h"
#include "world/saves/Achievement_Cache.h"
#include "world/saves/Game_Save.h"
#include "world/services/Audio_Services.h"
#include "world/services/Debug_Services.h"
#include "world/services/Extension_Stages.h"
#include "world/services/Network_Services.h"

TService<INetworkServices> g_NetworkServices;
TService<IExtensionStages> g_ExtensionStages;

// The stages object is a member of the game state, so callers get a reference to that one object
// and have nothing to create or free.
CWorldStages& World_Stages() { return Game().stages; }

// Every event holds one code action, so the action index is 0.
bool CWorldStages::CurrentEvent(SErrorEventInfo* out) {
    // A negative type means no event is running. The caller's struct is then left as it was, so
    // test the result before reading it.
    if (Game().event.type < 0) return false;
    *out = {0, Game().event.type, Game().event.number, Game().event.object};
    return true;
}
std::string CWorldStages::EventFullName(int type, int subtype) { return Event_GetFullName(type, subtype); }
const char* CWorldStages::ObjectName(int objectIndex) { return Object_GetName(objectIndex); }
const char* CWorldStages::TimelineName(int timelineIndex) { return TimeLine_GetName(timelineIndex); }
void CWorldStages::PerformEventAll(int type, int subtype) { PerformEventAllInstances(type, subtype); }
// Each call counts as one step for the achievement queue, whose retry delay is measured in these
// calls. Calling it more than once per game step would shorten the delay.
void CWorldStages::AchievementCacheUpdate() {
    AchievementCache_Step();
    OS_StepPauseEvent();
}
// The leading :: is needed here and in the three methods below. Inside the class the plain name
// finds the member first, so the method would call itself without end.
void CWorldStages::IO_Update() { ::IO_Update(); }
void CWorldStages::IO_Clear() { ::IO_Clear(); }
void CWorldStages::IO_ClearVirtualButtons() { ::IO_ClearVirtualButtons(); }
void CWorldStages::IO_DrawVirtualButtons() { ::IO_DrawVirtualButtons(); }
void CWorldStages::Keyboard() { Run_KeyboardEvents(); }
void CWorldStages::Joystick() { Run_JoystickEvents(); }
void CWorldStages::Mouse() {
    // The scope object lives until the method returns, so the marker spans the whole stage call
    // below it. The other stages with a marker work the same way.
    CProfileScope section(PROFILE_HANDLE_MOUSE);
    HandleMouse();
}
bool CWorldStages::WindowActive() { return Game().mainWindow.active; }
void CWorldStages::RebuildEventLists() { Object_BuildEventLists(); }
void CWorldStages::RunLibraryInit() { Event_RunLibraryInitCode(); }
void CWorldStages::Animate(bool* anyTimeline, bool* anyPath) { Run_Animate(anyTimeline, anyPath); }
void CWorldStages::BeginStep() {
    CProfileScope section(PROFILE_HANDLE_STEP);
    // No code runs here: the objects deleted during the last frame go.
    Object_FreeRetired();
    // Begin-step events can run game code, so the freeing above has to stay ahead of this call.
    HandleStep(1);
}
void CWorldStages::Timelines() { Run_TimeLines(); }
void CWorldStages::Alarms() {
    CProfileScope section(PROFILE_HANDLE_ALARM);
    HandleAlarm();
}
void CWorldStages::Step() {
    CProfileScope section(PROFILE_HANDLE_STEP);
    HandleStep(0);
}
// True means the physics world stepped in place of the ordinary motion. The flag has the meaning
// of the anyPath that Animate fills in.
bool CWorldStages::Motion(bool anyPath) {
    CProfileScope section(PROFILE_HANDLE_INSTANCE_MOVEMENT);
    return HandleInstanceMovement(anyPath);
}
void CWorldStages::OtherEvents() {
    CProfileScope section(PROFILE_HANDLE_OTHER);
    HandleOther();
}
void CWorldStages::AsyncEvents() { Run_AsyncEvents(); }
void CWorldStages::Collisions() {
    CProfileScope section(PROFILE_HANDLE_COLLISION);
    HandleCollision();
}
void CWorldStages::EndStep() {
    CProfileScope section(PROFILE_HANDLE_STEP);
    HandleStep(2);
}
void CWorldStages::Particles() {
    CProfileScope section(PROFILE_PARTICLE_UPDATE_ALL);
    ParticleSystem_UpdateAll();
}
void CWorldStages::ClearEffects() { Effect_Clear(); }
void CWorldStages::MoveToObject(CGameInstance* instance) { instance->RelinkObject(); }
void CWorldStages::UnlinkActive(CGameInstance* instance) {
    // Without a current room there is no active list, so the call does nothing.
    if (Game().room != nullptr) Game().room->m_Active.Unlink(instance);
}
void CWorldStages::InsertAllByDepth(std::vector<CGameInstance*>& instances) {
    if (Game().room != nullptr) Game().room->m_Active.InsertAllByDepth(instances);
}
void CWorldStages::CollectCarried(SInstanceArray* carry) { Run_CollectCarried(carry); }
void CWorldStages::PlaceCarried(SInstanceArray* carry) { Run_PlaceCarried(carry); }
// Deletes just the copies waiting in the run's carry list; instances that belong to a room are not
// touched.
void CWorldStages::FreeAllInstances() { Run_FreeCarried(&Game().run.carry); }
// True only when a queued save was read in full and applied. False covers both an empty queue and
// a load that failed, so it does not tell the two apart.
bool CWorldStages::ProcessQueuedLoad() { return Run_ProcessQueuedLoad(); }
// This only queues: the file is read into a buffer, and the game state stays as it is until
// ProcessQueuedLoad runs.
void CWorldStages::LoadGameAtFrameEnd() { Run_LoadGameAtFrameEnd(); }
void CWorldStages::NetworkPoll() { g_NetworkServices->Poll(); }
void CWorldStages::AudioTick() { g_AudioServices->Tick(); }
void CWorldStages::StopAllSound() { g_AudioServices->StopAll(); }
bool CWorldStages::ExtensionsInit() { return g_ExtensionStages->Initialize(); }
bool CWorldStages::ExtensionsFinal() { return g_ExtensionStages->Finalize(); }
void CWorldStages::SteamCallbacks() { g_ExtensionStages->SteamTick(); }
// The debugger link and the profiler (Debug_Services.h).
void CWorldStages::DebugTick() { g_DebugServices->Tick(); }
void CWorldStages::ProfilerFrameStart() { g_DebugServices->FrameStart(); }
void CWorldStages::ProfilerFrameEnd() { g_DebugServices->FrameEnd(); }
// The arrow (cr_default) or no cursor (cr_none); the window shows it while
// the game shows the system cursor.
void CWorldStages::SetCursorArrow(bool shown) { GR_Window_SetCursor(shown ? 0 : -1); }
// The text state (font, alignments, draw colour and alpha), then the render
// and sampler states and the draw-state values beside them; the states reach
// the device with the next batch.
void CWorldStages::ResetDrawState() {
    GR_Text_Reset();
    GR_RenderStates().SetDefaults();
}

// The carry list owns its copies. Setting the count to 0 makes a second call harmless, but the old
// pointers remain in the items, so read nothing at or beyond the count.
void Run_FreeCarried(SInstanceArray* carry) {
    for (int i = 0; i < carry->count; ++i) delete carry->items[i];
    carry->count = 0;
}

// Place the copies before collecting again. A second call on the same room first deletes the
// copies, then passes over the originals because they are already marked, and the carried
// instances are lost.
void Run_CollectCarried(SInstanceArray* carry) {
    Run_FreeCarried(carry);
    if (Game().room == nullptr) return;
    for (CGameInstance* i = Game().room->m_Active.first; i != nullptr; i = i->i_next) {
        if (!i->i_persistent || i->i_marked || i->i_deactivated) continue;
        // The copy keeps the original's id, by which Run_PlaceCarried later finds its counterpart.
        // The final false keeps it out of its object's instance lists while it waits.
        auto* aside = new CGameInstance(i->i_x, i->i_y, i->i_id, i->i_objindex, false);
        aside->Assign(i, false);
        carry->Add(aside);
        // The original stays in the room for now: it is marked, and removalsPending asks for the
        // actual removal later.
        i->i_marked = true;
        Object_InstanceActivityChanged(i, true);
        Game().run.removalsPending = true;
        Instance_DrawnChanged();
    }
}

// Uses up the list: whether a copy replaces an instance, becomes a new one or finds no room at
// all, it is deleted and the count ends at 0.
void Run_PlaceCarried(SInstanceArray* carry) {
    CGameRoom* room = Game().room;
    if (room == nullptr) {
        Run_FreeCarried(carry);
        return;
    }
    for (int n = 0; n < carry->count; ++n) {
        CGameInstance* aside = carry->items[n];
        CGameInstance* target = nullptr;
        // Matches by id among the active instances only. A deactivated instance with the same id
        // is not seen here.
        for (CGameInstance* i = room->m_Active.first; i != nullptr; i = i->i_next)
            if (i->i_id == aside->i_id) {
                target = i;
                break;
            }
        if (target != nullptr) {
            // Read before Assign, which can bring in the carried depth. If the room placed the
            // instance at depth 0 and the copy holds -100, it is relinked; if both are 0, its
            // position in the list stands.
            const auto placedAt = target->i_depth;
            target->Assign(aside, true);
            target->RecreatePhysicsBody(room);
            // Only a depth other than the one it was placed at moves it; else
            // it keeps its place among the instances of its depth.
            if (target->i_depth != placedAt) {
                // Unlink comes first, since an instance can hold only one place in the list and
                // the insert picks its position from the new depth.
                room->m_Active.Unlink(target);
                room->m_Active.InsertByDepth(target);
            }
        } else {
            // A fresh instance is built instead of linking the copy itself, so both branches end
            // alike: the room holds the target and the copy can be deleted below.
            target = new CGameInstance(aside->i_x, aside->i_y, aside->i_id, aside->i_objindex, false);
            target->Assign(aside, true);
            target->RecreatePhysicsBody(room);
            room->m_Active.InsertByDepth(target);
        }
        Instance_Register(target);
        // Set after Assign, so a value copied from the carried instance cannot overwrite it.
        target->i_carriedover = true;
        delete aside;
    }
    // The copies were deleted one by one above; a count left standing would make Run_FreeCarried
    // delete them again.
    carry->count = 0;
}
