// The stages of a step that the world runs, the upkeep of the instance
// lists between stages, and the persistent instances carried between rooms.
#include "world/run/World_Stages.h"

#include "gamedata/TimeLine_Main.h"
#include "script/Code_Error.h"
#include "foundation/Profile_Markers.h"
#include "world/saves/Achievement_Cache.h"
#include "world/services/Audio_Services.h"
#include "world/async/Async_Requests.h"
#include "world/services/Debug_Services.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Names.h"
#include "world/events/Event_Perform.h"
#include "world/events/Event_Visit.h"
#include "world/services/Extension_Stages.h"
#include "world/saves/Game_Save.h"
#include "world/input/IO_Main.h"
#include "world/run/MainWindow_Messages.h"
#include "world/services/Network_Services.h"
#include "world/objects/Object_EventLists.h"
#include "world/run/OS_Pause.h"
#include "world/objects/Object_Main.h"
#include "world/particles/Effects.h"
#include "world/particles/Particle_System.h"
#include "world/run/Run_InputStages.h"
#include "world/run/Run_Stages.h"
#include "world/run/Run_State.h"
#include "world/run/Run_StepStages.h"
#include "world/input/Virtual_Buttons.h"
#include "world/instances/World_Instances.h"

namespace {

class CWorldStages : public IRunStages {
public:
    // Every event holds one code action, so the action index is 0.
    bool CurrentEvent(SErrorEventInfo* out) override {
        if (g_CurrentEvent.type < 0) return false;
        *out = {0, g_CurrentEvent.type, g_CurrentEvent.number, g_CurrentEvent.object};
        return true;
    }
    const char* EventFullName(int type, int subtype) override { return Event_GetFullName(type, subtype); }
    const char* ObjectName(int objectIndex) override { return Object_GetName(objectIndex); }
    const char* TimelineName(int timelineIndex) override { return TimeLine_GetName(timelineIndex); }
    void PerformEventAll(int type, int subtype) override { PerformEventAllInstances(type, subtype); }
    void AchievementCacheUpdate() override {
        AchievementCache_Step();
        OS_StepPauseEvent();
    }
    void IO_Update() override { ::IO_Update(); }
    void IO_Clear() override { ::IO_Clear(); }
    void IO_ClearVirtualButtons() override { ::IO_ClearVirtualButtons(); }
    void IO_DrawVirtualButtons() override { ::IO_DrawVirtualButtons(); }
    void Keyboard() override { Run_KeyboardEvents(); }
    void Joystick() override { Run_JoystickEvents(); }
    void Mouse() override {
        CProfileScope section(PROFILE_HANDLE_MOUSE);
        HandleMouse();
    }
    void CloseRecording() override { IO_CloseRecording(); }
    bool WindowActive() override { return g_MainWindow.active; }
    void RebuildEventLists() override { Object_BuildEventLists(); }
    void RunLibraryInit() override { Event_RunLibraryInitCode(); }
    void Animate(bool* anyTimeline, bool* anyPath) override { Run_Animate(anyTimeline, anyPath); }
    void BeginStep() override {
        CProfileScope section(PROFILE_HANDLE_STEP);
        HandleStep(1);
    }
    void Timelines() override { Run_TimeLines(); }
    void Alarms() override {
        CProfileScope section(PROFILE_HANDLE_ALARM);
        HandleAlarm();
    }
    void Step() override {
        CProfileScope section(PROFILE_HANDLE_STEP);
        HandleStep(0);
    }
    bool Motion(bool anyPath) override {
        CProfileScope section(PROFILE_HANDLE_INSTANCE_MOVEMENT);
        return HandleInstanceMovement(anyPath);
    }
    void OtherEvents() override {
        CProfileScope section(PROFILE_HANDLE_OTHER);
        HandleOther();
    }
    void AsyncEvents() override { Run_AsyncEvents(); }
    void Collisions() override {
        CProfileScope section(PROFILE_HANDLE_COLLISION);
        HandleCollision();
    }
    void EndStep() override {
        CProfileScope section(PROFILE_HANDLE_STEP);
        HandleStep(2);
    }
    void Particles() override {
        CProfileScope section(PROFILE_PARTICLE_UPDATE_ALL);
        ParticleSystem_UpdateAll();
    }
    void ClearEffects() override { Effect_Clear(); }
    void MoveToObject(CGameInstance* instance) override { instance->RelinkObject(); }
    void UnlinkActive(CGameInstance* instance) override {
        if (Run_Room != nullptr) Run_Room->m_Active.Unlink(instance);
    }
    void InsertByDepth(CGameInstance* instance) override {
        if (Run_Room != nullptr) Run_Room->m_Active.InsertByDepth(instance);
    }
    void CollectCarried(SInstanceArray* carry) override { Run_CollectCarried(carry); }
    void PlaceCarried(SInstanceArray* carry) override { Run_PlaceCarried(carry); }
    void FreeAllInstances() override { Run_FreeCarried(&g_Run.carry); }
    bool ProcessQueuedLoad() override { return Run_ProcessQueuedLoad(); }
    void LoadGameAtFrameEnd() override { Run_LoadGameAtFrameEnd(); }
    void NetworkPoll() override { g_NetworkServices->Poll(); }
    void AudioTick() override { g_AudioServices->Tick(); }
    void StopAllSound() override { g_AudioServices->StopAll(); }
    bool ExtensionsInit() override { return g_ExtensionStages->Initialize(); }
    bool ExtensionsFinal() override { return g_ExtensionStages->Finalize(); }
    void SteamCallbacks() override { g_ExtensionStages->SteamTick(); }
    // The debugger link and the profiler (Debug_Services.h).
    void DebugTick() override { g_DebugServices->Tick(); }
    void ProfilerFrameStart() override { g_DebugServices->FrameStart(); }
    void ProfilerFrameEnd() override { g_DebugServices->FrameEnd(); }
};
CWorldStages g_stages;

// Asynchronous events reach the own instances of the objects listed for
// the other event of their subtype, in list order, once each by the pass
// stamp; a room change that a handler starts stops none of them.
class CWorldAsyncPerformer : public IAsyncEventPerformer {
public:
    void PerformAsyncEvent(int32_t subtype) override {
        Event_VisitListed(EVENT_OTHER, subtype, Event_NewPassStamp(), [&](CGameInstance* instance) {
            PerformEvent(instance, instance, instance->i_objindex, EVENT_OTHER, subtype);
        });
    }
};
CWorldAsyncPerformer g_asyncPerformer;

}  // namespace

