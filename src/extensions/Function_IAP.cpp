// The in-app purchase builtins, registered by the "Zarn.." group.
#include "extensions/Function_IAP.h"

#include "builtins/Builtin_Groups.h"

namespace {

// Every builtin of the group in registration order, which fixes their ids;
// a null routine marks one that is not built yet (it fails when called).
constexpr SBuiltinRow kIAPRows[] = {
    {"iap_activate", 1, nullptr},
    {"iap_status", 0, nullptr},
    {"iap_store_status", 0, nullptr},
    {"iap_acquire", 2, nullptr},
    {"iap_consume", 1, nullptr},
    {"iap_is_purchased", 1, nullptr},
    {"iap_enumerate_products", 1, nullptr},
    {"iap_restore_all", 0, nullptr},
    {"iap_product_details", 2, nullptr},
    {"iap_purchase_details", 2, nullptr},
    {"iap_event_queue", 0, nullptr},
    {"iap_product_status", 1, nullptr},
    {"iap_is_downloaded", 1, nullptr},
    {"iap_product_files", 2, nullptr},
    {"iap_files_purchased", 0, nullptr},
};

}  // namespace

void IAP_RegisterFunctions() { Code_Function_AddRows(kIAPRows); }

void IAP_InstallBuiltins() { Builtin_SetGroupRegistrar(BUILTIN_SLOT_IAP, &IAP_RegisterFunctions); }
