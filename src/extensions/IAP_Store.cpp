// In-app purchases: tables, the request state machine, the store's event
// queue and the per-step pass.
#include "extensions/IAP_Store.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "builtins/files/Function_File.h"
#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "foundation/Console.h"
#include "world/async/Async_Requests.h"
#include "world/services/Extension_Stages.h"

namespace {

// A store answer waiting for the step: a status or result, or the store's
// JSON text (parsed on the main thread, where the maps live).
struct SStoreEvent {
    // One of the EIAPEvent kinds; it decides which of the other two fields carries the answer.
    int32_t type;
    // Filled for status and restore answers only; the three kinds that carry JSON leave it 0.
    int32_t value;
    std::string json;
};

// The store's tables, the requests waiting their turn and the store's answers
// waiting for the step.
struct SIAPState {
    int32_t state = IAP_NOT_ACTIVATED;
    std::vector<CIAPProduct> products;
    std::vector<std::optional<CIAPPurchase>> purchases;
    // First in, first out: IAP_SubmitRequest appends at the back and HandleEvent takes from the
    // front.
    std::deque<SIAPRequest> deferred;
    std::mutex eventsLock;  // "comsiapevents": guards events
    std::vector<SStoreEvent> events;
};
// The function-local static is built on first use, and C++ makes that initialisation thread-safe,
// which matters because a store callback on another thread may be the first caller.
SIAPState& IAP() {
    static SIAPState state;
    return state;
}

// Only the append happens here. Parsing and table work wait for IAP_ProcessEvents, so a callback
// from a foreign thread touches nothing but the locked vector.
void QueueEvent(SStoreEvent event) {
    std::lock_guard<std::mutex> hold(IAP().eventsLock);
    IAP().events.push_back(std::move(event));
}

// The state changes before the store is called. Answers come back through the event queue, so even
// a store that answers inside the call, as the default Activate does, has its answer worked in
// only after the new state is set.
void ExecuteRequest(const SIAPRequest& r) {
    switch (r.type) {
        case IAP_REQ_ACTIVATE:
            IAP().state = IAP_ACTIVATING;
            g_IAPStore->Activate();
            break;
        case IAP_REQ_PURCHASE:
            IAP().state = IAP_BUSY;
            g_IAPStore->Purchase(r.product, r.payload, r.purchaseIndex);
            break;
        case IAP_REQ_CONSUME:
            IAP().state = IAP_BUSY;
            g_IAPStore->Consume(r.product);
            break;
        case IAP_REQ_DETAILS:
            IAP().state = IAP_BUSY;
            g_IAPStore->QueryProduct(r.product);
            break;
        case IAP_REQ_RESTORE:
            IAP().state = IAP_RESTORING;
            g_IAPStore->Restore();
            break;
        // No store method is called for an unknown type, so no answer would follow to end a busy
        // state.
        default: IAP().state = IAP_READY; break;
    }
}

// ---- Reading the store's JSON documents (keys compared without case)

const SValue* FindNoCase(const CDS_Map* map, const char* key) {
    if (map == nullptr) return nullptr;
    for (const CDS_MapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e))
        if (e->key.Kind() == VALUE_STRING && e->key.str != nullptr && strcasecmp(e->key.str, key) == 0)
            return &e->value;
    return nullptr;
}

// Absent and empty stay distinct: a missing key or a value of another kind gives nullopt, while a
// string value with a null pointer gives an empty text.
std::optional<std::string> TextOf(const CDS_Map* map, const char* key) {
    const SValue* v = FindNoCase(map, key);
    if (v == nullptr || v->Kind() != VALUE_STRING) return std::nullopt;
    return std::string(v->str != nullptr ? v->str : "");
}

// A number, or the number a text holds; `fallback` otherwise.
double NumberOf(const CDS_Map* map, const char* key, double fallback) {
    const SValue* v = FindNoCase(map, key);
    if (v == nullptr) return fallback;
    switch (v->Kind()) {
        case VALUE_REAL: return v->real;
        case VALUE_INT32: return v->i32;
        case VALUE_INT64: return double(v->i64);
        // strtod reads a leading number, so "2" gives 2, and a text that starts with no number
        // gives 0 rather than the fallback.
        case VALUE_STRING: return v->str != nullptr ? std::strtod(v->str, nullptr) : fallback;
        default: return fallback;
    }
}

