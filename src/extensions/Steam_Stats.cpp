// Steam achievements and statistics, and leaderboards (the board table, the
// requests queued until their board is found, uploads and downloads).
#include "extensions/Steam_Stats.h"

#include <cstring>
#include <vector>

#include "ds/DS_Pools.h"
#include "foundation/Base64.h"
#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "foundation/Console.h"
#include "world/async/Async_Requests.h"

namespace {

// BoardName cuts names to this many bytes before they are used as keys in the board table and the
// queue, so two names that differ only after byte 128 share one board.
constexpr size_t kBoardNameMax = 128;
constexpr int32_t kMaxEntries = 100;
constexpr int32_t kMaxDetails = 64;
// This must stay 4 * kMaxDetails: 64 values of 4 bytes are 256 bytes. SteamLeaderboard_Upload
// sizes its block with it, and its truncation message spells the number out, so the two change
// together.
constexpr int32_t kMaxDetailBytes = 256;

// A leaderboard, found or being found.
struct SBoard {
    // The handle means something only once `found` is set; until then it stays 0 and requests for
    // the board wait in the queue.
    uint64_t handle = 0;
    std::string name;
    bool found = false;
    // Set by SteamLeaderboard_Create so that a second create for the same name starts no new
    // lookup. A board added by an upload or a download leaves it false, so a later create still
    // goes out.
    bool createRequested = false;
};

// A post or a download waiting for its board.
struct SQueued {
    std::string board;
    // Chooses which fields count: an upload uses score, postId and details, a download uses kind,
    // start, end and requestId. Send and DropBoard both branch on it.
    bool post = false;
    int32_t score = 0;
    int32_t postId = 0;
    std::vector<int32_t> details;
    int32_t kind = 0, start = 0, end = 0;
    int32_t requestId = 0;
};

class CStatsHandler;
// The statistics' and leaderboards' state: whether the statistics arrived,
// a store asked for before they did, the callbacks' handler, the boards and
// the requests waiting for theirs (the newest at the front).
struct SSteamStats {
    bool statsReady = false;
    bool storePending = false;
    CStatsHandler* stats = nullptr;
    // Rows move when the vector grows or DropBoard removes one, so handlers keep the board's name
    // and look the row up again instead of holding a pointer.
    std::vector<SBoard> boards;
    std::vector<SQueued> queue;
    // Neither start nor stop resets this, so post ids go on rising when the extension is
    // restarted. Counting begins at 1, which keeps the ids apart from the -1 that stands for a
    // refused upload.
    int32_t nextPostId = 1;
};
SSteamStats& Stats() {
    static SSteamStats state;
    return state;
}

// ---- Statistics

bool ForThisGame(uint64_t gameId) {
    // Compares all 64 bits with the widened app id, so a game id with any higher bit set does not
    // match. Without the utilities interface no event is accepted.
    ISteamUtils* utils = Steam_Utils();
    return utils != nullptr && gameId == uint64_t(utils->GetAppID());
}

// Listens for the statistics events from SteamStats_Start until SteamStats_Stop. The three
// callback members are bound to `this` as the object is built, so it must stay at one address for
// its whole life.
class CStatsHandler {
public:
    void OnReceived(UserStatsReceived_t* p) {
        if (!ForThisGame(p->gameId)) return;
        if (p->result == 1) {
            DebugConsole->Output("Received stats and achievements from Steam\n");
            // Opens the gate in SteamStats_StoreIfPending: a store marked before this point goes
            // out at that function's next call. A failed request leaves the flag as it was.
            Stats().statsReady = true;
        } else {
            DebugConsole->Output("RequestStats - failed: %d\n", p->result);
        }
    }
    void OnStored(UserStatsStored_t* p) {
        if (!ForThisGame(p->gameId)) return;
        if (p->result == 1)
            DebugConsole->Output("StoreStats - success\n");
        else if (p->result == 8)
            DebugConsole->Output("StoreStats - some failed to validate\n");
        else
            DebugConsole->Output("Error storing stats\n");
    }
    void OnAchievementStored(UserAchievementStored_t* p) {
        if (ForThisGame(p->gameId)) DebugConsole->Output("achievement store SUCCESS\n");
    }
    CCallback<CStatsHandler, UserStatsStored_t> stored{this, &CStatsHandler::OnStored, STEAM_CB_USER_STATS_STORED};
    CCallback<CStatsHandler, UserAchievementStored_t> achievement{this, &CStatsHandler::OnAchievementStored,
                                                                  STEAM_CB_ACHIEVEMENT_STORED};
    CCallback<CStatsHandler, UserStatsReceived_t> received{this, &CStatsHandler::OnReceived,
                                                           STEAM_CB_USER_STATS_RECEIVED};
};

// ---- Leaderboards

std::string BoardName(const char* name) { return std::string(name != nullptr ? name : "").substr(0, kBoardNameMax); }

// Returns a pointer into the board vector. It is good only until a board is added or removed, so
// use it before any push_back or DropBoard.
SBoard* FindBoard(const std::string& name) {
    for (SBoard& b : Stats().boards)
        if (b.name == name) return &b;
    return nullptr;
}

// Turns a missing interface or a null name into "", so callers can pass the result straight to a
// %s or a std::string.
const char* LeaderboardName(uint64_t handle) {
    ISteamUserStats* stats = Steam_UserStats();
    const char* name = stats != nullptr ? stats->GetLeaderboardName(handle) : nullptr;
    return name != nullptr ? name : "";
}

// What a download brings back, kept with its request record.
struct SDownload {
    // Stays false until a result has arrived without an I/O failure. DownloadProcess reports
    // failure while it is false, whatever the record's status says.
    bool ok = false;
    std::string board;
    struct SEntry {
        std::string name;
        int32_t score = 0, rank = 0;
        std::vector<int32_t> details;
    };
    std::vector<SEntry> entries;
};

// Handlers keep the request's id and search the async list when the result comes, so a record that
// has left the list meanwhile gives null instead of a stale pointer.
HTTP_REQ_CONTEXT* FindRecord(int32_t id) {
    for (HTTP_REQ_CONTEXT* r = Async_RequestListHead(); r != nullptr; r = r->m_pNext)
        if (r->m_Id == id) return r;
    return nullptr;
}

// Ends a download: -1 makes DownloadProcess report failure, 1 lets it report the entries. The
// status is written before the state, so a record marked finished already carries its outcome.
void FinishRecord(HTTP_REQ_CONTEXT* record, int32_t status) {
    record->m_HttpStatus = status;
    record->m_State = ASYNC_STATE_FINISHED;
}

// Puts a backslash before quotes and backslashes so that a player's name cannot end its JSON
// string early: a"b becomes a\"b.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Builds the JSON text a script receives under "entries". One entry without details reads {
// "name":"Ann" , "score":50 , "rank":3 }, and a "data" field follows when the entry has details.
std::string EntriesText(const SDownload& d) {
    std::string text = "{\n\"entries\": [\n";
    for (size_t i = 0; i < d.entries.size(); ++i) {
        const SDownload::SEntry& e = d.entries[i];
        // Room enough for two 32-bit numbers with their labels: at most 40 characters, as each
        // number takes up to 11 with its sign. The name has no fixed limit here and is therefore
        // added outside this buffer.
        char line[128];
        text += "{ \"name\":\"" + Escaped(e.name) + "\" , ";
        std::snprintf(line, sizeof line, "\"score\":%d , \"rank\":%d", e.score, e.rank);
        text += line;
        if (e.details.empty()) {
            text += " }";
        } else {
            // The details go out as the Base64 of their raw memory, 4 bytes per value in the
            // machine's byte order. The string is sized for the encoder's room first and then cut
            // at its first zero byte by c_str().
            std::string data(Base64_EncodedRoom(e.details.size() * 4), '\0');
            Base64_Encode(e.details.data(), e.details.size() * 4, data.data());
            text += ", \"data\":\"" + std::string(data.c_str()) + "\" }";
        }
        text += i + 1 < d.entries.size() ? ",\n" : "\n";
    }
    return text + "]}";
}

// Makes the event map from a finished record. The failed form has the same keys as the good one,
// but "lb_name" is null and "entries" is the number 0 instead of a JSON text, so scripts should
// test "status" first.
int32_t DownloadProcess(HTTP_REQ_CONTEXT* record, void* user, int32_t* mapId) {
    const SDownload* d = static_cast<const SDownload*>(user);
    if (record->m_HttpStatus < 0 || d == nullptr || !d->ok) {
        *mapId = DS_CreateMapFromPairs(5, "event_type", 0.0, "leaderboard_download", "id", double(record->m_Id),
                                       (const char*)nullptr, "status", -1.0, (const char*)nullptr, "lb_name", 0.0,
                                       (const char*)nullptr, "num_entries", 0.0, (const char*)nullptr);
        DS_Map_AddReal(*mapId, "entries", 0);
        return ASYNC_EVENT_STEAM;
    }
    const std::string text = EntriesText(*d);
    *mapId = DS_CreateMapFromPairs(6, "event_type", 0.0, "leaderboard_download", "id", double(record->m_Id),
                                   (const char*)nullptr, "status", 0.0, (const char*)nullptr, "lb_name", 0.0,
                                   d->board.c_str(), "num_entries", double(d->entries.size()), (const char*)nullptr,
                                   "entries", 0.0, text.c_str());
    return ASYNC_EVENT_STEAM;
}

// The record owns its SDownload through an untyped pointer, so it must be deleted as the type it
// was created with. Clearing the pointer keeps a second cleanup from deleting it again.
void DownloadCleanup(HTTP_REQ_CONTEXT* record) {
    delete static_cast<SDownload*>(record->m_pUserData);
    record->m_pUserData = nullptr;
}

// Lives for one upload: Send creates it, the constructor ties it to the call, and OnResult reports
// and deletes it. It must therefore come from `new`, and nothing may touch its members after
// OnResult.
class CLeaderboardUploadHandler : public CSteamPending {
public:
    CLeaderboardUploadHandler(int32_t postId, uint64_t call) : m_postId(postId) {
        m_result.Set(call, this, &CLeaderboardUploadHandler::OnResult);
    }
    void OnResult(LeaderboardScoreUploaded_t* p, bool ioFailure) {
        const char* board = LeaderboardName(p->board);
        int success = 0, updated = 0;
        if (ioFailure) {
            DebugConsole->Output("IO Error uploading score %d to \"%s\"\n", p->score, board);
        } else if (p->success) {
            DebugConsole->Output(p->scoreChanged ? "uploaded score %d to lb %s - score was updated\n"
                                                 : "uploaded score %d to lb %s - score was not updated\n",
                                 p->score, board);
            success = 1;
            updated = p->scoreChanged ? 1 : 0;
        } else {
            DebugConsole->Output("Failed to upload score %d to \"%s\"\n", p->score, board);
        }
        // The event is sent for failures too, with "success" 0. "post_id" is the number
        // SteamLeaderboard_Upload returned, which lets a script match the answer to its upload.
        const int32_t map = DS_CreateMapFromPairs(
            6, "event_type", 0.0, "leaderboard_upload", "lb_name", 0.0, board, "success", double(success),
            (const char*)nullptr, "updated", double(updated), (const char*)nullptr, "post_id", double(m_postId),
            (const char*)nullptr, "score", double(p->score), (const char*)nullptr);
        Steam_QueueEvent(map);
        delete this;
    }

private:
    int32_t m_postId;
    CCallResult<CLeaderboardUploadHandler, LeaderboardScoreUploaded_t> m_result{STEAM_CB_LEADERBOARD_UPLOADED};
};

// Ties a running download to its async record by id. It queues no event itself: it fills the
// record's SDownload and finishes the record, and DownloadProcess makes the map from that.
class CLeaderboardDownloadHandler : public CSteamPending {
public:
    CLeaderboardDownloadHandler(int32_t requestId, uint64_t call) : m_requestId(requestId) {
        m_result.Set(call, this, &CLeaderboardDownloadHandler::OnResult);
    }
    void OnResult(LeaderboardScoresDownloaded_t* p, bool ioFailure) {
        HTTP_REQ_CONTEXT* record = FindRecord(m_requestId);
        if (record == nullptr) {
            DebugConsole->Output("ERROR: failed to identify context for leaderboard download result\n");
        } else if (ioFailure) {
            FinishRecord(record, -1);
            DebugConsole->Output("Download leaderboard scores: IO Failure\n");
        } else {
            auto* d = static_cast<SDownload*>(record->m_pUserData);
            d->ok = true;
            // The name comes from Steam's handle rather than from the request, cut to the same
            // length as the names in the table.
            d->board = BoardName(LeaderboardName(p->board));
            // Holds the count within 0 to kMaxEntries: 250 becomes 100 and -1 becomes 0.
            const int32_t count = p->entryCount < kMaxEntries ? (p->entryCount > 0 ? p->entryCount : 0) : kMaxEntries;
            DebugConsole->Output("got scores for lb:%s %d entries\n", d->board.c_str(), count);
            ISteamUserStats* stats = Steam_UserStats();
            ISteamFriends* friends = Steam_Friends();
            for (int32_t i = 0; stats != nullptr && i < count; ++i) {
                LeaderboardEntry_t entry{};
                int32_t details[kMaxDetails] = {};
                // An entry that cannot be read is skipped, so "num_entries", taken from the stored
                // list, can be lower than the count logged above.
                if (!stats->GetDownloadedLeaderboardEntry(p->entries, i, &entry, details, kMaxDetails)) continue;
                SDownload::SEntry e;
                const char* name = friends != nullptr ? friends->GetFriendPersonaName(entry.steamId) : nullptr;
                e.name = name != nullptr ? name : "";
                e.score = entry.score;
                e.rank = entry.globalRank;
                // The entry's own detail count is held within 0 to 64, the size of the array it
                // indexes, before it is used as the end of the copy.
                const int32_t n = entry.details < kMaxDetails ? (entry.details > 0 ? entry.details : 0) : kMaxDetails;
                e.details.assign(details, details + n);
                d->entries.push_back(std::move(e));
            }
            // Comes last, after the entries are in place, because finishing the record hands its
            // data over to DownloadProcess.
            FinishRecord(record, 1);
        }
        delete this;
    }

private:
    int32_t m_requestId;
    CCallResult<CLeaderboardDownloadHandler, LeaderboardScoresDownloaded_t> m_result{STEAM_CB_LEADERBOARD_DOWNLOADED};
};

// Sends an upload or a download for a known board (`queued`: it waited for
// the board's lookup). Without the statistics interface nothing is sent and
// a download finishes failed.
void Send(const SQueued& q, uint64_t handle, bool queued) {
    ISteamUserStats* stats = Steam_UserStats();
    // Finishing the record lets the script's download end with status -1 instead of staying open.
    // An upload has no record, so it ends here without an event.
    if (stats == nullptr) {
        if (!q.post)
            if (HTTP_REQ_CONTEXT* record = FindRecord(q.requestId)) FinishRecord(record, -1);
        return;
    }
    if (q.post) {
        if (queued) DebugConsole->Output("Sending queued LB post: %s, %d \n", LeaderboardName(handle), q.score);
        const uint64_t call = stats->UploadLeaderboardScore(
            handle, 1, q.score, q.details.empty() ? nullptr : q.details.data(), int32_t(q.details.size()));
        new CLeaderboardUploadHandler(q.postId, call);
    } else {
        if (queued)
            DebugConsole->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", LeaderboardName(handle), q.requestId,
                                 q.kind, q.start, q.end);
        new CLeaderboardDownloadHandler(q.requestId, stats->DownloadLeaderboardEntries(handle, q.kind, q.start, q.end));
    }
}

