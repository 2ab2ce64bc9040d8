// The in-app purchase builtins, registered by the "Zarn.." group.
#include "extensions/Function_IAP.h"

#include "builtins/Builtin_Groups.h"
#include "builtins/files/Function_File.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "extensions/IAP_Store.h"
#include "foundation/Console.h"
#include "script/Builtin_Checks.h"
#include "script/Code_Error.h"
#include "world/async/Async_Requests.h"

namespace {

SIAPRequest Request(int32_t type, const std::string& product = std::string()) {
    SIAPRequest r;
    r.type = type;
    r.product = product;
    return r;
}

void SetReal(SValue* result, double value) { SValue_SetReal(result, value); }

void NoSuchProduct(const char* id) { OutputConsole->Output("BILLING(R): Error, product %s does not exist\n", id); }

// Products of a ds_list: each element naming a ds_map becomes a product.
void ProductsFromList(int32_t listId) {
    CDS_List* list = DS_GetList(listId);
    if (list == nullptr) return;
    for (int32_t i = 0; i < list->Size(); ++i) {
        const SValue* item = list->GetItem(i);
        if (item == nullptr || item->Kind() != VALUE_REAL || item->real < 0) continue;
        const int32_t mapId = Real_RoundEven32(item->real);
        if (DS_GetMap(mapId) == nullptr) continue;
        IAP_Products().emplace_back();
        IAP_FillProduct(IAP_Products().back(), mapId);
    }
}

// Products of a JSON object: each key a product id, filled from its object.
void ProductsFromJson(const char* text) {
    const int32_t decoded = Json_DecodeToMap(text, -1);
    const CDS_Map* map = DS_GetMap(decoded);
    if (map == nullptr) return;
    for (const CDS_MapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e)) {
        if (e->key.Kind() != VALUE_STRING || e->key.str == nullptr) continue;
        CIAPProduct product;
        product.id = std::string(e->key.str);
        // Only a nested object fills the product (not a number that happens to be a map's id).
        if (e->value.Kind() == VALUE_REAL && (e->value.kind & VALUE_FLAG_DS_MAP) && e->value.real >= 0)
            IAP_FillProduct(product, Real_RoundEven32(e->value.real));
        IAP_Products().push_back(product);
    }
    DS_DestroyMap(decoded);
}

WF_BUILTIN(F_IAPActivate) {
    SetReal(result, 0);
    if (argc < 1) return;
    if (args[0].Kind() == VALUE_STRING)
        ProductsFromJson(args[0].str != nullptr ? args[0].str : "");
    else
        ProductsFromList(Arg_Round(argc, args, 0));
    IAP_SubmitRequest(Request(IAP_REQ_ACTIVATE));
}

WF_BUILTIN(F_IAPStatus) { SetReal(result, IAP_State()); }

WF_BUILTIN(F_IAPAcquire) {
    if (!Arg_CheckCount(argc, 2)) return;
    if (args[0].Kind() != VALUE_STRING) {
        Code_ReportRuntimeError("Illegal argument to iap_acquire() - product_id must be a string", false);
        return;
    }
    const char* id = args[0].str != nullptr ? args[0].str : "";
    if (IAP_FindProduct(id) < 0) {
        NoSuchProduct(id);
        SetReal(result, -1);
        return;
    }
    const int32_t index = IAP_NewPurchase();
    IAP_Purchases()[size_t(index)]->productId = std::string(id);
    SIAPRequest request{IAP_REQ_PURCHASE, id, Arg_IsString(argc, args, 1) ? Arg_Text(argc, args, 1) : "", index};
    IAP_SubmitRequest(request);
    SetReal(result, index);
}

WF_BUILTIN(F_IAPConsume) {
    if (!Arg_CheckCount(argc, 1)) return;
    if (args[0].Kind() != VALUE_STRING) {
        Code_ReportRuntimeError("Illegal argument to iap_consume() - product_id must be a string", false);
        return;
    }
    const char* id = args[0].str != nullptr ? args[0].str : "";
    if (IAP_FindProduct(id) < 0)
        NoSuchProduct(id);
    else
        IAP_SubmitRequest(Request(IAP_REQ_CONSUME, id));
    SetReal(result, 0);
}

WF_BUILTIN(F_IAPIsPurchased) {
    if (!Arg_CheckCount(argc, 1)) return;
    const char* id = Arg_IsString(argc, args, 0) ? Arg_Text(argc, args, 0) : "";
    for (const std::optional<CIAPPurchase>& p : IAP_Purchases())
        if (p && p->productId && *p->productId == id && p->status == 0) {
            SetReal(result, 1);
            return;
        }
    SetReal(result, 0);
}

WF_BUILTIN(F_IAPEnumerateProducts) {
    if (!Arg_CheckCount(argc, 1)) return;
    CDS_List* list = DS_GetList(Arg_Round(argc, args, 0));
    if (list == nullptr) {
        Code_ReportRuntimeError("Data structure with index does not exist.", false);
        return;
    }
    for (const CIAPProduct& product : IAP_Products()) {
        SValue id = SValue_Real(0);
        SValue_SetString(&id, product.id ? product.id->c_str() : "");
        list->Add(&id);
        SValue_Free(&id);
    }
    SetReal(result, 0);
}

