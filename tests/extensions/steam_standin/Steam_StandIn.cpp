// A stand-in for the Steam client library, built by the tests with the same
// exports: a logged-on user with an in-memory cloud, statistics, boards and
// workshop items. Call results complete at the next SteamAPI_RunCallbacks
// (or fail with an I/O failure when told), callbacks can be queued, and
// every call the runner makes is written to a journal the tests read. Built
// from its own declarations (StandIn_Api.h), not from the runner's, so the
// handler objects are called the way a library built apart calls them.
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "StandIn_Api.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One queued delivery. callResult decides the route: true looks up the handler by call number,
// false sends the data to every handler registered under callbackId.
struct SPending {
    bool callResult;
    int32_t callbackId;
    uint64_t call;
    // An owned copy of the struct's bytes, because the original is usually a temporary that is
    // gone before delivery.
    std::vector<uint8_t> data;
    bool ioFailure;
};

struct SState {
    bool initResult = true;
    bool loggedOn = true;
    bool failCalls = false;  // call results complete with an I/O failure
    uint32_t appId = 480;
    // The low 32 bits are 5, which is the account id in Steam's 64-bit id layout.
    uint64_t steamId = 0x0110000100000005ull;
    // Starts at 1 and only grows, so 0 is never a call number. Post uses 0 for events, which have
    // none.
    uint64_t nextCall = 1;
    std::string journal;
    // A multimap, since several handlers may listen to one id and each must be called.
    std::multimap<int32_t, CCallbackBase*> callbacks;
    // One handler per call number. An entry goes away when its result is delivered or when its
    // handler is unregistered.
    std::map<uint64_t, CCallbackBase*> callResults;
    std::deque<SPending> pending;
    std::map<std::string, std::vector<uint8_t>> files;
    std::map<std::string, int32_t> intStats;
    std::map<std::string, float> floatStats;
    std::set<std::string> achievements;
    std::map<uint64_t, std::string> boards;
    std::string workshopFolder = "/nonexistent";
    // The ids behave differently: 1001 is an installed folder, 1002 an installed single file, and
    // 1003 is subscribed but not installed.
    std::vector<uint64_t> subscribed = {1001, 1002, 1003};
    std::set<std::string> withheld;  // accessors answering null
} g;

void Log(const std::string& line) { g.journal += line + "\n"; }

template <class P>
uint64_t Complete(int32_t id, const P& result) {
    // Takes a fresh number, so two calls of the same kind in flight stay distinct. The first call
    // gets 1, the second 2.
    const uint64_t call = g.nextCall++;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&result);
    // The failure flag is fixed here, when the call starts. Changing it through
    // StandIn_SetFailCalls later does not affect results already queued. The bytes are copied raw,
    // so P must be a plain struct without pointers to owned data.
    g.pending.push_back({true, id, call, std::vector<uint8_t>(bytes, bytes + sizeof(P)), g.failCalls});
    return call;
}

template <class P>
void Post(int32_t id, const P& data) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&data);
    // Events never carry an I/O failure, whatever g.failCalls says; only call results can fail
    // that way.
    g.pending.push_back({false, id, 0, std::vector<uint8_t>(bytes, bytes + sizeof(P)), false});
}

// Cuts text to size - 1 bytes and always terminates it when size is above zero. The "%s" format
// keeps percent signs inside the text from being read as format directives.
void CopyText(char* to, size_t size, const std::string& text) { std::snprintf(to, size, "%s", text.c_str()); }

class CClient : public ISteamClient {
public:
    void SetWarningMessageHook(SteamWarningHook hook) override {
        Log("SetWarningMessageHook");
        // Calls the hook before returning, so the caller must be ready to receive a message while
        // still inside SetWarningMessageHook.
        if (hook) hook(0, "stand-in warning hook installed\n");
    }
} g_client;

