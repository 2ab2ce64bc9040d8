// The HTTP builtins against a server on the loopback address: texts, files
// in the save area, forms, full requests with headers and buffers, failures,
// and the limit of eight request threads.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "builtins/Http_TestServer.h"
#include "builtins/Script_Builtins_Fixture.h"
#include "builtins/files/Function_File.h"
#include "builtins/net/Function_Http.h"
#include "ds/DS_Map.h"
#include "foundation/FileTestHelpers.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "platform/net/Http_Client.h"
#include "support/Async_Watch.h"
#include "world/async/Http_Job.h"
#include "world/async/Http_Requests.h"

namespace {

using Event = std::map<std::string, std::string>;

std::string Show(const SValue& v) {
    if (v.Kind() == VALUE_STRING) return v.str != nullptr ? v.str : "";
    char text[64];
    std::snprintf(text, sizeof text, "%g", v.real);
    return text;
}

// Keeps every HTTP event's map, as the world delivers it, as key -> text,
// and the "X-Server" entry of its response header map as "X-Server".
struct HttpEvents {
    std::vector<Event> finished;
    std::vector<Event> progress;
    std::function<void()> inside;  // runs first in every HTTP event (while its map lives)
    void Seen(const wftest::SAsyncDelivery& d) {
        if (d.subtype != ASYNC_EVENT_HTTP) return;
        if (inside) inside();
        const CDS_Map* map = DS_GetMap(d.asyncLoad);
        ASSERT_NE(map, nullptr);
        Event event;
        for (const CDS_MapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e))
            event[Show(e->key)] = Show(e->value);
        const auto headerMap = event.find("response_headers");
        const CDS_Map* headers =
            headerMap != event.end() ? DS_GetMap(static_cast<int32_t>(std::atof(headerMap->second.c_str()))) : nullptr;
        if (headers != nullptr) {
            SValue key = SValue_Real(0);
            SValue_SetString(&key, "X-Server");
            if (const CDS_MapEntry* e = headers->Find(&key)) event["X-Server"] = Show(e->value);
            SValue_Free(&key);
        }
        (event["status"] == "1" ? progress : finished).push_back(event);
    }
    wftest::AsyncWatch watch{[this](const wftest::SAsyncDelivery& d) { Seen(d); }};
};

class HttpBuiltins : public ScriptBuiltins {
protected:
    void SetUp() override {
        ScriptBuiltins::SetUp();
        if (vmtest::FunctionId("string") < 0) InitMathFunctions();
        if (vmtest::FunctionId("http_get") < 0) File_RegisterFunctions();
        LoadSave_Reset();
        LoadSave_SetGameDirectory(game.c_str());
        save = LoadSave_SetSaveArea("HttpGame", false);
    }
    void TearDown() override {
        server.Release();
        LoadSave_HttpShutdown();
        LoadSave_Reset();
        ScriptBuiltins::TearDown();
    }

