// Steam services against the stand-in library the tests build (same
// exports, a journal of every call), and without any library: start-up and
// "steam_appid.txt", persona names, statistics stored once a step, cloud
// files, leaderboards looked up once and sent in order, workshop queries and
// installed items, shut-down unregistering every handler, and the neutral
// answer of every Steam builtin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "extensions/Function_Steam.h"
#include "extensions/Steam_Main.h"
#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "gamedata/GameData_File.h"
#include "platform/dll/DLL_Native.h"
#include "script/Builtin_Functions.h"
#include "script/Error_Capture.h"
#include "support/Async_Watch.h"
#include "support/Restore.h"
#include "support/Runner_Env.h"
#include "world/World_TestSupport.h"
#include "world/async/Async_Requests.h"

namespace {

namespace fs = std::filesystem;
using wftest::TempDir;

// Makes a string value for an argument list. Call frees its arguments, so a value made here and
// passed to it needs no further care.
SValue Str(const char* text) {
    SValue v = SValue_Real(0);
    SValue_SetString(&v, text);
    return v;
}

// Calls a registered builtin by name with the arguments (freed after).
SValue Call(const char* name, std::vector<SValue> args = {}) {
    // Stays -1 if the name is not registered. The EXPECT does not end the function, which is why
    // the entry and its routine are checked for null before the call.
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    SValue result = SValue_Real(0);
    const SBuiltinFunction* f = Code_Function_Get(id);
    if (f != nullptr && f->routine != nullptr) f->routine(&result, nullptr, nullptr, int(args.size()), args.data());
    // The arguments are freed once the routine has returned, whatever it answered. The result is
    // left to the caller, who has to free it.
    for (SValue& a : args) SValue_Free(&a);
    return result;
}
double CallReal(const char* name, std::vector<SValue> args = {}) {
    SValue r = Call(name, std::move(args));
    // A result of another kind becomes -12345, a number no test expects, so a string or a 64-bit
    // integer cannot pass for a real.
    const double value = r.Kind() == VALUE_REAL ? r.real : -12345;
    SValue_Free(&r);
    return value;
}
std::string CallText(const char* name, std::vector<SValue> args = {}) {
    SValue r = Call(name, std::move(args));
    // The text is copied before the value is freed. A null string gives the marker too, so a test
    // expecting "" also proves that the builtin returned a real, empty string.
    const std::string text = r.Kind() == VALUE_STRING && r.str ? r.str : "<not a string>";
    SValue_Free(&r);
    return text;
}

// A map's entries as key -> text of the value.
std::map<std::string, std::string> MapText(int32_t id) {
    std::map<std::string, std::string> out;
    const CDS_Map* map = DS_GetMap(id);
    // An id without a map gives an empty result, since the loop then starts at null.
    for (const CDS_MapEntry* e = map ? map->FindFirst() : nullptr; e != nullptr; e = map->Next(e)) {
        std::string value;
        switch (e->value.Kind()) {
            case VALUE_STRING: value = e->value.str ? e->value.str : ""; break;
            // The prefix keeps the kind visible: 6 as a 64-bit integer reads "i64:6" and as a real
            // "6", so comparing texts also compares kinds.
            case VALUE_INT64: value = "i64:" + std::to_string(e->value.i64); break;
            default: {
                char n[64];
                // %g keeps six significant digits: 480 reads "480", but 1234567 would read
                // "1.23457e+06". Expected texts for large numbers have to allow for that.
                std::snprintf(n, sizeof n, "%g", e->value.real);
                value = n;
                // The list flag is looked up in the raw kind field, next to the kind itself. The
                // value is the list's id, so list 3 reads "list:3".
                if (e->value.kind & VALUE_FLAG_DS_LIST) value = "list:" + value;
            }
        }
        out[e->key.str] = value;
    }
    return out;
}

// The Steam events of an asynchronous stage, as the world delivers them,
// with their maps read as text. Watching starts once the builtins are
// registered.
class SteamEvents {
public:
    // Constructs the watch in place; until then m_watch is empty and nothing is recorded.
    void Watch() {
        m_watch.emplace([this](const wftest::SAsyncDelivery& d) { Seen(d); });
    }
    // Maps and lists are turned into text during the delivery, so the tests can look at them after
    // the stage is over without relying on the ids still being valid.
    void Seen(const wftest::SAsyncDelivery& d) {
        if (d.subtype != ASYNC_EVENT_STEAM) return;
        events.push_back(MapText(d.asyncLoad));
        const auto list = events.back().find("results_list");
        if (list != events.back().end()) {
            // Cuts off the five characters of "list:" to get the id back, so "list:3" becomes 3.
            // MapText and this line have to agree on the prefix.
            CDS_List* l = DS_GetList(int32_t(std::stod(list->second.substr(5))));
            for (int32_t i = 0; l != nullptr && i < l->Size(); ++i)
                items.push_back(MapText(int32_t(l->GetItem(i)->real)));
        }
    }
    // Grows over the whole test and is not cleared by Step, so expected counts and indexes include
    // the events of earlier steps.
    std::vector<std::map<std::string, std::string>> events;
    std::vector<std::map<std::string, std::string>> items;

private:
    std::optional<wftest::AsyncWatch> m_watch;
};

// Steam started for application 480 with the stand-in as the library.
class SteamStandInTest : public ::testing::Test {
protected:
    // The order counts: application id and library folder have to be set before
    // InitSteamFunctions, which registers the builtins and also starts Steam. No test calls
    // Steam_Init for its first start.
    void SetUp() override {
        fs::copy_file(WF_STEAM_STANDIN, m_dir.File("libsteam_api.so"));
        m_standIn = Native_Open(m_dir.File("libsteam_api.so").c_str(), nullptr);
        ASSERT_NE(m_standIn, nullptr);
        GameData().header.steamAppId = 480;
        Steam_SetLibraryFolder(m_dir.path);
        Steam_ResetForTests();
        Code_Function_Clear();
        InitSteamFunctions();
        m_events.Watch();
    }
    void TearDown() override {
        // Comes first, while the library is still open and the handlers still exist. A test may
        // have shut Steam down already, so this can be the second call.
        Steam_Shutdown();
        // Entries the workshop admitted during the test go again.
        while (LoadSave_SaveAllowList() != m_allowList) {
            // Entries are taken off the front until the head noted before SetUp is back. This
            // relies on new entries being put at the front; the next pointer is read before its
            // entry is deleted.
            SAllowedPath* next = LoadSave_SaveAllowList()->next;
            MEM_FREE(LoadSave_SaveAllowList()->path);
            delete LoadSave_SaveAllowList();
            LoadSave_SaveAllowList() = next;
        }
        Steam_SetLibraryFolder("");
        Steam_ResetForTests();
        Code_Function_Clear();
        Async_FreeRequests();
        // Closed last, after the runner has let go of the library.
        Native_Close(m_standIn);
    }
    template <class Fn>
    Fn* StandIn(const char* name) {
        return reinterpret_cast<Fn*>(Native_Symbol(m_standIn, name));
    }
    std::string Journal() { return StandIn<const char*()>("StandIn_Journal")(); }
    // Counts whole journal lines: a match has to end at a line break and start at the beginning or
    // after one. "SetStat kills 2" is therefore not found in "SetStat kills 20", nor in a longer
    // line that ends the same way.
    int Count(const std::string& line) {
        const std::string journal = Journal();
        int n = 0;
        for (size_t at = journal.find(line + "\n"); at != std::string::npos; at = journal.find(line + "\n", at + 1))
            if (at == 0 || journal[at - 1] == '\n') ++n;
        return n;
    }
    // One step: the Steam stage, then the asynchronous stage.
    void Step() {
        // Steam_Tick lets the library's answers arrive and queue their events; Run_AsyncEvents
        // then delivers them. The other way round, each event would reach the tests a step late.
        Steam_Tick();
        Run_AsyncEvents();
    }

