/*
 * Hands out numbered slots for sockets and servers, polls them, sends through them and turns what
 * happens on them into events for game code. Everything works on the one g_NetState. Code that may
 * run events holds an SNetOperation, and while one is alive Networking_DestroySocket only marks a
 * slot; the outermost destructor then releases the marked slots through DestroyNow. Pointers taken
 * before an event therefore stay allocated during it, but the slot has to be looked up again
 * afterwards to learn whether it is still wanted.
 */
#include "net/Network_Manager.h"

#include <algorithm>
#include <vector>

#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "net/Network_Reliable.h"
#include "net/Network_State.h"
#include "net/Server_Class.h"
#include "net/Socket_Class.h"
#include "world/async/Async_Requests.h"

SNetState g_NetState;

namespace {

// Checks the range only, so free and doomed slots are returned too; Networking_Slot adds those
// checks.
SSocketSlot* RawSlot(int id) { return id >= 0 && id < kNetSocketSlots ? &g_NetState.slots[id] : nullptr; }

// Releases the slot at once, so no caller up the stack may still be using its socket or server.
// The server goes first, then the socket, and last the reliable layer's records under this id,
// which the next owner of the id must not inherit.
void DestroyNow(int id) {
    SSocketSlot& slot = g_NetState.slots[id];
    slot.inUse = slot.serverClient = slot.doomed = false;
    if (slot.server != nullptr) {
        // Its clients stay in their slots as ordinary sockets.
        for (SSocketSlot& other : g_NetState.slots)
            if (other.serverClient && other.socket != nullptr && slot.server->RemoveClient(other.socket))
                other.serverClient = false;
        delete slot.server;
        slot.server = nullptr;
    }
    if (slot.socket != nullptr) {
        // Servers hold pointers to their clients, so each one has to drop this socket before it is
        // deleted.
        for (SSocketSlot& other : g_NetState.slots)
            if (other.server != nullptr) other.server->RemoveClient(slot.socket);
        slot.socket->Shutdown();
        slot.socket->m_ServerHandshake = 3;
        delete slot.socket;
        slot.socket = nullptr;
    }
    Reliable_ForgetSocket(id);
}

void PutCommon(int map, int type) { DS_Map_PutReal(map, "type", type); }

void RunEvent(int map) {
    // Held here as well, so that a destroy made by the event's code is deferred even when the
    // caller has no operation of its own.
    SNetOperation operation;
    Async_PerformEvent(ASYNC_EVENT_NETWORKING, SAsyncPayload{map, -1});
}

}  // namespace

SNetOperation::SNetOperation() { ++g_NetState.operationDepth; }

SNetOperation::~SNetOperation() {
    // A nested operation ends here without releasing anything, because code further up the stack
    // may still be using a doomed slot.
    if (--g_NetState.operationDepth > 0 || !g_NetState.pendingDestroys) return;
    g_NetState.pendingDestroys = false;
    ++g_NetState.operationDepth;  // destroying runs no event, but keep the flag honest
    for (int id = 0; id < kNetSocketSlots; ++id)
        if (g_NetState.slots[id].doomed) DestroyNow(id);
    --g_NetState.operationDepth;
}

SSocketSlot* Networking_Slot(int id) {
    SSocketSlot* slot = RawSlot(id);
    return slot != nullptr && slot->inUse && !slot->doomed ? slot : nullptr;
}

zrSocket* Networking_SlotSocket(int id) {
    SSocketSlot* slot = Networking_Slot(id);
    if (slot == nullptr) return nullptr;
    if (slot->socket != nullptr) return slot->socket;
    return slot->server != nullptr ? slot->server->m_Listen : nullptr;
}