class CFriends : public ISteamFriends {
public:
    const char* GetPersonaName() override { return "Stand-in Player"; }
    const char* GetFriendPersonaName(uint64_t id) override {
        // Id 7 owns the first leaderboard entry, so its name with double quotes also turns up when
        // that entry's player is looked up. Id 8 gives "Friend 8".
        m_name = id == 7 ? "Say \"hi\"" : "Friend " + std::to_string(id);
        // Points into m_name, so the text is valid only until the next call of this method.
        return m_name.c_str();
    }
    void ActivateGameOverlay(const char* dialog) override { Log(std::string("ActivateGameOverlay ") + dialog); }
    void ActivateGameOverlayToUser(const char* dialog, uint64_t id) override {
        Log(std::string("ActivateGameOverlayToUser ") + dialog + " " + std::to_string(id));
    }
    void ActivateGameOverlayToWebPage(const char* url) override {
        Log(std::string("ActivateGameOverlayToWebPage ") + url);
    }
    void ActivateGameOverlayToStore(uint32_t app, int32_t flag) override {
        Log("ActivateGameOverlayToStore " + std::to_string(app));
    }
    // Odd ids must be fetched: their name comes with a persona-state change.
    bool RequestUserInformation(uint64_t id, bool) override {
        Log("RequestUserInformation " + std::to_string(id));
        // An even id counts as known already, so no event is queued. For id 7 the queue gets a
        // change for 9 and then one for 7, and a receiver has to compare the id before it accepts
        // the event.
        if ((id & 1) == 0) return false;
        Post(STEAM_CB_PERSONA_STATE_CHANGE, PersonaStateChange_t{id + 2, 1});  // another user first
        Post(STEAM_CB_PERSONA_STATE_CHANGE, PersonaStateChange_t{id, 1});
        return true;
    }

private:
    // Keeps the last friend name alive after GetFriendPersonaName returns its pointer.
    std::string m_name;
} g_friends;

class CUtils : public ISteamUtils {
public:
    bool IsOverlayEnabled() override { return true; }
    uint32_t GetAppID() override { return g.appId; }
} g_utils;

class CUser : public ISteamUser {
public:
    bool BLoggedOn() override { return g.loggedOn; }
    uint64_t GetSteamID() override { return g.steamId; }
} g_user;

class CApps : public ISteamApps {
public:
    const char* GetCurrentGameLanguage() override { return "english"; }
    const char* GetAvailableGameLanguages() override { return "english,german"; }
} g_apps;

class CRemoteStorage : public ISteamRemoteStorage {
public:
    bool FileWrite(const char* name, const void* data, int32_t size) override {
        Log("FileWrite " + std::string(name) + " " + std::to_string(size));
        const auto* b = static_cast<const uint8_t*>(data);
        // Replaces the whole previous content; nothing is appended. The bytes are copied, so the
        // caller may reuse its buffer at once.
        g.files[name] = std::vector<uint8_t>(b, b + size);
        return true;
    }
    int32_t FileRead(const char* name, void* data, int32_t size) override {
        auto it = g.files.find(name);
        if (it == g.files.end()) return 0;
        // Copies the smaller of the buffer and the file: a 10-byte file read with size 4 gives 4,
        // and with size 100 gives 10. A missing file has already returned 0 with the buffer
        // untouched.
        const int32_t n = size < int32_t(it->second.size()) ? size : int32_t(it->second.size());
        std::memcpy(data, it->second.data(), size_t(n));
        return n;
    }
    bool FileForget(const char* name) override { return true; }
    // False when there was no such file, since erase then removes nothing.
    bool FileDelete(const char* name) override { return g.files.erase(name) > 0; }
    uint64_t FileShare(const char* name) override {
        Log(std::string("FileShare ") + name);
        // Reports result 1 and handle 55 for any name, without looking in g.files.
        return Complete(STEAM_CB_FILE_SHARE, RemoteStorageFileShareResult_t{1, 55});
    }
    bool SetSyncPlatforms(const char*, int32_t) override { return true; }
    bool FileExists(const char* name) override { return g.files.count(name) > 0; }
    bool FilePersisted(const char* name) override { return g.files.count(name) > 0; }
    int32_t GetFileSize(const char* name) override {
        auto it = g.files.find(name);
        // A missing file and an empty one both give 0; FileExists tells them apart.
        return it == g.files.end() ? 0 : int32_t(it->second.size());
    }
    bool GetQuota(int32_t* total, int32_t* available) override {
        *total = 1000000;
        *available = 999000;
        return true;
    }
    bool IsCloudEnabledForAccount() override { return true; }
    bool IsCloudEnabledForApp() override { return true; }
    uint64_t PublishWorkshopFile(const char* file, const char* preview, uint32_t, const char* title, const char*,
                                 int32_t, const void*, int32_t) override {
        Log(std::string("PublishWorkshopFile ") + file + " " + preview + " " + title);
        return Complete(STEAM_CB_PUBLISH_FILE, RemoteStoragePublishFileResult_t{1, 9001, 0});
    }
    uint64_t UGCDownloadToLocation(uint64_t content, const char* location, uint32_t) override {
        Log(std::string("UGCDownloadToLocation ") + location);
        // The empty braces zero the whole name field before CopyText fills part of it, so no stray
        // bytes enter the queued copy. Nothing is written to the location; only the result is
        // reported.
        RemoteStorageDownloadUGCResult_t r{1, content, {}};
        CopyText(r.fileName, sizeof r.fileName, "original.dat");
        return Complete(STEAM_CB_DOWNLOAD_UGC, r);
    }
} g_storage;