    TempDir m_dir;
    void* m_standIn = nullptr;
    // Taken when the fixture is constructed, before SetUp starts Steam and the installed items are
    // admitted. TearDown uses it as the end mark.
    SAllowedPath* m_allowList = LoadSave_SaveAllowList();
    // Remembers the application id before SetUp puts 480 there and gives it back when the fixture
    // goes.
    Restore<uint32_t> m_appId{GameData().header.steamAppId};
    ErrorCapture m_errors;
    DebugConsoleCapture m_console;
    SteamEvents m_events;
};

TEST_F(SteamStandInTest, StartsWritesTheAppIdAndReadsIdentity) {
    EXPECT_EQ(CallReal("steam_initialised"), 1);
    EXPECT_EQ(wftest::ReadText(m_dir.File("steam_appid.txt")), "480");
    EXPECT_EQ(CallText("steam_get_persona_name"), "Stand-in Player");
    EXPECT_EQ(CallReal("steam_get_app_id"), 480);
    EXPECT_EQ(CallReal("steam_get_user_account_id"), 5);
    SValue id = Call("steam_get_user_steam_id");
    EXPECT_EQ(id.Kind(), unsigned(VALUE_INT64));
    // The low 32 bits of the id are 5, the account id expected above. The comparison is made
    // unsigned because the value itself holds a signed integer.
    EXPECT_EQ(uint64_t(id.i64), 0x0110000100000005ull);
    EXPECT_EQ(CallText("steam_current_game_language", {SValue_Real(0)}), "english");
    EXPECT_EQ(CallReal("steam_activate_overlay", {SValue_Real(2.9)}), 1);
    // 6 names no overlay page and is answered with 0, while the fractional 2.9 above is accepted
    // and opens a page.
    EXPECT_EQ(CallReal("steam_activate_overlay", {SValue_Real(6)}), 0);
    EXPECT_EQ(Count("ActivateGameOverlay Players"), 1);
    // A second start only says so.
    Steam_Init();
    EXPECT_NE(m_console.Text().find("Steam already initialised\n"), std::string::npos);
}

TEST_F(SteamStandInTest, PersonaNamesArriveAsEvents) {
    // User 6 and user 9 stand for a name at hand and one that has to be fetched. Both calls return
    // a request id at once, and both names come as events in the step below.
    const double known = CallReal("steam_get_user_persona_name", {SValue_Int64(6)});
    const double fetched = CallReal("steam_get_user_persona_name", {SValue_Int64(9)});
    EXPECT_NE(known, fetched);
    EXPECT_EQ(CallReal("steam_get_user_persona_name", {SValue_Real(9)}), 0);  // not a 64-bit integer
    EXPECT_NE(m_errors.Output().find("Illegal argument type"), std::string::npos);
    Step();
    // Two events for three calls: the refused one must not leave a request behind.
    ASSERT_EQ(m_events.events.size(), 2u);
    // Sorted by user, so the test does not depend on which of the two events comes first.
    std::map<std::string, std::map<std::string, std::string>> byUser;
    for (const auto& e : m_events.events) byUser[e.at("steamid")] = e;
    char id[32];
    // Written with %g like the numbers in MapText; another format could differ from the event's
    // text.
    std::snprintf(id, sizeof id, "%g", known);
    EXPECT_EQ(
        byUser["i64:6"],
        (std::map<std::string, std::string>{
            {"event_type", "user_persona_name"}, {"id", id}, {"persona_name", "Friend 6"}, {"steamid", "i64:6"}}));
    std::snprintf(id, sizeof id, "%g", fetched);
    EXPECT_EQ(byUser["i64:9"].at("id"), id);
    EXPECT_EQ(byUser["i64:9"].at("persona_name"), "Friend 9");  // the change of user 11 was passed over
}

TEST_F(SteamStandInTest, ChangesOfOneStepAreStoredTogetherInTheNext) {
    EXPECT_EQ(CallReal("steam_set_achievement", {Str("FIRST")}), 0);  // statistics not there yet
    EXPECT_EQ(CallReal("steam_stats_ready"), 0);
    Step();  // the statistics arrive (the other game's answer is ignored)
    EXPECT_EQ(CallReal("steam_stats_ready"), 1);
    EXPECT_EQ(Count("StoreStats"), 0);
    // Three changes are made within one step. They have to lead to a single StoreStats, not to one
    // for each change.
    EXPECT_EQ(CallReal("steam_set_achievement", {Str("FIRST")}), 1);
    EXPECT_EQ(CallReal("steam_set_achievement", {Str("SECOND")}), 1);
    EXPECT_EQ(CallReal("steam_set_stat_int", {Str("kills"), SValue_Real(2.5)}), 1);
    Step();
    // A second step without changes: if the mark for unsaved changes were not cleared by the
    // first, StoreStats would be counted twice.
    Step();
    EXPECT_EQ(Count("StoreStats"), 1);
    EXPECT_EQ(Count("SetStat kills 2"), 1);  // halves round to even
    EXPECT_EQ(CallReal("steam_get_achievement", {Str("SECOND")}), 1);
    EXPECT_EQ(CallReal("steam_get_stat_int", {Str("kills")}), 2);
    EXPECT_EQ(CallReal("steam_get_stat_float", {Str("unknown")}), 0);
}

// What the library reports about stores, for this game and for another.
TEST_F(SteamStandInTest, StoreOutcomesAreReportedInTheirOwnWords) {
    auto queue = StandIn<void(int32_t, const void*, int32_t)>("StandIn_QueueCallback");
    Step();  // the statistics arrive first
    struct Case {
        int32_t id;
        // 64 bits wide, as in the parameter blocks, so the last case below can differ in the upper
        // half alone.
        uint64_t game;
        int32_t result;
        const char* line;  // expected on the console; null: nothing new
    };
    // The last case has 480 in its low 32 bits and a 1 above them, which makes 4294967776. A
    // handler comparing just the low half would take it for this game.
    const Case cases[] = {
        {STEAM_CB_USER_STATS_STORED, 480, 1, "StoreStats - success\n"},
        {STEAM_CB_USER_STATS_STORED, 480, 8, "StoreStats - some failed to validate\n"},
        {STEAM_CB_USER_STATS_STORED, 480, 2, "Error storing stats\n"},
        {STEAM_CB_USER_STATS_STORED, 481, 2, nullptr},
        {STEAM_CB_ACHIEVEMENT_STORED, 480, 0, "achievement store SUCCESS\n"},
        {STEAM_CB_ACHIEVEMENT_STORED, 480ull | (1ull << 32), 0, nullptr},
    };
    for (const Case& c : cases) {
        // The console keeps everything written so far; its length before the step marks where this
        // case's output begins.
        const size_t before = m_console.Text().size();
        if (c.id == STEAM_CB_USER_STATS_STORED) {
            const UserStatsStored_t p{c.game, c.result};
            queue(c.id, &p, int32_t(sizeof p));
        } else {
            const UserAchievementStored_t p{c.game};
            queue(c.id, &p, int32_t(sizeof p));
        }
        Step();
        const std::string added = m_console.Text().substr(before);
        // Hearing about a store must not start another one.
        EXPECT_EQ(added.find("StoreStats called"), std::string::npos);
        // For another game's report the step may write other lines, but none about a store. For
        // this game's, the new output must be exactly the expected line.
        if (c.line == nullptr)
            EXPECT_EQ(added.find("store"), std::string::npos) << added;
        else
            EXPECT_EQ(added, c.line) << c.id << " " << c.result;
    }
}

// The library, built apart, reaches each handler through the three entries
// of its table: the size entry answers the parameter block's size, and both
// run entries reach the handler's routine (the steps above).
TEST_F(SteamStandInTest, TheLibraryCallsHandlersThroughTheirTable) {
    // The sizes come from the runner's own structures. A member added to one of them, or other
    // padding, changes its sizeof, and the handler then reports a size the library does not
    // expect.
    const std::pair<int, size_t> sizes[] = {
        {STEAM_CB_OVERLAY_ACTIVATED, sizeof(GameOverlayActivated_t)},
        {STEAM_CB_SCREENSHOT_REQUESTED, sizeof(ScreenshotRequested_t)},
        {STEAM_CB_USER_STATS_RECEIVED, sizeof(UserStatsReceived_t)},
        {STEAM_CB_USER_STATS_STORED, sizeof(UserStatsStored_t)},
        {STEAM_CB_ITEM_INSTALLED, sizeof(ItemInstalled_t)},
    };
    // Checked before the first step, so the library has asked for these sizes while Steam started,
    // once for each handler.
    for (const auto& [id, size] : sizes)
        EXPECT_EQ(Count("CallbackSize " + std::to_string(id) + " " + std::to_string(size)), 1) << id;
    // The board is unknown, so this starts a lookup, and with it a call result handler whose size
    // the library asks for as well.
    EXPECT_GE(CallReal("steam_upload_score", {Str("board"), SValue_Real(10)}), 1);
    EXPECT_EQ(Count("CallResultSize " + std::to_string(STEAM_CB_LEADERBOARD_FIND) + " " +
                    std::to_string(sizeof(LeaderboardFindResult_t))),
              1);
    Step();  // a call result through the first entry, callbacks through the second
    // The score can be sent once the lookup's answer has reached its handler, so this line proves
    // that the call result arrived.
    EXPECT_EQ(Count("UploadLeaderboardScore board 10 0"), 1);
    EXPECT_EQ(CallReal("steam_stats_ready"), 1);
}

TEST_F(SteamStandInTest, CloudFilesRoundTrip) {
    // The size limits the text: 5 of the 11 characters are written, which reads back as "hello".
    EXPECT_EQ(CallReal("steam_file_write", {Str("save.txt"), Str("hello world"), SValue_Real(5)}), 1);
    EXPECT_EQ(CallText("steam_file_read", {Str("save.txt")}), "hello");
    // 2.6 is rounded to 3 and not cut to 2.
    EXPECT_EQ(CallReal("steam_file_write", {Str("short.txt"), Str("hello"), SValue_Real(2.6)}), 1);
    EXPECT_EQ(CallReal("steam_file_size", {Str("short.txt")}), 3);
    // A size past the text is cut at its end.
    EXPECT_EQ(CallReal("steam_file_write", {Str("long.txt"), Str("ab"), SValue_Real(1000)}), 1);
    EXPECT_EQ(CallReal("steam_file_size", {Str("long.txt")}), 2);
    // A negative size is refused: nothing is written, the file stays.
    EXPECT_EQ(CallReal("steam_file_write", {Str("long.txt"), Str("zz"), SValue_Real(-1)}), 0);
    EXPECT_EQ(CallReal("steam_file_size", {Str("long.txt")}), 2);
    EXPECT_EQ(CallText("steam_file_read", {Str("long.txt")}), "ab");
    // The refused size must not turn into an empty write either, which would wipe the file.
    EXPECT_EQ(Count("FileWrite long.txt 0"), 0);
    EXPECT_EQ(CallText("steam_file_read", {Str("none.txt")}), "");
    EXPECT_NE(m_console.Text().find("File read failed: file does not exist\n"), std::string::npos);
    EXPECT_EQ(CallReal("steam_file_exists", {Str("save.txt")}), 1);
    EXPECT_EQ(CallReal("steam_file_delete", {Str("save.txt")}), 1);
    EXPECT_EQ(CallReal("steam_file_exists", {Str("save.txt")}), 0);
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Str("long.txt"), Str(""), Str("Title"), Str("Text")}), 1);
    // Refused because the publish begun on the line above is still under way.
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Str("long.txt"), Str(""), Str("Title"), Str("Text")}), 0);
    // Publishing takes two calls to the library: the file is shared first, and the share's answer
    // starts the publish. Each answer needs a step of its own.
    Step();  // the share
    Step();  // the publish
    // The two spaces surround the empty third journal field, left by the empty second argument.
    EXPECT_EQ(Count("PublishWorkshopFile long.txt  Title"), 1);
    EXPECT_NE(m_console.Text().find("workshop publish success\n"), std::string::npos);
}

