// The stand-in library's own declarations of what it exposes: the result
// structures, the callback ids, the handler objects it calls back into and
// the interfaces its accessors return. Written for the library alone, as a
// library built apart would be; only the names and layouts agree with the
// runner's (the sanitizer's type checks compare classes by name).
#pragma once

#include <cstdint>

// ---- Result and callback structures (only the fields the runner reads).

struct GameOverlayActivated_t {
    // Sets out the binary contract between the library and the program calling it: plain structs
    // whose bytes are handed to handlers, ids that name those structs, the handler class and the
    // abstract interfaces. A method that starts asynchronous work returns a uint64_t call number,
    // and its result struct later reaches the handler registered for that number. Structs that
    // announce an event go instead to the handlers registered under a callback id. Both sides
    // compile their own declarations, so field types, field order and the order of virtual
    // functions must change on both sides together.
    uint8_t active;
};
struct PersonaStateChange_t {
    uint64_t steamId;
    int32_t changeFlags;
};
struct RemoteStorageFileShareResult_t {
    int32_t result;
    uint64_t fileHandle;
};
struct RemoteStoragePublishFileResult_t {
    int32_t result;
    uint64_t publishedFileId;
    uint8_t legalAgreementRequired;
};
// The event has no payload. The single byte only gives the parameter block a defined content and a
// size of 1.
struct ScreenshotRequested_t {
    uint8_t unused;
};
struct UserStatsReceived_t {
    uint64_t gameId;
    int32_t result;
};
struct UserStatsStored_t {
    uint64_t gameId;
    int32_t result;
};
struct UserAchievementStored_t {
    uint64_t gameId;
};
struct LeaderboardFindResult_t {
    // Zero when the board was not found, in step with the found flag. Otherwise it is the handle
    // that the upload, download and name methods take.
    uint64_t board;
    uint8_t found;
};
struct LeaderboardScoreUploaded_t {
    uint8_t success;
    uint64_t board;
    int32_t score;
    uint8_t scoreChanged;
};
struct LeaderboardScoresDownloaded_t {
    uint64_t board;
    // Handle to the downloaded set. It goes to GetDownloadedLeaderboardEntry with an index from 0
    // to entryCount - 1.
    uint64_t entries;
    int32_t entryCount;
};
// Never delivered to a handler: GetDownloadedLeaderboardEntry fills it in directly, after the
// download result has arrived.
struct LeaderboardEntry_t {
    uint64_t steamId;
    int32_t globalRank;
    int32_t score;
    // Number of detail values for this entry. The values themselves go to the separate details
    // array of GetDownloadedLeaderboardEntry.
    int32_t details;
    uint64_t ugc;
};
struct RemoteStorageDownloadUGCResult_t {
    int32_t result;
    uint64_t contentHandle;
    char fileName[260];
};
struct CreateItemResult_t {
    int32_t result;
    uint64_t publishedFileId;
    uint8_t legalAgreementRequired;
};
struct SubmitItemUpdateResult_t {
    int32_t result;
    uint8_t legalAgreementRequired;
};
struct RemoteStorageSubscribePublishedFileResult_t {
    int32_t result;
    uint64_t publishedFileId;
};
struct RemoteStorageUnsubscribePublishedFileResult_t {
    int32_t result;
    uint64_t publishedFileId;
};
// Delivered by callback id, unlike the subscribe result above, which answers one particular call.
// It also carries the app id, so a receiver can tell which app the event concerns.
struct RemoteStoragePublishedFileSubscribed_t {
    uint64_t publishedFileId;
    uint32_t appId;
};
struct RemoteStoragePublishedFileUnsubscribed_t {
    uint64_t publishedFileId;
    uint32_t appId;
};
struct ItemInstalled_t {
    uint32_t appId;
    uint64_t publishedFileId;
};
// Large and padded: on x86-64 the title starts at offset 24 and the description at 153 and ends at
// 8153, so steamIdOwner is moved up to 8160. Changing one array length can therefore shift every
// field after it.
struct SteamUGCDetails_t {
    uint64_t publishedFileId;
    int32_t result;
    int32_t fileType;
    uint32_t creatorAppId;
    uint32_t consumerAppId;
    // Holds 128 bytes of text plus the terminating null. Longer text has to be cut before it is
    // stored.
    char title[129];
    char description[8000];
    uint64_t steamIdOwner;
    uint32_t timeCreated;
    uint32_t timeUpdated;
    uint32_t timeAddedToUserList;
    int32_t visibility;
    uint8_t banned;
    uint8_t acceptedForUse;
    uint8_t tagsTruncated;
    // All tags in one string, separated by commas, as in "maps,hard".
    char tags[1025];
    uint64_t file;
    uint64_t previewFile;
    char fileName[260];
    int32_t fileSize;
    int32_t previewFileSize;
    char url[256];
    uint32_t votesUp;
    uint32_t votesDown;
    float score;
    uint32_t numChildren;
};
struct SteamUGCQueryCompleted_t {
    // The query handle that was sent, so the receiver can fetch results with it and then release
    // it.
    uint64_t handle;
    int32_t result;
    // Bounds the index passed to GetQueryUGCResult. totalMatchingResults may be larger, because a
    // query returns one page at a time.
    uint32_t numResultsReturned;
    uint32_t totalMatchingResults;
    uint8_t cachedData;
};
struct SteamUGCRequestUGCDetailsResult_t {
    SteamUGCDetails_t details;
    uint8_t cachedData;
};

