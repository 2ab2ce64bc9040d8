// Steam services over the client library loaded at run time: start-up for
// the game's application id (writing "steam_appid.txt" beside the
// executable), the entry points, the handler objects through which the
// library calls back, the per-step callbacks and the shut-down. Without the
// library (the normal case) every Steam builtin answers its neutral value.
//
// Main thread only: the library runs the handlers inside the step's Steam
// stage.
#pragma once

#include <cstdint>
#include <string>

#include "platform/steam/Steam_Api.h"

// ---- Start-up, the step and shut-down.
void Steam_Init();
void Steam_Tick();
void Steam_Shutdown();
bool Steam_IsInitialised();
// The resolved entry points (valid while initialised).
const SSteamEntryPoints& Steam_Api();

// Where the library and "steam_appid.txt" are looked for: the executable's
// folder, unless a test names another ("" goes back to the executable's).
void Steam_SetLibraryFolder(const std::string& folder);
// Forgets a failed start, so that a test may start again (the process's
// state otherwise keeps it).
void Steam_ResetForTests();

// Interfaces, each through its accessor (null without the library).
ISteamFriends* Steam_Friends();
ISteamUtils* Steam_Utils();
ISteamUser* Steam_User();
ISteamApps* Steam_Apps();
ISteamRemoteStorage* Steam_RemoteStorage();
ISteamScreenshots* Steam_Screenshots();
ISteamUserStats* Steam_UserStats();
ISteamUGC* Steam_UGC();

// ---- Handlers.

// A callback handler: registered for its callback id while it lives.
template <class T, class P>
class CCallback final : public CCallbackBase {
public:
    using Routine = void (T::*)(P*);
    CCallback(T* target, Routine routine, int32_t id) : m_target(target), m_routine(routine) {
        m_iCallback = id;
        Steam_Api().SteamAPI_RegisterCallback(this, id);
    }
    ~CCallback() {
        if (m_nCallbackFlags & kCallbackFlagRegistered) Steam_Api().SteamAPI_UnregisterCallback(this);
    }
    CCallback(const CCallback&) = delete;
    CCallback& operator=(const CCallback&) = delete;
    void Run(void* param, bool, uint64_t) override { (m_target->*m_routine)(static_cast<P*>(param)); }
    void Run(void* param) override { (m_target->*m_routine)(static_cast<P*>(param)); }
    int GetCallbackSizeBytes() override { return int(sizeof(P)); }

private:
    T* m_target;
    Routine m_routine;
};

// A call-result handler: waits for one call handle at a time.
template <class T, class P>
class CCallResult final : public CCallbackBase {
public:
    using Routine = void (T::*)(P*, bool ioFailure);
    explicit CCallResult(int32_t id) { m_iCallback = id; }
    ~CCallResult() { Cancel(); }
    CCallResult(const CCallResult&) = delete;
    CCallResult& operator=(const CCallResult&) = delete;
    void Set(uint64_t call, T* target, Routine routine) {
        Cancel();
        m_call = call;
        m_target = target;
        m_routine = routine;
        if (m_call != 0) Steam_Api().SteamAPI_RegisterCallResult(this, m_call);
    }
    void Run(void* param, bool ioFailure, uint64_t call) override {
        if (call != m_call) return;
        Deliver(param, ioFailure);
    }
    void Run(void* param) override { Deliver(param, false); }
    int GetCallbackSizeBytes() override { return int(sizeof(P)); }

private:
    void Cancel() {
        if (m_call != 0) Steam_Api().SteamAPI_UnregisterCallResult(this, m_call);
        m_call = 0;
    }
    // The routine may delete the object that holds this handler.
    void Deliver(void* param, bool ioFailure) {
        m_call = 0;
        (m_target->*m_routine)(static_cast<P*>(param), ioFailure);
    }
    uint64_t m_call = 0;
    T* m_target = nullptr;
    Routine m_routine = nullptr;
};

// A handler made for one request. It deletes itself after its result; the
// ones still waiting at shut-down are deleted there (the library is gone
// afterwards and would never answer them).
class CSteamPending {
public:
    CSteamPending();
    virtual ~CSteamPending();
    CSteamPending(const CSteamPending&) = delete;
    CSteamPending& operator=(const CSteamPending&) = delete;
};

// ---- The long-lived handlers of the services (created in this order at
// start-up, destroyed in the same order at shut-down).
void SteamStats_Start();
void SteamStats_Stop();
void SteamStats_StoreIfPending();
void SteamCloud_Start();
void SteamCloud_Stop();
void SteamScreenshots_Start();
void SteamScreenshots_Stop();
void SteamOverlay_Start();
void SteamOverlay_Stop();
void SteamWorkshop_Start();
void SteamWorkshop_Stop();

// Queues an asynchronous Steam event (subtype 69) with the map.
void Steam_QueueEvent(int32_t mapId);

// The overlay's state and the screenshot request flag (taken and cleared).
bool SteamOverlay_Active();
bool SteamScreenshots_TakeRequested();