TEST_F(SteamStandInTest, ScoresForAnUnknownBoardWaitForOneLookupAndGoNewestFirst) {
    // Post ids count on across the process's runs: relative to the first.
    const int first = int(CallReal("steam_upload_score", {Str("board"), SValue_Real(10)}));
    EXPECT_GE(first, 1);
    EXPECT_EQ(CallReal("steam_upload_score", {Str("board"), SValue_Real(20)}), first + 1);
    // The second score found a lookup for its board already running and joined it. Another
    // FindLeaderboard here would mean that each waiting score asks again.
    EXPECT_EQ(Count("FindLeaderboard board"), 1);
    Step();  // found: both sent
    const std::string journal = Journal();
    const size_t later = journal.find("UploadLeaderboardScore board 20 0");
    const size_t earlier = journal.find("UploadLeaderboardScore board 10 0");
    ASSERT_NE(later, std::string::npos);
    ASSERT_NE(earlier, std::string::npos);
    // Compares places in the journal: the score posted second, 20, has to be sent before the 10.
    EXPECT_LT(later, earlier);
    Step();  // the upload results
    ASSERT_EQ(m_events.events.size(), 2u);
    std::vector<std::string> posts;
    for (const auto& e : m_events.events) {
        EXPECT_EQ(e.at("event_type"), "leaderboard_upload");
        EXPECT_EQ(e.at("lb_name"), "board");
        EXPECT_EQ(e.at("success"), "1");
        // Post id and score are joined into one text, so scores that got each other's id would
        // show up, which separate lists would hide.
        posts.push_back(e.at("post_id") + ":" + e.at("score"));
    }
    std::sort(posts.begin(), posts.end());
    EXPECT_EQ(posts, (std::vector<std::string>{std::to_string(first) + ":10", std::to_string(first + 1) + ":20"}));

    // A download of the known board: entries with escaped names and details.
    const double id = CallReal("steam_download_scores", {Str("board"), SValue_Real(1), SValue_Real(10)});
    Step();
    Step();
    // The two uploads are events 0 and 1, so the download is number 2 and the failed one further
    // down number 3.
    ASSERT_EQ(m_events.events.size(), 3u);
    const auto& download = m_events.events[2];
    EXPECT_EQ(download.at("event_type"), "leaderboard_download");
    // The event carries the id that the call returned, which is how a game matches an answer to
    // its request.
    EXPECT_EQ(download.at("id"), std::to_string(int(id)));
    EXPECT_EQ(download.at("num_entries"), "2");
    EXPECT_EQ(
        download.at("entries"),
        "{\n\"entries\": [\n{ \"name\":\"Say \\\"hi\\\"\" , \"score\":100 , \"rank\":1, \"data\":\"AQAAAAIAAAA=\" },\n"
        "{ \"name\":\"Friend 8\" , \"score\":99 , \"rank\":2 }\n]}");

    // A board that does not exist fails its download.
    CallReal("steam_download_scores", {Str("missing board"), SValue_Real(1), SValue_Real(10)});
    Step();
    Step();
    ASSERT_EQ(m_events.events.size(), 4u);
    // A failed download still gives its event, with status -1 and no entries, so a game waiting
    // for the answer is not left hanging.
    EXPECT_EQ(m_events.events[3].at("status"), "-1");
    EXPECT_EQ(m_events.events[3].at("num_entries"), "0");
}