class CScreenshots : public ISteamScreenshots {
public:
    uint32_t AddScreenshotToLibrary(const char* file, const char*, int32_t w, int32_t h) override {
        Log(std::string("AddScreenshotToLibrary ") + file + " " + std::to_string(w) + "x" + std::to_string(h));
        // A fixed nonzero handle, returned directly rather than through a queued result.
        return 77;
    }
    void HookScreenshots(bool hook) override { Log(hook ? "HookScreenshots 1" : "HookScreenshots 0"); }
} g_screenshots;

class CUserStats : public ISteamUserStats {
public:
    bool RequestCurrentStats() override {
        Log("RequestCurrentStats");
        // Receivers must compare gameId with their own app id, because this first event carries
        // 999 and only the second carries g.appId.
        Post(STEAM_CB_USER_STATS_RECEIVED, UserStatsReceived_t{999, 1});  // another game: ignored
        Post(STEAM_CB_USER_STATS_RECEIVED, UserStatsReceived_t{g.appId, 1});
        return true;
    }
    bool StoreStats() override {
        Log("StoreStats");
        Post(STEAM_CB_USER_STATS_STORED, UserStatsStored_t{g.appId, 1});
        return true;
    }
    bool SetAchievement(const char* name) override {
        Log(std::string("SetAchievement ") + name);
        // A set, so unlocking the same achievement twice leaves one entry.
        g.achievements.insert(name);
        return true;
    }
    bool GetAchievement(const char* name, bool* achieved) override {
        *achieved = g.achievements.count(name) > 0;
        // True even for a name never unlocked. The answer is in *achieved, while the return value
        // only says that the query worked.
        return true;
    }
    bool ClearAchievement(const char* name) override {
        Log(std::string("ClearAchievement ") + name);
        // False when the achievement was not unlocked, though the journal line is written either
        // way.
        return g.achievements.erase(name) > 0;
    }
    bool SetStat(const char* name, int32_t value) override {
        Log(std::string("SetStat ") + name + " " + std::to_string(value));
        g.intStats[name] = value;
        return true;
    }
    bool SetStat(const char* name, float value) override {
        // std::to_string prints a float with six decimals, so 0.5 appears in the journal as
        // 0.500000.
        Log(std::string("SetStat ") + name + " " + std::to_string(value));
        g.floatStats[name] = value;
        return true;
    }
    bool UpdateAvgRateStat(const char* name, float count, double length) override {
        // Stores the rate of this one session in place of the old value: a count of 10 over a
        // length of 4 gives 2.5. GetStat reads it back through the float overload.
        g.floatStats[name] = float(count / length);
        return true;
    }
    bool GetStat(const char* name, int32_t* value) override {
        auto it = g.intStats.find(name);
        // Fails for a statistic never set and leaves *value untouched, so the caller's own default
        // survives.
        if (it == g.intStats.end()) return false;
        *value = it->second;
        return true;
    }
    bool GetStat(const char* name, float* value) override {
        auto it = g.floatStats.find(name);
        if (it == g.floatStats.end()) return false;
        *value = it->second;
        return true;
    }
    bool ResetAllStats(bool) override {
        Log("ResetAllStats");
        return true;
    }
    // Boards whose name begins "missing" do not exist.
    uint64_t FindLeaderboard(const char* name) override {
        Log(std::string("FindLeaderboard ") + name);
        return Find(name);
    }
    uint64_t FindOrCreateLeaderboard(const char* name, int32_t, int32_t) override {
        Log(std::string("FindOrCreateLeaderboard ") + name);
        return Find(name);
    }
    const char* GetLeaderboardName(uint64_t board) override {
        auto it = g.boards.find(board);
        // An unknown handle, including the 0 of a board not found, gives an empty string and not
        // null, so the journal lines below can build on it.
        return it == g.boards.end() ? "" : it->second.c_str();
    }
    uint64_t UploadLeaderboardScore(uint64_t board, int32_t method, int32_t score, const int32_t* details,
                                    int32_t count) override {
        Log("UploadLeaderboardScore " + std::string(GetLeaderboardName(board)) + " " + std::to_string(score) + " " +
            std::to_string(count));
        // Echoes the board and score back and reports the score as changed. The score is not
        // stored, so later downloads do not reflect it.
        return Complete(STEAM_CB_LEADERBOARD_UPLOADED, LeaderboardScoreUploaded_t{1, board, score, 1});
    }
    uint64_t DownloadLeaderboardEntries(uint64_t board, int32_t kind, int32_t start, int32_t end) override {
        Log("DownloadLeaderboardEntries " + std::string(GetLeaderboardName(board)));
        // Always announces two entries under handle 500, whatever range was asked for.
        return Complete(STEAM_CB_LEADERBOARD_DOWNLOADED, LeaderboardScoresDownloaded_t{board, 500, 2});
    }
    bool GetDownloadedLeaderboardEntry(uint64_t, int32_t index, LeaderboardEntry_t* entry, int32_t* details,
                                       int32_t max) override {
        *entry = LeaderboardEntry_t{uint64_t(7 + index), index + 1, 100 - index, index == 0 ? 2 : 0, 0};
        // Details are written only if the caller has room for both; otherwise the array is left
        // alone, although entry->details still says 2.
        if (index == 0 && max >= 2) {
            details[0] = 1;
            details[1] = 2;
        }
        return true;
    }

private:
    uint64_t Find(const char* name) {
        const bool found = std::strncmp(name, "missing", 7) != 0;
        // Boards are never removed, so the size gives an unused handle: the first is 0x5000, the
        // second 0x5001. A missing board adds nothing, and the next real one takes the number it
        // would have had.
        const uint64_t board = 0x5000 + g.boards.size();
        if (found) g.boards[board] = name;
        // Not finding a board is still a completed call: the handler runs with board 0 and found
        // 0, which is different from an I/O failure.
        return Complete(STEAM_CB_LEADERBOARD_FIND, LeaderboardFindResult_t{found ? board : 0, uint8_t(found)});
    }
} g_stats;