// Reads the socket itself, so it relies on the deferred release keeping the object allocated. A
// socket without an id, or one its slot does not hold, answers false.
bool Networking_SocketGone(const zrSocket* socket) {
    if (socket->m_Id < 0) return false;
    const SSocketSlot* slot = RawSlot(socket->m_Id);
    if (slot == nullptr) return false;
    if (slot->socket == socket || (slot->server != nullptr && slot->server->m_Listen == socket))
        return !slot->inUse || slot->doomed;
    return false;
}

int Networking_AllocSocket() {
    for (int id = 0; id < kNetSocketSlots; ++id) {
        SSocketSlot& slot = g_NetState.slots[id];
        // A doomed slot still counts as in use, so its id is not handed out again before it has
        // been released.
        if (slot.inUse) continue;
        slot = SSocketSlot{};
        slot.inUse = true;
        // Keeps one past the highest id: handing out id 5 gives 6, and the polls then visit 0 to
        // 5.
        g_NetState.slotsTop = std::max(g_NetState.slotsTop, id + 1);
        return id;
    }
    return -1;
}

// Releases at once even while an operation runs, unlike Networking_DestroySocket, so the caller
// must not touch the socket afterwards. The pointer must not be null, since slots without a socket
// hold null too.
int Networking_FreeSocket(zrSocket* socket) {
    for (int id = 0; id < kNetSocketSlots; ++id) {
        SSocketSlot& slot = g_NetState.slots[id];
        if (slot.socket != socket) continue;
        slot.inUse = slot.serverClient = slot.doomed = false;
        delete slot.socket;
        slot.socket = nullptr;
        delete slot.server;
        slot.server = nullptr;
        Reliable_ForgetSocket(id);
        return id;
    }
    return -1;
}

void Networking_DestroySocket(int id) {
    // A slot already doomed comes back as null, so destroying it twice does nothing more.
    SSocketSlot* slot = Networking_Slot(id);
    if (slot == nullptr) return;
    if (g_NetState.operationDepth > 0) {
        slot->doomed = true;
        g_NetState.pendingDestroys = true;
        return;
    }
    DestroyNow(id);
}

void Networking_Shutdown() {
    // Tests inUse directly, because Networking_Slot would pass over the doomed slots and leave
    // them unreleased.
    for (int id = 0; id < kNetSocketSlots; ++id)
        if (g_NetState.slots[id].inUse) DestroyNow(id);
    g_NetState.pendingDestroys = false;
    g_NetState.slotsTop = 0;
}

void Networking_Process() {
    // Covers the whole pass including Reliable_Process, so doomed slots are released only after
    // the last use of the table here.
    SNetOperation operation;
    // The top is read afresh each time round: a slot handed out during the
    // pass (a server's new client) is still reached in it.
    for (int id = 0; id < g_NetState.slotsTop; ++id) {
        SSocketSlot* slot = Networking_Slot(id);
        if (slot == nullptr) continue;
        if (zrSocket* socket = slot->socket) {
            socket->PollConnect();
            // An event run by the poll may have destroyed this slot, so slot and socket are
            // compared again before going on.
            if (Networking_Slot(id) != slot || slot->socket != socket) continue;
        }
        if (slot->server != nullptr) {
            slot->server->Process();
            continue;
        }
        zrSocket* socket = slot->socket;
        if (socket == nullptr || socket->m_Receive.empty() || slot->serverClient || socket->m_Connecting ||
            socket->m_HandshakePending)
            continue;
        if (socket->m_Type == NETWORK_SOCKET_TCP) {
            // A broken stream closes the socket, but the slot is not released here.
            if (socket->ReceiveTCP(nullptr) == NET_RECEIVE_BROKEN) socket->Shutdown();
        } else if (socket->m_Type == NETWORK_SOCKET_UDP) {
            socket->ReceiveUDP();
        }
    }
    // Runs after the reads, so a packet acknowledged by then has already left the queue and is not
    // picked for resending.
    Reliable_Process();
}

void Networking_ProcessServers() {
    SNetOperation operation;
    for (int id = 0; id < g_NetState.slotsTop; ++id)
        if (SSocketSlot* slot = Networking_Slot(id); slot != nullptr && slot->server != nullptr)
            slot->server->Process();
}

