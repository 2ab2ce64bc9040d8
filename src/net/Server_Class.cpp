/*
 * Runs one listening port from repeated Process calls that poll without waiting. Over TCP, a step
 * first times out late handshakes and flushes send backlogs, then accepts a client or reads from
 * those with bytes ready; over UDP it drains datagrams from the listening socket. Received UDP
 * data goes through HandlePacket, which also finishes the greeting and passes game data on. Start
 * has to succeed before Process does anything. Game code may run inside an event and release a
 * client or the server, so the loops check for both before they go on.
 */
#include "net/Server_Class.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/Console.h"
#include "foundation/Timing.h"
#include "net/Network_Manager.h"
#include "net/Network_Reliable.h"

namespace {

// Accepted connections that go silent are found by keep-alive probes.
constexpr int kKeepAliveIdleSeconds = 30;
// A peer that vanished is given up after about 30 + 3 * 5 = 45 seconds without an answer.
constexpr int kKeepAliveIntervalSeconds = 5;
constexpr int kKeepAliveCount = 3;
// Datagrams taken in one Process call at most, so a flood cannot hold the caller; the rest wait
// for the next call.
constexpr int kUdpPollBudget = 256;

}  // namespace

// The duplicate test comes before the capacity test, so adding a watched socket again gives 0 even
// when the set is full.
int SSocketSet::Add(zrSocket* socket) {
    if (std::find(sockets.begin(), sockets.end(), socket) != sockets.end()) return 0;
    if (int(sockets.size()) >= kCapacity) return -1;
    sockets.push_back(socket);
    return 0;
}

// Erasing keeps the order of the others, so the listening socket stays first.
bool SSocketSet::Remove(zrSocket* socket) {
    const auto it = std::find(sockets.begin(), sockets.end(), socket);
    if (it == sockets.end()) return false;
    sockets.erase(it);
    return true;
}

zrServer::zrServer(bool raw) : m_ReceiveBuffer(65536), m_Raw(raw) { Net_StartWinsock(); }

zrServer::~zrServer() {
    // Debugger-link clients belong to the server; game clients to their slots.
    for (zrSocket* s : m_Watched.sockets)
        if (s != m_Listen && s->m_DebugLink) delete s;
    // The loop skips the listening socket because it can carry the debug-link mark too and would
    // be deleted twice. After a failed first Start it is null, which delete accepts.
    delete m_Listen;
}

// The new socket reaches m_Listen only after every step has succeeded; each failure deletes it
// here and returns -1 or the code of Bind or Listen.
int zrServer::Start(int type, int port, int maxClients, bool debugLink) {
    m_MaxClients = maxClients;
    m_Type = type;
    if (type != NETWORK_SOCKET_TCP && type != NETWORK_SOCKET_UDP) return -1;
    auto* listen = new zrSocket(type);
    listen->m_DebugLink = debugLink;
    listen->Create();
    // The handle is tested instead of Create's result, because Create also returns non-zero when
    // just an option or time-out could not be set.
    if (listen->m_Handle == WS_INVALID_SOCKET) {
        DebugConsole->Output("Error: Can't open main server socket\n");
        delete listen;
        return -1;
    }
    if (int r = listen->Bind(port); r != 0) {
        DebugConsole->Output("cannot bind port ");
        delete listen;
        return r;
    }
    if (type == NETWORK_SOCKET_TCP) {
        if (int r = listen->Listen(5); r != 0) {
            DebugConsole->Output("cannot listen on selected port");
            delete listen;
            return r;
        }
    } else {
        listen->SetReceiveCapacity(65536);
    }
    m_Listen = listen;
    // Port 0 lets the system choose, so the real port is read back from the handle.
    m_Listen->m_Port = port != 0 ? port : WS_LocalPort(listen->m_Handle);
    m_Watched.sockets.clear();
    m_Watched.Add(m_Listen);
    return 0;
}

// Call it after Start: the listening socket takes the id only if it exists by then.
void zrServer::SetSlot(int id) {
    m_Id = id;
    if (m_Listen != nullptr) m_Listen->m_Id = id;
}

// True once the server's slot is empty or names another server. A server without a slot (id -1)
// counts as present.
bool zrServer::Gone() const {
    if (m_Id < 0) return false;
    const SSocketSlot* slot = Networking_Slot(m_Id);
    return slot == nullptr || slot->server != this;
}

void zrServer::Process() {
    if (m_Listen == nullptr || m_Listen->m_Handle == WS_INVALID_SOCKET) return;
    if (m_Type == NETWORK_SOCKET_UDP)
        ProcessUDP();
    else
        ProcessTCP();
}

