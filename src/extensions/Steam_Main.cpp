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

class COverlayHandler;
class CScreenshotHandler;
// The Steam layer's state: how its start went, the library and its entry
// points, the folder the tests load it from, the overlay and screenshot
// handlers, and the calls waiting for their results.
struct SSteamMain {
    bool initialised = false;
    // Kept after a failed start so that Steam_Init does not try again; only Steam_ResetForTests
    // clears it.
    bool startFailed = false;
    // Set once a non-zero application id has been seen; from then on a start with id 0 is no
    // longer skipped.
    bool inUse = false;
    const char* failureReason = nullptr;
    void* library = nullptr;
    SSteamEntryPoints api{};
    // Set by any single miss in Resolve and not cleared by a new load, only by
    // Steam_ResetForTests.
    bool lookupFailed = false;
    std::string folderOverride;
    COverlayHandler* overlay = nullptr;
    CScreenshotHandler* screenshots = nullptr;
    // Raw pointers that the objects add and remove themselves; whatever is left is deleted in
    // Steam_Shutdown.
    std::set<CSteamPending*> pending;
};
SSteamMain& SteamState() {
    static SSteamMain state;
    return state;
}

std::string LibraryFolder() {
    if (!SteamState().folderOverride.empty()) return SteamState().folderOverride;
    char* folder = File_ExtractPath(Main_GetExePath().c_str());
    // Copied into the string before the buffer from File_ExtractPath is freed.
    std::string out = folder != nullptr ? folder : "";
    MEM_FREE(folder);
    return out;
}

// Fn is deduced from the slot, so the untyped symbol is cast to exactly the pointer type that
// SSteamEntryPoints declares. A miss is logged and remembered rather than returned.
template <class Fn>
void Resolve(Fn& slot, const char* name) {
    slot = reinterpret_cast<Fn>(SteamLibrary_Symbol(SteamState().library, name));
    if (slot == nullptr) {
        DebugConsole->Output("ERROR: Failed to find function %s error %d\n", name, 127);
        SteamState().lookupFailed = true;
    }
}

// All lookups run even after a miss, so the log names every function the library lacks. One miss
// is enough to fail the load, so code that runs after a successful start need not test single
// entry points for null.
bool LoadFunctions() {
    Resolve(SteamState().api.SteamAPI_Init, "SteamAPI_Init");
    Resolve(SteamState().api.SteamAPI_RunCallbacks, "SteamAPI_RunCallbacks");
    Resolve(SteamState().api.SteamAPI_Shutdown, "SteamAPI_Shutdown");
    Resolve(SteamState().api.SteamApps, "SteamApps");
    Resolve(SteamState().api.SteamClient, "SteamClient");
    Resolve(SteamState().api.SteamFriends, "SteamFriends");
    Resolve(SteamState().api.SteamRemoteStorage, "SteamRemoteStorage");
    Resolve(SteamState().api.SteamScreenshots, "SteamScreenshots");
    Resolve(SteamState().api.SteamUser, "SteamUser");
    Resolve(SteamState().api.SteamUserStats, "SteamUserStats");
    Resolve(SteamState().api.SteamUtils, "SteamUtils");
    Resolve(SteamState().api.SteamUGC, "SteamUGC");
    Resolve(SteamState().api.SteamAPI_RegisterCallback, "SteamAPI_RegisterCallback");
    Resolve(SteamState().api.SteamAPI_UnregisterCallback, "SteamAPI_UnregisterCallback");
    Resolve(SteamState().api.SteamAPI_RegisterCallResult, "SteamAPI_RegisterCallResult");
    Resolve(SteamState().api.SteamAPI_UnregisterCallResult, "SteamAPI_UnregisterCallResult");
    return !SteamState().lookupFailed;
}