WF_BUILTIN(F_IAPRestoreAll) {
    IAP_SubmitRequest(Request(IAP_REQ_RESTORE));
    SetReal(result, 0);
}

void PutOptional(int32_t mapId, const char* key, const std::optional<std::string>& text) {
    if (text) DS_Map_PutString(mapId, key, text->c_str());
}

// Whether a details call found its entry (index) and the map to fill;
// answers 0 otherwise, with an error for a map that does not exist.
bool CanFillDetails(SValue* result, int32_t index, int32_t mapId) {
    SetReal(result, 0);
    if (index < 0) return false;
    if (DS_GetMap(mapId) != nullptr) return true;
    Code_ReportRuntimeError("Data structure with index does not exist.", false);
    return false;
}

WF_BUILTIN(F_IAPProductDetails) {
    if (!Arg_CheckCount(argc, 2)) return;
    int32_t index = -1;
    if (args[0].Kind() == VALUE_STRING) {
        index = IAP_FindProduct(args[0].str != nullptr ? args[0].str : "");
    } else {
        const int32_t i = Arg_Round(argc, args, 0);
        if (i >= 0 && size_t(i) < IAP_Products().size()) index = i;
    }
    const int32_t mapId = Arg_Round(argc, args, 1);
    if (!CanFillDetails(result, index, mapId)) return;
    const CIAPProduct product = IAP_Products()[size_t(index)];
    if (!product.verified) IAP_SubmitRequest(Request(IAP_REQ_DETAILS, product.id ? *product.id : std::string()));
    DS_Map_Clear(mapId);
    DS_Map_PutString(mapId, "id", product.id ? product.id->c_str() : "");
    PutOptional(mapId, "title", product.title);
    PutOptional(mapId, "description", product.description);
    PutOptional(mapId, "price", product.price);
    PutOptional(mapId, "type", product.type);
    DS_Map_PutReal(mapId, "verified", product.verified ? 1 : 0);
    SetReal(result, 1);
}

WF_BUILTIN(F_IAPPurchaseDetails) {
    if (!Arg_CheckCount(argc, 2)) return;
    std::vector<std::optional<CIAPPurchase>>& purchases = IAP_Purchases();
    int32_t index = -1;
    if (args[0].Kind() == VALUE_STRING) {
        const char* order = args[0].str != nullptr ? args[0].str : "";
        for (size_t i = 0; i < purchases.size() && index < 0; ++i)
            if (purchases[i] && purchases[i]->orderId && *purchases[i]->orderId == order) index = int32_t(i);
    } else {
        const int32_t i = Arg_Round(argc, args, 0);
        if (i >= 0 && size_t(i) < purchases.size() && purchases[size_t(i)]) index = i;
    }
    const int32_t mapId = Arg_Round(argc, args, 1);
    if (!CanFillDetails(result, index, mapId)) return;
    const CIAPPurchase& p = *purchases[size_t(index)];
    auto text = [](const std::optional<std::string>& t) { return t ? t->c_str() : ""; };
    DS_Map_Clear(mapId);
    DS_Map_PutString(mapId, "product", text(p.productId));
    DS_Map_PutString(mapId, "order", text(p.orderId));
    DS_Map_PutString(mapId, "receipt", text(p.receipt));
    DS_Map_PutString(mapId, "payload", text(p.payload));
    DS_Map_PutString(mapId, "token", text(p.token));
    DS_Map_PutReal(mapId, "status", p.status);
    DS_Map_PutReal(mapId, "time", p.time);
    DS_Map_PutReal(mapId, "response", p.response);
    SetReal(result, 1);
}

WF_BUILTIN(F_IAPDeprecated) { Code_ShowError("IAP routine has been deprecated", true); }

// Every builtin of the group in registration order, which fixes their ids.
constexpr SBuiltinRow kIAPRows[] = {
    {"iap_activate", 1, &F_IAPActivate},
    {"iap_status", 0, &F_IAPStatus},
    {"iap_store_status", 0, &F_IAPStatus},
    {"iap_acquire", 2, &F_IAPAcquire},
    {"iap_consume", 1, &F_IAPConsume},
    {"iap_is_purchased", 1, &F_IAPIsPurchased},
    {"iap_enumerate_products", 1, &F_IAPEnumerateProducts},
    {"iap_restore_all", 0, &F_IAPRestoreAll},
    {"iap_product_details", 2, &F_IAPProductDetails},
    {"iap_purchase_details", 2, &F_IAPPurchaseDetails},
    {"iap_event_queue", 0, &F_IAPDeprecated},
    {"iap_product_status", 1, &F_IAPDeprecated},
    {"iap_is_downloaded", 1, &F_IAPDeprecated},
    {"iap_product_files", 2, &F_IAPDeprecated},
    {"iap_files_purchased", 0, &F_IAPDeprecated},
};

}  // namespace

void IAP_RegisterFunctions() { Code_Function_AddRows(kIAPRows); }

void IAP_InstallBuiltins() {
    Builtin_SetGroupRegistrar(BUILTIN_SLOT_IAP, &IAP_RegisterFunctions);
    Async_SetSourceDrain(ASYNC_SOURCE_IAP, &IAP_ProcessEvents);
}