TEST_F(SteamStandInTest, UploadDetailsComeFromTheBufferPositionUpTo256Bytes) {
    CallReal("steam_create_leaderboard", {Str("b"), SValue_Real(1), SValue_Real(1)});
    // The board becomes known here, so the uploads below go out within their calls and the journal
    // can be checked without another step.
    Step();
    const int32_t buffer = Buffer_Create(512, 1, 1);
    // The position decides how much is sent. Details are counted in four-byte numbers, rounded up:
    // 10 bytes make 3, while 300 bytes are first cut to 256 and make 64.
    Buffer_Get(buffer)->m_Tell = 10;
    CallReal("steam_upload_score_buffer", {Str("b"), SValue_Real(1), SValue_Real(buffer)});
    Buffer_Get(buffer)->m_Tell = 300;
    CallReal("steam_upload_score_buffer", {Str("b"), SValue_Real(2), SValue_Real(buffer)});
    // The third upload names a buffer that is gone. The score is still sent, with no details.
    Buffer_Delete(buffer);
    CallReal("steam_upload_score_buffer", {Str("b"), SValue_Real(3), SValue_Real(buffer)});
    EXPECT_EQ(Count("UploadLeaderboardScore b 1 3"), 1);
    EXPECT_EQ(Count("UploadLeaderboardScore b 2 64"), 1);
    EXPECT_EQ(Count("UploadLeaderboardScore b 3 0"), 1);
    EXPECT_NE(m_console.Text().find("requested upload of 300 bytes was truncated to max of 256 bytes"),
              std::string::npos);
}