    // Runs the asynchronous stage until n requests have finished (or ten seconds passed).
    void WaitFor(size_t n) {
        for (int i = 0; i < 1000 && events.finished.size() < n; ++i) {
            Run_AsyncEvents();
            if (events.finished.size() < n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(events.finished.size(), n);
    }
    // The finished event of a request id.
    Event Of(double id) {
        for (const Event& e : events.finished)
            if (e.at("id") == Show(SValue_Real(id))) return e;
        std::string seen;
        for (const Event& e : events.finished) seen += e.at("id") + "/" + e.at("url") + " ";
        ADD_FAILURE() << "no event for request " << id << "; events: " << seen;
        return {};
    }
    std::string Url(const std::string& path) { return server.Url(path); }

    wftest::HttpTestServer server;
    wftest::TempDir tmp;
    wftest::ScopedEnv xdg{"XDG_DATA_HOME", (tmp / "data").c_str()};
    std::string game = tmp.MakeDir("game");
    wftest::ScopedCwd cwd{game};
    wftest::ConsoleRecorder log;
    std::string save;
    HttpEvents events;
};

TEST_F(HttpBuiltins, GetAndPostReportStatusBodyAndHeaders) {
    const double text = RunReal("return http_get(\"" + Url("/text") + "\");");
    const double missing = RunReal("return http_get(\"" + Url("/missing") + "\");");
    EXPECT_EQ(missing, text + 1);  // consecutive ids
    const double empty = RunReal("return http_get(\"" + Url("/empty") + "\");");
    const double form = RunReal("return http_post_string(\"" + Url("/echo") + "\", \"a=1&b=two\");");
    // A form far larger than the first receive block goes whole.
    const double large = RunReal("return http_post_string(\"" + Url("/echo") + "\", string_repeat(\"x\", 200000));");
    // A space is encoded as a browser does (in a query, as "+").
    const double spaced = RunReal("return http_get(\"" + Url("/echo?q=a b") + "\");");
    WaitFor(6);

    const Event got = Of(text);
    EXPECT_EQ(got.at("url"), Url("/text"));
    EXPECT_EQ(got.at("result"), "hello world");
    EXPECT_EQ(got.at("http_status"), "200");
    EXPECT_EQ(got.at("status"), "0");
    EXPECT_EQ(got.at("X-Server"), "test");
    EXPECT_EQ(got.size(), 7u);  // six keys and the header entry read above

    EXPECT_EQ(Of(missing).at("http_status"), "404");
    EXPECT_EQ(Of(missing).at("result"), "nope");
    EXPECT_EQ(Of(missing).at("status"), "0");
    // A body of no bytes is a failure with the server's status.
    EXPECT_EQ(Of(empty).at("status"), "-1");
    EXPECT_EQ(Of(empty).at("http_status"), "200");
    EXPECT_EQ(Of(form).at("result"), "POST /echo\nContent-Type: application/x-www-form-urlencoded\nbody=a=1&b=two");
    EXPECT_EQ(Of(large).at("result"),
              "POST /echo\nContent-Type: application/x-www-form-urlencoded\nbody=" + std::string(200000, 'x'));
    EXPECT_EQ(Of(spaced).at("result"), "GET /echo?q=a+b\nbody=");
}

TEST_F(HttpBuiltins, AddressesOtherThanHttpAndHttpsStartNothing) {
    for (const char* call :
         {"http_get(\"ftp://127.0.0.1/x\")", "http_get(\"HTTP://127.0.0.1/x\")", "http_get(\"\")", "http_get(5)",
          "http_post_string(\"file:///etc/passwd\", \"x\")", "http_get_file(\"gopher://h/\", \"a.txt\")",
          "http_request(\"file:///etc/passwd\", \"GET\", -1, \"\")"}) {
        EXPECT_EQ(RunReal(std::string("return ") + call + ";"), -1) << call;
    }
    EXPECT_EQ(Async_RequestListHead(), nullptr);
    Run_AsyncEvents();
    EXPECT_TRUE(events.finished.empty());
}

TEST_F(HttpBuiltins, GetFileWritesIntoTheSaveAreaOnly) {
    const double id = RunReal("return http_get_file(\"" + Url("/text") + "\", \"downloads/sub/a.txt\");");
    // The folders are there before the request runs.
    EXPECT_TRUE(std::filesystem::is_directory(save + "downloads/sub"));
    const double missing = RunReal("return http_get_file(\"" + Url("/empty") + "\", \"b.txt\");");
    WaitFor(2);
    EXPECT_EQ(Of(id).at("result"), save + "downloads/sub/a.txt");
    EXPECT_EQ(Of(id).at("status"), "0");
    EXPECT_EQ(wftest::ReadFileText(save + "downloads/sub/a.txt"), "hello world");
    EXPECT_EQ(Of(missing).at("status"), "-1");
    EXPECT_FALSE(std::filesystem::exists(save + "b.txt"));

    // Names that lead out of the save area start nothing.
    for (const char* name : {"/tmp/wf_http_escape.txt", "../../escape.txt"}) {
        EXPECT_EQ(RunReal("return http_get_file(\"" + Url("/text") + "\", \"" + name + "\");"), -1) << name;
    }
    EXPECT_EQ(Async_RequestListHead(), nullptr);
}

TEST_F(HttpBuiltins, RequestSendsHeadersAndBodiesAndFillsBuffers) {
    // A string body with the headers of the map.
    const double put = RunReal(R"(
        h = ds_map_create();
        ds_map_add(h, "X-Token", "abc");
        ds_map_add(h, "Content-Type", "text/plain");
        return http_request(")" +
                               Url("/echo") + R"(", "PUT", h, "payload");
    )");
    // A buffer written up to its position is sent from its start.
    const double sent = RunReal(R"(
        b = buffer_create(16, buffer_grow, 1);
        buffer_write(b, buffer_text, "bytes!");
        return http_request(")" +
                                Url("/echo") + R"(", "POST", -1, b);
    )");
    // A buffer at position 0 receives the response.
    const double filled = RunReal(R"(
        global.into = buffer_create(4, buffer_grow, 1);
        return http_request(")" + Url("/big") +
                                  R"(", "GET", -1, global.into);
    )");
    // A body of another kind starts nothing, yet answers the next id.
    {
        SValue args[4] = {SValue_Real(0), SValue_Real(0), SValue_Real(-1), SValue_Real(0)};
        SValue_SetString(&args[0], Url("/text").c_str());
        SValue_SetString(&args[1], "GET");
        args[3].kind = VALUE_UNDEFINED;
        SValue result = SValue_Real(0);
        F_HttpRequest(&result, nullptr, nullptr, 4, args);
        EXPECT_EQ(result.real, filled + 1);
        EXPECT_EQ(Async_RequestListHead()->m_Id, filled);
        for (SValue& a : args) SValue_Free(&a);
    }
    WaitFor(3);

    const std::string echoed = Of(put).at("result");
    EXPECT_EQ(echoed.substr(0, echoed.find('\n')), "PUT /echo");
    EXPECT_NE(echoed.find("X-Token: abc\n"), std::string::npos) << echoed;
    EXPECT_NE(echoed.find("Content-Type: text/plain\n"), std::string::npos) << echoed;
    EXPECT_NE(echoed.find("body=payload"), std::string::npos) << echoed;
    EXPECT_EQ(Of(sent).at("result"), "POST /echo\nContent-Type: application/x-www-form-urlencoded\nbody=bytes!");

    const Event big = Of(filled);
    EXPECT_EQ(big.at("result"), "200000");
    EXPECT_EQ(big.at("contentLength"), "200000");
    EXPECT_EQ(big.at("sizeDownloaded"), "200000");
    EXPECT_EQ(big.at("status"), "0");
    EXPECT_EQ(RunReal("return buffer_tell(global.into);"), 200000);
    EXPECT_EQ(RunReal("return buffer_peek(global.into, 199999, buffer_u8);"), 'a' + 199999 % 26);
    EXPECT_EQ(RunReal("return buffer_get_size(global.into) >= 200000;"), 1);
}

TEST_F(HttpBuiltins, HeaderTextFollowsTheMapAndItsContentLength) {
    int64_t length = 0;
    EXPECT_EQ(Http_BuildHeaders(12345, &length), "");
    EXPECT_EQ(length, -1);
    const int32_t map = static_cast<int32_t>(RunReal(R"(
        h = ds_map_create(); ds_map_add(h, "Content-Length", "3"); ds_map_add(h, 7, 1.5); return h;)"));
    const std::string text = Http_BuildHeaders(map, &length);
    EXPECT_EQ(length, 3);
    EXPECT_NE(text.find("Content-Length: 3\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("7: 1.50\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.size(), std::strlen("Content-Length: 3\r\n7: 1.50\r\n"));
}

TEST_F(HttpBuiltins, ABodyOnItsWaySendsProgressEvents) {
    const double id = RunReal("return http_get(\"" + Url("/trickle") + "\");");
    for (int i = 0; i < 1000 && events.progress.empty(); ++i) {
        Run_AsyncEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(events.progress.empty());
    const Event& first = events.progress.front();
    EXPECT_EQ(first.at("id"), Show(SValue_Real(id)));
    EXPECT_EQ(first.at("url"), Url("/trickle"));
    EXPECT_EQ(first.at("contentLength"), "10");
    EXPECT_EQ(first.size(), 5u);
    // One progress event per stage at most.
    const size_t before = events.progress.size();
    Run_AsyncEvents();
    EXPECT_LE(events.progress.size(), before + 1);
    server.Release();
    WaitFor(1);
    EXPECT_EQ(Of(id).at("result"), "helloworld");
    const std::string last = events.progress.back().at("sizeDownloaded");
    EXPECT_TRUE(last == "5" || last == "10") << last;
}

TEST_F(HttpBuiltins, AnUnreachableServerGivesAFailedEvent) {
    // A port that was free a moment ago and has no listener.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    close(probe);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";

    const double id = RunReal("return http_get(\"" + url + "\");");
    WaitFor(1);
    EXPECT_EQ(Of(id).at("status"), "-1");
    EXPECT_EQ(Of(id).at("result"), "");
    EXPECT_EQ(Of(id).at("http_status"), "0");  // no response: never the 200 a record starts with
    EXPECT_NE(log.text.find("HttpError:"), std::string::npos);
}

// A body past the limit kept in memory, a server that sends nothing, and
// one that sends a byte now and then for longer than a request may take,
// each fail their request instead of exhausting memory or holding a thread;
// a failure reports the HTTP status 0, even after the server said 200.
TEST_F(HttpBuiltins, EndlessBodiesAndSilentOrDrippingServersFailTheRequest) {
    struct Limits {
        size_t body = HttpJob_SetBodyLimit(100000);  // /big sends 200000 bytes
        long stall = Http_SetStallTimeout(1);
        long whole = Http_SetRequestTimeout(1);  // /drip takes 5 seconds
        ~Limits() {
            HttpJob_SetBodyLimit(body);
            Http_SetStallTimeout(stall);
            Http_SetRequestTimeout(whole);
        }
    } limits;
    const double big = RunReal("return http_get(\"" + Url("/big") + "\");");
    const double silent = RunReal("return http_get(\"" + Url("/slow") + "\");");
    const double dripping = RunReal("return http_get(\"" + Url("/drip") + "\");");
    const double small = RunReal("return http_get(\"" + Url("/text") + "\");");
    WaitFor(4);
    for (const double failed : {big, silent, dripping}) {
        SCOPED_TRACE(Of(failed).at("url"));
        EXPECT_EQ(Of(failed).at("status"), "-1");
        EXPECT_EQ(Of(failed).at("http_status"), "0");
        EXPECT_EQ(Of(failed).at("result"), "");
    }
    EXPECT_EQ(Of(small).at("result"), "hello world");
    EXPECT_EQ(Of(small).at("http_status"), "200");
    EXPECT_NE(log.text.find("HttpError:HttpSendRequest: Timeout"), std::string::npos) << log.text;
}

// Bodies on their way hold no more together than their total: past it the
// request whose bytes would pass it fails as a body too large does. A body
// holds the length its response announced from the start.
TEST_F(HttpBuiltins, BodiesOnTheirWayHoldNoMoreTogetherThanTheirTotal) {
    struct Total {
        // /trickle announces 10 bytes and sends 5 until released.
        size_t bytes = HttpJob_SetBodiesTotal(30);
        ~Total() { HttpJob_SetBodiesTotal(bytes); }
    } total;
    std::vector<double> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(RunReal("return http_get(\"" + Url("/trickle") + "\");"));
    // Three bodies fit; the fourth to begin is refused and ends its request.
    ASSERT_NO_FATAL_FAILURE(WaitFor(1));
    const Event refused = events.finished[0];
    EXPECT_EQ(refused.at("status"), "-1");
    EXPECT_EQ(refused.at("http_status"), "0");
    EXPECT_EQ(refused.at("result"), "");
    EXPECT_NE(log.text.find("InternetReadFile: the response is too large"), std::string::npos) << log.text;
    EXPECT_EQ(HttpJob_BodiesHeld(), 30u);
    server.Release();
    WaitFor(4);
    EXPECT_EQ(HttpJob_BodiesHeld(), 0u) << "handed over, every body's bytes are given back";
}

// Bodies whose length is not announced count against the total as they
// grow, as announced ones do at their first bytes: of three 1 MiB bodies
// arriving together under a total of 2.75 MiB, the two that fit are
// delivered whole and the third is refused with the line of a body too
// large (its bytes given back at once, not when its event comes).
TEST_F(HttpBuiltins, BodiesWithoutALengthThatFitTheTotalAreDelivered) {
    struct Total {
        size_t bytes = HttpJob_SetBodiesTotal((size_t{11} << 20) / 4);
        ~Total() { HttpJob_SetBodiesTotal(bytes); }
    } total;
    for (int i = 0; i < 3; ++i) RunReal("return http_get(\"" + Url("/part") + "\");");
    // Every first half has arrived before the rest is sent.
    for (int i = 0; i < 1000 && (server.SlowWaiting() < 3 || HttpJob_BodiesHeld() < (size_t{3} << 19)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(HttpJob_BodiesHeld(), size_t{3} << 19);
    server.Release();
    // The three run to their ends before any event runs (events give the
    // bodies' bytes back): all of them are held together at the end.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    WaitFor(3);
    int delivered = 0, refused = 0;
    for (const Event& e : events.finished) {
        if (e.at("status") == "0" && e.at("result") == std::string(size_t{1} << 20, 'p')) ++delivered;
        if (e.at("status") == "-1" && e.at("result").empty()) ++refused;
    }
    EXPECT_EQ(delivered, 2);
    EXPECT_EQ(refused, 1);
    EXPECT_NE(log.text.find("InternetReadFile: the response is too large"), std::string::npos) << log.text;
    EXPECT_EQ(HttpJob_BodiesHeld(), 0u);
}

// A body reaches game code without a copy on its way: the block its
// request thread filled becomes the event's "result" text. What the runner
// holds for it while the event runs is that block alone, about the body's
// size whether its length was announced or not, and the bodies' total
// counts it until the event has run; the stage that delivers it allocates
// next to nothing. At two sizes.
TEST_F(HttpBuiltins, ABodyIsHeldOnceOnItsWayToGameCode) {
    constexpr int64_t kSlack = 256 << 10;  // the request's record, maps, compiled code
    for (const size_t size : {size_t{1} << 20, size_t{6} << 20}) {
        for (const bool announced : {true, false}) {
            SCOPED_TRACE(std::to_string(size) + (announced ? " announced" : " not announced"));
            std::string body(size, '\0');
            for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 23);
            server.Add("/body", body, announced);
            events.finished.clear();
            int64_t held = -1;
            size_t counted = 0;
            const int64_t before = MemoryManager::BytesInUse();
            events.inside = [&] {
                held = MemoryManager::BytesInUse() - before;
                counted = HttpJob_BodiesHeld();
            };
            const double id = RunReal("return http_get(\"" + Url("/body") + "\");");
            int64_t stagePeak = 0;
            for (int i = 0; i < 1000 && events.finished.empty(); ++i) {
                MemoryManager::ResetThreadPeak();
                Run_AsyncEvents();
                stagePeak = std::max(stagePeak, MemoryManager::ThreadPeakBytes());
                if (events.finished.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            events.inside = nullptr;
            ASSERT_EQ(events.finished.size(), 1u);
            EXPECT_TRUE(Of(id).at("result") == body);
            const auto most = static_cast<int64_t>(size + (announced ? 0 : size / 4));
            EXPECT_LE(held, most + kSlack);
            EXPECT_GE(counted, size) << "counted in the total until the event has run";
            EXPECT_LE(counted, static_cast<size_t>(most) + (16 << 10));
            EXPECT_LT(stagePeak, kSlack) << "the stage that delivers makes no copy";
            EXPECT_EQ(HttpJob_BodiesHeld(), 0u);
        }
    }
}

// Requests waiting for a thread hold no receive block; past the limit of
// pending requests a request fails at once, with a line saying why, and the
// others go on.
TEST_F(HttpBuiltins, WaitingRequestsAreCheapAndTheirNumberIsBounded) {
    struct Limit {
        int32_t pending = LoadSave_HttpSetPendingLimit(40);
        ~Limit() { LoadSave_HttpSetPendingLimit(pending); }
    } limit;
    const int64_t before = MemoryManager::BytesInUse();
    std::vector<double> ids;
    for (int i = 0; i < 40; ++i) ids.push_back(RunReal("return http_get(\"" + Url("/slow") + "\");"));
    // The address, the script's own values: nothing like a receive block each.
    EXPECT_LT(MemoryManager::BytesInUse() - before, 40 * 4096);
    const double refused = RunReal("return http_get(\"" + Url("/slow") + "\");");
    Run_AsyncEvents();
    ASSERT_EQ(events.finished.size(), 1u);
    EXPECT_EQ(Of(refused).at("status"), "-1");
    EXPECT_EQ(Of(refused).at("http_status"), "0");
    EXPECT_NE(log.text.find("HttpError:HttpOpenRequest: too many requests pending (at most 40)"), std::string::npos)
        << log.text;

    server.Release();
    WaitFor(41);
    for (double id : ids) EXPECT_EQ(Of(id).at("result"), "late");
}

TEST_F(HttpBuiltins, AtMostEightRequestsRunAndTheOthersWaitTheirTurn) {
    std::vector<double> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(RunReal("return http_get(\"" + Url("/slow") + "\");"));
    EXPECT_EQ(LoadSave_HttpThreadCount(), kHttpMaxThreads);
    for (int i = 0; i < 500 && server.SlowWaiting() < 8; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(server.SlowWaiting(), 8);
    int waiting = 0;
    for (HTTP_REQ_CONTEXT* r = Async_RequestListHead(); r != nullptr; r = r->m_pNext)
        if (r->m_State.load() == HTTP_STATE_WAITING_GET) ++waiting;
    EXPECT_EQ(waiting, 2);

    server.Release();
    WaitFor(10);
    for (double id : ids) EXPECT_EQ(Of(id).at("result"), "late");
    EXPECT_EQ(LoadSave_HttpThreadCount(), 0);
}

TEST_F(HttpBuiltins, ARequestDroppedWhileItRunsEndsWithoutAnEvent) {
    RunReal("return http_get_file(\"" + Url("/slow") + "\", \"late.txt\");");
    for (int i = 0; i < 500 && server.SlowWaiting() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Async_FreeRequests();  // as the game's end does
    EXPECT_EQ(LoadSave_HttpThreadCount(), 1);
    server.Release();
    for (int i = 0; i < 500 && LoadSave_HttpThreadCount() > 0; ++i) {
        Run_AsyncEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(LoadSave_HttpThreadCount(), 0);
    EXPECT_TRUE(events.finished.empty());
    EXPECT_FALSE(std::filesystem::exists(save + "late.txt"));
}

}  // namespace
