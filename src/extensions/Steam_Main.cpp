// Steam start-up, the step's callbacks and shut-down; the overlay and
// screenshot handlers.
#include "extensions/Steam_Main.h"

#include <cstdio>
#include <set>

#include "foundation/Console.h"
#include "foundation/File_Paths.h"
#include "foundation/MemoryManager.h"
#include "gamedata/GameData_File.h"
#include "platform/steam/Steam_Library.h"
#include "world/async/Async_Requests.h"
#include "world/run/Main_Entry.h"

namespace {

bool g_initialised = false;
bool g_startFailed = false;
bool g_inUse = false;
const char* g_failureReason = nullptr;
void* g_library = nullptr;
SSteamEntryPoints g_api{};
bool g_lookupFailed = false;
std::string g_folderOverride;

std::string LibraryFolder() {
    if (!g_folderOverride.empty()) return g_folderOverride;
    char* folder = File_ExtractPath(Main_GetExePath().c_str());
    std::string out = folder != nullptr ? folder : "";
    MEM_FREE(folder);
    return out;
}

template <class Fn>
void Resolve(Fn& slot, const char* name) {
    slot = reinterpret_cast<Fn>(SteamLibrary_Symbol(g_library, name));
    if (slot == nullptr) {
        DebugConsole->Output("ERROR: Failed to find function %s error %d\n", name, 127);
        g_lookupFailed = true;
    }
}

bool LoadFunctions() {
    Resolve(g_api.SteamAPI_Init, "SteamAPI_Init");
    Resolve(g_api.SteamAPI_RunCallbacks, "SteamAPI_RunCallbacks");
    Resolve(g_api.SteamAPI_Shutdown, "SteamAPI_Shutdown");
    Resolve(g_api.SteamApps, "SteamApps");
    Resolve(g_api.SteamClient, "SteamClient");
    Resolve(g_api.SteamFriends, "SteamFriends");
    Resolve(g_api.SteamRemoteStorage, "SteamRemoteStorage");
    Resolve(g_api.SteamScreenshots, "SteamScreenshots");
    Resolve(g_api.SteamUser, "SteamUser");
    Resolve(g_api.SteamUserStats, "SteamUserStats");
    Resolve(g_api.SteamUtils, "SteamUtils");
    Resolve(g_api.SteamUGC, "SteamUGC");
    Resolve(g_api.SteamAPI_RegisterCallback, "SteamAPI_RegisterCallback");
    Resolve(g_api.SteamAPI_UnregisterCallback, "SteamAPI_UnregisterCallback");
    Resolve(g_api.SteamAPI_RegisterCallResult, "SteamAPI_RegisterCallResult");
    Resolve(g_api.SteamAPI_UnregisterCallResult, "SteamAPI_UnregisterCallResult");
    return !g_lookupFailed;
}

bool LoadLibrary() {
    const std::string folder = LibraryFolder();
    std::string error;
    g_library = SteamLibrary_Open(folder, &error);
    if (g_library == nullptr) {
        // The path looked at and the loader's reason, then the usual line.
        DebugConsole->Output("Steam library %s/%s not loaded: %s\n", folder.c_str(), kSteamLibraryName, error.c_str());
        DebugConsole->Output("ERROR: Failed to load steam_api.dll error %d\n", 126);
        g_failureReason = "Error loading steam_api.dll";
        return false;
    }
    if (!LoadFunctions()) {
        g_failureReason = "Failed to find steam api functions";
        return false;
    }
    return true;
}

void FreeLibrary() {
    if (g_library != nullptr) SteamLibrary_Close(g_library);
    g_library = nullptr;
    g_api = SSteamEntryPoints{};
}

void WarningHook(int, const char* text) {
    if (text != nullptr) DebugConsole->Output("%s", text);
}

bool InitAPI() {
    if (!g_api.SteamAPI_Init()) {
        DebugConsole->Output("SteamAPI_Init() failed\n");
        g_failureReason = "Steam must be running to play this game (SteamAPI_Init() failed)";
        return false;
    }
    if (ISteamClient* client = g_api.SteamClient()) client->SetWarningMessageHook(&WarningHook);
    g_initialised = true;  // the handlers' constructors register through the entry points
    SteamStats_Start();
    SteamCloud_Start();
    SteamScreenshots_Start();
    SteamOverlay_Start();
    SteamWorkshop_Start();
    return true;
}

void WriteAppIdFile(int32_t appId) {
    const std::string path = LibraryFolder() + "/steam_appid.txt";
    DebugConsole->Output("steamfile:%s\n", path.c_str());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        DebugConsole->Output("Failed to open %s\n", path.c_str());
        return;
    }
    std::fprintf(f, "%d", appId);
    std::fclose(f);
}

