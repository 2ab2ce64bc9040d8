// The Steam group: 80 builtins over the Steam services. Each sets its
// neutral value, checks its argument count and kinds (reporting "Illegal
// argument count" or "Illegal argument type", not fatal), and answers the
// neutral value while Steam is not running.
#include "extensions/Function_Steam.h"

#include <cstring>
#include <string>
#include <vector>

#include "builtins/Builtin_Groups.h"
#include "ds/DS_List.h"
#include "ds/DS_Pools.h"
#include "extensions/Steam_Main.h"
#include "extensions/Steam_Stats.h"
#include "extensions/Steam_Workshop.h"
#include "foundation/Console.h"
#include "foundation/File_Paths.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "script/Builtin_Checks.h"
#include "script/Code_Error.h"
#include "value/SValueArray.h"
#include "world/async/Async_Requests.h"

namespace {

// The answer a builtin gives when it cannot do its work. Most builtins here use NEG1, so a script
// can tell -1 (bad arguments or no Steam) from a real 0 or 1. INT64_NEG1 serves the builtins that
// answer a 64-bit id or handle, and EMPTY those that answer text.
enum ENeutral { NEG1, ZERO, EMPTY, INT64_NEG1 };

// Writes the neutral answer before anything can fail, so a builtin may simply return at any later
// point and the script still receives a defined value.
void SetNeutral(SValue* result, ENeutral neutral) {
    switch (neutral) {
        case NEG1: SValue_SetReal(result, -1); break;
        case ZERO: SValue_SetReal(result, 0); break;
        case EMPTY: SValue_SetString(result, ""); break;
        case INT64_NEG1:
            // The order counts: the assignment below replaces the whole value, so with the two
            // lines swapped the answer would end as the real 0 instead of the 64-bit -1. Int64
            // follows the same order.
            SValue_SetReal(result, 0);
            *result = SValue_Int64(-1);
            break;
    }
}

// The common start: neutral value, checked arguments, Steam running. The
// kinds are the check kit's letters by kind alone: 'R' a real or 32-bit
// integer, 'S' a string, 'A' an array, 'I' a 64-bit integer.
bool Begin(SValue* result, ENeutral neutral, int argc, const SValue* args, const char* kinds) {
    SetNeutral(result, neutral);
    // The arguments are checked first, so a wrong call is reported even on a machine where Steam
    // is not running. When this answers false, the caller must return at once: its arguments may
    // be missing or of another kind, and the neutral value is already in place.
    return Arg_Check(argc, args, kinds) && Steam_IsInitialised();
}

// Reads the string slot directly, so argument i must have passed Begin as 'S'. A null string reads
// as "", which spares the callers a null test before handing the text to Steam.
const char* Text(const SValue* args, int i) { return args[i].str != nullptr ? args[i].str : ""; }
// Takes the raw 64-bit slot without any conversion, so the argument must have passed Begin as 'I'.
// Ids and handles travel this way because a double holds whole numbers exactly only up to 2^53.
uint64_t Id64(const SValue* args, int i) { return uint64_t(args[i].i64); }
void Real(SValue* result, double value) { SValue_SetReal(result, value); }
// Scripts receive truth as the real 1 or 0. A builtin that started from NEG1 therefore has three
// answers: yes, no, and could not ask.
void Flag(SValue* result, bool value) { SValue_SetReal(result, value ? 1 : 0); }
// Steam's text getters hand back plain pointers; a null one becomes "" here, so callers can pass
// their results straight in.
void String(SValue* result, const char* text) { SValue_SetString(result, text != nullptr ? text : ""); }
// Carries an unsigned id or handle to the script as a signed 64-bit value with the same bits. Id64
// turns it back unchanged; a handle with every bit set, for example, shows up in the script as -1.
void Int64(SValue* result, uint64_t value) {
    SValue_SetReal(result, 0);
    *result = SValue_Int64(int64_t(value));
}

// The full path of a file of the game: the save area first, then the bundle.
std::string LocalFile(const char* name) {
    // The save area wins, so a file the game has written hides a bundled file of the same name.
    if (LoadSave_SaveFileExists(name)) return LoadSave_MapSavePath(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_MapBundlePath(name);
    // An empty path is the sign for "not found"; callers test empty() before they use the result.
    return std::string();
}

// Indexed by the script's dialog number, so the order is part of the script interface: 0 opens
// "Friends" and 5 "Achievements". The range test in F_SteamActivateOverlay must change along with
// the length of this table.
const char* const kOverlayDialogs[] = {"Friends",  "Community",         "Players",
                                       "Settings", "OfficialGameGroup", "Achievements"};

// ---- Overlay, persona names, languages and identity

WF_BUILTIN(F_SteamActivateOverlay) {
    if (!Begin(result, NEG1, argc, args, "R")) return;
    const int32_t index = Arg_Trunc(argc, args, 0);
    ISteamFriends* friends = Steam_Friends();
    // Guards the table lookup below. An index of 6 or -1 answers 0, which a script can tell from
    // the -1 for bad arguments or no Steam.
    if (friends == nullptr || index < 0 || index > 5) {
        Real(result, 0);
        return;
    }
    friends->ActivateGameOverlay(kOverlayDialogs[index]);
    Real(result, 1);
}

WF_BUILTIN(F_SteamIsOverlayEnabled) {
    if (!Begin(result, NEG1, argc, args, "")) return;
    ISteamUtils* utils = Steam_Utils();
    // The null test comes first and also covers the case where Steam runs but the utilities
    // interface is missing; that answers 0, not -1.
    Flag(result, utils != nullptr && utils->IsOverlayEnabled());
}

WF_BUILTIN(F_SteamIsOverlayActivated) {
    if (!Begin(result, NEG1, argc, args, "")) return;
    Flag(result, SteamOverlay_Active());
}

WF_BUILTIN(F_SteamGetPersonaName) {
    if (!Begin(result, EMPTY, argc, args, "")) return;
    ISteamFriends* friends = Steam_Friends();
    // Three answers are possible: "" when the call was refused or Steam is not running, "Unknown"
    // when Steam runs without its friends interface, and otherwise the user's name.
    String(result, friends != nullptr ? friends->GetPersonaName() : "Unknown");
}

// Skips Begin because the question itself is whether Steam runs: the answer must be 0 when it does
// not, where Begin would have left the neutral value.
WF_BUILTIN(F_SteamInitialised) { Flag(result, Steam_IsInitialised()); }

WF_BUILTIN(F_SteamIsUserLoggedOn) {
    if (!Begin(result, NEG1, argc, args, "")) return;
    ISteamUser* user = Steam_User();
    // Without a user interface the -1 from Begin stays, so 0 means that Steam answered "not logged
    // on".
    if (user != nullptr) Flag(result, user->BLoggedOn());
}

WF_BUILTIN(F_SteamGetUserSteamId) {
    if (!Begin(result, INT64_NEG1, argc, args, "")) return;
    if (ISteamUser* user = Steam_User()) Int64(result, user->GetSteamID());
}

WF_BUILTIN(F_SteamGetUserAccountId) {
    if (!Begin(result, NEG1, argc, args, "")) return;
    // The low 32 bits of a Steam id are the account number, and the cast keeps just those. For
    // example 76561197960265729, which is 0x0110000100000001, gives 1. A 32-bit number fits a real
    // exactly, so no 64-bit value is needed here.
    if (ISteamUser* user = Steam_User()) Real(result, double(uint32_t(user->GetSteamID())));
}

WF_BUILTIN(F_SteamGetAppId) {
    if (!Begin(result, NEG1, argc, args, "")) return;
    if (ISteamUtils* utils = Steam_Utils()) Real(result, double(utils->GetAppID()));
}

WF_BUILTIN(F_SteamCurrentGameLanguage) {
    // Sets the neutral value without Begin, so neither the arguments nor the running state is
    // checked. The null test on the interface is what keeps the answer at "" when there is nothing
    // to ask; F_SteamAvailableLanguages works the same way.
    SetNeutral(result, EMPTY);
    if (ISteamApps* apps = Steam_Apps()) String(result, apps->GetCurrentGameLanguage());
}

WF_BUILTIN(F_SteamAvailableLanguages) {
    SetNeutral(result, EMPTY);
    if (ISteamApps* apps = Steam_Apps()) String(result, apps->GetAvailableGameLanguages());
}

WF_BUILTIN(F_SteamActivateOverlayBrowser) {
    if (!Begin(result, ZERO, argc, args, "S")) return;
    if (ISteamFriends* friends = Steam_Friends()) {
        friends->ActivateGameOverlayToWebPage(Text(args, 0));
        // The 1 says that the request was handed to Steam, not that the page was shown. Here 0 is
        // also the neutral value, so a script cannot tell a refused call from a missing interface.
        // The user and store variants below answer alike.
        Real(result, 1);
    }
}

WF_BUILTIN(F_SteamActivateOverlayUser) {
    if (!Begin(result, ZERO, argc, args, "SI")) return;
    if (ISteamFriends* friends = Steam_Friends()) {
        // The first argument is the dialog name, passed to Steam as the script gave it; unlike
        // F_SteamActivateOverlay there is no table and no range check. The second is the 64-bit id
        // of the user to show.
        friends->ActivateGameOverlayToUser(Text(args, 0), Id64(args, 1));
        Real(result, 1);
    }
}

WF_BUILTIN(F_SteamActivateOverlayStore) {
    if (!Begin(result, ZERO, argc, args, "R")) return;
    if (ISteamFriends* friends = Steam_Friends()) {
        friends->ActivateGameOverlayToStore(uint32_t(Arg_Trunc(argc, args, 0)), 0);
        Real(result, 1);
    }
}

// Waits for the user's persona state to change, then reports the name.
class CPersonaStateChangeListener : public CSteamPending {
public:
    // Must be created with new, because OnChange ends the object with delete this. It keeps the
    // request id so that the later event carries the same number the script was given.
    CPersonaStateChangeListener(int32_t requestId, uint64_t steamId) : m_requestId(requestId), m_steamId(steamId) {}
    void OnChange(PersonaStateChange_t* p) {
        // The callback is raised for any user whose persona changes, so changes of other users are
        // passed over and the listener goes on waiting.
        if (p->steamId != m_steamId) return;
        Report(m_requestId, m_steamId);
        // One request gives one event, so the listener ends itself here. No member may be touched
        // after this line.
        delete this;
    }
    // Static because it serves two paths: the listener once the name has arrived, and
    // F_SteamGetUserPersonaName directly when the name is already known. Both give the script the
    // same event, so it needs only one way of handling the answer.
    static void Report(int32_t requestId, uint64_t steamId) {
        ISteamFriends* friends = Steam_Friends();
        const char* name = friends != nullptr ? friends->GetFriendPersonaName(steamId) : nullptr;
        // The leading 3 counts the groups that follow, each made of a key, a number and a string.
        // "id" carries its number with a null string, while the other two carry text. Adding a
        // group means raising the count as well.
        const int32_t map =
            DS_CreateMapFromPairs(3, "event_type", 0.0, "user_persona_name", "id", double(requestId),
                                  (const char*)nullptr, "persona_name", 0.0, name != nullptr ? name : "");
        // Added apart from the groups above, whose numbers are doubles. A Steam id such as
        // 76561197960265729 is greater than 2^53 and would lose its low digits as a double.
        DS_Map_AddInt64(map, "steamid", int64_t(steamId));
        Steam_QueueEvent(map);
    }

private:
    int32_t m_requestId;
    uint64_t m_steamId;
    // Declared last, so the request id and the Steam id are set before the callback is constructed
    // with a pointer to this object.
    CCallback<CPersonaStateChangeListener, PersonaStateChange_t> m_callback{
        this, &CPersonaStateChangeListener::OnChange, STEAM_CB_PERSONA_STATE_CHANGE};
};

// Asks for another user's name and answers a request id at once; the name itself comes in a
// "user_persona_name" event whose "id" equals that number. An answer of 0 means that no request
// was made, so no event will follow.
WF_BUILTIN(F_SteamGetUserPersonaName) {
    if (!Begin(result, ZERO, argc, args, "I")) return;
    ISteamFriends* friends = Steam_Friends();
    if (friends == nullptr) return;
    const uint64_t steamId = Id64(args, 0);
    // True means that Steam has to fetch the data and will raise a persona change when it is
    // there. False means that the name is already at hand, so no change would come and a listener
    // would wait for nothing. The second argument asks for the name without the avatar.
    const bool wait = friends->RequestUserInformation(steamId, true);
    // Taken on both paths before the event is built, since the event must carry the number that is
    // returned below.
    const int32_t id = Async_TakeRequestId();
    if (wait)
        new CPersonaStateChangeListener(id, steamId);
    else
        CPersonaStateChangeListener::Report(id, steamId);
    Real(result, id);
}

// ---- Cloud files and screenshots

WF_BUILTIN(F_SteamIsCloudEnabledForApp) {
    if (!Begin(result, NEG1, argc, args, "")) return;
    if (ISteamRemoteStorage* s = Steam_RemoteStorage()) Flag(result, s->IsCloudEnabledForApp());
}

WF_BUILTIN(F_SteamIsCloudEnabledForAccount) {
    if (!Begin(result, NEG1, argc, args, "")) return;
    if (ISteamRemoteStorage* s = Steam_RemoteStorage()) Flag(result, s->IsCloudEnabledForAccount());
}

WF_BUILTIN(F_SteamFilePersisted) {
    if (!Begin(result, NEG1, argc, args, "S")) return;
    if (ISteamRemoteStorage* s = Steam_RemoteStorage()) Flag(result, s->FilePersisted(Text(args, 0)));
}

// Shared by the two quota builtins. Steam answers both numbers in one call and the flag picks one
// of them; if the call fails, the -1 from Begin stays.
void Quota(SValue* result, int argc, SValue* args, bool total) {
    if (!Begin(result, NEG1, argc, args, "")) return;
    ISteamRemoteStorage* s = Steam_RemoteStorage();
    int32_t all = 0, available = 0;
    if (s != nullptr && s->GetQuota(&all, &available)) Real(result, total ? all : available);
}
WF_BUILTIN(F_SteamGetQuotaTotal) { Quota(result, argc, args, true); }
WF_BUILTIN(F_SteamGetQuotaFree) { Quota(result, argc, args, false); }

// The common end of both cloud writes. It answers 1 when Steam took the data, and 0 when there is
// no storage interface or the write failed. The data is borrowed: the caller keeps ownership and
// frees it afterwards.
int CloudWrite(const char* name, const void* data, int32_t size) {
    ISteamRemoteStorage* s = Steam_RemoteStorage();
    if (s == nullptr) return 0;
    s->FileForget(name);
    if (!s->FileWrite(name, data, size)) return 0;
    // Set after a successful write, when the file is sure to exist. The value -1 has every bit
    // set, which Steam takes as all platforms.
    s->SetSyncPlatforms(name, -1);
    return 1;
}

WF_BUILTIN(F_SteamFileWrite) {
    if (!Begin(result, NEG1, argc, args, "SSR")) return;
    const char* data = Text(args, 1);
    // Never past the text: the size is capped at its length. A negative
    // size writes nothing (the cloud file stays as it was).
    int32_t size = Arg_Round(argc, args, 2);
    if (size < 0) {
        DebugConsole->Output("steam_file_write: size %d refused\n", size);
        Real(result, 0);
        return;
    }
    // strlen counts bytes, not characters, so the size a script gives is a number of bytes too.
    const int32_t length = int32_t(std::strlen(data));
    // With the text "abc", a size of 10 becomes 3 and a size of 2 writes "ab". Without the cap the
    // write would read beyond the end of the string.
    if (size > length) size = length;
    Real(result, CloudWrite(Text(args, 0), data, size));
}

WF_BUILTIN(F_SteamFileWriteFile) {
    if (!Begin(result, NEG1, argc, args, "SS")) return;
    // The arguments are in the order cloud name, local name. The second is looked up in the save
    // area and the bundle; the first is used as it stands for the name in the cloud.
    const std::string path = LocalFile(Text(args, 1));
    if (path.empty()) {
        DebugConsole->Output("Failed to find local file %s\n", Text(args, 1));
        Real(result, 0);
        return;
    }
    size_t size = 0;
    uint8_t* bytes = LoadSave_ReadFile(path.c_str(), &size);
    // A null buffer with size 0 is not yet a failure, as it may stand for an empty file. The file
    // must also be absent from the disk before an error is reported; otherwise an empty cloud file
    // is written.
    if (bytes == nullptr && size == 0 && !File_Exists(path.c_str())) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        Real(result, 0);
        return;
    }
    Real(result, CloudWrite(Text(args, 0), bytes, int32_t(size)));
    // The buffer belongs to this function once it has been read, so it is released after the write
    // whether or not that succeeded.
    MEM_FREE(bytes);
}

WF_BUILTIN(F_SteamFileRead) {
    if (!Begin(result, EMPTY, argc, args, "S")) return;
    ISteamRemoteStorage* s = Steam_RemoteStorage();
    if (s == nullptr) return;
    const char* name = Text(args, 0);
    if (!s->FileExists(name)) {
        DebugConsole->Output("File read failed: file does not exist\n");
        return;
    }
    const int32_t size = s->GetFileSize(name);
    // An empty file and a failed size query both end here, and the script receives "".
    if (size <= 0) return;
    // The extra byte keeps the text terminated, as the file need not end in a zero: 5 bytes of
    // content take a block of 6.
    std::vector<char> block(size_t(size) + 1, '\0');
    // A short read is dropped as a whole, so the script receives the full content or "". The block
    // is handed over as a C string, so a file with a zero byte in the middle gives the text up to
    // that byte.
    if (s->FileRead(name, block.data(), size) == size) String(result, block.data());
}

WF_BUILTIN(F_SteamFileDelete) {
    if (!Begin(result, NEG1, argc, args, "S")) return;
    if (ISteamRemoteStorage* s = Steam_RemoteStorage()) Flag(result, s->FileDelete(Text(args, 0)));
}

WF_BUILTIN(F_SteamFileExists) {
    if (!Begin(result, NEG1, argc, args, "S")) return;
    if (ISteamRemoteStorage* s = Steam_RemoteStorage()) Flag(result, s->FileExists(Text(args, 0)));
}

WF_BUILTIN(F_SteamFileSize) {
    if (!Begin(result, NEG1, argc, args, "S")) return;
    if (ISteamRemoteStorage* s = Steam_RemoteStorage()) Real(result, s->GetFileSize(Text(args, 0)));
}

WF_BUILTIN(F_SteamFileShare) {
    if (!Begin(result, NEG1, argc, args, "S")) return;
    Real(result, SteamCloud_Share(Text(args, 0)));
}

WF_BUILTIN(F_SteamPublishWorkshopFile) {
    if (!Begin(result, NEG1, argc, args, "SSSS")) return;
    Real(result, SteamCloud_Publish(Text(args, 0), Text(args, 1), Text(args, 2), Text(args, 3)));
}

WF_BUILTIN(F_SteamIsScreenshotRequested) {
    if (!Begin(result, NEG1, argc, args, "")) return;
    Flag(result, SteamScreenshots_TakeRequested());
}

WF_BUILTIN(F_SteamSendScreenshot) {
    if (!Begin(result, NEG1, argc, args, "SRR")) return;
    const std::string path = LocalFile(Text(args, 0));
    if (path.empty()) {
        DebugConsole->Output("steam_send_screenshot: failed to find file %s\n", Text(args, 0));
        // Leaves the -1 from Begin in place, so a missing file looks the same to the script as
        // Steam not running; the console line tells them apart.
        return;
    }
    // On success the answer is the handle Steam gives the screenshot. The null argument is the
    // optional thumbnail, and the last two are the picture's width and height as the script states
    // them; they are not compared with the file.
    if (ISteamScreenshots* s = Steam_Screenshots())
        Real(result, double(s->AddScreenshotToLibrary(path.c_str(), nullptr, Arg_Round(argc, args, 1),
                                                      Arg_Round(argc, args, 2))));
}

// ---- Achievements and statistics

void Achievement(SValue* result, int argc, SValue* args, bool set) {
    if (!Begin(result, NEG1, argc, args, "S")) return;
    ISteamUserStats* stats = Steam_UserStats();
    Real(result, 0);
    if (!SteamStats_Ready() || stats == nullptr) return;
    const bool ok = set ? stats->SetAchievement(Text(args, 0)) : stats->ClearAchievement(Text(args, 0));
    // Marked only after an accepted change, so a refused name does not cause a store.
    if (ok) SteamStats_MarkPending();
    Flag(result, ok);
}
WF_BUILTIN(F_SteamSetAchievement) { Achievement(result, argc, args, true); }
WF_BUILTIN(F_SteamClearAchievement) { Achievement(result, argc, args, false); }

WF_BUILTIN(F_SteamGetAchievement) {
    if (!Begin(result, NEG1, argc, args, "S")) return;
    ISteamUserStats* stats = Steam_UserStats();
    bool achieved = false;
    // Two truths are needed: that the query worked, and that the achievement is earned. A script
    // cannot tell an unknown name or unready statistics from "not earned", as each answers 0;
    // steam_stats_ready settles the second case.
    Flag(result, SteamStats_Ready() && stats != nullptr && stats->GetAchievement(Text(args, 0), &achieved) && achieved);
}

// A statistic change: 1 when accepted (a store follows), else 0.
template <class Change>
void StatChange(SValue* result, int argc, SValue* args, const char* kinds, Change change) {
    if (!Begin(result, NEG1, argc, args, kinds)) return;
    ISteamUserStats* stats = Steam_UserStats();
    Real(result, 0);
    if (!SteamStats_Ready() || stats == nullptr) return;
    // The change runs here, after the argument and interface checks, so the lambdas below may read
    // their arguments without testing them again. It is called at once and not kept, which is why
    // they can capture by reference.
    const bool ok = change(stats);
    if (ok) SteamStats_MarkPending();
    Flag(result, ok);
}

WF_BUILTIN(F_SteamSetStatInt) {
    StatChange(result, argc, args, "SR",
               [&](ISteamUserStats* s) { return s->SetStat(Text(args, 0), int32_t(Arg_Round(argc, args, 1))); });
}
WF_BUILTIN(F_SteamSetStatFloat) {
    StatChange(result, argc, args, "SR",
               [&](ISteamUserStats* s) { return s->SetStat(Text(args, 0), float(Arg_Real(argc, args, 1))); });
}
WF_BUILTIN(F_SteamSetStatAvgRate) {
    StatChange(result, argc, args, "SRR", [&](ISteamUserStats* s) {
        // Argument 1 is the amount gained in this session and argument 2 the length of the
        // session. Steam works out the average itself, and F_SteamGetStatAvgRate reads it back.
        return s->UpdateAvgRateStat(Text(args, 0), float(Arg_Real(argc, args, 1)), Arg_Real(argc, args, 2));
    });
}

WF_BUILTIN(F_SteamGetStatInt) {
    if (!Begin(result, NEG1, argc, args, "S")) return;
    ISteamUserStats* stats = Steam_UserStats();
    int32_t value = 0;
    // Set back to 0 on any failure, so the answer does not depend on what a failed call left
    // behind. A missing statistic therefore reads the same as one whose value is 0.
    if (!SteamStats_Ready() || stats == nullptr || !stats->GetStat(Text(args, 0), &value)) value = 0;
    Real(result, value);
}

WF_BUILTIN(F_SteamGetStatFloat) {
    if (!Begin(result, NEG1, argc, args, "S")) return;
    ISteamUserStats* stats = Steam_UserStats();
    float value = 0;
    if (!SteamStats_Ready() || stats == nullptr || !stats->GetStat(Text(args, 0), &value)) value = 0;
    Real(result, value);
}
// Steam keeps an average rate as a float statistic, so the float getter serves for both. The two
// null arguments fill builtin parameters that F_SteamGetStatFloat does not read.
WF_BUILTIN(F_SteamGetStatAvgRate) { F_SteamGetStatFloat(result, nullptr, nullptr, argc, args); }

void ResetStats(SValue* result, int argc, SValue* args, bool achievementsToo) {
    if (!Begin(result, NEG1, argc, args, "")) return;
    ISteamUserStats* stats = Steam_UserStats();
    if (!SteamStats_Ready() || stats == nullptr) {
        Real(result, 0);
        return;
    }
    stats->ResetAllStats(achievementsToo);
    // A reset is a change like any other and has to be marked, so that a store follows it. The 1
    // below says that the reset was asked for; Steam's own answer is not looked at.
    SteamStats_MarkPending();
    Real(result, 1);
}
WF_BUILTIN(F_SteamResetAllStats) { ResetStats(result, argc, args, false); }
WF_BUILTIN(F_SteamResetAllStatsAchievements) { ResetStats(result, argc, args, true); }

WF_BUILTIN(F_SteamStatsReady) {
    if (!Begin(result, NEG1, argc, args, "")) return;
    Flag(result, SteamStats_Ready());
}

// ---- Leaderboards

WF_BUILTIN(F_SteamCreateLeaderboard) {
    if (!Begin(result, NEG1, argc, args, "SRR")) return;
    Real(result, SteamLeaderboard_Create(Text(args, 0), Arg_Round(argc, args, 1), Arg_Round(argc, args, 2)));
}
WF_BUILTIN(F_SteamUploadScore) {
    if (!Begin(result, NEG1, argc, args, "SR")) return;
    // The -1 with false says that no buffer goes with the score; F_SteamUploadScoreBuffer passes
    // the buffer's number and true instead.
    Real(result, SteamLeaderboard_Upload(Text(args, 0), Arg_Round(argc, args, 1), -1, false));
}
WF_BUILTIN(F_SteamUploadScoreBuffer) {
    if (!Begin(result, NEG1, argc, args, "SRR")) return;
    Real(result, SteamLeaderboard_Upload(Text(args, 0), Arg_Round(argc, args, 1), Arg_Round(argc, args, 2), true));
}
// Shared by the two ranged downloads. The kind is 0 for the global list and 1 for the entries
// around the user; the friends download passes 2 and has no range, so it gives 0 for both ends.
void Download(SValue* result, int argc, SValue* args, int32_t kind) {
    if (!Begin(result, NEG1, argc, args, "SRR")) return;
    Real(result, SteamLeaderboard_Download(Text(args, 0), kind, Arg_Round(argc, args, 1), Arg_Round(argc, args, 2)));
}
WF_BUILTIN(F_SteamDownloadScores) { Download(result, argc, args, 0); }
WF_BUILTIN(F_SteamDownloadScoresAroundUser) { Download(result, argc, args, 1); }
WF_BUILTIN(F_SteamDownloadFriendsScores) {
    if (!Begin(result, NEG1, argc, args, "S")) return;
    Real(result, SteamLeaderboard_Download(Text(args, 0), 2, 0, 0));
}

// ---- Workshop items

#define UGC_OR_RETURN             \
    ISteamUGC* ugc = Steam_UGC(); \
    if (ugc == nullptr) return

WF_BUILTIN(F_SteamUgcDownload) {
    if (!Begin(result, NEG1, argc, args, "IS")) return;
    Real(result, SteamWorkshop_Download(Id64(args, 0), Text(args, 1)));
}
// UGC_OR_RETURN declares the local ugc and leaves the function when it is null. It must stand
// after Begin, which has set the answer such a return gives. Here the local serves for that test
// alone, as the work is done by SteamWorkshop_CreateItem.
WF_BUILTIN(F_SteamUgcCreateItem) {
    if (!Begin(result, NEG1, argc, args, "RR")) return;
    UGC_OR_RETURN;
    Real(result, SteamWorkshop_CreateItem(uint32_t(Arg_Round(argc, args, 0)), Arg_Round(argc, args, 1)));
}
// Opens an update and answers its handle, which the setters below take as their first argument
// until steam_ugc_submit_item_update sends it off. Steam's invalid handle has every bit set and so
// reads as -1, the same as the neutral value; a script needs one test for both.
WF_BUILTIN(F_SteamUgcStartItemUpdate) {
    if (!Begin(result, INT64_NEG1, argc, args, "RI")) return;
    UGC_OR_RETURN;
    Int64(result, ugc->StartItemUpdate(uint32_t(Arg_Round(argc, args, 0)), Id64(args, 1)));
}
WF_BUILTIN(F_SteamUgcSetItemTitle) {
    if (!Begin(result, NEG1, argc, args, "IS")) return;
    UGC_OR_RETURN;
    Flag(result, ugc->SetItemTitle(Id64(args, 0), Text(args, 1)));
}
WF_BUILTIN(F_SteamUgcSetItemDescription) {
    if (!Begin(result, NEG1, argc, args, "IS")) return;
    UGC_OR_RETURN;
    Flag(result, ugc->SetItemDescription(Id64(args, 0), Text(args, 1)));
}
WF_BUILTIN(F_SteamUgcSetItemVisibility) {
    if (!Begin(result, NEG1, argc, args, "IR")) return;
    UGC_OR_RETURN;
    Flag(result, ugc->SetItemVisibility(Id64(args, 0), Arg_Round(argc, args, 1)));
}
// Takes the tags from the first row of the array and skips elements that are not strings: ["map",
// 3, "arena"] gives the two tags "map" and "arena".
WF_BUILTIN(F_SteamUgcSetItemTags) {
    if (!Begin(result, NEG1, argc, args, "IA")) return;
    UGC_OR_RETURN;
    std::vector<const char*> tags;
    const SValueArray* array = args[1].arr;
    if (array != nullptr && array->rowCount > 0 && array->rows != nullptr)
        for (int32_t i = 0; i < array->rows[0].length; ++i) {
            const SValue& v = array->rows[0].elements[i];
            // Stores pointers into the script's own strings without copying them. They serve for
            // the call below and must not be kept beyond it.
            if (v.Kind() == VALUE_STRING) tags.push_back(v.str != nullptr ? v.str : "");
        }
    // With no usable tag Steam is not called and the answer is 0, so an empty array does not clear
    // the tags set before.
    if (tags.empty()) {
        Real(result, 0);
        return;
    }
    Flag(result, ugc->SetItemTags(Id64(args, 0), tags.data(), int32_t(tags.size())));
}
WF_BUILTIN(F_SteamUgcSetItemContent) {
    if (!Begin(result, NEG1, argc, args, "IS")) return;
    UGC_OR_RETURN;
    const char* name = Text(args, 1);
    std::string path = LoadSave_MapSavePath(name);
    // The content is a directory, so LocalFile, which looks for files, does not serve here. The
    // order is the same, though: the save area first, then the bundle. The second test then judges
    // whichever path was chosen.
    if (path.empty() || !File_DirectoryExists(path.c_str())) path = LoadSave_MapBundlePath(name);
    if (path.empty() || !File_DirectoryExists(path.c_str())) {
        DebugConsole->Output("ERROR:failed to find content directory %s\n", name);
        Real(result, 0);
        return;
    }
    DebugConsole->Output("Found content directory: %s\n", path.c_str());
    const bool ok = ugc->SetItemContent(Id64(args, 0), path.c_str());
    DebugConsole->Output("SetItemContent result=%d\n", ok ? 1 : 0);
    Flag(result, ok);
}
WF_BUILTIN(F_SteamUgcSetItemPreview) {
    if (!Begin(result, NEG1, argc, args, "IS")) return;
    UGC_OR_RETURN;
    const std::string path = LocalFile(Text(args, 1));
    if (path.empty()) {
        DebugConsole->Output("ERROR:failed to find preview file %s\n", Text(args, 1));
        Real(result, 0);
        return;
    }
    DebugConsole->Output("found preview file: %s\n", path.c_str());
    const bool ok = ugc->SetItemPreview(Id64(args, 0), path.c_str());
    DebugConsole->Output("SetItemPreview result=%d\n", ok ? 1 : 0);
    Flag(result, ok);
}
WF_BUILTIN(F_SteamUgcSubmitItemUpdate) {
    if (!Begin(result, NEG1, argc, args, "IS")) return;
    UGC_OR_RETURN;
    Real(result, SteamWorkshop_SubmitUpdate(Id64(args, 0), Text(args, 1)));
}
// Fills the script's map with the state of an update. The answer is 1 once Steam has been asked,
// even when the map id is not valid and nothing could be written, so a script must look at
// "status_code" for the real state.
WF_BUILTIN(F_SteamUgcGetItemUpdateProgress) {
    if (!Begin(result, NEG1, argc, args, "IR")) return;
    UGC_OR_RETURN;
    // Indexed by Steam's status number, so the order must stay. A status beyond 5 is reported as
    // "unknown" while "status_code" still gives the number itself.
    static const char* const kNames[] = {"Invalid",          "PreparingConfig",      "PreparingContent",
                                         "UploadingContent", "UploadingPreviewFile", "CommittingChanges"};
    uint64_t processed = 0, total = 0;
    const int32_t status = ugc->GetItemUpdateProgress(Id64(args, 0), &processed, &total);
    const int32_t map = Arg_Round(argc, args, 1);
    if (map >= 0 && DS_GetMap(map) != nullptr) {
        // Cleared first, so keys from an earlier use of the same map do not remain among the new
        // ones.
        DS_Map_Clear(map);
        DS_Map_AddReal(map, "status_code", status);
        DS_Map_AddString(map, "status_string", status >= 0 && status <= 5 ? kNames[status] : "unknown");
        DS_Map_AddReal(map, "bytes_processed", double(processed));
        DS_Map_AddReal(map, "bytes_total", double(total));
    }
    Real(result, 1);
}
WF_BUILTIN(F_SteamUgcSubscribeItem) {
    if (!Begin(result, NEG1, argc, args, "I")) return;
    UGC_OR_RETURN;
    Real(result, SteamWorkshop_Subscribe(Id64(args, 0), true));
}
WF_BUILTIN(F_SteamUgcUnsubscribeItem) {
    if (!Begin(result, NEG1, argc, args, "I")) return;
    UGC_OR_RETURN;
    Real(result, SteamWorkshop_Subscribe(Id64(args, 0), false));
}
WF_BUILTIN(F_SteamUgcNumSubscribedItems) {
    if (!Begin(result, NEG1, argc, args, "")) return;
    UGC_OR_RETURN;
    Real(result, ugc->GetNumSubscribedItems());
}
WF_BUILTIN(F_SteamUgcGetSubscribedItems) {
    if (!Begin(result, NEG1, argc, args, "R")) return;
    UGC_OR_RETURN;
    const uint32_t count = ugc->GetNumSubscribedItems();
    const int32_t list = Arg_Round(argc, args, 0);
    // From here the answer is 0 and no longer -1: Steam was reachable, but the list id is not
    // valid or there are no subscriptions. In the latter case the list has been emptied before the
    // return.
    Real(result, 0);
    if (list < 0 || DS_GetList(list) == nullptr) return;
    DS_List_Clear(list);
    if (count == 0) return;
    std::vector<uint64_t> ids(count);
    // Steam may give fewer ids than it counted a moment ago. With a count of 5 and 3 returned,
    // three ids are added and the answer is 3. The test against count keeps the loop inside the
    // vector if a larger number comes back.
    const uint32_t got = ugc->GetSubscribedItems(ids.data(), count);
    for (uint32_t i = 0; i < got && i < count; ++i) DS_List_AddInt64(list, int64_t(ids[i]));
    Real(result, got < count ? got : count);
}
WF_BUILTIN(F_SteamUgcGetItemInstallInfo) {
    if (!Begin(result, NEG1, argc, args, "IR")) return;
    UGC_OR_RETURN;
    const uint64_t id = Id64(args, 0);
    const uint32_t state = ugc->GetItemState(id);
    char folder[512] = {};
    uint64_t size = 0;
    uint32_t stamp = 0;
    const bool ok = ugc->GetItemInstallInfo(id, &size, folder, sizeof folder, &stamp);
    // Forces an end to the text, so the folder can be read as a string even if Steam filled the
    // whole buffer.
    folder[sizeof folder - 1] = '\0';
    const int32_t map = Arg_Round(argc, args, 1);
    if (map >= 0 && DS_GetMap(map) != nullptr) {
        // Emptied even when Steam has no install data, so after an answer of 0 the map holds no
        // facts about another item.
        DS_Map_Clear(map);
        if (ok) {
            DS_Map_AddReal(map, "size_on_disk", double(size));
            DS_Map_AddReal(map, "legacy_item", (state & 2u) ? 1 : 0);
            DS_Map_AddString(map, "folder", folder);
        }
    }
    // Depends on Steam's answer alone, not on the map, so an installed item's folder is passed on
    // even when the script gave no valid map.
    if (ok) SteamWorkshop_AllowFolder(folder, state);
    Flag(result, ok);
}
WF_BUILTIN(F_SteamUgcGetItemUpdateInfo) {
    if (!Begin(result, NEG1, argc, args, "IR")) return;
    UGC_OR_RETURN;
    const uint64_t id = Id64(args, 0);
    uint64_t downloaded = 0, total = 0;
    const bool ok = ugc->GetItemDownloadInfo(id, &downloaded, &total);
    const uint32_t state = ugc->GetItemState(id);
    const int32_t map = Arg_Round(argc, args, 1);
    if (map >= 0 && DS_GetMap(map) != nullptr) {
        DS_Map_Clear(map);
        if (ok) {
            // The state is a set of bits, each tested by itself. A state of 13 (8 + 4 + 1) gives
            // "needs_update" 1 and "is_downloading" 0, while 24 (16 + 8) gives 1 for both.
            DS_Map_AddReal(map, "needs_update", (state & 8u) ? 1 : 0);
            DS_Map_AddReal(map, "is_downloading", (state & 16u) ? 1 : 0);
            DS_Map_AddReal(map, "bytes_downloaded", double(downloaded));
            DS_Map_AddReal(map, "bytes_total", double(total));
        }
    }
    Flag(result, ok);
}

// ---- Workshop queries and item details

uint32_t AppId() {
    ISteamUtils* utils = Steam_Utils();
    return utils != nullptr ? utils->GetAppID() : 0;
}
// The low 32 bits of the user's Steam id, as in F_SteamGetUserAccountId, but with 0 instead of -1
// when there is no user interface.
uint32_t AccountId() {
    ISteamUser* user = Steam_User();
    return user != nullptr ? uint32_t(user->GetSteamID()) : 0;
}
// A negative number wraps round instead of being refused: -1 becomes 4294967295. Steam is left to
// reject such a value.
uint32_t U32(int argc, SValue* args, int i) { return uint32_t(Arg_Round(argc, args, i)); }

WF_BUILTIN(F_SteamUgcRequestItemDetails) {
    if (!Begin(result, NEG1, argc, args, "IR")) return;
    UGC_OR_RETURN;
    Real(result, SteamWorkshop_RequestDetails(Id64(args, 0), U32(argc, args, 1)));
}
WF_BUILTIN(F_SteamUgcCreateQueryUser) {
    if (!Begin(result, INT64_NEG1, argc, args, "RRRR")) return;
    UGC_OR_RETURN;
    // The short form fills in the current user's account and the game's own app, and leaves the
    // creator app at 0. The script gives the page as its last argument, and it is the last one in
    // Steam's call as well. The answer is a query handle for the builders below and
    // steam_ugc_send_query.
    Int64(result, ugc->CreateQueryUserUGCRequest(AccountId(), Arg_Round(argc, args, 0), Arg_Round(argc, args, 1),
                                                 Arg_Round(argc, args, 2), 0, AppId(), U32(argc, args, 3)));
}
WF_BUILTIN(F_SteamUgcCreateQueryUserEx) {
    if (!Begin(result, INT64_NEG1, argc, args, "RRRRRRR")) return;
    UGC_OR_RETURN;
    // The script's order is not Steam's. Arguments 0 to 3 match the short form, and the added ones
    // follow: 4 is the account, which Steam takes first, and 5 and 6 are the creator and consumer
    // apps, which stand before the page, argument 3.
    Int64(result, ugc->CreateQueryUserUGCRequest(U32(argc, args, 4), Arg_Round(argc, args, 0), Arg_Round(argc, args, 1),
                                                 Arg_Round(argc, args, 2), U32(argc, args, 5), U32(argc, args, 6),
                                                 U32(argc, args, 3)));
}
WF_BUILTIN(F_SteamUgcCreateQueryAll) {
    if (!Begin(result, INT64_NEG1, argc, args, "RRR")) return;
    UGC_OR_RETURN;
    Int64(result, ugc->CreateQueryAllUGCRequest(Arg_Round(argc, args, 0), Arg_Round(argc, args, 1), 0, AppId(),
                                                U32(argc, args, 2)));
}
WF_BUILTIN(F_SteamUgcCreateQueryAllEx) {
    if (!Begin(result, INT64_NEG1, argc, args, "RRRRR")) return;
    UGC_OR_RETURN;
    // As with the user query, the page keeps its place from the short form, so argument 2 goes
    // last and the creator and consumer apps, 3 and 4, go before it.
    Int64(result, ugc->CreateQueryAllUGCRequest(Arg_Round(argc, args, 0), Arg_Round(argc, args, 1), U32(argc, args, 3),
                                                U32(argc, args, 4), U32(argc, args, 2)));
}

// The query builders: (query, text) or (query, number).
#define QUERY_TEXT(name, call)                                 \
    WF_BUILTIN(name) {                                         \
        if (!Begin(result, NEG1, argc, args, "IS")) return;    \
        UGC_OR_RETURN;                                         \
        Flag(result, ugc->call(Id64(args, 0), Text(args, 1))); \
    }
// The type is written as a function-style cast, so it must be a one-word name such as bool or
// uint32_t. With bool, 0 gives false and any other whole number true; with uint32_t a negative
// number wraps round as in U32.
#define QUERY_NUMBER(name, call, type)                                          \
    WF_BUILTIN(name) {                                                          \
        if (!Begin(result, NEG1, argc, args, "IR")) return;                     \
        UGC_OR_RETURN;                                                          \
        Flag(result, ugc->call(Id64(args, 0), type(Arg_Round(argc, args, 1)))); \
    }
// Each line defines a whole builtin, whose name must match its row in kSteamRows. They change a
// query between its creation and steam_ugc_send_query, and answer 1 when Steam accepted the
// setting.
QUERY_TEXT(F_SteamUgcQuerySetCloudFilenameFilter, SetCloudFileNameFilter)
QUERY_NUMBER(F_SteamUgcQuerySetMatchAnyTag, SetMatchAnyTag, bool)
QUERY_TEXT(F_SteamUgcQuerySetSearchText, SetSearchText)
QUERY_NUMBER(F_SteamUgcQuerySetRankedByTrendDays, SetRankedByTrendDays, uint32_t)
QUERY_TEXT(F_SteamUgcQueryAddRequiredTag, AddRequiredTag)
QUERY_TEXT(F_SteamUgcQueryAddExcludedTag, AddExcludedTag)
QUERY_NUMBER(F_SteamUgcQuerySetReturnLongDescription, SetReturnLongDescription, bool)
QUERY_NUMBER(F_SteamUgcQuerySetReturnTotalOnly, SetReturnTotalOnly, bool)
QUERY_NUMBER(F_SteamUgcQuerySetAllowCachedResponse, SetAllowCachedResponse, uint32_t)

WF_BUILTIN(F_SteamUgcSendQuery) {
    if (!Begin(result, NEG1, argc, args, "I")) return;
    UGC_OR_RETURN;
    // The last step for a query handle: create it, set its filters, then send it.
    Real(result, SteamWorkshop_SendQuery(Id64(args, 0)));
}

// Every builtin of the group in registration order, which fixes their ids.
constexpr SBuiltinRow kSteamRows[] = {
    {"steam_activate_overlay", 1, &F_SteamActivateOverlay},
    {"steam_is_overlay_enabled", 0, &F_SteamIsOverlayEnabled},
    {"steam_is_overlay_activated", 0, &F_SteamIsOverlayActivated},
    {"steam_get_persona_name", 0, &F_SteamGetPersonaName},
    {"steam_initialised", 0, &F_SteamInitialised},
    {"steam_is_cloud_enabled_for_app", 0, &F_SteamIsCloudEnabledForApp},
    {"steam_is_cloud_enabled_for_account", 0, &F_SteamIsCloudEnabledForAccount},
    {"steam_file_persisted", 1, &F_SteamFilePersisted},
    {"steam_get_quota_total", 0, &F_SteamGetQuotaTotal},
    {"steam_get_quota_free", 0, &F_SteamGetQuotaFree},
    {"steam_file_write", 3, &F_SteamFileWrite},
    {"steam_file_write_file", 2, &F_SteamFileWriteFile},
    {"steam_file_read", 1, &F_SteamFileRead},
    {"steam_file_delete", 1, &F_SteamFileDelete},
    {"steam_file_exists", 1, &F_SteamFileExists},
    {"steam_file_size", 1, &F_SteamFileSize},
    {"steam_file_share", 1, &F_SteamFileShare},
    {"steam_publish_workshop_file", 4, &F_SteamPublishWorkshopFile},
    {"steam_is_screenshot_requested", 0, &F_SteamIsScreenshotRequested},
    {"steam_send_screenshot", 3, &F_SteamSendScreenshot},
    {"steam_is_user_logged_on", 0, &F_SteamIsUserLoggedOn},
    {"steam_get_user_steam_id", 0, &F_SteamGetUserSteamId},
    {"steam_current_game_language", 1, &F_SteamCurrentGameLanguage},
    {"steam_available_languages", 1, &F_SteamAvailableLanguages},
    {"steam_activate_overlay_browser", 1, &F_SteamActivateOverlayBrowser},
    {"steam_activate_overlay_user", 2, &F_SteamActivateOverlayUser},
    {"steam_activate_overlay_store", 1, &F_SteamActivateOverlayStore},
    {"steam_get_user_persona_name", 1, &F_SteamGetUserPersonaName},
    {"steam_set_achievement", 1, &F_SteamSetAchievement},
    {"steam_get_achievement", 1, &F_SteamGetAchievement},
    {"steam_clear_achievement", 1, &F_SteamClearAchievement},
    {"steam_set_stat_int", 2, &F_SteamSetStatInt},
    {"steam_set_stat_float", 2, &F_SteamSetStatFloat},
    {"steam_set_stat_avg_rate", 3, &F_SteamSetStatAvgRate},
    {"steam_get_stat_int", 1, &F_SteamGetStatInt},
    {"steam_get_stat_float", 1, &F_SteamGetStatFloat},
    {"steam_get_stat_avg_rate", 1, &F_SteamGetStatAvgRate},
    {"steam_reset_all_stats", 0, &F_SteamResetAllStats},
    {"steam_reset_all_stats_achievements", 0, &F_SteamResetAllStatsAchievements},
    {"steam_stats_ready", 0, &F_SteamStatsReady},
    {"steam_create_leaderboard", 3, &F_SteamCreateLeaderboard},
    {"steam_upload_score", 2, &F_SteamUploadScore},
    {"steam_download_scores_around_user", 3, &F_SteamDownloadScoresAroundUser},
    {"steam_download_scores", 3, &F_SteamDownloadScores},
    {"steam_download_friends_scores", 1, &F_SteamDownloadFriendsScores},
    {"steam_upload_score_buffer", 3, &F_SteamUploadScoreBuffer},
    {"steam_get_app_id", 0, &F_SteamGetAppId},
    {"steam_get_user_account_id", 0, &F_SteamGetUserAccountId},
    {"steam_ugc_download", 2, &F_SteamUgcDownload},
    {"steam_ugc_create_item", 2, &F_SteamUgcCreateItem},
    {"steam_ugc_start_item_update", 2, &F_SteamUgcStartItemUpdate},
    {"steam_ugc_set_item_title", 2, &F_SteamUgcSetItemTitle},
    {"steam_ugc_set_item_description", 2, &F_SteamUgcSetItemDescription},
    {"steam_ugc_set_item_visibility", 2, &F_SteamUgcSetItemVisibility},
    {"steam_ugc_set_item_tags", 2, &F_SteamUgcSetItemTags},
    {"steam_ugc_set_item_content", 2, &F_SteamUgcSetItemContent},
    {"steam_ugc_set_item_preview", 2, &F_SteamUgcSetItemPreview},
    {"steam_ugc_submit_item_update", 2, &F_SteamUgcSubmitItemUpdate},
    {"steam_ugc_get_item_update_progress", 2, &F_SteamUgcGetItemUpdateProgress},
    {"steam_ugc_subscribe_item", 1, &F_SteamUgcSubscribeItem},
    {"steam_ugc_unsubscribe_item", 1, &F_SteamUgcUnsubscribeItem},
    {"steam_ugc_num_subscribed_items", 0, &F_SteamUgcNumSubscribedItems},
    {"steam_ugc_get_subscribed_items", 1, &F_SteamUgcGetSubscribedItems},
    {"steam_ugc_get_item_install_info", 2, &F_SteamUgcGetItemInstallInfo},
    {"steam_ugc_get_item_update_info", 2, &F_SteamUgcGetItemUpdateInfo},
    {"steam_ugc_request_item_details", 2, &F_SteamUgcRequestItemDetails},
    {"steam_ugc_create_query_user", 4, &F_SteamUgcCreateQueryUser},
    {"steam_ugc_create_query_user_ex", 7, &F_SteamUgcCreateQueryUserEx},
    {"steam_ugc_create_query_all", 3, &F_SteamUgcCreateQueryAll},
    {"steam_ugc_create_query_all_ex", 5, &F_SteamUgcCreateQueryAllEx},
    {"steam_ugc_query_set_cloud_filename_filter", 2, &F_SteamUgcQuerySetCloudFilenameFilter},
    {"steam_ugc_query_set_match_any_tag", 2, &F_SteamUgcQuerySetMatchAnyTag},
    {"steam_ugc_query_set_search_text", 2, &F_SteamUgcQuerySetSearchText},
    {"steam_ugc_query_set_ranked_by_trend_days", 2, &F_SteamUgcQuerySetRankedByTrendDays},
    {"steam_ugc_query_add_required_tag", 2, &F_SteamUgcQueryAddRequiredTag},
    {"steam_ugc_query_add_excluded_tag", 2, &F_SteamUgcQueryAddExcludedTag},
    {"steam_ugc_query_set_return_long_description", 2, &F_SteamUgcQuerySetReturnLongDescription},
    {"steam_ugc_query_set_return_total_only", 2, &F_SteamUgcQuerySetReturnTotalOnly},
    {"steam_ugc_query_set_allow_cached_response", 2, &F_SteamUgcQuerySetAllowCachedResponse},
    {"steam_ugc_send_query", 1, &F_SteamUgcSendQuery},
};

}  // namespace

// The rows are added whatever came of Steam_Init, so scripts that name these builtins still find
// them on a machine without Steam. There Begin makes each checked call answer its neutral value.
void InitSteamFunctions() {
    Steam_Init();
    Code_Function_AddRows(kSteamRows);
}

// Only places the registrar in its slot; Steam starts and the rows are added when the registration
// pass calls it. This must therefore run before that pass, or the group is missing from it.
void Steam_InstallBuiltins() { Builtin_SetGroupRegistrar(BUILTIN_SLOT_STEAM, &InitSteamFunctions); }
