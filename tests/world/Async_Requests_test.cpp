// The asynchronous request list: queue order, dropped subtypes, the progress
// of a receiving request, header parsing, events queued by handlers, and
// events queued from many threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "support/Async_Watch.h"
#include "world/async/Async_Requests.h"

namespace {

// Records each event as the world delivers it, with what async_load held then.
struct DeliveryRecorder {
    struct Fired {
        int32_t subtype;
        int32_t map;
        std::string tag;  // the map's "tag" text, or its "status" as text
    };
    std::vector<Fired> fired;
    void (*onEvent)(DeliveryRecorder*, int32_t) = nullptr;

    void Seen(const wftest::SAsyncDelivery& d) {
        Fired f{d.subtype, d.asyncLoad, ""};
        if (CDS_Map* map = DS_GetMap(d.asyncLoad)) {
            SValue key{};
            key.kind = VALUE_STRING;
            key.str = const_cast<char*>("tag");
            if (CDS_MapEntry* e = map->Find(&key)) {
                f.tag =
                    e->value.Kind() == VALUE_STRING ? e->value.str : std::to_string(static_cast<int>(e->value.real));
            }
        }
        fired.push_back(f);
        if (onEvent != nullptr) onEvent(this, d.subtype);
    }
    wftest::AsyncWatch watch{[this](const wftest::SAsyncDelivery& d) { Seen(d); }};
};

int32_t TaggedMap(const char* tag) {
    const int32_t id = DS_Map_Create();
    DS_Map_AddString(id, "tag", tag);
    return id;
}

int32_t LiveMaps() {
    int32_t count = 0, live = 0;
    CDS_Map* const* slots = DS_GetMapPool(&count);
    for (int32_t i = 0; i < count; ++i) live += slots[i] != nullptr;
    return live;
}

class AsyncRequests : public ::testing::Test {
protected:
    AsyncRequests() {
        Async_FreeRequests();
        DS_Pools_Reset();
    }
    ~AsyncRequests() override {
        Async_FreeRequests();
        DS_Pools_Reset();
        Buffer_Table_Reset();
    }
    DeliveryRecorder recorder;
};

TEST_F(AsyncRequests, NewestFiresFirstAndUnfiredSubtypesAreDroppedWithTheirMaps) {
    Async_QueueMapEvent(TaggedMap("system"), ASYNC_EVENT_SYSTEM);
    Async_QueueMapEvent(TaggedMap("saveload"), ASYNC_EVENT_SAVE_LOAD);
    Async_QueueMapEvent(TaggedMap("net"), ASYNC_EVENT_NETWORKING);
    Async_QueueMapEvent(TaggedMap("below"), 59);
    EXPECT_EQ(LiveMaps(), 4);
    Run_AsyncEvents();

    ASSERT_EQ(recorder.fired.size(), 2u);
    EXPECT_EQ(recorder.fired[0].subtype, ASYNC_EVENT_SAVE_LOAD);
    EXPECT_EQ(recorder.fired[0].tag, "saveload");
    EXPECT_EQ(recorder.fired[1].subtype, ASYNC_EVENT_SYSTEM);
    EXPECT_EQ(recorder.fired[1].tag, "system");
    EXPECT_EQ(LiveMaps(), 0);  // every map freed, fired or not
    EXPECT_EQ(Game().asyncPayload.asyncLoad, -1);
    EXPECT_EQ(Async_RequestListHead(), nullptr);

    for (int32_t s = 55; s <= 80; ++s)
        EXPECT_EQ(Async_SubtypeFires(s), (s >= 60 && s <= 64) || s == 67 || (s >= 69 && s <= 75)) << s;
}

// A delivery nested in another event's code (a networking or purchase event
// run from inside a dialog event) runs with its own maps, and the outer
// event's code then sees its own map again; outside every event both are -1.
TEST_F(AsyncRequests, ANestedDeliveryLeavesTheOuterEventsMaps) {
    static int32_t networkMap, purchaseMap, outerAfter[2];
    networkMap = TaggedMap("net");
    purchaseMap = TaggedMap("iap");
    outerAfter[0] = outerAfter[1] = -2;
    recorder.onEvent = [](DeliveryRecorder*, int32_t subtype) {
        if (subtype != ASYNC_EVENT_DIALOG) return;
        Async_PerformEvent(ASYNC_EVENT_NETWORKING, SAsyncPayload{networkMap, -1});
        Async_PerformEvent(ASYNC_EVENT_IAP, SAsyncPayload{-1, purchaseMap});
        outerAfter[0] = Game().asyncPayload.asyncLoad;
        outerAfter[1] = Game().asyncPayload.iapData;
    };
    const int32_t dialogMap = TaggedMap("dialog");
    Async_QueueMapEvent(dialogMap, ASYNC_EVENT_DIALOG);
    Run_AsyncEvents();

    ASSERT_EQ(recorder.fired.size(), 3u);
    EXPECT_EQ(recorder.fired[0].tag, "dialog");
    EXPECT_EQ(recorder.fired[1].subtype, ASYNC_EVENT_NETWORKING);
    EXPECT_EQ(recorder.fired[1].map, networkMap);
    EXPECT_EQ(recorder.fired[2].subtype, ASYNC_EVENT_IAP);
    EXPECT_EQ(recorder.fired[2].map, -1);  // a purchase event names no async_load map
    EXPECT_EQ(outerAfter[0], dialogMap);
    EXPECT_EQ(outerAfter[1], -1);
    EXPECT_EQ(Game().asyncPayload.asyncLoad, -1);
    EXPECT_EQ(Game().asyncPayload.iapData, -1);
    DS_Map_DestroyId(networkMap);
    DS_Map_DestroyId(purchaseMap);
}

TEST_F(AsyncRequests, AnEventQueuedByAHandlerFiresInTheSameStage) {
    recorder.onEvent = [](DeliveryRecorder*, int32_t subtype) {
        if (subtype == ASYNC_EVENT_DIALOG) Async_QueueMapEvent(TaggedMap("second"), ASYNC_EVENT_STEAM);
    };
    Async_QueueMapEvent(TaggedMap("first"), ASYNC_EVENT_DIALOG);
    Run_AsyncEvents();
    ASSERT_EQ(recorder.fired.size(), 2u);
    EXPECT_EQ(recorder.fired[1].tag, "second");
    EXPECT_EQ(LiveMaps(), 0);
}

TEST_F(AsyncRequests, RequestIdsCountUpAndABufferEventDeletesItsBuffer) {
    const int32_t first = Async_NextRequestId();
    const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
    Async_QueueMapBufferEvent(TaggedMap("rec"), buffer, ASYNC_EVENT_AUDIO_RECORDING);
    EXPECT_EQ(Async_RequestListHead()->m_Id, first);
    EXPECT_EQ(Async_NextRequestId(), first + 1);
    EXPECT_NE(Buffer_Get(buffer), nullptr);
    Run_AsyncEvents();
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
    EXPECT_EQ(recorder.fired.size(), 1u);
}

int32_t ProgressOnly(HTTP_REQ_CONTEXT*, void*, int32_t* map) {
    *map = DS_Map_Create();
    return ASYNC_EVENT_HTTP;
}

TEST_F(AsyncRequests, AReceivingRequestReportsProgressOncePerStage) {
    auto* download = new HTTP_REQ_CONTEXT("http://example.invalid/file", 8, ProgressOnly, nullptr, nullptr);
    EXPECT_EQ(download->m_pData[7], 0xFF);
    download->m_State.store(ASYNC_STATE_RECEIVING);
    download->m_Received = 300;
    // A finished record queued after it: the walk starts again at the head.
    Async_QueueMapEvent(TaggedMap("other"), ASYNC_EVENT_CLOUD);

    for (int step = 0; step < 2; ++step) {
        recorder.fired.clear();
        Run_AsyncEvents();
        int progress = 0;
        for (const auto& f : recorder.fired) progress += f.subtype == ASYNC_EVENT_HTTP;
        EXPECT_EQ(progress, 1) << "step " << step;
        EXPECT_EQ(LiveMaps(), 0);  // the progress map is freed after its event
    }
    // The progress map's contents.
    const int32_t map = HTTP_ProgressMap(download);
    const char* keys[] = {"id", "status", "contentLength", "sizeDownloaded"};
    const double want[] = {static_cast<double>(download->m_Id), 1, -1, 300};
    for (int i = 0; i < 4; ++i) {
        SValue key{};
        key.kind = VALUE_STRING;
        key.str = const_cast<char*>(keys[i]);
        CDS_MapEntry* e = DS_GetMap(map)->Find(&key);
        ASSERT_NE(e, nullptr) << keys[i];
        EXPECT_EQ(e->value.real, want[i]) << keys[i];
    }
    DS_Map_DestroyId(map);

    download->m_State.store(ASYNC_STATE_FINISHED);
    recorder.fired.clear();
    Run_AsyncEvents();
    ASSERT_EQ(recorder.fired.size(), 1u);  // the final event, then the record is gone
    EXPECT_EQ(Async_RequestListHead(), nullptr);
}

TEST_F(AsyncRequests, HeadersKeepTheFirstValueOfAKeyAndSkipLinesWithoutSeparator) {
    auto* record = new HTTP_REQ_CONTEXT("headers", 0, nullptr, nullptr, nullptr);
    record->ParseHeaders("A: 1\r\nB: 2\r\n\r\nno separator here\nA: 3\r\nC:4\n");
    CDS_Map* map = DS_GetMap(record->m_HeaderMap);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    for (auto [k, v] : {std::pair{"A", "1"}, std::pair{"B", "2"}}) {
        SValue key{};
        key.kind = VALUE_STRING;
        key.str = const_cast<char*>(k);
        CDS_MapEntry* e = map->Find(&key);
        ASSERT_NE(e, nullptr) << k;
        ASSERT_EQ(e->value.Kind(), VALUE_STRING);
        EXPECT_STREQ(e->value.str, v);
    }
    // A record without a process callback never fires; deleting it frees its header map.
    record->m_State.store(ASYNC_STATE_FINISHED);
    Run_AsyncEvents();
    EXPECT_TRUE(recorder.fired.empty());
    EXPECT_EQ(LiveMaps(), 0);
}

TEST_F(AsyncRequests, EightThreadsQueueingAtOnceLoseNoEvent) {
    constexpr int kThreads = 8, kEach = 200;
    // Half the events carry maps made on the main thread beforehand, half
    // are built from pairs when the main thread drains the inbox.
    std::vector<int32_t> maps(kThreads * kEach / 2);
    for (size_t i = 0; i < maps.size(); ++i) maps[i] = TaggedMap(std::to_string(i).c_str());

    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kEach; ++i) {
                if (i % 2 == 0) {
                    Async_QueueMapEvent(maps[static_cast<size_t>(t * kEach / 2 + i / 2)], ASYNC_EVENT_SOCIAL);
                } else {
                    const std::string tag = "p" + std::to_string(t) + "_" + std::to_string(i);
                    const SAsyncPair pairs[] = {{"tag", 0, tag.c_str()}, {"n", static_cast<double>(i), nullptr}};
                    Async_QueuePairsEvent(ASYNC_EVENT_PUSH, pairs, 2);
                }
            }
        });
    }
    go.store(true);
    for (auto& th : threads) th.join();
    EXPECT_EQ(Async_RequestListHead(), nullptr);  // nothing touched the list off the main thread

    Run_AsyncEvents();
    ASSERT_EQ(recorder.fired.size(), static_cast<size_t>(kThreads * kEach));
    std::vector<std::string> tags;
    for (const auto& f : recorder.fired) tags.push_back(f.tag);
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(std::unique(tags.begin(), tags.end()), tags.end());  // every event once
    EXPECT_EQ(LiveMaps(), 0);
}

}  // namespace