// An absent text matches nothing, not even an empty one.
bool SameNoCase(const std::optional<std::string>& a, const std::string& b) {
    return a.has_value() && strcasecmp(a->c_str(), b.c_str()) == 0;
}

// Product data: the product is found by id or appended, and verified.
void ProductEvent(int32_t mapId, const CDS_Map* json) {
    CIAPProduct record;
    record.id = TextOf(json, "productId");
    record.title = TextOf(json, "title");
    record.price = TextOf(json, "price");
    record.description = TextOf(json, "description");
    record.type = TextOf(json, "type");
    // Stays -1 when the document has no productId; the tables are then left alone and game code
    // sees index -1.
    int32_t index = -1;
    if (record.id) {
        index = IAP_FindProduct(record.id->c_str());
        if (index < 0) {
            IAP().products.emplace_back();
            // The new entry is the last one: with three products already listed it gets index 3.
            index = int32_t(IAP().products.size()) - 1;
        }
        record.verified = true;
        // The whole record is replaced, not merged, so a field missing from this document becomes
        // absent even if the product had it before.
        IAP().products[size_t(index)] = record;
        DS_Map_PutString(mapId, "product", record.id->c_str());
    }
    DS_Map_PutReal(mapId, "index", index);
}

// Purchase data: into the slot it was made in, else the purchase of the same
// order, else a purchase of the product still open, else a new slot.
void PurchaseEvent(int32_t mapId, const CDS_Map* json) {
    CIAPPurchase record;
    record.orderId = TextOf(json, "orderId");
    record.productId = TextOf(json, "productId");
    record.status = int32_t(NumberOf(json, "purchaseState", -2));
    record.time = int32_t(NumberOf(json, "purchaseTime", 0));
    record.token = TextOf(json, "purchaseToken");
    record.response = int32_t(NumberOf(json, "response", 0));
    record.payload = TextOf(json, "developerPayload");
    record.receipt = TextOf(json, "receipt");
    // A document without the key gives -1, which fails the range test below and leaves the choice
    // to the later searches.
    const int32_t made = int32_t(NumberOf(json, "purchaseIndex", -1));
    int32_t slot = -1;
    if (record.productId) {
        // The slot must still be in range, filled and for the same product, since it may have been
        // emptied or reused while the request was out. Product ids are compared without case here,
        // but exactly in the searches that follow.
        if (made >= 0 && size_t(made) < IAP().purchases.size() && IAP().purchases[size_t(made)] &&
            SameNoCase(IAP().purchases[size_t(made)]->productId, *record.productId))
            slot = made;
        // The slot < 0 condition skips this search once a slot is known and ends it at the first
        // hit. The orderId test is needed because two absent optionals compare equal, which would
        // match the first purchase without an order.
        for (size_t i = 0; slot < 0 && record.orderId && i < IAP().purchases.size(); ++i)
            if (IAP().purchases[i] && IAP().purchases[i]->orderId == record.orderId) slot = int32_t(i);
        for (size_t i = 0; slot < 0 && i < IAP().purchases.size(); ++i)
            if (IAP().purchases[i] && IAP().purchases[i]->productId == record.productId &&
                IAP().purchases[i]->status == 0)
                slot = int32_t(i);
        // The table may grow here and move its elements, so the choice is kept as an index and the
        // element is looked up again afterwards.
        if (slot < 0) slot = IAP_NewPurchase();
        IAP().purchases[size_t(slot)] = record;
    }
    DS_Map_PutReal(mapId, "index", slot);
    DS_Map_PutReal(mapId, "response", record.response);
}

// The purchase is dropped only when the answer names a product and "consumed" is the text "true",
// in any case. The map is filled either way, so game code also hears of a consume that did not go
// through.
void ConsumeEvent(int32_t mapId, const CDS_Map* json) {
    const std::optional<std::string> product = TextOf(json, "productId");
    const std::optional<std::string> token = TextOf(json, "token");
    const std::optional<std::string> consumedText = TextOf(json, "consumed");
    const bool consumed = consumedText && strcasecmp(consumedText->c_str(), "true") == 0;
    if (product && consumed) {
        OutputConsole->Output("BILLING(R): Product %s has been consumed\n", product->c_str());
        for (size_t i = 0; i < IAP().purchases.size(); ++i) {
            // Product and token must both match exactly. Two absent tokens count as equal, so an
            // answer without a token clears the purchases of that product that have none.
            if (IAP().purchases[i] && IAP().purchases[i]->productId == product && IAP().purchases[i]->token == token) {
                OutputConsole->Output("BILLING(R): Invalidating purchase %d\n", int(i));
                // Empties the slot instead of erasing it, so the indexes of the other purchases
                // stay valid; IAP_NewPurchase may fill it again.
                IAP().purchases[i].reset();
            }
        }
    }
    DS_Map_PutString(mapId, "product", product ? product->c_str() : "");
    DS_Map_PutReal(mapId, "consumed", consumed ? 1 : 0);
}

