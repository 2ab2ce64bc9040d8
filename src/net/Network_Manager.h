// The socket table by which game code names its sockets and servers, the
// per-step poll and the Networking events.
//
// A Networking event is not queued: it runs at once, inside the poll or the
// builtin that caused it, on every instance that has the asynchronous
// Networking event, with one ds_map that lives for the whole run and is
// emptied before each event. A slot destroyed while an event runs keeps its
// id until the outermost network operation ends (SNetOperation), then is
// released; the sockets that were busy with it stop using it at once.
//
// Main thread only.
#pragma once

#include <cstdint>

class zrSocket;
class zrServer;

constexpr int kNetSocketSlots = 1024;

enum NetworkEventType : int32_t {
    NETWORK_EVENT_CONNECT = 1,
    NETWORK_EVENT_DISCONNECT = 2,
    NETWORK_EVENT_DATA = 3,
    NETWORK_EVENT_CONNECT_RESULT = 4,
};

struct SSocketSlot {
    bool inUse = false;
    bool serverClient = false;  // a connection accepted by a server of the table
    bool doomed = false;        // destroyed during an event; released when the operation ends
    zrSocket* socket = nullptr;
    zrServer* server = nullptr;
};

// The slot of the id when it is in use and not destroyed, else null.
SSocketSlot* Networking_Slot(int id);
// The socket that sends and receives for the slot: its socket, or its
// server's listening socket.
zrSocket* Networking_SlotSocket(int id);

// The lowest free slot, marked in use and empty; -1 when all are in use.
int Networking_AllocSocket();
// Releases the slot that holds the socket (closing and deleting it and the
// slot's server); the slot, or -1.
int Networking_FreeSocket(zrSocket* socket);
void Networking_DestroySocket(int id);
// Destroys every slot (shut-down and tests); the event map is kept.
void Networking_Shutdown();

// The per-step poll, and the servers alone (while a blocking connect waits).
void Networking_Process();
void Networking_ProcessServers();

// A framed or raw datagram from the slot's socket (reliable when framed and
// the socket is in reliable mode): the bytes sent, -1 for a missing socket
// or buffer, or a negative error.
double Networking_Send(int id, const char* host, int port, int bufferId, int size, bool framed);
// The same from bytes in memory, for the reliable layer.
int Networking_SendBytes(int id, const char* host, int port, const uint8_t* data, int size);

void Networking_FireConnectEvent(int serverId, int socketId, int port, const char* ip, bool connected);
void Networking_FireDataEvent(int socketId, int bufferId, int size);
void Networking_FireConnectResultEvent(int socketId, bool succeeded);
// Creates or empties the event map; its id.
int Networking_ResetEventMap();

// True while the slot of the socket was destroyed by game code during an
// event (the socket must not be used any more).
bool Networking_SocketGone(const zrSocket* socket);

// Brackets a network operation that may run Networking events: destroys
// that game code asked for meanwhile are carried out when the outermost one
// ends.
struct SNetOperation {
    SNetOperation();
    ~SNetOperation();
    SNetOperation(const SNetOperation&) = delete;
    SNetOperation& operator=(const SNetOperation&) = delete;
};