// Callback ids the handlers register for.
enum ESteamCallbackId : int32_t {
    // Events are matched to handlers by these exact values, so a changed value leaves its handlers
    // uncalled. Call results are matched by call number instead, and their id plays no part in
    // delivery.
    STEAM_CB_PERSONA_STATE_CHANGE = 304,
    STEAM_CB_OVERLAY_ACTIVATED = 331,
    STEAM_CB_USER_STATS_RECEIVED = 1101,
    STEAM_CB_USER_STATS_STORED = 1102,
    STEAM_CB_ACHIEVEMENT_STORED = 1103,
    STEAM_CB_LEADERBOARD_FIND = 1104,
    STEAM_CB_LEADERBOARD_DOWNLOADED = 1105,
    STEAM_CB_LEADERBOARD_UPLOADED = 1106,
    STEAM_CB_FILE_SHARE = 1307,
    STEAM_CB_PUBLISH_FILE = 1309,
    STEAM_CB_SUBSCRIBE_RESULT = 1313,
    STEAM_CB_UNSUBSCRIBE_RESULT = 1315,
    STEAM_CB_DOWNLOAD_UGC = 1317,
    STEAM_CB_ITEM_SUBSCRIBED = 1321,
    STEAM_CB_ITEM_UNSUBSCRIBED = 1322,
    STEAM_CB_SCREENSHOT_REQUESTED = 2302,
    STEAM_CB_UGC_QUERY = 3401,
    STEAM_CB_UGC_DETAILS = 3402,
    STEAM_CB_CREATE_ITEM = 3403,
    STEAM_CB_SUBMIT_ITEM = 3404,
    STEAM_CB_ITEM_INSTALLED = 3405,
};

// ---- A handler object as the library sees it: a table of three entries
// (run a call result, run a callback, the parameter block's size), then the
// flags byte and the callback id. Only these are used; the library never
// destroys a handler.

class CCallbackBase {
public:
    // Receives a call result. The block at param belongs to the library and lives only for the
    // duration of this call, so anything needed later must be copied. With ioFailure set, the
    // contents are not an answer to rely on.
    virtual void Run(void* param, bool ioFailure, uint64_t call) = 0;
    // Receives an event, with the same lifetime rule for param. Being the second entry of the
    // table matters: swapping the two overloads would make the library call the wrong one.
    virtual void Run(void* param) = 0;
    // Asked at registration and written to the journal, which lets a size mismatch between the two
    // sides' structs show up there.
    virtual int GetCallbackSizeBytes() = 0;