// Works one event into the tables and fills its map.
void HandleEvent(int32_t mapId, const SStoreEvent& event, const CDS_Map* json) {
    switch (event.type) {
        case IAP_EV_STATUS:
            if (event.value != 0) {
                // Deferred requests are not run or cleared here; they stay queued while the store
                // is unavailable.
                IAP().state = IAP_UNAVAILABLE;
                return;
            }
            break;
        case IAP_EV_PRODUCT:
            ProductEvent(mapId, json);
            // Product data that arrives during activation is only part of the answer; the status
            // event ends the activation.
            if (IAP().state == IAP_ACTIVATING) return;
            break;
        case IAP_EV_PURCHASE:
            PurchaseEvent(mapId, json);
            // In the same way a restore may deliver many purchases, and only its IAP_EV_RESTORE
            // event makes the store ready again.
            if (IAP().state == IAP_ACTIVATING || IAP().state == IAP_RESTORING) return;
            break;
        case IAP_EV_CONSUME: ConsumeEvent(mapId, json); break;
        case IAP_EV_RESTORE: break;
        default: return;
    }
    IAP().state = IAP_READY;
    // One request is released per finished answer. With two waiting, this answer starts the first,
    // which makes the store busy again, and that one's answer starts the second.
    if (!IAP().deferred.empty()) {
        // Copied, because pop_front destroys the element before ExecuteRequest uses it.
        const SIAPRequest next = IAP().deferred.front();
        IAP().deferred.pop_front();
        OutputConsole->Output("BILLING: Executing deferred request=%d\n", next.type);
        ExecuteRequest(next);
    }
}

// Indexed by event type. Entry 0 only holds the place of the status kind, which carries no JSON;
// the product, purchase and consume kinds use 1 to 3, so the order must follow EIAPEvent.
const char* const kMalformed[] = {
    "",
    "BILLING: FATAL ERROR Product details data malformed %s\n",
    "BILLING: FATAL ERROR Purchase data malformed %s\n",
    "BILLING: FATAL ERROR Consume data malformed %s\n",
};

}  // namespace

TService<IIAPStore> g_IAPStore;

void IIAPStore::Activate() { IAP_OnStoreStatus(-1); }

int32_t IAP_State() { return IAP().state; }
std::vector<CIAPProduct>& IAP_Products() { return IAP().products; }
// This is the live table, so an append may move its elements: keep an index across calls, not a
// pointer.
std::vector<std::optional<CIAPPurchase>>& IAP_Purchases() { return IAP().purchases; }

// The comparison minds case, products without an id are passed over, and the first of several
// equal ids wins.
int32_t IAP_FindProduct(const char* id) {
    if (id == nullptr) return -1;
    for (size_t i = 0; i < IAP().products.size(); ++i)
        if (IAP().products[i].id && *IAP().products[i].id == id) return int32_t(i);
    return -1;
}

// With slots used, empty, used it returns 1; with three used slots it appends and returns 3. The
// new purchase holds the defaults, including status -2.
int32_t IAP_NewPurchase() {
    for (size_t i = 0; i < IAP().purchases.size(); ++i)
        if (!IAP().purchases[i]) {
            IAP().purchases[i].emplace();
            return int32_t(i);
        }
    IAP().purchases.emplace_back(CIAPPurchase{});
    return int32_t(IAP().purchases.size()) - 1;
}