TEST_F(SteamStandInTest, WorkshopQueriesGiveItemMapsAndReleaseTheirHandle) {
    SValue query = Call("steam_ugc_create_query_all", {SValue_Real(0), SValue_Real(0), SValue_Real(1)});
    // The handle is a 64-bit integer. A query that could not be created gives one as well, with
    // the value -1, as the neutral table shows.
    ASSERT_EQ(query.Kind(), unsigned(VALUE_INT64));
    EXPECT_EQ(CallReal("steam_ugc_query_add_required_tag", {SValue_Int64(query.i64), Str("maps")}), 1);
    CallReal("steam_ugc_send_query", {SValue_Int64(query.i64)});
    Step();
    ASSERT_EQ(m_events.events.size(), 1u);
    EXPECT_EQ(m_events.events[0].at("event_type"), "ugc_query");
    EXPECT_EQ(m_events.events[0].at("num_results"), "2");
    EXPECT_EQ(m_events.events[0].at("total_matching"), "5");
    // The items come from the list named by the event's results_list entry, one map for each
    // result on this page; the 5 in total_matching counts beyond it.
    ASSERT_EQ(m_events.items.size(), 2u);
    const auto& item = m_events.items[1];
    // Pins the number of entries in an item's map. A key added to the map has to be counted here
    // too.
    EXPECT_EQ(item.size(), 27u);
    EXPECT_EQ(item.at("published_file_id"), "i64:3001");
    EXPECT_EQ(item.at("title"), "Item 3001");
    EXPECT_EQ(item.at("score"), "0.5");
    EXPECT_EQ(item.at("account_id_owner"), "5");
    // The query's handle belongs to the library and has to be given back once its results are
    // read: exactly once, as no release would leak it and a second would hit a dead handle.
    EXPECT_EQ(Count("ReleaseQueryUGCRequest " + std::to_string(query.i64)), 1);
}

