// In-app purchases against a store of the test's own: the state machine's
// deferred and ignored requests, product, purchase, consume and restore
// answers worked into the tables, the maps game code sees, malformed store
// data, and the platform's stub store. Also the push queue's lock.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "extensions/Function_Push.h"
#include "extensions/IAP_Store.h"
#include "script/Error_Capture.h"
#include "support/Async_Watch.h"
#include "world/async/Async_Requests.h"
#include "world/services/Extension_Stages.h"

namespace {

// The maps of the in-app purchase events, as the world delivers them, as
// key -> text of the value.
class EventRecorder {
public:
    std::vector<std::pair<int32_t, std::map<std::string, std::string>>> events;

private:
    wftest::AsyncWatch m_watch{[this](const wftest::SAsyncDelivery& d) {
        events.push_back({d.subtype, wftest::AsyncMapText(d.iapData)});
    }};
};

// A store that records what it was asked and answers only when told.
class FakeStore : public IIAPStore {
public:
    void Activate() override { calls.push_back("activate"); }
    void Purchase(const std::string& product, const std::string& payload, int32_t index) override {
        calls.push_back("purchase " + product + " " + payload + " " + std::to_string(index));
    }
    void Consume(const std::string& product) override { calls.push_back("consume " + product); }
    void QueryProduct(const std::string& product) override { calls.push_back("query " + product); }
    void Restore() override { calls.push_back("restore"); }
    std::vector<std::string> calls;
};

SIAPRequest Request(int32_t type, const std::string& product = "") {
    SIAPRequest r;
    r.type = type;
    r.product = product;
    return r;
}

class IAPStoreTest : public ::testing::Test {
protected:
    void SetUp() override { IAP_Reset(); }
    void TearDown() override { IAP_Reset(); }
    ErrorCapture m_output;
    EventRecorder m_events;
};

TEST_F(IAPStoreTest, TheStubStoreTurnsUnavailableAndRequestsAreIgnored) {
    IAP_SubmitRequest(Request(IAP_REQ_ACTIVATE));
    EXPECT_EQ(IAP_State(), IAP_ACTIVATING);
    IAP_ProcessEvents();
    EXPECT_EQ(IAP_State(), IAP_UNAVAILABLE);
    ASSERT_EQ(m_events.events.size(), 1u);
    EXPECT_EQ(m_events.events[0].first, ASYNC_EVENT_IAP);
    EXPECT_EQ(m_events.events[0].second, (std::map<std::string, std::string>{{"type", "0"}, {"status", "-1"}}));
    IAP_SubmitRequest(Request(IAP_REQ_RESTORE));
    EXPECT_EQ(m_output.Output(), "BILLING: Request ignored; Store is not available\n");
}

TEST_F(IAPStoreTest, AnswersAreWorkedInAndDeferredRequestsRunOneByOne) {
    FakeStore store;
    TServiceGuard<IIAPStore> installed(g_IAPStore, &store);
    CIAPProduct gem;
    gem.id = "gem";
    IAP_Products().push_back(gem);

    IAP_SubmitRequest(Request(IAP_REQ_ACTIVATE));
    IAP_SubmitRequest(Request(IAP_REQ_DETAILS, "gem"));  // deferred while activating
    IAP_SubmitRequest(Request(IAP_REQ_CONSUME, "gem"));  // deferred too
    IAP_OnStoreStatus(0);
    IAP_ProcessEvents();
    // Ready, then the first deferred request runs at once: busy again.
    EXPECT_EQ(store.calls, (std::vector<std::string>{"activate", "query gem"}));
    EXPECT_EQ(IAP_State(), IAP_BUSY);

    IAP_OnProductData(R"({"productId": "gem", "TITLE": "Gem", "price": "0.99", "price_currency_code": "EUR"})");
    IAP_ProcessEvents();
    ASSERT_EQ(m_events.events.size(), 2u);
    EXPECT_EQ(m_events.events[1].second,
              (std::map<std::string, std::string>{{"type", "1"}, {"product", "gem"}, {"index", "0"}}));
    EXPECT_TRUE(IAP_Products()[0].verified);
    EXPECT_EQ(IAP_Products()[0].title, "Gem");
    EXPECT_EQ(store.calls.back(), "consume gem");

    // A purchase answer lands in the slot the purchase was made in.
    const int32_t slot = IAP_NewPurchase();
    IAP_Purchases()[size_t(slot)]->productId = "gem";
    IAP_OnPurchaseData(
        R"({"orderId": "o1", "productId": "GEM", "purchaseState": 0, "purchaseTime": 99.7, "purchaseToken": "t",)"
        R"( "response": 0, "purchaseIndex": 0})");
    IAP_ProcessEvents();
    ASSERT_TRUE(IAP_Purchases()[0].has_value());
    EXPECT_EQ(IAP_Purchases()[0]->orderId, "o1");
    EXPECT_EQ(IAP_Purchases()[0]->time, 99);
    EXPECT_EQ(m_events.events.back().second,
              (std::map<std::string, std::string>{{"type", "2"}, {"index", "0"}, {"response", "0"}}));

    // Two completed purchases with the same token: both invalidated.
    const int32_t second = IAP_NewPurchase();
    IAP_Purchases()[size_t(second)] = IAP_Purchases()[0];
    IAP_Purchases()[0]->productId = "gem";
    IAP_OnConsumeData(R"({"productId": "gem", "token": "t", "consumed": "TRUE"})");
    IAP_ProcessEvents();
    EXPECT_FALSE(IAP_Purchases()[0].has_value());
    EXPECT_TRUE(IAP_Purchases()[1].has_value());  // its product id is "GEM": an exact compare
    EXPECT_NE(
        m_output.Output().find("BILLING(R): Product gem has been consumed\nBILLING(R): Invalidating purchase 0\n"),
        std::string::npos)
        << m_output.Output();
    EXPECT_EQ(IAP_State(), IAP_READY);

    // Restoring drops requests until its result.
    IAP_SubmitRequest(Request(IAP_REQ_RESTORE));
    IAP_SubmitRequest(Request(IAP_REQ_CONSUME, "gem"));
    IAP_OnRestoreResult(1);
    IAP_ProcessEvents();
    EXPECT_EQ(store.calls.back(), "restore");
    EXPECT_EQ(IAP_State(), IAP_READY);
    IAP_SubmitRequest(Request(IAP_REQ_ACTIVATE));
    EXPECT_NE(m_output.Output().find("BILLING: Activate request ignored; Store has already loaded\n"),
              std::string::npos);
}

TEST_F(IAPStoreTest, MalformedStoreDataIsLoggedAndFiresNothing) {
    IAP_OnProductData("{not json");
    IAP_OnPurchaseData("[1, 2]");
    IAP_OnConsumeData("");
    IAP_ProcessEvents();
    EXPECT_TRUE(m_events.events.empty());
    EXPECT_EQ(m_output.Output(),
              "BILLING: FATAL ERROR Product details data malformed {not json\n"
              "BILLING: FATAL ERROR Purchase data malformed [1, 2]\n"
              "BILLING: FATAL ERROR Consume data malformed \n");
}

TEST_F(IAPStoreTest, StoreAnswersFromOtherThreadsAreQueuedUnderTheLock) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) IAP_OnRestoreResult(i);
        });
    for (std::thread& t : threads) t.join();
    IAP_ProcessEvents();
    EXPECT_EQ(m_events.events.size(), 200u);
}