// Resolves one board name to its handle and then releases the requests waiting for it. Lookup
// creates one to find a board, SteamLeaderboard_Create one that may also make it; Start begins the
// call and OnResult ends it.
class CLeaderboardFindHandler : public CSteamPending {
public:
    CLeaderboardFindHandler(const std::string& name, bool create, int32_t sort, int32_t display)
        : m_name(name), m_create(create), m_sort(sort), m_display(display) {}
    // Starts the lookup; false (nothing started) without the statistics
    // interface.
    bool Call() {
        ISteamUserStats* stats = Steam_UserStats();
        if (stats == nullptr) return false;
        const uint64_t call = m_create ? stats->FindOrCreateLeaderboard(m_name.c_str(), m_sort, m_display)
                                       : stats->FindLeaderboard(m_name.c_str());
        m_result.Set(call, this, &CLeaderboardFindHandler::OnResult);
        return true;
    }
    // Starts the lookup, or drops the board and its queued requests when no
    // lookup can be made; the handler is gone afterwards in that case.
    void Start() {
        if (Call()) return;
        DebugConsole->Output("Failed to find leaderboard \"%s\"\n", m_name.c_str());
        DropBoard();
        delete this;
    }
    void OnResult(LeaderboardFindResult_t* p, bool ioFailure) {
        // Looked up again by name, since the table may have been changed or cleared by
        // SteamStats_Stop while the call was running.
        SBoard* board = FindBoard(m_name);
        if (board == nullptr) {
            DebugConsole->Output("ERROR: failed to find entry for leaderboard: %s\n", m_name.c_str());
        } else if (ioFailure) {
            DebugConsole->Output("IO Error finding leaderboard \"%s\" - retrying\n", m_name.c_str());
            // The same handler is used for the retry. Start may delete it when the interface is
            // gone, so this path must return at once and not reach the delete below.
            Start();
            return;
        } else if (p->found) {
            DebugConsole->Output("found leaderboard: %s\n", m_name.c_str());
            board->found = true;
            board->handle = p->board;
            // Newest first: every queued request whose board is now known.
            std::vector<SQueued> keep;
            std::vector<SQueued> sending;
            // Splits the queue by whether each request's board is found. With [B3, A2, A1] waiting
            // and only A found, A2 and A1 are sent in that order and B3 stays. The queue is
            // swapped before anything is sent, so sending works on a list of its own.
            for (SQueued& q : Stats().queue) {
                SBoard* b = FindBoard(q.board);
                (b != nullptr && b->found ? sending : keep).push_back(std::move(q));
            }
            Stats().queue.swap(keep);
            for (const SQueued& q : sending) Send(q, FindBoard(q.board)->handle, true);
        } else {
            DebugConsole->Output("Failed to find leaderboard \"%s\"\n", m_name.c_str());
            DropBoard();
        }
        delete this;
    }

private:
    // Forgets the board: its queued uploads go, its downloads finish failed.
    void DropBoard() {
        std::vector<SQueued> keep;
        for (SQueued& q : Stats().queue) {
            if (q.board != m_name) {
                keep.push_back(std::move(q));
            } else if (!q.post) {
                if (HTTP_REQ_CONTEXT* record = FindRecord(q.requestId)) FinishRecord(record, -1);
            }
        }
        Stats().queue.swap(keep);
        // The last row overwrites the dropped one and is then removed. This changes the order of
        // the table, which does not matter as boards are found by name, but it makes earlier
        // SBoard pointers useless.
        if (SBoard* board = FindBoard(m_name)) {
            *board = Stats().boards.back();
            Stats().boards.pop_back();
        }
    }