class CUGC : public ISteamUGC {
public:
    uint64_t CreateItem(uint32_t app, int32_t) override {
        Log("CreateItem " + std::to_string(app));
        // Gives the new item id 4242 and sets the legal agreement flag, while PublishWorkshopFile
        // above reports it as 0, so both values reach the caller.
        return Complete(STEAM_CB_CREATE_ITEM, CreateItemResult_t{1, 4242, 1});
    }
    // Makes the update handle differ from the item id: item 4242 gets 104242, so the two cannot be
    // swapped unnoticed.
    uint64_t StartItemUpdate(uint32_t, uint64_t id) override { return id + 100000; }
    bool SetItemTitle(uint64_t, const char* t) override {
        Log(std::string("SetItemTitle ") + t);
        return true;
    }
    bool SetItemDescription(uint64_t, const char*) override { return true; }
    bool SetItemVisibility(uint64_t, int32_t) override { return true; }
    bool SetItemTags(uint64_t, const char* const* tags, int32_t count) override {
        // Builds one line for all tags, so their order and number can be read from a single entry
        // such as "SetItemTags maps hard".
        std::string line = "SetItemTags";
        for (int32_t i = 0; i < count; ++i) line += std::string(" ") + tags[i];
        Log(line);
        return true;
    }
    bool SetItemContent(uint64_t, const char* folder) override { return true; }
    bool SetItemPreview(uint64_t, const char*) override { return true; }
    uint64_t SubmitItemUpdate(uint64_t, const char*) override {
        return Complete(STEAM_CB_SUBMIT_ITEM, SubmitItemUpdateResult_t{1, 0});
    }
    int32_t GetItemUpdateProgress(uint64_t, uint64_t* processed, uint64_t* total) override {
        *processed = 5;
        *total = 10;
        return 3;
    }
    uint64_t SubscribeItem(uint64_t id) override {
        return Complete(STEAM_CB_SUBSCRIBE_RESULT, RemoteStorageSubscribePublishedFileResult_t{1, id});
    }
    uint64_t UnsubscribeItem(uint64_t id) override {
        return Complete(STEAM_CB_UNSUBSCRIBE_RESULT, RemoteStorageUnsubscribePublishedFileResult_t{1, id});
    }
    uint32_t GetNumSubscribedItems() override { return uint32_t(g.subscribed.size()); }
    uint32_t GetSubscribedItems(uint64_t* ids, uint32_t max) override {
        uint32_t n = 0;
        // Stops at whichever is smaller, the caller's room or the list. With max 2 it writes 1001
        // and 1002 and returns 2.
        for (; n < max && n < g.subscribed.size(); ++n) ids[n] = g.subscribed[n];
        return n;
    }
    // 1002 is a legacy item: its install path names a file.
    uint32_t GetItemState(uint64_t id) override { return id == 1002 ? 2u | 4u : 4u; }
    bool GetItemInstallInfo(uint64_t id, uint64_t* size, char* folder, uint32_t folderSize, uint32_t*) override {
        if (id == 1003) return false;  // not installed
        *size = 1234;
        // With the default folder, item 1001 gives "/nonexistent/1001" and item 1002
        // "/nonexistent/1002/item.bin". The separator is added here, so the folder is given
        // without a trailing slash.
        const std::string path = g.workshopFolder + "/" + std::to_string(id) + (id == 1002 ? "/item.bin" : "");
        CopyText(folder, folderSize, path);
        return true;
    }
    bool GetItemDownloadInfo(uint64_t, uint64_t* downloaded, uint64_t* total) override {
        *downloaded = 1;
        *total = 2;
        return true;
    }
    uint64_t CreateQueryUserUGCRequest(uint32_t account, int32_t, int32_t, int32_t, uint32_t, uint32_t consumer,
                                       uint32_t page) override {
        Log("CreateQueryUserUGCRequest " + std::to_string(account) + " " + std::to_string(consumer));
        // User queries and general queries get different fixed handles, so the journal shows which
        // one was sent: 0x7700 appears as 30464 and 0x7701 as 30465.
        return 0x7700;
    }
    uint64_t CreateQueryAllUGCRequest(int32_t, int32_t, uint32_t, uint32_t consumer, uint32_t page) override {
        Log("CreateQueryAllUGCRequest " + std::to_string(consumer) + " " + std::to_string(page));
        return 0x7701;
    }
    bool AddRequiredTag(uint64_t, const char* tag) override {
        Log(std::string("AddRequiredTag ") + tag);
        return true;
    }
    bool AddExcludedTag(uint64_t, const char*) override { return true; }
    bool SetReturnLongDescription(uint64_t, bool) override { return true; }
    bool SetReturnTotalOnly(uint64_t, bool) override { return true; }
    bool SetAllowCachedResponse(uint64_t, uint32_t) override { return true; }
    bool SetCloudFileNameFilter(uint64_t, const char*) override { return true; }
    bool SetMatchAnyTag(uint64_t, bool) override { return true; }
    bool SetSearchText(uint64_t, const char*) override { return true; }
    bool SetRankedByTrendDays(uint64_t, uint32_t) override { return true; }
    uint64_t SendQueryUGCRequest(uint64_t query) override {
        Log("SendQueryUGCRequest " + std::to_string(query));
        // Two results returned out of five matching, so the two counts cannot be mistaken for each
        // other.
        return Complete(STEAM_CB_UGC_QUERY, SteamUGCQueryCompleted_t{query, 1, 2, 5, 0});
    }
    bool GetQueryUGCResult(uint64_t, uint32_t index, SteamUGCDetails_t* d) override {
        // Index 0 becomes item 3000 and index 1 item 3001. The query handle plays no part.
        Fill(d, 3000 + index);
        return true;
    }
    bool ReleaseQueryUGCRequest(uint64_t query) override {
        Log("ReleaseQueryUGCRequest " + std::to_string(query));
        return true;
    }
    uint64_t RequestUGCDetails(uint64_t id, uint32_t) override {
        SteamUGCRequestUGCDetailsResult_t r{};
        Fill(&r.details, id);
        return Complete(STEAM_CB_UGC_DETAILS, r);
    }

private:
    static void Fill(SteamUGCDetails_t* d, uint64_t id) {
        // Clears everything first, so fields not set below read as zero or empty text and the
        // bytes copied into the queue are defined.
        std::memset(d, 0, sizeof *d);
        d->publishedFileId = id;
        d->result = 1;
        d->consumerAppId = g.appId;
        // Item 3000 is titled "Item 3000", which ties the title to the id.
        CopyText(d->title, sizeof d->title, "Item " + std::to_string(id));
        CopyText(d->tags, sizeof d->tags, "maps,hard");
        d->steamIdOwner = g.steamId;
        d->score = 0.5f;
        d->votesUp = 3;
    }
} g_ugc;

}  // namespace