TEST_F(SteamStandInTest, InstalledItemsAreAdmittedAndDownloadsStayInTheSaveArea) {
    // Start-up admitted the two installed items (the legacy one by its folder).
    const std::string text = m_console.Text();
    // Three items are subscribed but two are installed, so just two are admitted below.
    EXPECT_NE(text.find("Found 3 subscribed items\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Adding Workshop Item to whitelist: /nonexistent/1001\n"), std::string::npos);
    EXPECT_NE(text.find("Adding Workshop Item to whitelist: /nonexistent/1002\n"), std::string::npos);
    // Asking again admits nothing twice.
    EXPECT_EQ(CallReal("steam_ugc_get_item_install_info", {SValue_Int64(1001), SValue_Real(-1)}), 1);
    // Counts the lines that admit item 1001. The start wrote one, and asking for the item again
    // must not add a second.
    size_t lines = 0;
    for (size_t at = m_console.Text().find("whitelist: /nonexistent/1001"); at != std::string::npos;
         at = m_console.Text().find("whitelist: /nonexistent/1001", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u);
    // The target climbs out of its folder with "..", so the call answers -1; the journal check
    // below shows that the library was not asked at all.
    EXPECT_EQ(CallReal("steam_ugc_download", {SValue_Int64(5), Str("../x")}), -1);
    EXPECT_EQ(Journal().find("UGCDownloadToLocation"), std::string::npos);
}

TEST_F(SteamStandInTest, ShutDownUnregistersEveryHandler) {
    Step();
    // User 9's name has to be fetched, so a listener is registered for it. Shut-down has to cope
    // with one that has already been answered.
    CallReal("steam_get_user_persona_name", {SValue_Int64(9)});  // a listener waiting
    Step();                                                      // ... and answered
    // Makes sure there is something to unregister; without it the zero below would prove nothing.
    EXPECT_GT(StandIn<int()>("StandIn_RegisteredCount")(), 0);
    Steam_Shutdown();
    EXPECT_EQ(StandIn<int()>("StandIn_RegisteredCount")(), 0);
    // Each id has to go exactly once. The zero above shows that no handler is left, and these
    // counts that none was unregistered twice.
    for (int id : {331, 2302, 1101, 1102, 1103, 1321, 1322, 3405})
        EXPECT_EQ(Count("UnregisterCallback " + std::to_string(id)), 1) << id;
    EXPECT_EQ(Count("SteamAPI_Shutdown"), 1);
    EXPECT_EQ(CallReal("steam_initialised"), 0);
}

// ---- Without the library.

struct SNeutralCase {
    const char* name;
    // ArgumentsOf turns each letter into one argument, so the length of the text is also the
    // number of arguments the builtin accepts.
    const char* kinds;    // r real, s string, i 64-bit integer, a array
    const char* neutral;  // "-1", "0", "" (the empty string) or "i64:-1"
};

// One row for each registered builtin, 80 in all. A new builtin needs a row here, and both 80s in
// the test below have to be raised with it.
const SNeutralCase kNeutral[] = {
    {"steam_activate_overlay", "r", "-1"},
    {"steam_is_overlay_enabled", "", "-1"},
    {"steam_is_overlay_activated", "", "-1"},
    {"steam_get_persona_name", "", ""},
    {"steam_initialised", "", "0"},
    {"steam_is_cloud_enabled_for_app", "", "-1"},
    {"steam_is_cloud_enabled_for_account", "", "-1"},
    {"steam_file_persisted", "s", "-1"},
    {"steam_get_quota_total", "", "-1"},
    {"steam_get_quota_free", "", "-1"},
    {"steam_file_write", "ssr", "-1"},
    {"steam_file_write_file", "ss", "-1"},
    {"steam_file_read", "s", ""},
    {"steam_file_delete", "s", "-1"},
    {"steam_file_exists", "s", "-1"},
    {"steam_file_size", "s", "-1"},
    {"steam_file_share", "s", "-1"},
    {"steam_publish_workshop_file", "ssss", "-1"},
    {"steam_is_screenshot_requested", "", "-1"},
    {"steam_send_screenshot", "srr", "-1"},
    {"steam_is_user_logged_on", "", "-1"},
    {"steam_get_user_steam_id", "", "i64:-1"},
    {"steam_current_game_language", "r", ""},
    {"steam_available_languages", "r", ""},
    {"steam_activate_overlay_browser", "s", "0"},
    {"steam_activate_overlay_user", "si", "0"},
    {"steam_activate_overlay_store", "r", "0"},
    {"steam_get_user_persona_name", "i", "0"},
    {"steam_set_achievement", "s", "-1"},
    {"steam_get_achievement", "s", "-1"},
    {"steam_clear_achievement", "s", "-1"},
    {"steam_set_stat_int", "sr", "-1"},
    {"steam_set_stat_float", "sr", "-1"},
    {"steam_set_stat_avg_rate", "srr", "-1"},
    {"steam_get_stat_int", "s", "-1"},
    {"steam_get_stat_float", "s", "-1"},
    {"steam_get_stat_avg_rate", "s", "-1"},
    {"steam_reset_all_stats", "", "-1"},
    {"steam_reset_all_stats_achievements", "", "-1"},
    {"steam_stats_ready", "", "-1"},
    {"steam_create_leaderboard", "srr", "-1"},
    {"steam_upload_score", "sr", "-1"},
    {"steam_download_scores_around_user", "srr", "-1"},
    {"steam_download_scores", "srr", "-1"},
    {"steam_download_friends_scores", "s", "-1"},
    {"steam_upload_score_buffer", "srr", "-1"},
    {"steam_get_app_id", "", "-1"},
    {"steam_get_user_account_id", "", "-1"},
    {"steam_ugc_download", "is", "-1"},
    {"steam_ugc_create_item", "rr", "-1"},
    {"steam_ugc_start_item_update", "ri", "i64:-1"},
    {"steam_ugc_set_item_title", "is", "-1"},
    {"steam_ugc_set_item_description", "is", "-1"},
    {"steam_ugc_set_item_visibility", "ir", "-1"},
    {"steam_ugc_set_item_tags", "ia", "-1"},
    {"steam_ugc_set_item_content", "is", "-1"},
    {"steam_ugc_set_item_preview", "is", "-1"},
    {"steam_ugc_submit_item_update", "is", "-1"},
    {"steam_ugc_get_item_update_progress", "ir", "-1"},
    {"steam_ugc_subscribe_item", "i", "-1"},
    {"steam_ugc_unsubscribe_item", "i", "-1"},
    {"steam_ugc_num_subscribed_items", "", "-1"},
    {"steam_ugc_get_subscribed_items", "r", "-1"},
    {"steam_ugc_get_item_install_info", "ir", "-1"},
    {"steam_ugc_get_item_update_info", "ir", "-1"},
    {"steam_ugc_request_item_details", "ir", "-1"},
    {"steam_ugc_create_query_user", "rrrr", "i64:-1"},
    {"steam_ugc_create_query_user_ex", "rrrrrrr", "i64:-1"},
    {"steam_ugc_create_query_all", "rrr", "i64:-1"},
    {"steam_ugc_create_query_all_ex", "rrrrr", "i64:-1"},
    {"steam_ugc_query_set_cloud_filename_filter", "is", "-1"},
    {"steam_ugc_query_set_match_any_tag", "ir", "-1"},
    {"steam_ugc_query_set_search_text", "is", "-1"},
    {"steam_ugc_query_set_ranked_by_trend_days", "ir", "-1"},
    {"steam_ugc_query_add_required_tag", "is", "-1"},
    {"steam_ugc_query_add_excluded_tag", "is", "-1"},
    {"steam_ugc_query_set_return_long_description", "ir", "-1"},
    {"steam_ugc_query_set_return_total_only", "ir", "-1"},
    {"steam_ugc_query_set_allow_cached_response", "ir", "-1"},
    {"steam_ugc_send_query", "i", "-1"},
};

std::vector<SValue> ArgumentsOf(const char* kinds) {
    std::vector<SValue> args;
    for (const char* k = kinds; *k; ++k) {
        switch (*k) {
            case 's': args.push_back(Str("x")); break;
            case 'i': args.push_back(SValue_Int64(1)); break;
            case 'a': {
                // An array value with no array behind it. Its kind satisfies the argument check,
                // and a builtin that reads the elements has to test the pointer first.
                SValue a = SValue_Real(0);
                a.kind = VALUE_ARRAY;
                a.arr = nullptr;
                args.push_back(a);
                break;
            }
            // The letter r lands here, as would any letter without a case of its own.
            default: args.push_back(SValue_Real(1)); break;
        }
    }
    return args;
}

// Uses the notation of the table's neutral column. A null string and an empty one both give "",
// unlike in CallText, so the table does not tell them apart.
std::string Shown(const SValue& v) {
    if (v.Kind() == VALUE_STRING) return v.str ? v.str : "";
    if (v.Kind() == VALUE_INT64) return "i64:" + std::to_string(v.i64);
    char n[32];
    std::snprintf(n, sizeof n, "%g", v.real);
    return n;
}

TEST(SteamWithoutLibraryTest, StartFailsQuietlyAndEveryBuiltinGivesItsNeutralValue) {
    TempDir dir;
    // Sets 480 for this test and puts the old application id back at its end.
    Restore<uint32_t> appId(GameData().header.steamAppId, 480);
    DebugConsoleCapture console;
    ErrorCapture errors;
    // The folder is new and empty, so the library cannot be found there.
    Steam_SetLibraryFolder(dir.path);
    Steam_ResetForTests();
    Code_Function_Clear();
    InitSteamFunctions();
    // The file is written even though the library then fails to load, so its presence says nothing
    // about whether Steam is running.
    EXPECT_EQ(wftest::ReadText(dir.File("steam_appid.txt")), "480");
    EXPECT_NE(console.Text().find("ERROR: Failed to load steam_api.dll error 126\n"), std::string::npos);
    EXPECT_NE(console.Text().find("SteamInit failed: Error loading steam_api.dll\n"), std::string::npos);
    EXPECT_EQ(Code_Function_GetCount(), 80);

    // Together with the registered count above, this notices a builtin that was added without a
    // row in the table.
    ASSERT_EQ(std::size(kNeutral), 80u);
    for (const SNeutralCase& c : kNeutral) {
        SValue r = Call(c.name, ArgumentsOf(c.kinds));
        EXPECT_EQ(Shown(r), c.neutral) << c.name;
        SValue_Free(&r);
    }
    // No call may have complained about its arguments; otherwise a neutral value could be the
    // answer to a wrong call and prove nothing about the builtin.
    EXPECT_EQ(errors.Output().find("Illegal argument"), std::string::npos) << errors.Output();
    // Wrong kinds are still reported while Steam is not running.
    SValue r = Call("steam_get_user_persona_name", {SValue_Real(3)});
    EXPECT_EQ(Shown(r), "0");
    EXPECT_NE(errors.Output().find("Illegal argument type"), std::string::npos);
    errors.Rearm();
    // No arguments at all. The count is checked before the neutral answer is given, so the mistake
    // is reported even though the answer is the same -1.
    EXPECT_EQ(CallReal("steam_set_achievement", {}), -1);
    EXPECT_NE(errors.Output().find("Illegal argument count"), std::string::npos);

    // A failed start is final: the next start only says so.
    Steam_Init();
    EXPECT_NE(console.Text().find("Steam already initialised\n"), std::string::npos);
    Steam_SetLibraryFolder("");
    Steam_ResetForTests();
    Code_Function_Clear();
}

// ---- Interfaces the library withholds.

// Steam started again with the stand-in's accessors of `withheld` answering
// null; every builtin is called (a board named for the leaderboards) and two
// steps run. Nothing may crash, and the statistics and leaderboard builtins
// answer as if there were no statistics.
TEST_F(SteamStandInTest, EveryInterfaceTheLibraryMayWithholdIsChecked) {
    // Each name is an accessor exported by the library. An interface the runner newly relies on
    // belongs in this list, or its null answer goes untried.
    const char* const kAccessors[] = {"SteamApps",          "SteamClient",      "SteamFriends",
                                      "SteamRemoteStorage", "SteamScreenshots", "SteamUser",
                                      "SteamUserStats",     "SteamUtils",       "SteamUGC"};
    auto withhold = StandIn<void(const char*)>("StandIn_Withhold");
    for (const char* accessor : kAccessors) {
        SCOPED_TRACE(accessor);
        // Ends the start made by SetUp or by the previous round, while the interfaces it was made
        // with are still there.
        Steam_Shutdown();
        // Lifts the previous round's choice, so that exactly one accessor answers null in each
        // round.
        withhold(nullptr);
        withhold(accessor);
        Steam_ResetForTests();
        Code_Function_Clear();
        InitSteamFunctions();
        // Steam counts as started even without one of its interfaces, so each builtin has to check
        // the interface it needs for itself.
        ASSERT_EQ(CallReal("steam_initialised"), 1);
        Step();  // the statistics arrive where they can
        for (const SNeutralCase& c : kNeutral) {
            std::vector<SValue> args = ArgumentsOf(c.kinds);
            // All calls that begin with a text share the name "board", so creating, uploading and
            // downloading meet on the same leaderboard and wait for each other.
            if (!args.empty() && args[0].Kind() == VALUE_STRING) SValue_SetString(&args[0], "board");
            SValue r = Call(c.name, std::move(args));
            // The answers differ with the interface withheld and are not compared; the round is
            // about getting through the calls.
            SValue_Free(&r);
        }
        // Two steps give the requests just made time to be answered, and those answers to start
        // and finish a call of their own.
        Step();
        Step();
        if (std::strcmp(accessor, "SteamUserStats") == 0) {
            // Creating a board answers 0 here, but -1 when Steam is not running at all, so the two
            // states can be told apart.
            EXPECT_EQ(CallReal("steam_create_leaderboard", {Str("board"), SValue_Real(1), SValue_Real(0)}), 0);
            EXPECT_EQ(CallReal("steam_upload_score", {Str("board"), SValue_Real(5)}), -1);
            EXPECT_EQ(CallReal("steam_download_scores", {Str("board"), SValue_Real(1), SValue_Real(10)}), -1);
            EXPECT_EQ(CallReal("steam_set_achievement", {Str("FIRST")}), 0);
        }
    }
    withhold(nullptr);
}

// The statistics interface goes while a board lookup is under way (it fails
// and would be tried again): the board and its requests are dropped, the
// download finishing with a failure.
TEST_F(SteamStandInTest, ALookupRetriedWithoutTheStatisticsDropsItsBoard) {
    // Has to be set before the upload, which starts the lookup that is meant to fail.
    StandIn<void(int)>("StandIn_SetFailCalls")(1);
    EXPECT_GE(CallReal("steam_upload_score", {Str("board"), SValue_Real(10)}), 1);
    // Waits for the same lookup as the score, so both requests hang on the board when it is
    // dropped.
    const double download = CallReal("steam_download_scores", {Str("board"), SValue_Real(1), SValue_Real(10)});
    EXPECT_GE(download, 0);
    // Comes after the two requests on purpose: withheld earlier, the interface would have kept the
    // lookup from starting, and both calls would have answered -1.
    StandIn<void(const char*)>("StandIn_Withhold")("SteamUserStats");
    Step();  // the lookup fails and cannot be made again
    Step();
    // Both lines are expected: the failure first announces another try, and the try then finds no
    // interface and gives the board up.
    EXPECT_NE(m_console.Text().find("IO Error finding leaderboard \"board\" - retrying\n"), std::string::npos);
    EXPECT_NE(m_console.Text().find("Failed to find leaderboard \"board\"\n"), std::string::npos);
    // The dropped score is not sent later, and unlike the download it gets no check for an event
    // here.
    EXPECT_EQ(Count("UploadLeaderboardScore board 10 0"), 0);
    // Stays false if no download event comes at all, so a request dropped in silence fails the
    // test as well.
    bool failed = false;
    for (const auto& e : m_events.events)
        if (e.count("event_type") && e.at("event_type") == "leaderboard_download")
            failed = e.at("status") == "-1" && e.at("id") == std::to_string(int(download));
    EXPECT_TRUE(failed);
    StandIn<void(const char*)>("StandIn_Withhold")(nullptr);
}

}  // namespace