void IAP_FillProduct(CIAPProduct& product, int32_t mapId) {
    const CDS_Map* map = DS_GetMap(mapId);
    if (map == nullptr) return;
    // The returned pointer leads into the map's own entry, so the text is copied out at once by
    // asText.
    auto text = [&](const char* key) -> const SValue* {
        SValue k;
        k.kind = VALUE_STRING;
        k.str = const_cast<char*>(key);
        const CDS_MapEntry* e = map->Find(&k);
        return e != nullptr ? &e->value : nullptr;
    };
    // A key that is present with a value of another kind gives an empty text, while a missing key
    // leaves the product's field unchanged.
    auto asText = [](const SValue* v) { return std::string(v->Kind() == VALUE_STRING && v->str ? v->str : ""); };
    if (const SValue* v = text("id")) product.id = asText(v);
    if (const SValue* v = text("title")) product.title = asText(v);
    if (const SValue* v = text("description")) product.description = asText(v);
    if (const SValue* v = text("price")) {
        if (v->Kind() == VALUE_STRING) {
            product.price = asText(v);
        } else {
            char number[64];
            std::snprintf(number, sizeof number, "%.2f", v->Kind() == VALUE_REAL ? v->real : 0.0);
            product.price = number;
        }
    }
    if (const SValue* v = text("type"))
        product.type = asText(v);
    else if (const SValue* w = text("itemType"))
        product.type = asText(w);
}

void IAP_SubmitRequest(const SIAPRequest& request) {
    switch (IAP().state) {
        case IAP_NOT_ACTIVATED:
        case IAP_UNAVAILABLE:
            if (request.type == IAP_REQ_ACTIVATE)
                ExecuteRequest(request);
            else
                OutputConsole->Output("BILLING: Request ignored; Store is not available\n");
            break;
        case IAP_ACTIVATING:
        case IAP_BUSY:
            OutputConsole->Output("BILLING: Request deferred, store isn't available right now\n");
            IAP().deferred.push_back(request);
            break;
        case IAP_READY:
            if (request.type == IAP_REQ_ACTIVATE)
                OutputConsole->Output("BILLING: Activate request ignored; Store has already loaded\n");
            else
                ExecuteRequest(request);
            break;
        default: break;  // restoring: dropped
    }
}

// The lock is taken only for the events, the one member that other threads write; the rest belongs
// to the main thread.
void IAP_Reset() {
    IAP().state = IAP_NOT_ACTIVATED;
    IAP().products.clear();
    IAP().purchases.clear();
    IAP().deferred.clear();
    std::lock_guard<std::mutex> hold(IAP().eventsLock);
    IAP().events.clear();
}

void IAP_OnStoreStatus(int32_t status) { QueueEvent({IAP_EV_STATUS, status, {}}); }
void IAP_OnRestoreResult(int32_t result) { QueueEvent({IAP_EV_RESTORE, result, {}}); }
// A null pointer is turned into an empty text first, since building a std::string from null is
// undefined.
void IAP_OnProductData(const char* json) { QueueEvent({IAP_EV_PRODUCT, 0, json != nullptr ? json : ""}); }
void IAP_OnPurchaseData(const char* json) { QueueEvent({IAP_EV_PURCHASE, 0, json != nullptr ? json : ""}); }
void IAP_OnConsumeData(const char* json) { QueueEvent({IAP_EV_CONSUME, 0, json != nullptr ? json : ""}); }

void IAP_ProcessEvents() {
    std::vector<SStoreEvent> events;
    {
        std::lock_guard<std::mutex> hold(IAP().eventsLock);
        // Swapping keeps the lock short and frees it before any handler runs. Handlers and game
        // code may make the store answer at once, and QueueEvent would then lock the same
        // non-recursive mutex; such an answer waits for the next pass.
        events.swap(IAP().events);
    }
    for (const SStoreEvent& event : events) {
        int32_t json = -1;
        // Relies on the product, purchase and consume kinds being neighbours in EIAPEvent.
        if (event.type >= IAP_EV_PRODUCT && event.type <= IAP_EV_CONSUME) {
            json = Json_DecodeToMap(event.json.c_str(), -1);
            if (json < 0) {
                OutputConsole->Output(kMalformed[event.type], event.json.c_str());
                continue;
            }
        }
        const int32_t mapId = DS_Map_Create();
        DS_Map_PutReal(mapId, "type", event.type);
        if (event.type == IAP_EV_STATUS) DS_Map_PutReal(mapId, "status", event.value);
        if (event.type == IAP_EV_RESTORE) DS_Map_PutReal(mapId, "result", event.value);
        // Tables and state are up to date before game code runs. The records hold their own copies
        // of the texts, so the decoded map can be destroyed right after this.
        HandleEvent(mapId, event, json >= 0 ? DS_GetMap(json) : nullptr);
        if (json >= 0) DS_DestroyMap(json);
        Async_PerformEvent(ASYNC_EVENT_IAP, SAsyncPayload{-1, mapId});
        // The map lives only for the event, so game code must copy what it wants to keep.
        DS_DestroyMap(mapId);
    }
}