// ---- Entry points.

EXPORT bool SteamAPI_Init() {
    Log("SteamAPI_Init");
    return g.initResult;
}

EXPORT void SteamAPI_RunCallbacks() {
    std::deque<SPending> now;
    // Takes the whole queue before calling anyone. Handlers may start new calls or post events,
    // and those land in the emptied g.pending and wait for the next run. This keeps the loop's
    // iterators valid and stops a handler that always starts another call from looping forever.
    now.swap(g.pending);
    for (SPending& p : now) {
        if (p.callResult) {
            auto it = g.callResults.find(p.call);
            // Nobody registered for this call, or the handler was unregistered meanwhile. The
            // result is dropped and not kept for a later run.
            if (it == g.callResults.end()) continue;
            CCallbackBase* handler = it->second;
            g.callResults.erase(it);  // the handler may delete itself
            // The handler gets the struct's bytes even when ioFailure is set, so it must check the
            // flag first.
            handler->Run(p.data.data(), p.ioFailure, p.call);
        } else {
            // Works from a copy of the list, because a handler may register or unregister others
            // while it runs and so change g.callbacks under an iterator.
            std::vector<CCallbackBase*> handlers;
            auto range = g.callbacks.equal_range(p.callbackId);
            for (auto it = range.first; it != range.second; ++it) handlers.push_back(it->second);
            for (CCallbackBase* h : handlers) {
                // An earlier handler in this round may have unregistered, or even destroyed, this
                // one. The pointer is therefore only compared with the current entries, and not
                // used until it is found there.
                bool still = false;
                for (auto it = g.callbacks.equal_range(p.callbackId).first;
                     it != g.callbacks.equal_range(p.callbackId).second; ++it)
                    still = still || it->second == h;
                if (still) h->Run(p.data.data());
            }
        }
    }
}