// The count falls only when the client was really in the set, so a second call for the same client
// changes nothing.
bool zrServer::RemoveClient(zrSocket* client) {
    if (client == m_Listen || !m_Watched.Remove(client)) return false;
    --m_ClientCount;
    return true;
}

// For a client that is not yet counted, watched or in a slot, so deleting it is enough. The text
// goes straight to the handle, without its closing zero, because Shutdown would discard anything
// left in the send queue.
void zrServer::Refuse(zrSocket* client) {
    DebugConsole->Output("Client Refused: %s\n", client->m_IP);
    if (WS_Send(client->m_Handle, kNetRefusal, 6) < 6) DebugConsole->Output("send error");
    client->Shutdown();
    delete client;
}

void zrServer::Drop(zrSocket* client) {
    // Leaves the watched set before the release, so no pointer to a deleted client stays behind.
    RemoveClient(client);
    client->m_ServerHandshake = 3;
    client->Shutdown();
    if (client->m_DebugLink)
        delete client;
    else
        Networking_FreeSocket(client);
}

void zrServer::Disconnected(zrSocket* client) {
    DebugConsole->Output("Client(%d) Disconnected: %s\n", client->m_DebugLink ? -1 : client->m_Id, client->m_IP);
    RemoveClient(client);
    client->Shutdown();
    // Kept before it is overwritten, since it decides about the event below: a client still at 1
    // had no connect event and gets no disconnect event.
    const int state = client->m_ServerHandshake;
    client->m_ServerHandshake = 3;
    if (client->m_DebugLink) {
        delete client;
        return;
    }
    // Copied now because the client must not be read after its slot is freed.
    const std::string ip = client->m_IP;
    const int port = client->m_Port;
    const int slot = Networking_FreeSocket(client);
    if (state >= 2) Networking_FireConnectEvent(m_Id, slot, port, ip.c_str(), false);
}

void zrServer::AcceptClient() {
    SWsAddress peer;
    const WS_SOCKET handle = m_Listen->Accept(&peer);
    if (handle == WS_INVALID_SOCKET) return;
    auto* client = new zrSocket(m_Type);
    client->m_Handle = handle;
    client->m_PeerAddress = peer;
    WS_SetNonBlocking(handle, true);
    WS_SetNoDelay(handle);
    WS_SetKeepAlive(handle, kKeepAliveIdleSeconds, kKeepAliveIntervalSeconds, kKeepAliveCount);
    client->SetReceiveCapacity(4096);
    WS_AddressText(peer, client->m_IP, sizeof client->m_IP);
    if (m_ClientCount >= m_MaxClients) {
        Refuse(client);
        return;
    }
    if (m_Listen->m_DebugLink) {
        client->m_DebugLink = true;
    } else {
        const int slot = Networking_AllocSocket();
        if (slot < 0) {
            Refuse(client);
            return;
        }
        SSocketSlot* s = Networking_Slot(slot);
        s->serverClient = true;
        s->socket = client;
        client->m_Id = slot;
    }
    // Counted and watched before the greeting goes out, because Drop undoes both through
    // RemoveClient.
    ++m_ClientCount;
    m_Watched.Add(client);
    DebugConsole->Output("Client(%d) Connected: %s\n", client->m_Id, client->m_IP);
    client->m_Port = m_Listen->m_Port;
    if (!m_Raw) {
        client->m_ServerHandshake = 1;
        client->m_HandshakeStart = Timing_Time();
        // Send returns the full size even when bytes are only queued, so any other result means
        // the greeting was refused or failed.
        if (client->Send(kNetGreeting, sizeof kNetGreeting) != int(sizeof kNetGreeting)) {
            DebugConsole->Output("send error");
            Drop(client);
        }
        return;
    }
    // Raw clients have no greeting: they start at 2, the state HandlePacket requires before it
    // delivers TCP data.
    client->m_ServerHandshake = 2;
    Networking_FireConnectEvent(m_Id, client->m_Id, client->m_Port, client->m_IP, true);
}

