// zrServer: a TCP or UDP server on one port. It watches its listening socket
// and its clients, accepts clients up to its maximum (refusing the rest with
// "WF:BYE"), greets framed clients and checks their answer, drops clients
// that do not answer in time or break the framing, and hands their packets
// to game code as Networking events.
//
// A game client lives in a slot of the socket table marked as a server's
// client; the slot owns it. A debugger-link client has no slot and belongs
// to the server.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "net/Socket_Class.h"

// How long a greeted client may take to answer.
constexpr int64_t kNetHandshakeTimeoutUs = 10 * 1000000;

// The sockets a server watches: the listening socket first, then its clients.
struct SSocketSet {
    static constexpr int kCapacity = 1024;
    std::vector<zrSocket*> sockets;
    int Add(zrSocket* socket);      // 0, or -1 when full
    bool Remove(zrSocket* socket);  // true when it was there
};

class zrServer {
public:
    explicit zrServer(bool raw);
    ~zrServer();
    zrServer(const zrServer&) = delete;
    zrServer& operator=(const zrServer&) = delete;

    int Start(int type, int port, int maxClients, bool debugLink);
    void SetSlot(int id);
    void Process();
    // One complete packet of a client; false when the client was released
    // (or destroyed by game code) and must not be used any more.
    bool HandlePacket(zrSocket* client, const uint8_t* data, int size);
    bool RemoveClient(zrSocket* client);

    zrSocket* m_Listen = nullptr;
    SSocketSet m_Watched;
    std::vector<uint8_t> m_ReceiveBuffer;
    int m_Id = -1;
    bool m_Raw;
    int m_Type = 0;
    int m_MaxClients = 1014;
    int m_ClientCount = 0;

private:
    void ProcessTCP();
    void ProcessUDP();
    void AcceptClient();
    void Refuse(zrSocket* client);
    // Closes a client without an event (a failed or late handshake, a
    // broken frame) and releases it with its slot.
    void Drop(zrSocket* client);
    void Disconnected(zrSocket* client);
    bool Gone() const;
};