namespace {

// A packed game naming application 480, run by the runner, beside which no
// Steam library lies: "steam_appid.txt" is written there, the two failure
// lines are logged, and the game runs with neutral answers.
TEST(SteamGameTest, AGameRunsWithoutTheLibrary) {
    TempDir dir;
    wftest::EnvGuard clock{"WF_TEST_FAKE_CLOCK", "1"};
    // The runner writes the file beside its own executable and not into the test's folder, so the
    // test has to remove it itself.
    const fs::path appIdFile = fs::path(RunnerPath()).parent_path() / "steam_appid.txt";
    // A library lying beside the runner would be loaded, and the rest of the test would then say
    // nothing about running without one.
    ASSERT_FALSE(fs::exists(fs::path(RunnerPath()).parent_path() / "libsteam_api.so"));
    // The game's log, line by line. The empty brackets show that the name is an empty string and
    // not a missing line.
    const std::vector<std::string> expected = {"initialised 0", "logged on -1", "name []", "achievement -1",
                                               "upload -1"};
    // The checks run once for each form of the game, and Form() tells in a failure message which
    // one it was.
    wftest::RunGameInBothForms(dir, "steam_absent", 10, {}, [&](const wftest::GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(wftest::Lines(run.log), expected) << run.Form();
        EXPECT_NE(run.result.output.find("ERROR: Failed to load steam_api.dll error 126\n"), std::string::npos);
        EXPECT_NE(run.result.output.find("SteamInit failed: Error loading steam_api.dll\n"), std::string::npos);
        EXPECT_EQ(wftest::ReadText(appIdFile.string()), "480");
    });
    // With an error code, remove does not throw, so a file that cannot be deleted does not fail
    // the test.
    std::error_code ec;
    fs::remove(appIdFile, ec);
}

}  // namespace
