// The "Networking.." group.
#include "net/Function_Network.h"

#include "builtins/Builtin_Groups.h"

namespace {

// Every builtin of the group in registration order, which fixes their ids;
// a null routine marks one that is not built yet (it fails when called).
constexpr SBuiltinRow kNetworkRows[] = {
    {"network_create_socket", 1, nullptr},
    {"network_create_socket_ext", 2, nullptr},
    {"network_create_server", 3, nullptr},
    {"network_create_server_raw", 3, nullptr},
    {"network_connect", 3, nullptr},
    {"network_connect_raw", 3, nullptr},
    {"network_send_packet", 3, nullptr},
    {"network_send_raw", 3, nullptr},
    {"network_send_broadcast", 4, nullptr},
    {"network_send_udp", 5, nullptr},
    {"network_send_udp_raw", 5, nullptr},
    {"network_resolve", 1, nullptr},
    {"network_receive_packet", 3, nullptr},
    {"network_destroy", 1, nullptr},
    {"network_set_timeout", 3, nullptr},
    {"network_set_config", 2, nullptr},
};

}  // namespace

void InitNetworkingFunctions() { Code_Function_AddRows(kNetworkRows); }

void Network_InstallBuiltins() { Builtin_SetGroupRegistrar(BUILTIN_SLOT_NETWORKING, &InitNetworkingFunctions); }