bool LoadLibrary() {
    const std::string folder = LibraryFolder();
    std::string error;
    SteamState().library = SteamLibrary_Open(folder, &error);
    if (SteamState().library == nullptr) {
        // The path looked at and the loader's reason, then the usual line.
        DebugConsole->Output("Steam library %s/%s not loaded: %s\n", folder.c_str(), kSteamLibraryName, error.c_str());
        DebugConsole->Output("ERROR: Failed to load steam_api.dll error %d\n", 126);
        SteamState().failureReason = "Error loading steam_api.dll";
        return false;
    }
    // The library stays open on this path; Steam_Init closes it through FreeLibrary.
    if (!LoadFunctions()) {
        SteamState().failureReason = "Failed to find steam api functions";
        return false;
    }
    return true;
}

// Also works after a failed open, when there is no library to close. The entry points are cleared
// because they would otherwise point into unloaded code.
void FreeLibrary() {
    if (SteamState().library != nullptr) SteamLibrary_Close(SteamState().library);
    SteamState().library = nullptr;
    SteamState().api = SSteamEntryPoints{};
}

void WarningHook(int, const char* text) {
    // The text is passed as an argument, not as the format, so percent signs in it are printed as
    // they stand.
    if (text != nullptr) DebugConsole->Output("%s", text);
}

bool InitAPI() {
    if (!SteamState().api.SteamAPI_Init()) {
        DebugConsole->Output("SteamAPI_Init() failed\n");
        SteamState().failureReason = "Steam must be running to play this game (SteamAPI_Init() failed)";
        return false;
    }
    if (ISteamClient* client = SteamState().api.SteamClient()) client->SetWarningMessageHook(&WarningHook);
    // Must come before the Start calls: Steam_Screenshots answers null until this is set, and
    // SteamScreenshots_Start would then skip its hook.
    SteamState().initialised = true;  // the handlers' constructors register through the entry points
    SteamStats_Start();
    SteamCloud_Start();
    SteamScreenshots_Start();
    SteamOverlay_Start();
    SteamWorkshop_Start();
    return true;
}

// Replaces any earlier file with the bare decimal digits and no line end. If the file can't be
// opened, that is only logged and the start goes on.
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
    // Declared after the flag, so the flag is set up before the handler registers, and the handler
    // unregisters first when the object is destroyed.
    CCallback<COverlayHandler, GameOverlayActivated_t> callback{this, &COverlayHandler::OnActivated,
                                                                STEAM_CB_OVERLAY_ACTIVATED};
};

class CScreenshotHandler {
public:
    // Only notes the request; SteamScreenshots_TakeRequested hands it on later, outside the
    // library's callback.
    void OnRequested(ScreenshotRequested_t*) { requested = true; }
    bool requested = false;
    CCallback<CScreenshotHandler, ScreenshotRequested_t> callback{this, &CScreenshotHandler::OnRequested,
                                                                  STEAM_CB_SCREENSHOT_REQUESTED};
};

std::set<CSteamPending*>& Pending() { return SteamState().pending; }

}  // namespace

CSteamPending::CSteamPending() { Pending().insert(this); }
// Runs both when a handler deletes itself after its result and when Steam_Shutdown deletes it, so
// the set never keeps a dead pointer.
CSteamPending::~CSteamPending() { Pending().erase(this); }

void Steam_Init() {
    if (SteamState().initialised || SteamState().startFailed) {
        DebugConsole->Output("Steam already initialised\n");
        return;
    }
    const int32_t appId = int32_t(GameData().header.steamAppId);
    // Leaves without marking a failure, so a later call with an application id can still start
    // Steam.
    if (appId == 0 && !SteamState().inUse) return;
    if (appId != 0) SteamState().inUse = true;
    // Written before the library starts, because SteamAPI_Init can take the application id from
    // this file. A negative id counts as Steam being in use but writes no file.
    if (appId > 0) WriteAppIdFile(appId);
    DebugConsole->Output("Steam_Init\n");
    // InitAPI runs only after every entry point was found. Either step leaves its failureReason
    // for the log line below.
    if (LoadLibrary() && InitAPI()) return;
    SteamState().startFailed = true;
    if (SteamState().failureReason != nullptr)
        DebugConsole->Output("SteamInit failed: %s\n", SteamState().failureReason);
    FreeLibrary();
}