    std::string m_name;
    bool m_create;
    int32_t m_sort, m_display;
    CCallResult<CLeaderboardFindHandler, LeaderboardFindResult_t> m_result{STEAM_CB_LEADERBOARD_FIND};
};

// The board's handle when known; otherwise the request is queued (and a
// lookup started for a name not seen before).
bool Lookup(SQueued request, uint64_t* handle) {
    SBoard* board = FindBoard(request.board);
    if (board != nullptr && board->found) {
        *handle = board->handle;
        return true;
    }
    // Decided and copied before the table and the request change: push_back may move the rows
    // `board` points into, and the request's own name is gone once it is moved into the queue.
    const bool lookUp = board == nullptr;
    const std::string name = request.board;
    if (lookUp) Stats().boards.push_back(SBoard{0, name, false, false});
    // The request is queued before the lookup starts. If Start fails at once, its DropBoard then
    // finds this request and finishes a waiting download instead of leaving it stranded.
    Stats().queue.insert(Stats().queue.begin(), std::move(request));
    if (lookUp) (new CLeaderboardFindHandler(name, false, 0, 0))->Start();
    return false;
}

}  // namespace

void SteamStats_Start() {
    // The handler exists before RequestCurrentStats is called below, so the answer has a receiver.
    // The flags are cleared before the request as well, so that its answer is not wiped out.
    Stats().stats = new CStatsHandler();
    Stats().boards.clear();
    Stats().boards.reserve(64);
    Stats().queue.clear();
    Stats().statsReady = false;
    Stats().storePending = false;
    if (ISteamUserStats* stats = Steam_UserStats()) stats->RequestCurrentStats();
}

