// In-app purchases: the product and purchase tables, the requests game code
// sends to a store through a small state machine that runs, defers or
// ignores them, and the store's answers, queued under a lock from any thread
// and worked in once per step, each reaching game code as the in-app
// purchase event (Other 66) with its map in iap_data.
//
// The store is a platform service. This platform has none: the installed
// stub answers activation with status -1, so the store turns unavailable.
// Log lines go to the output console and begin "BILLING".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Service.h"

// Store states (iap_status).
enum EIAPState : int32_t {
    IAP_NOT_ACTIVATED = -2,
    IAP_UNAVAILABLE = -1,
    IAP_ACTIVATING = 0,
    IAP_READY = 1,
    IAP_BUSY = 2,  // a purchase, consume or product-details request is out
    IAP_RESTORING = 3,
};

// Request and event kinds.
enum EIAPRequest : int32_t { IAP_REQ_ACTIVATE, IAP_REQ_PURCHASE, IAP_REQ_CONSUME, IAP_REQ_DETAILS, IAP_REQ_RESTORE };
enum EIAPEvent : int32_t { IAP_EV_STATUS, IAP_EV_PRODUCT, IAP_EV_PURCHASE, IAP_EV_CONSUME, IAP_EV_RESTORE };

struct CIAPProduct {
    std::optional<std::string> id, title, description, price, type;
    bool verified = false;
};

struct CIAPPurchase {
    std::optional<std::string> orderId, productId, receipt, token, payload;
    int32_t response = 0;
    int32_t time = 0;
    int32_t status = -2;  // -2 made here, 0 a completed purchase
};

struct SIAPRequest {
    int32_t type = IAP_REQ_ACTIVATE;
    std::string product;
    std::string payload;
    int32_t purchaseIndex = -1;
};

// The store behind the requests. Its answers come back through the IAP_On*
// callbacks, from any thread.
class IIAPStore {
public:
    virtual ~IIAPStore() = default;
    virtual void Activate();  // the stub: IAP_OnStoreStatus(-1)
    virtual void Purchase(const std::string& product, const std::string& payload, int32_t purchaseIndex) {}
    virtual void Consume(const std::string& product) {}
    virtual void QueryProduct(const std::string& product) {}
    virtual void Restore() {}
};
extern TService<IIAPStore> g_IAPStore;

// ---- Tables and state (main thread)
int32_t IAP_State();
std::vector<CIAPProduct>& IAP_Products();
// Empty slots are absent.
std::vector<std::optional<CIAPPurchase>>& IAP_Purchases();
// The index of the product with exactly that id, or -1.
int32_t IAP_FindProduct(const char* id);
// A new purchase in the first empty slot, or appended; its index.
int32_t IAP_NewPurchase();
// Fills a product from the keys "id", "title", "description", "price"
// ("%.2f" of a number) and "type" (else "itemType") of a ds_map.
void IAP_FillProduct(CIAPProduct& product, int32_t mapId);
// Sends a request through the state machine.
void IAP_SubmitRequest(const SIAPRequest& request);
// Everything back to the start: no products, purchases, queued requests or
// events, state -2 (tests and a new game).
void IAP_Reset();

// ---- Store callbacks (any thread)
void IAP_OnStoreStatus(int32_t status);
void IAP_OnProductData(const char* json);
void IAP_OnPurchaseData(const char* json);
void IAP_OnConsumeData(const char* json);
void IAP_OnRestoreResult(int32_t result);

// The per-step pass: every queued store event is worked into the tables and
// runs the in-app purchase event with its map in iap_data.
void IAP_ProcessEvents();
