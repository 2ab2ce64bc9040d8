// The "Networking.." group: sockets, servers, sends and the settings of the
// socket layer. Received packets and connections reach game code as
// Networking events (net/Network_Manager.h).
#include "net/Function_Network.h"

#include <cstring>
#include <string>

#include "builtins/Builtin_Groups.h"
#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "foundation/Console.h"
#include "net/Network_Manager.h"
#include "net/Network_State.h"
#include "net/Server_Class.h"
#include "net/Socket_Class.h"
#include "script/Builtin_Checks.h"
#include "script/Code_Error.h"
#include "world/services/Network_Services.h"

namespace {

constexpr int kMaxServerClients = 1014;

void Report(const char* message) { Code_ReportRuntimeError(message, false); }

// The bytes of the buffer that a send may use: the size limited to the
// buffer's own.
int SendSize(const IBuffer* buffer, int size) {
    // A negative size becomes 0, and one past the end is cut: 250 asked of a 100 byte buffer gives
    // 100. The buffer is read without a null test, so callers must check it first.
    if (size < 0) return 0;
    return size > buffer->GetSize() ? buffer->GetSize() : size;
}

// Shared by both socket builtins, which store -1 in the result beforehand. That value stands if no
// slot is left, and the port counts only when bindPort is true.
void CreateSocket(SValue* result, int type, bool bindPort, int port) {
    // Winsock must be started before the handle is created or bound further down.
    Net_StartWinsock();
    if (type == NETWORK_SOCKET_BLUETOOTH) DebugConsole->Output("Error: Bluetooth not yet implemented\n");
    const int id = Networking_AllocSocket();
    if (id < 0) {
        Report("Cannot allocate any more sockets");
        return;
    }
    auto* socket = new zrSocket(type);
    socket->m_Id = id;
    socket->SetReceiveCapacity(65536);
    Networking_Slot(id)->socket = socket;
    // A UDP socket, or one given a port, needs its system handle now. Any other type without a
    // port gets none here. Binding needs a handle, so it is tried only when CreateHandle answers
    // 0.
    if (type == NETWORK_SOCKET_UDP || bindPort) {
        if (socket->CreateHandle() != 0)
            Winsock_PrintError();
        else if (bindPort)
            socket->Bind(port);
    }
    SValue_SetReal(result, id);
}

// The raw flag is handed to the server object and changes nothing else here. Both callers store -1
// first, so every early return below answers -1.
void CreateServer(SValue* result, int argc, SValue* args, bool raw) {
    if (!Arg_Check(argc, args, "rrr")) return;
    Net_StartWinsock();
    const int type = Arg_Round(argc, args, 0);
    const int port = Arg_Round(argc, args, 1);
    const int maxClients = Arg_Round(argc, args, 2);
    // The client limits are checked before a slot is taken, so these returns have nothing to give
    // back.
    if (maxClients > kMaxServerClients) {
        char text[128];
        std::snprintf(text, sizeof text, "Maximum number of clients for server must be less than %d on this platform",
                      kMaxServerClients);
        Report(text);
        return;
    }
    if (maxClients < 1) {
        Report("Maximum number of clients for server cannot be less than 1");
        return;
    }
    if (type == NETWORK_SOCKET_BLUETOOTH) DebugConsole->Output("Error: Bluetooth not yet implemented\n");
    const int id = Networking_AllocSocket();
    if (id < 0) {
        Report("Cannot allocate anymore sockets");
        return;
    }
    auto* server = new zrServer(raw);
    // The slot is already reserved here. A failed start must delete the server and clear inUse, or
    // the slot would stay taken with nothing in it.
    if (server->Start(type, port, maxClients, false) != 0) {
        delete server;
        Networking_Slot(id)->inUse = false;
        return;
    }
    // The server learns its id and enters the slot only after it has started, so a slot never
    // points at one that failed to start.
    server->SetSlot(id);
    Networking_Slot(id)->server = server;
    SValue_SetReal(result, id);
}

// The socket of a connecting builtin's id; null (result 0) for an id that
// names no socket, with a report for a negative one.
zrSocket* ConnectingSocket(int argc, SValue* args) {
    const int id = Arg_Round(argc, args, 0);
    if (id < 0) {
        Report("Illegal socket index");
        return nullptr;
    }
    SSocketSlot* slot = Networking_Slot(id);
    // A server's id is refused because only a plain socket can connect. A slot that holds neither
    // gives a null socket, which the caller handles in the same way.
    if (slot == nullptr || slot->server != nullptr) return nullptr;
    return slot->socket;
}

WF_BUILTIN(F_NetworkCreateSocket) {
    // The failure answer is stored first, so a failed argument check or a full socket table can
    // simply return. The other builtins follow the same pattern with their own default value.
    SValue_SetReal(result, -1);
    if (!Arg_Check(argc, args, "r")) return;
    CreateSocket(result, Arg_Round(argc, args, 0), false, 0);
}

WF_BUILTIN(F_NetworkCreateSocketExt) {
    SValue_SetReal(result, -1);
    if (!Arg_Check(argc, args, "rr")) return;
    CreateSocket(result, Arg_Round(argc, args, 0), true, Arg_Round(argc, args, 1));
}

WF_BUILTIN(F_NetworkCreateServer) {
    SValue_SetReal(result, -1);
    CreateServer(result, argc, args, false);
}

WF_BUILTIN(F_NetworkCreateServerRaw) {
    SValue_SetReal(result, -1);
    CreateServer(result, argc, args, true);
}

// network_connect and network_connect_raw: the raw one gives up after the
// socket's timeout.
void Connect(SValue* result, int argc, SValue* args, bool raw) {
    SValue_SetReal(result, 0);
    // Each letter stands for one argument in order, r for a number and s for text: here the socket
    // id, the host and the port.
    if (!Arg_Check(argc, args, "rsr")) return;
    Net_StartWinsock();
    zrSocket* socket = ConnectingSocket(argc, args);
    if (socket == nullptr) return;
    SNetOperation operation;
    const char* host = Arg_Text(argc, args, 1);
    const int port = Arg_Round(argc, args, 2);
    // The socket's own return value becomes the script result, so the 0 stored at the top remains
    // only when no connection was tried.
    SValue_SetReal(result, raw ? socket->ConnectWithTimeout(host, port) : socket->Connect(host, port));
}

WF_BUILTIN(F_NetworkConnect) { Connect(result, argc, args, false); }

WF_BUILTIN(F_NetworkConnectRaw) { Connect(result, argc, args, true); }

// Both stream sends share the lookup and the size limit. Only the last call differs: SendPacket
// for the framed form, Send for the raw one.
void SendStream(SValue* result, int argc, SValue* args, bool framed) {
    SValue_SetReal(result, -1);
    if (!Arg_Check(argc, args, "rrr")) return;
    zrSocket* socket = Networking_SlotSocket(Arg_Round(argc, args, 0));
    IBuffer* buffer = Buffer_Get(Arg_Round(argc, args, 1));
    // An unknown socket or buffer gives -1 without a report, unlike the broadcast below, which
    // reports a bad buffer.
    if (socket == nullptr || buffer == nullptr) return;
    const int size = SendSize(buffer, Arg_Round(argc, args, 2));
    // Whatever the socket call returns goes to the script unchanged.
    SValue_SetReal(result,
                   framed ? socket->SendPacket(buffer->GetData(), size) : socket->Send(buffer->GetData(), size));
}

WF_BUILTIN(F_NetworkSendPacket) { SendStream(result, argc, args, true); }
WF_BUILTIN(F_NetworkSendRaw) { SendStream(result, argc, args, false); }

WF_BUILTIN(F_NetworkSendBroadcast) {
    SValue_SetReal(result, -1);
    if (!Arg_Check(argc, args, "rrrr")) return;
    Net_StartWinsock();
    zrSocket* socket = Networking_SlotSocket(Arg_Round(argc, args, 0));
    if (socket == nullptr) return;
    // The arguments are socket, port, buffer and size, so the buffer is the third one here and not
    // the second as in SendStream.
    IBuffer* buffer = Buffer_Get(Arg_Round(argc, args, 2));
    if (buffer == nullptr) {
        Report("Illegal Buffer ID");
        return;
    }
    const int size = SendSize(buffer, Arg_Round(argc, args, 3));
    const int r = socket->Broadcast(Arg_Round(argc, args, 1), buffer->GetData(), size);
    // Broadcast answers 0 for success, which is turned into the number of bytes: a 64 byte send
    // gives 64. Any other answer is passed on as it is. The size is the limited one, not the one
    // the script asked for.
    SValue_SetReal(result, r == 0 ? size : r);
}

void SendDatagram(SValue* result, int argc, SValue* args, bool framed) {
    SValue_SetReal(result, -1);
    if (!Arg_Check(argc, args, "rsrrr")) return;
    // Networking_Send receives the socket id, host, port, buffer id and size just as the script
    // gave them. Looking up the ids and limiting the size are therefore not done here, as they are
    // in SendStream.
    SValue_SetReal(result, Networking_Send(Arg_Round(argc, args, 0), Arg_Text(argc, args, 1), Arg_Round(argc, args, 2),
                                           Arg_Round(argc, args, 3), Arg_Round(argc, args, 4), framed));
}

WF_BUILTIN(F_NetworkSendUdp) { SendDatagram(result, argc, args, true); }
WF_BUILTIN(F_NetworkSendUdpRaw) { SendDatagram(result, argc, args, false); }

WF_BUILTIN(F_NetworkResolve) {
    SValue_SetString(result, "");
    if (!Arg_Check(argc, args, "s")) return;
    Net_StartWinsock();
    // The temporary string lives until the end of this statement, so its c_str pointer is valid
    // throughout the call. Do not split the two and keep only the pointer.
    SValue_SetString(result, Winsock_ResolveToText(Arg_Text(argc, args, 0)).c_str());
}

WF_BUILTIN(F_NetworkReceivePacket) {
    SValue_SetReal(result, 0);
    if (!Arg_Check(argc, args, "rrr")) return;
    if (Buffer_Get(Arg_Round(argc, args, 1)) == nullptr) Report("Illegal Buffer ID");
}

WF_BUILTIN(F_NetworkDestroy) {
    SValue_SetReal(result, -1);
    if (!Arg_Check(argc, args, "r")) return;
    Networking_DestroySocket(Arg_Round(argc, args, 0));
}

WF_BUILTIN(F_NetworkSetTimeout) {
    SValue_SetReal(result, 0);
    if (!Arg_Check(argc, args, "rrr")) return;
    zrSocket* socket = Networking_SlotSocket(Arg_Round(argc, args, 0));
    // The 0 stored above is the answer for an id without a socket.
    if (socket == nullptr) return;
    SValue_SetReal(result, socket->SetTimeouts(Arg_Round(argc, args, 1), Arg_Round(argc, args, 2)));
}

WF_BUILTIN(F_NetworkSetConfig) {
    SValue_SetReal(result, 0);
    if (argc != 2) {
        Report("Illegal argument count");
        return;
    }
    if (!Arg_IsReal(argc, args, 0) && !Arg_IsReal(argc, args, 1)) {
        Report("Illegal argument type");
        return;
    }
    const int option = Arg_Round(argc, args, 0);
    // Kept unrounded for option 1, which compares it with 0.5: a value of 0.5 leaves non-blocking
    // connects off and 0.6 turns them on. The other options round the argument themselves.
    const double value = Arg_Real(argc, args, 1);
    switch (option) {
        case 0: Net_Settings().connectTimeoutMs = Arg_Round(argc, args, 1); break;
        case 1: Net_Settings().nonBlockingConnect = value > 0.5; break;
        case 2:
        case 3:
            // For options 2 and 3 the value is a socket id, not a setting: 2 turns m_Reliable on
            // for that socket and 3 turns it off. An id without a socket changes nothing, and the
            // result stays 0.
            if (zrSocket* socket = Networking_SlotSocket(Arg_Round(argc, args, 1))) socket->m_Reliable = option == 2;
            break;
        default:
            Report("network_set_config : unknown parameter");
            // Replaces the 0 stored at the start, so a script can tell an unknown option from an
            // accepted one.
            SValue_SetReal(result, -1);
            break;
    }
}

// Every builtin of the group in registration order, which fixes their ids.
constexpr SBuiltinRow kNetworkRows[] = {
    {"network_create_socket", 1, &F_NetworkCreateSocket},
    {"network_create_socket_ext", 2, &F_NetworkCreateSocketExt},
    {"network_create_server", 3, &F_NetworkCreateServer},
    {"network_create_server_raw", 3, &F_NetworkCreateServerRaw},
    {"network_connect", 3, &F_NetworkConnect},
    {"network_connect_raw", 3, &F_NetworkConnectRaw},
    {"network_send_packet", 3, &F_NetworkSendPacket},
    {"network_send_raw", 3, &F_NetworkSendRaw},
    {"network_send_broadcast", 4, &F_NetworkSendBroadcast},
    {"network_send_udp", 5, &F_NetworkSendUdp},
    {"network_send_udp_raw", 5, &F_NetworkSendUdpRaw},
    {"network_resolve", 1, &F_NetworkResolve},
    {"network_receive_packet", 3, &F_NetworkReceivePacket},
    {"network_destroy", 1, &F_NetworkDestroy},
    {"network_set_timeout", 3, &F_NetworkSetTimeout},
    {"network_set_config", 2, &F_NetworkSetConfig},
};

}  // namespace

void CNetworkServices::Poll() { Networking_Process(); }
void CNetworkServices::Shutdown() { Networking_Shutdown(); }

void InitNetworkingFunctions() {
    // Shuts the network layer down before the rows are added, so that registering the group again
    // does not carry over sockets from before. The shutdown must therefore cope with having
    // nothing open.
    Networking_Shutdown();
    Code_Function_AddRows(kNetworkRows);
}

// Must run before the builtin groups are registered. It only hands over the registrar, and the
// rows are added when InitNetworkingFunctions is called.
void Network_InstallBuiltins() {
    Builtin_SetGroupRegistrar(BUILTIN_SLOT_NETWORKING, &InitNetworkingFunctions);
    // The installed object is part of g_NetState, which must live for as long as the service can
    // be called.
    g_NetworkServices.Install(&g_NetState.services);
}