void SteamStats_Stop() {
    delete Stats().stats;
    Stats().stats = nullptr;
    Stats().boards.clear();
    Stats().queue.clear();
}

void SteamStats_StoreIfPending() {
    // Needs both flags, so changes made before the statistics arrived wait here. If StoreStats
    // refuses, the mark stays and the next call tries again.
    if (!Stats().statsReady || !Stats().storePending) return;
    DebugConsole->Output("StoreStats called\n");
    ISteamUserStats* stats = Steam_UserStats();
    if (stats != nullptr && stats->StoreStats()) Stats().storePending = false;
}

bool SteamStats_Ready() { return Stats().statsReady; }
void SteamStats_MarkPending() { Stats().storePending = true; }

int32_t SteamLeaderboard_Create(const char* name, int32_t sort, int32_t display) {
    ISteamUser* user = Steam_User();
    if (user == nullptr || Steam_UserStats() == nullptr || !user->BLoggedOn()) {
        DebugConsole->Output("Create leaderboard failed: must be logged on\n");
        return 0;
    }
    const std::string board = BoardName(name);
    SBoard* entry = FindBoard(board);
    // A board that an upload or a download is still looking up is not enough: a plain find does
    // not create a missing board, so a create is started next to it.
    if (entry != nullptr && (entry->found || entry->createRequested)) return 1;
    if (entry == nullptr) {
        Stats().boards.push_back(SBoard{0, board, false, true});
    } else {
        entry->createRequested = true;
    }
    (new CLeaderboardFindHandler(board, true, sort, display))->Start();
    return 1;
}