void Steam_Tick() {
    if (!SteamState().initialised) return;
    // Handlers run inside this call, so what they leave pending can be stored in the same step by
    // the call after it.
    SteamState().api.SteamAPI_RunCallbacks();
    SteamStats_StoreIfPending();
}

// Does nothing after a failed start or a second call. The loop fetches begin() afresh each time
// because every delete erases its own entry from the set. Pending and long-lived handlers go
// first, since their destructors unregister through entry points that are gone after FreeLibrary.
void Steam_Shutdown() {
    if (!SteamState().initialised) return;
    DebugConsole->Output("Steam_Shutdown\n");
    while (!Pending().empty()) delete *Pending().begin();
    SteamStats_Stop();
    SteamCloud_Stop();
    SteamScreenshots_Stop();
    SteamOverlay_Stop();
    SteamWorkshop_Stop();
    // Called through the loaded library, so it must come before FreeLibrary.
    SteamState().api.SteamAPI_Shutdown();
    SteamState().initialised = false;
    FreeLibrary();
}

bool Steam_IsInitialised() { return SteamState().initialised; }
// Refers to the live table, which FreeLibrary resets, so pointers copied out of it must not
// outlive the shutdown.
const SSteamEntryPoints& Steam_Api() { return SteamState().api; }

void Steam_SetLibraryFolder(const std::string& folder) { SteamState().folderOverride = folder; }

// Clears only the traces of a failed start; a running Steam keeps its library and handlers.
// lookupFailed must go too, or LoadFunctions would fail again even with every function found.
void Steam_ResetForTests() {
    SteamState().startFailed = false;
    SteamState().inUse = false;
    SteamState().lookupFailed = false;
    SteamState().failureReason = nullptr;
}

// The initialised test comes first because the entry point itself is null until the library is
// loaded. This and the accessors below ask the library each time and keep no copy.
ISteamFriends* Steam_Friends() { return SteamState().initialised ? SteamState().api.SteamFriends() : nullptr; }
ISteamUtils* Steam_Utils() { return SteamState().initialised ? SteamState().api.SteamUtils() : nullptr; }
ISteamUser* Steam_User() { return SteamState().initialised ? SteamState().api.SteamUser() : nullptr; }
ISteamApps* Steam_Apps() { return SteamState().initialised ? SteamState().api.SteamApps() : nullptr; }
ISteamRemoteStorage* Steam_RemoteStorage() {
    return SteamState().initialised ? SteamState().api.SteamRemoteStorage() : nullptr;
}
ISteamScreenshots* Steam_Screenshots() {
    return SteamState().initialised ? SteamState().api.SteamScreenshots() : nullptr;
}
ISteamUserStats* Steam_UserStats() { return SteamState().initialised ? SteamState().api.SteamUserStats() : nullptr; }
ISteamUGC* Steam_UGC() { return SteamState().initialised ? SteamState().api.SteamUGC() : nullptr; }

// Creating the handler registers its callback at once, so this needs the resolved entry points.
void SteamOverlay_Start() { SteamState().overlay = new COverlayHandler(); }
void SteamOverlay_Stop() {
    delete SteamState().overlay;
    SteamState().overlay = nullptr;
}
bool SteamOverlay_Active() { return SteamState().overlay != nullptr && SteamState().overlay->active; }

void SteamScreenshots_Start() {
    SteamState().screenshots = new CScreenshotHandler();
    // Hooking tells Steam that the game takes its own screenshots: Steam then sends
    // ScreenshotRequested_t instead of capturing the picture itself.
    if (ISteamScreenshots* s = Steam_Screenshots()) s->HookScreenshots(true);
}
void SteamScreenshots_Stop() {
    delete SteamState().screenshots;
    SteamState().screenshots = nullptr;
}
// Reading clears the flag, so several requests between two calls count as one. Without a running
// Steam there is no handler and the answer is false.
bool SteamScreenshots_TakeRequested() {
    if (SteamState().screenshots == nullptr || !SteamState().screenshots->requested) return false;
    SteamState().screenshots->requested = false;
    return true;
}

void Steam_QueueEvent(int32_t mapId) { Async_QueueMapEvent(mapId, ASYNC_EVENT_STEAM); }