TService<INetworkServices> g_NetworkServices;
TService<IExtensionStages> g_ExtensionStages;
int32_t g_IapData = -1;

IRunStages* World_Stages() { return &g_stages; }
IAsyncEventPerformer* World_AsyncPerformer() { return &g_asyncPerformer; }

void Run_FreeCarried(SInstanceArray* carry) {
    for (int i = 0; i < carry->count; ++i) delete carry->items[i];
    carry->count = 0;
}

void Run_CollectCarried(SInstanceArray* carry) {
    Run_FreeCarried(carry);
    if (Run_Room == nullptr) return;
    for (CGameInstance* i = Run_Room->m_Active.first; i != nullptr; i = i->i_next) {
        if (!i->i_persistent || i->i_marked || i->i_deactivated) continue;
        auto* aside = new CGameInstance(i->i_x, i->i_y, i->i_id, i->i_objindex, false);
        aside->Assign(i, false);
        carry->Add(aside);
        i->i_marked = true;
    }
}

void Run_PlaceCarried(SInstanceArray* carry) {
    CGameRoom* room = Run_Room;
    if (room == nullptr) {
        Run_FreeCarried(carry);
        return;
    }
    for (int n = 0; n < carry->count; ++n) {
        CGameInstance* aside = carry->items[n];
        CGameInstance* target = nullptr;
        for (CGameInstance* i = room->m_Active.first; i != nullptr; i = i->i_next)
            if (i->i_id == aside->i_id) {
                target = i;
                break;
            }
        if (target != nullptr) {
            const auto placedAt = target->i_depth;
            target->Assign(aside, true);
            target->RecreatePhysicsBody(room);
            // Only a depth other than the one it was placed at moves it; else
            // it keeps its place among the instances of its depth.
            if (target->i_depth != placedAt) {
                room->m_Active.Unlink(target);
                room->m_Active.InsertByDepth(target);
            }
        } else {
            target = new CGameInstance(aside->i_x, aside->i_y, aside->i_id, aside->i_objindex, false);
            target->Assign(aside, true);
            target->RecreatePhysicsBody(room);
            room->m_Active.InsertByDepth(target);
        }
        Instance_Register(target);
        target->i_carriedover = true;
        delete aside;
    }
    carry->count = 0;
}