// Returns the post id whether the score is sent now or queued behind a lookup. The id says that
// the upload was taken, and the outcome comes with the event.
int32_t SteamLeaderboard_Upload(const char* name, int32_t score, int32_t bufferId, bool withBuffer) {
    ISteamUser* user = Steam_User();
    if (user == nullptr || Steam_UserStats() == nullptr || !user->BLoggedOn()) {
        DebugConsole->Output("Upload score failed: must be logged on\n");
        return -1;
    }
    std::vector<int32_t> details;
    if (withBuffer && bufferId >= 0) {
        IBuffer* buffer = Buffer_Get(bufferId);
        if (buffer == nullptr) {
            DebugConsole->Output("buffer index %d does not exist - no data will be uploaded\n", bufferId);
        } else {
            // The buffer's current position is the amount to send, so what counts is what lies
            // before it, not the buffer's size.
            int32_t bytes = buffer->GetPosition();
            if (bytes > kMaxDetailBytes) {
                DebugConsole->Output(
                    "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n",
                    bytes);
                bytes = kMaxDetailBytes;
            }
            // Never past the buffer's own bytes.
            if (bytes > buffer->GetSize()) bytes = buffer->GetSize();
            if (bytes > 0) {
                // The zeroed block pads the last value. 5 bytes become (5 + 3) / 4 = 2 values
                // whose last 3 bytes are 0; 256 bytes give 64 values, which is exactly the block.
                uint8_t block[kMaxDetailBytes] = {};
                std::memcpy(block, buffer->GetData(), size_t(bytes));
                details.resize(size_t((bytes + 3) / 4));
                std::memcpy(details.data(), block, details.size() * 4);
            }
        }
    }
    const int32_t postId = Stats().nextPostId++;
    SQueued request;
    request.board = BoardName(name);
    request.post = true;
    request.score = score;
    request.postId = postId;
    request.details = details;
    uint64_t handle;
    // True means the handle is known and the request goes out now. False means Lookup has queued
    // its own copy, and sending here as well would post the score twice.
    if (Lookup(request, &handle)) Send(request, handle, false);
    return postId;
}

int32_t SteamLeaderboard_Download(const char* name, int32_t kind, int32_t start, int32_t end) {
    ISteamUser* user = Steam_User();
    if (user == nullptr || Steam_UserStats() == nullptr || !user->BLoggedOn()) {
        DebugConsole->Output("Download scores failed: must be logged on\n");
        return -1;
    }
    // The record exists before the lookup, as its id is what the queue and the handler use to find
    // it again. It takes over the new SDownload, which DownloadCleanup deletes.
    auto* record = new HTTP_REQ_CONTEXT(nullptr, 0, &DownloadProcess, &DownloadCleanup, new SDownload());
    SQueued request;
    request.board = BoardName(name);
    request.kind = kind;
    request.start = start;
    request.end = end;
    request.requestId = record->m_Id;
    uint64_t handle;
    if (Lookup(request, &handle)) Send(request, handle, false);
    return record->m_Id;
}