    // The library sets bit 0 in SteamAPI_RegisterCallback and clears it in
    // SteamAPI_UnregisterCallback. Registering a call result leaves it alone.
    uint8_t m_nCallbackFlags;  // bit 0: registered
    // Set by the handler's owner; the library only reads it, for journal lines.
    int32_t m_iCallback;

protected:
    // Protected and non-virtual on purpose of layout: a virtual destructor would add entries to
    // the table, and a public one would allow deletion through this base.
    ~CCallbackBase() = default;
};
constexpr uint8_t kCallbackFlagRegistered = 1;

// ---- Interfaces.

using SteamWarningHook = void (*)(int severity, const char* text);

// Callers reach these methods by their position in the virtual table. Inserting or reordering a
// method in any interface below moves the later ones, and a caller built with the old order would
// then run the wrong function.
class ISteamClient {
public:
    virtual void SetWarningMessageHook(SteamWarningHook hook) = 0;
};

class ISteamFriends {
public:
    virtual const char* GetPersonaName() = 0;
    virtual const char* GetFriendPersonaName(uint64_t steamId) = 0;
    virtual void ActivateGameOverlay(const char* dialog) = 0;
    virtual void ActivateGameOverlayToUser(const char* dialog, uint64_t steamId) = 0;
    virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
    virtual void ActivateGameOverlayToStore(uint32_t appId, int32_t flag) = 0;
    // True means the data is being fetched and a PersonaStateChange_t will follow; false means
    // there is nothing to wait for.
    virtual bool RequestUserInformation(uint64_t steamId, bool nameOnly) = 0;
};

class ISteamUtils {
public:
    virtual bool IsOverlayEnabled() = 0;
    virtual uint32_t GetAppID() = 0;
};

class ISteamUser {
public:
    virtual bool BLoggedOn() = 0;
    virtual uint64_t GetSteamID() = 0;
};

class ISteamApps {
public:
    virtual const char* GetCurrentGameLanguage() = 0;
    virtual const char* GetAvailableGameLanguages() = 0;
};

class ISteamRemoteStorage {
public:
    virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
    // Returns the number of bytes copied, which may be less than size.
    virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
    virtual bool FileForget(const char* name) = 0;
    virtual bool FileDelete(const char* name) = 0;
    // The uint64_t is a call number, not the file handle. The handle comes later in
    // RemoteStorageFileShareResult_t.
    virtual uint64_t FileShare(const char* name) = 0;
    virtual bool SetSyncPlatforms(const char* name, int32_t platforms) = 0;
    virtual bool FileExists(const char* name) = 0;
    virtual bool FilePersisted(const char* name) = 0;
    virtual int32_t GetFileSize(const char* name) = 0;
    virtual bool GetQuota(int32_t* total, int32_t* available) = 0;
    virtual bool IsCloudEnabledForAccount() = 0;
    virtual bool IsCloudEnabledForApp() = 0;
    virtual uint64_t PublishWorkshopFile(const char* file, const char* preview, uint32_t appId, const char* title,
                                         const char* description, int32_t visibility, const void* tags,
                                         int32_t fileType) = 0;
    virtual uint64_t UGCDownloadToLocation(uint64_t content, const char* location, uint32_t priority) = 0;
};

class ISteamScreenshots {
public:
    virtual uint32_t AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width, int32_t height) = 0;
    virtual void HookScreenshots(bool hook) = 0;
};

class ISteamUserStats {
public:
    virtual bool RequestCurrentStats() = 0;
    virtual bool StoreStats() = 0;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    virtual bool ClearAchievement(const char* name) = 0;
    // The argument type chooses the overload, and integer and float statistics are stored apart. A
    // value set through one overload is not found through the other GetStat.
    virtual bool SetStat(const char* name, int32_t value) = 0;
    virtual bool SetStat(const char* name, float value) = 0;
    virtual bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) = 0;
    virtual bool GetStat(const char* name, int32_t* value) = 0;
    virtual bool GetStat(const char* name, float* value) = 0;
    virtual bool ResetAllStats(bool achievementsToo) = 0;
    virtual uint64_t FindLeaderboard(const char* name) = 0;
    virtual uint64_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) = 0;
    virtual const char* GetLeaderboardName(uint64_t board) = 0;
    virtual uint64_t UploadLeaderboardScore(uint64_t board, int32_t method, int32_t score, const int32_t* details,
                                            int32_t detailCount) = 0;
    virtual uint64_t DownloadLeaderboardEntries(uint64_t board, int32_t kind, int32_t start, int32_t end) = 0;
    virtual bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, LeaderboardEntry_t* entry,
                                               int32_t* details, int32_t detailsMax) = 0;
};