void zrServer::ProcessTCP() {
    // Greeted clients that never answer give their place back.
    const int64_t now = Timing_Time();
    // Walks a copy, because Drop and Disconnected erase from the watched set.
    for (zrSocket* s : std::vector<zrSocket*>(m_Watched.sockets)) {
        if (s == m_Listen) continue;
        if (s->m_ServerHandshake == 1 && now - s->m_HandshakeStart > kNetHandshakeTimeoutUs) {
            DebugConsole->Output("Client(%d) handshake timed out: %s\n", s->m_Id, s->m_IP);
            Drop(s);
            continue;
        }
        if (s->OutgoingBytes() > 0 && !s->FlushOutgoing()) Disconnected(s);
        if (Gone()) return;
    }
    // Taken after the first pass, so clients dropped there are not polled. The three arrays share
    // one index, and a client accepted below is first read in the next step.
    const std::vector<zrSocket*> ready = m_Watched.sockets;
    std::vector<WS_SOCKET> handles(ready.size());
    for (size_t i = 0; i < ready.size(); ++i) handles[i] = ready[i]->m_Handle;
    std::vector<uint8_t> readable(ready.size());
    const int n = WS_PollReadable(handles.data(), int(handles.size()), readable.data(), 0);
    if (n < 0) Winsock_PrintError();
    if (n <= 0) return;
    for (size_t i = 0; i < ready.size(); ++i) {
        if (!readable[i]) continue;
        // An event of an earlier client may have freed this one, so the pointer is looked up in
        // the watched set before anything is read through it.
        zrSocket* s = ready[i];
        if (s == m_Listen) {
            AcceptClient();
        } else if (std::find(m_Watched.sockets.begin(), m_Watched.sockets.end(), s) != m_Watched.sockets.end() &&
                   !Networking_SocketGone(s)) {
            // A readable connection that yields no bytes was closed by its peer. NET_RECEIVE_GONE
            // is left alone, as that socket is already released.
            const int r = s->ReceiveTCP(this);
            if (r == NET_RECEIVE_NOTHING || r == NET_RECEIVE_BROKEN) Disconnected(s);
        }
        if (Gone()) return;
    }
}

void zrServer::ProcessUDP() {
    uint8_t ready = 0;
    if (WS_PollReadable(&m_Listen->m_Handle, 1, &ready, 0) <= 0) return;
    for (int count = 0; count < kUdpPollBudget; ++count) {
        const int waiting = WS_NextDatagramSize(m_Listen->m_Handle);
        if (waiting < 0) return;
        // Grows by at least the waiting size, so the datagram fits: 65536 bytes with 70000 waiting
        // become 135536.
        if (waiting > int(m_ReceiveBuffer.size()))
            m_ReceiveBuffer.resize(m_ReceiveBuffer.size() + std::max(32768, waiting));
        // Also stores the sender's address and port in the listening socket, which
        // Reliable_Receive is given below.
        const int n = m_Listen->RecvFrom(m_ReceiveBuffer.data(), int(m_ReceiveBuffer.size()));
        if (n < 0) return;
        if (n == 0) continue;  // an empty datagram carries nothing: taken and dropped
        if (m_Listen->m_Reliable) {
            const int start = Reliable_Receive(m_Id, m_ReceiveBuffer.data(), n, m_Listen->m_IP, m_Listen->m_Port);
            // A negative start means there is nothing to hand on; otherwise it is the offset of
            // the payload, so 12 in a packet of 100 leaves 88 bytes.
            if (start >= 0) HandlePacket(m_Listen, m_ReceiveBuffer.data() + start, n - start);
        } else {
            HandlePacket(m_Listen, m_ReceiveBuffer.data(), n);
        }
        if (Gone()) return;
    }
}

bool zrServer::HandlePacket(zrSocket* client, const uint8_t* data, int size) {
    if (client->m_ServerHandshake == 1) {
        // The size is tested first, so the three words are read inside the packet.
        if (size >= 12 && Net_ReadU32(data) == kNetClientWord1 && Net_ReadU32(data + 4) == kNetClientWord2 &&
            Net_ReadU32(data + 8) == kNetAnswerSize) {
            uint8_t ack[kNetAckSize];
            Net_WriteU32(ack, kNetServerWord1);
            Net_WriteU32(ack + 4, kNetServerWord2);
            Net_WriteU32(ack + 8, kNetAckSize);
            client->Send(ack, kNetAckSize);
            // Set before the event fires, so game code called by it finds the client connected and
            // framed.
            client->m_ServerHandshake = 2;
            client->m_Framed = true;
            if (client->m_DebugLink) return true;
            Networking_FireConnectEvent(m_Id, client->m_Id, client->m_Port, client->m_IP, true);
            return !Networking_SocketGone(client) && !Gone();
        }
        DebugConsole->Output("ERROR: login failed\n");
        Drop(client);
        return false;
    }
    // Only TCP clients need state 2: the UDP listening socket is never greeted and stays at 0.
    if (m_Type == NETWORK_SOCKET_TCP && client->m_ServerHandshake != 2) return true;
    // Requests of the debugger link are served by the debugger, not by game events.
    if (client->m_DebugLink) return true;
    client->DeliverData(size, data);
    return !Networking_SocketGone(client) && !Gone();
}