TEST(PushQueueTest, EventsFromOtherThreadsAreKeptUndelivered) {
    // The threads write their lines to the runner's own console, which takes
    // one line at a time; the capturing console of the tests is not made for
    // several writers, so it only watches the main thread's event.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i) Push_QueueEvent(0, t, i % 2 ? "text" : nullptr);
        });
    for (std::thread& t : threads) t.join();
    {
        DebugConsoleCapture console;
        Push_QueueEvent(0, 3, nullptr);
        EXPECT_NE(console.Text().find("Queue PushEvent: type=3\n"), std::string::npos);
    }
    Push_ProcessEvents();
    EXPECT_EQ(Push_QueuedCount(), 101);
    Push_FreeEvents();
    EXPECT_EQ(Push_QueuedCount(), 0);
}

// The purchase map is named by iap_data only while its own event runs: a
// later asynchronous event of the same step sees -1 there (the purchase map
// is destroyed by then), and so does code outside every event.
TEST(IAPStoreEvents, ThePurchaseMapIsNamedOnlyWhileItsEventRuns) {
    IAP_Reset();
    std::vector<wftest::SAsyncDelivery> seen;
    {
        wftest::AsyncWatch watch{[&](const wftest::SAsyncDelivery& d) { seen.push_back(d); }};
        IAP_SubmitRequest(Request(IAP_REQ_ACTIVATE));  // the stub store answers with one event
        IAP_ProcessEvents();
        Async_QueueMapEvent(DS_Map_Create(), ASYNC_EVENT_SYSTEM);
        Run_AsyncEvents();
    }
    IAP_Reset();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].subtype, ASYNC_EVENT_IAP);
    EXPECT_GE(seen[0].iapData, 0);
    EXPECT_EQ(seen[0].asyncLoad, -1);
    EXPECT_EQ(seen[1].subtype, ASYNC_EVENT_SYSTEM);
    EXPECT_GE(seen[1].asyncLoad, 0);
    EXPECT_EQ(seen[1].iapData, -1);
    EXPECT_EQ(Game().asyncPayload.iapData, -1);
    EXPECT_EQ(Game().asyncPayload.asyncLoad, -1);
}

}  // namespace