class ISteamUGC {
public:
    virtual uint64_t CreateItem(uint32_t consumerAppId, int32_t fileType) = 0;
    // Returns an update handle at once, not a call number. The handle goes to the SetItem methods
    // and finally to SubmitItemUpdate, whose return value is a call number.
    virtual uint64_t StartItemUpdate(uint32_t appId, uint64_t publishedFileId) = 0;
    virtual bool SetItemTitle(uint64_t update, const char* title) = 0;
    virtual bool SetItemDescription(uint64_t update, const char* description) = 0;
    virtual bool SetItemVisibility(uint64_t update, int32_t visibility) = 0;
    virtual bool SetItemTags(uint64_t update, const char* const* tags, int32_t count) = 0;
    virtual bool SetItemContent(uint64_t update, const char* folder) = 0;
    virtual bool SetItemPreview(uint64_t update, const char* file) = 0;
    virtual uint64_t SubmitItemUpdate(uint64_t update, const char* changeNote) = 0;
    virtual int32_t GetItemUpdateProgress(uint64_t update, uint64_t* processed, uint64_t* total) = 0;
    virtual uint64_t SubscribeItem(uint64_t publishedFileId) = 0;
    virtual uint64_t UnsubscribeItem(uint64_t publishedFileId) = 0;
    virtual uint32_t GetNumSubscribedItems() = 0;
    // Writes at most max ids and returns how many it wrote, so the array needs room for max
    // entries.
    virtual uint32_t GetSubscribedItems(uint64_t* ids, uint32_t max) = 0;
    virtual uint32_t GetItemState(uint64_t publishedFileId) = 0;
    virtual bool GetItemInstallInfo(uint64_t publishedFileId, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                    uint32_t* timeStamp) = 0;
    virtual bool GetItemDownloadInfo(uint64_t publishedFileId, uint64_t* downloaded, uint64_t* total) = 0;
    // Both create methods return a query handle at once. The order of use is create, set options,
    // send, wait for SteamUGCQueryCompleted_t, read the results, release.
    virtual uint64_t CreateQueryUserUGCRequest(uint32_t accountId, int32_t listType, int32_t matchingType,
                                               int32_t sortOrder, uint32_t creatorAppId, uint32_t consumerAppId,
                                               uint32_t page) = 0;
    virtual uint64_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType, uint32_t creatorAppId,
                                              uint32_t consumerAppId, uint32_t page) = 0;
    virtual bool AddRequiredTag(uint64_t query, const char* tag) = 0;
    virtual bool AddExcludedTag(uint64_t query, const char* tag) = 0;
    virtual bool SetReturnLongDescription(uint64_t query, bool on) = 0;
    virtual bool SetReturnTotalOnly(uint64_t query, bool on) = 0;
    virtual bool SetAllowCachedResponse(uint64_t query, uint32_t maxAgeSeconds) = 0;
    virtual bool SetCloudFileNameFilter(uint64_t query, const char* name) = 0;
    virtual bool SetMatchAnyTag(uint64_t query, bool on) = 0;
    virtual bool SetSearchText(uint64_t query, const char* text) = 0;
    virtual bool SetRankedByTrendDays(uint64_t query, uint32_t days) = 0;
    // Returns a call number to register a handler for. The query handle stays in use until
    // ReleaseQueryUGCRequest.
    virtual uint64_t SendQueryUGCRequest(uint64_t query) = 0;
    virtual bool GetQueryUGCResult(uint64_t query, uint32_t index, SteamUGCDetails_t* details) = 0;
    virtual bool ReleaseQueryUGCRequest(uint64_t query) = 0;
    virtual uint64_t RequestUGCDetails(uint64_t publishedFileId, uint32_t maxAgeSeconds) = 0;
};