// Only notes the call. Registrations, queued results and stored data stay as they are, so
// StandIn_RegisteredCount can still be read afterwards.
EXPORT void SteamAPI_Shutdown() { Log("SteamAPI_Shutdown"); }

EXPORT void SteamAPI_RegisterCallback(CCallbackBase* handler, int32_t id) {
    Log("RegisterCallback " + std::to_string(id));
    // Asks the handler through its virtual table, so this line also shows that the two sides agree
    // on the table's layout.
    Log("CallbackSize " + std::to_string(id) + " " + std::to_string(handler->GetCallbackSizeBytes()));
    handler->m_nCallbackFlags |= kCallbackFlagRegistered;
    // Filed under the id argument, not under m_iCallback. Registering the same handler twice for
    // one id makes two entries, and it would then run twice per event.
    g.callbacks.insert({id, handler});
}

EXPORT void SteamAPI_UnregisterCallback(CCallbackBase* handler) {
    Log("UnregisterCallback " + std::to_string(handler->m_iCallback));
    handler->m_nCallbackFlags &= uint8_t(~kCallbackFlagRegistered);
    // Searches by handler and not by id, so every registration of this handler goes, under any id.
    // erase returns the next valid iterator, which keeps the walk going after a removal.
    for (auto it = g.callbacks.begin(); it != g.callbacks.end();)
        it = it->second == handler ? g.callbacks.erase(it) : std::next(it);
}