// ---- Overlay and screenshot handlers.

class COverlayHandler {
public:
    void OnActivated(GameOverlayActivated_t* p) {
        active = p->active != 0;
        DebugConsole->Output(active ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
    }
    bool active = false;
    CCallback<COverlayHandler, GameOverlayActivated_t> callback{this, &COverlayHandler::OnActivated,
                                                                  STEAM_CB_OVERLAY_ACTIVATED};
};
COverlayHandler* g_overlay = nullptr;

class CScreenshotHandler {
public:
    void OnRequested(ScreenshotRequested_t*) { requested = true; }
    bool requested = false;
    CCallback<CScreenshotHandler, ScreenshotRequested_t> callback{this, &CScreenshotHandler::OnRequested,
                                                                    STEAM_CB_SCREENSHOT_REQUESTED};
};
CScreenshotHandler* g_screenshots = nullptr;

std::set<CSteamPending*>& Pending() {
    static std::set<CSteamPending*> pending;
    return pending;
}

}  // namespace

CSteamPending::CSteamPending() { Pending().insert(this); }
CSteamPending::~CSteamPending() { Pending().erase(this); }

void Steam_Init() {
    if (g_initialised || g_startFailed) {
        DebugConsole->Output("Steam already initialised\n");
        return;
    }
    const int32_t appId = int32_t(GameData().header.steamAppId);
    if (appId == 0 && !g_inUse) return;
    if (appId != 0) g_inUse = true;
    if (appId > 0) WriteAppIdFile(appId);
    DebugConsole->Output("Steam_Init\n");
    if (LoadLibrary() && InitAPI()) return;
    g_startFailed = true;
    if (g_failureReason != nullptr) DebugConsole->Output("SteamInit failed: %s\n", g_failureReason);
    FreeLibrary();
}

void Steam_Tick() {
    if (!g_initialised) return;
    g_api.SteamAPI_RunCallbacks();
    SteamStats_StoreIfPending();
}

void Steam_Shutdown() {
    if (!g_initialised) return;
    DebugConsole->Output("Steam_Shutdown\n");
    while (!Pending().empty()) delete *Pending().begin();
    SteamStats_Stop();
    SteamCloud_Stop();
    SteamScreenshots_Stop();
    SteamOverlay_Stop();
    SteamWorkshop_Stop();
    g_api.SteamAPI_Shutdown();
    g_initialised = false;
    FreeLibrary();
}

bool Steam_IsInitialised() { return g_initialised; }
const SSteamEntryPoints& Steam_Api() { return g_api; }

void Steam_SetLibraryFolder(const std::string& folder) { g_folderOverride = folder; }

void Steam_ResetForTests() {
    g_startFailed = false;
    g_inUse = false;
    g_lookupFailed = false;
    g_failureReason = nullptr;
}

ISteamFriends* Steam_Friends() { return g_initialised ? g_api.SteamFriends() : nullptr; }
ISteamUtils* Steam_Utils() { return g_initialised ? g_api.SteamUtils() : nullptr; }
ISteamUser* Steam_User() { return g_initialised ? g_api.SteamUser() : nullptr; }
ISteamApps* Steam_Apps() { return g_initialised ? g_api.SteamApps() : nullptr; }
ISteamRemoteStorage* Steam_RemoteStorage() { return g_initialised ? g_api.SteamRemoteStorage() : nullptr; }
ISteamScreenshots* Steam_Screenshots() { return g_initialised ? g_api.SteamScreenshots() : nullptr; }
ISteamUserStats* Steam_UserStats() { return g_initialised ? g_api.SteamUserStats() : nullptr; }
ISteamUGC* Steam_UGC() { return g_initialised ? g_api.SteamUGC() : nullptr; }

void SteamOverlay_Start() { g_overlay = new COverlayHandler(); }
void SteamOverlay_Stop() {
    delete g_overlay;
    g_overlay = nullptr;
}
bool SteamOverlay_Active() { return g_overlay != nullptr && g_overlay->active; }

void SteamScreenshots_Start() {
    g_screenshots = new CScreenshotHandler();
    if (ISteamScreenshots* s = Steam_Screenshots()) s->HookScreenshots(true);
}
void SteamScreenshots_Stop() {
    delete g_screenshots;
    g_screenshots = nullptr;
}
bool SteamScreenshots_TakeRequested() {
    if (g_screenshots == nullptr || !g_screenshots->requested) return false;
    g_screenshots->requested = false;
    return true;
}

void Steam_QueueEvent(int32_t mapId) { Async_QueueMapEvent(mapId, ASYNC_EVENT_STEAM); }