double Networking_Send(int id, const char* host, int port, int bufferId, int size, bool framed) {
    zrSocket* socket = Networking_SlotSocket(id);
    IBuffer* buffer = Buffer_Get(bufferId);
    if (socket == nullptr || buffer == nullptr) return -1;
    // Keeps the read inside the buffer: with 200 bytes in it, a size of 500 becomes 200 and -5
    // becomes 0.
    size = std::clamp(size, 0, buffer->GetSize());
    if (framed && socket->m_Reliable) return Reliable_Send(id, host, port, buffer->GetData(), size);
    return socket->SendTo(host, port, buffer->GetData(), size, framed);
}

int Networking_SendBytes(int id, const char* host, int port, const uint8_t* data, int size) {
    zrSocket* socket = Networking_SlotSocket(id);
    if (socket == nullptr) return -1;
    // Goes out unframed and straight to the socket: the datagram already has its header, and going
    // through Networking_Send's reliable branch would queue it a second time.
    return socket->SendTo(host, port, data, size, false);
}

int Networking_ResetEventMap() {
    SNetState& net = g_NetState;
    // The id alone is not enough, as it may name another map by now; only the same object under
    // the same id is emptied and used again.
    if (net.eventMap >= 0 && net.eventMapObject != nullptr && DS_GetMap(net.eventMap) == net.eventMapObject) {
        DS_Map_Clear(net.eventMap);
        return net.eventMap;
    }
    net.eventMap = DS_Map_Create();
    net.eventMapObject = DS_GetMap(net.eventMap);
    return net.eventMap;
}

void Networking_FireConnectEvent(int serverId, int socketId, int port, const char* ip, bool connected) {
    const int map = Networking_ResetEventMap();
    PutCommon(map, connected ? NETWORK_EVENT_CONNECT : NETWORK_EVENT_DISCONNECT);
    DS_Map_PutReal(map, "id", serverId);
    DS_Map_PutReal(map, "socket", socketId);
    DS_Map_PutReal(map, "port", port);
    DS_Map_PutString(map, "ip", ip);
    RunEvent(map);
}

void Networking_FireDataEvent(int socketId, int bufferId, int size) {
    // Uses RawSlot so that a socket already doomed still reports its IP and port.
    const SSocketSlot* slot = RawSlot(socketId);
    const zrSocket* from = nullptr;
    if (slot != nullptr)
        from = slot->socket != nullptr ? slot->socket : (slot->server != nullptr ? slot->server->m_Listen : nullptr);
    const int map = Networking_ResetEventMap();
    PutCommon(map, NETWORK_EVENT_DATA);
    DS_Map_PutReal(map, "id", socketId);
    DS_Map_PutReal(map, "buffer", bufferId);
    DS_Map_PutReal(map, "size", size);
    DS_Map_PutString(map, "ip", from != nullptr ? from->m_IP : "");
    DS_Map_PutReal(map, "port", from != nullptr ? from->m_Port : 0);
    RunEvent(map);
}

void Networking_FireConnectResultEvent(int socketId, bool succeeded) {
    // As for data events, a doomed socket is still described; a slot without a socket gives an
    // empty IP and port 0.
    const SSocketSlot* slot = RawSlot(socketId);
    const zrSocket* socket = slot != nullptr ? slot->socket : nullptr;
    const int map = Networking_ResetEventMap();
    PutCommon(map, NETWORK_EVENT_CONNECT_RESULT);
    DS_Map_PutReal(map, "socket", socketId);
    DS_Map_PutReal(map, "succeeded", succeeded ? 1 : 0);
    DS_Map_PutString(map, "ip", socket != nullptr ? socket->m_IP : "");
    DS_Map_PutReal(map, "port", socket != nullptr ? socket->m_Port : 0);
    RunEvent(map);
}