EXPORT void SteamAPI_RegisterCallResult(CCallbackBase* handler, uint64_t call) {
    Log("CallResultSize " + std::to_string(handler->m_iCallback) + " " +
        std::to_string(handler->GetCallbackSizeBytes()));
    // Registering a second handler for the same call replaces the first, which will then not be
    // called.
    g.callResults[call] = handler;
}

EXPORT void SteamAPI_UnregisterCallResult(CCallbackBase* handler, uint64_t call) {
    auto it = g.callResults.find(call);
    // Removes the entry only if it still belongs to this handler, so a late unregister cannot take
    // away another handler's entry. An unknown or already delivered call is ignored.
    if (it != g.callResults.end() && it->second == handler) g.callResults.erase(it);
}

// An accessor answers null for an interface the tests withhold.
template <class T>
T* Offered(const char* accessor, T* service) {
    // Checked on each accessor call, so withholding takes effect at the next request. A pointer
    // obtained earlier keeps working.
    return g.withheld.count(accessor) > 0 ? nullptr : service;
}

// The service objects are statics of this library. Callers borrow the pointers and must not delete
// them.
EXPORT ISteamApps* SteamApps() { return Offered("SteamApps", &g_apps); }
EXPORT ISteamClient* SteamClient() { return Offered("SteamClient", &g_client); }
EXPORT ISteamFriends* SteamFriends() { return Offered("SteamFriends", &g_friends); }
EXPORT ISteamRemoteStorage* SteamRemoteStorage() { return Offered("SteamRemoteStorage", &g_storage); }
EXPORT ISteamScreenshots* SteamScreenshots() { return Offered("SteamScreenshots", &g_screenshots); }
EXPORT ISteamUser* SteamUser() { return Offered("SteamUser", &g_user); }
EXPORT ISteamUserStats* SteamUserStats() { return Offered("SteamUserStats", &g_stats); }
EXPORT ISteamUtils* SteamUtils() { return Offered("SteamUtils", &g_utils); }
EXPORT ISteamUGC* SteamUGC() { return Offered("SteamUGC", &g_ugc); }

// ---- What the tests steer and read.

EXPORT const char* StandIn_Journal() { return g.journal.c_str(); }
EXPORT void StandIn_ClearJournal() { g.journal.clear(); }
// Changes only what BLoggedOn answers; the other services behave the same either way.
EXPORT void StandIn_SetLoggedOn(int on) { g.loggedOn = on != 0; }
// Read by SteamAPI_Init when it is called, so it must be set beforehand.
EXPORT void StandIn_SetInitResult(int ok) { g.initResult = ok != 0; }
EXPORT void StandIn_SetFailCalls(int fail) { g.failCalls = fail != 0; }
// Withholds the interface of the accessor named (null: offers every one again).
EXPORT void StandIn_Withhold(const char* accessor) {
    // Names are compared as text and must match the accessor exactly, such as "SteamUGC".
    // Withholding adds up over several calls until null clears it.
    if (accessor == nullptr)
        g.withheld.clear();
    else
        g.withheld.insert(accessor);
}
EXPORT void StandIn_SetWorkshopFolder(const char* folder) { g.workshopFolder = folder; }
EXPORT void StandIn_QueueCallback(int32_t id, const void* data, int32_t size) {
    const auto* b = static_cast<const uint8_t*>(data);
    // Copies size bytes before returning, so the caller's buffer need not outlive the call.
    // Delivery waits for the next SteamAPI_RunCallbacks, in queue order with everything else, and
    // the block must have the layout that handlers of this id expect.
    g.pending.push_back({false, id, 0, std::vector<uint8_t>(b, b + size), false});
}
// Handlers still registered: callbacks plus call results.
EXPORT int StandIn_RegisteredCount() { return int(g.callbacks.size() + g.callResults.size()); }
