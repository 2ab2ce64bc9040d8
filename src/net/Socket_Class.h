// zrSocket: every game socket, every server's listening socket and every
// connection a server accepts. The object keeps its OS handle, its peer, the
// state of the connection handshake and of the packet being assembled, and
// the bytes still to send.
//
// Wire format of a framed packet (little-endian): magic 0xDEADC0DE, header
// size 12, payload length, then the payload. Bytes that do not begin with a
// frame header are handed on as they came, all of one poll as one packet,
// on framed and raw connections alike; on a framed connection fewer than 12
// bytes that may still become a frame header wait for the rest, and when
// the next bytes break the match the held bytes go on alone and what
// follows is read afresh. A payload
// above kNetMaxPacket breaks the connection. Peers are untrusted: every
// length is checked against the bytes received and the cap, and one poll
// reads a bounded amount.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/sockets/Socket_Winsock.h"

class zrServer;

enum NetworkSocketType : int32_t {
    NETWORK_SOCKET_TCP = 0,
    NETWORK_SOCKET_UDP = 1,
    NETWORK_SOCKET_BLUETOOTH = 2,
};

constexpr uint32_t kNetFrameMagic = 0xDEADC0DE;
constexpr uint32_t kNetDebugMagic = 0xBE11C0DE;
constexpr int kNetHeaderSize = 12;
// The largest packet a peer may send, header included.
constexpr int64_t kNetMaxPacket = 16 * 1024 * 1024;
// What one poll reads from one connection at most; the rest waits for the
// next step, so a flooding peer cannot stall the game.
constexpr int64_t kNetPollByteBudget = 1024 * 1024;
constexpr int kNetPollPacketBudget = 1024;
// The most bytes a socket keeps waiting to go out: the largest packet fits
// in an empty backlog. A send that would pass it is refused whole.
constexpr int64_t kNetMaxOutgoing = kNetMaxPacket;
// What every connection together may hold: the bytes waiting in all send
// backlogs, and the receive buffers grown for packets being assembled. A
// send past the first is refused whole as for a full backlog; a packet
// that would grow a buffer past the second breaks its connection as a
// packet too large.
constexpr int64_t kNetMaxOutgoingTotal = 64 * 1024 * 1024;
constexpr int64_t kNetMaxReceiveTotal = 64 * 1024 * 1024;

// The handshake: the server greets, the client answers, the server
// acknowledges (or refuses with kNetRefusal).
constexpr char kNetGreeting[18] = "WF:NET:HELLO:v1.0";
constexpr uint32_t kNetClientWord1 = 0xC11E7A01;
constexpr uint32_t kNetClientWord2 = 0x5EC0DE01;
constexpr uint32_t kNetServerWord1 = 0x5E7BE701;
constexpr uint32_t kNetServerWord2 = 0xACC0DE01;
constexpr int kNetAnswerSize = 16;
constexpr int kNetAckSize = 12;
constexpr char kNetRefusal[7] = "WF:BYE";

// The results of zrSocket::ReceiveTCP.
enum ENetReceive : int32_t {
    NET_RECEIVE_NOTHING = 0,  // no byte read (a readable connection: the peer closed it)
    NET_RECEIVE_READ = 1,     // bytes were read
    NET_RECEIVE_BROKEN = -1,  // the peer broke the framing; the caller drops it
    NET_RECEIVE_GONE = -2,    // the socket was released or destroyed meanwhile: leave it alone
};

// Process-wide settings of the socket layer.
struct SNetSettings {
    int lastError = 0;
    int64_t connectTimeoutMs = 50000;
    bool nonBlockingConnect = false;
    bool winsockStarted = false;
    int64_t maxOutgoingTotal = kNetMaxOutgoingTotal;  // tests lower them
    int64_t maxReceiveTotal = kNetMaxReceiveTotal;
};
SNetSettings& Net_Settings();
// Counts of the socket layer's work, for its tests.
struct SNetStats {
    int64_t outgoingMoved = 0;  // bytes of send backlogs moved or copied again within their storage
    int64_t outgoingHeld = 0;   // bytes waiting in every socket's send backlog
    int64_t receiveHeld = 0;    // bytes of receive buffers grown for packets being assembled
};
SNetStats& Net_Stats();

// The bytes a socket still has to send, in blocks of a fixed size: bytes
// are copied in once and leave from the front, so taking and sending them
// costs what they are, whatever waits behind them. Every queue's bytes are
// counted in Net_Stats().outgoingHeld.
class CNetSendQueue {
public:
    static constexpr size_t kBlock = 64 * 1024;
    CNetSendQueue() = default;
    ~CNetSendQueue() { Clear(); }
    CNetSendQueue(const CNetSendQueue&) = delete;
    CNetSendQueue& operator=(const CNetSendQueue&) = delete;
    int64_t Bytes() const { return m_bytes; }
    // The memory the blocks hold.
    int64_t Capacity() const { return int64_t(m_blocks.size() * kBlock); }
    void Append(const uint8_t* data, size_t size);
    // The bytes at the front (a part of what waits), and taking them away.
    const uint8_t* Front(size_t* size) const;
    void Consume(size_t size);
    void Clear();

private:
    std::deque<std::vector<uint8_t>> m_blocks;
    size_t m_head = 0;  // bytes of the first block already sent
    int64_t m_bytes = 0;
};
// Starts the socket layer once.
void Net_StartWinsock();
// Prints the console line of the calling thread's last socket error.
void Winsock_PrintError();
// The dotted text of a host, "" when it does not resolve.
std::string Winsock_ResolveToText(const char* host);

class zrSocket {
public:
    explicit zrSocket(int type) { Init(type); }
    ~zrSocket() {
        Close();
        ReleaseReceive(true);
    }
    zrSocket(const zrSocket&) = delete;
    zrSocket& operator=(const zrSocket&) = delete;

    // ---- The handle (socket layer)
    void Init(int type);
    int Create();        // a server's handle: non-blocking, TCP without delay and lingering
    int CreateHandle();  // a plain non-blocking handle of the socket's type
    int SetTimeouts(int receiveMs, int sendMs);
    int Bind(int port);
    int Listen(int backlog);
    WS_SOCKET Accept(SWsAddress* peer);
    int Recv(void* buffer, int size);
    int Send(const void* data, int size);  // queues what the handle does not take at once
    int RecvFrom(void* buffer, int size);  // the sender becomes the IP text and port
    int BytesAvailable() const;
    int Shutdown();
    void Close();
    int ConnectWithTimeout(const char* host, int port);
    int SendToAddress(const char* host, int port, const void* data, int size);
    int Broadcast(int port, const void* data, int size);

    // ---- Framing, handshake and receiving
    int SendPacket(const void* data, int size);
    int SendTo(const char* host, int port, const void* data, int size, bool framed);
    int ReceiveTCP(zrServer* server);
    void ReceiveUDP();
    void DeliverData(int size, const uint8_t* data);
    int Connect(const char* host, int port);
    void PollConnect();
    int HandshakeStep();
    // Sends what waits to go out; false when the connection failed.
    bool FlushOutgoing();
    int64_t OutgoingBytes() const { return m_Outgoing.Bytes(); }
    void SetReceiveCapacity(int bytes);
    // The memory the socket holds for what it receives.
    int64_t ReceiveMemory() const { return int64_t(m_Receive.capacity()); }

    WS_SOCKET m_Handle = WS_INVALID_SOCKET;
    WS_SOCKET m_BroadcastHandle = WS_INVALID_SOCKET;
    int m_Type = 0;
    SWsAddress m_PeerAddress;
    int m_ServerHandshake = 0;  // 0 none, 1 greeting sent, 2 connected, 3 closed
    bool m_DebugLink = false;
    bool m_Connecting = false;
    bool m_HandshakeWanted = false;
    bool m_HandshakePending = false;
    bool m_Reliable = false;
    // Made the handshake: only framed packets are accepted.
    bool m_Framed = false;
    int m_ClientHandshake = 0;  // 0 start, 1 greeting awaited, 3 acknowledgement awaited
    int64_t m_HandshakeStart = 0;
    int64_t m_ConnectStart = 0;
    std::vector<uint8_t> m_Receive;
    CNetSendQueue m_Outgoing;          // the send backlog
    bool m_OutgoingFull = false;       // a send was refused; said once until the backlog drains
    std::vector<uint8_t> m_SendBlock;  // one framed packet being sent
    int m_Id = -1;
    char m_IP[46] = {};
    int m_Port = 0;
    int m_ReceiveTimeout = 120;
    int m_SendTimeout = 120;
    // The packet at the front of the received bytes: 0 not read yet, -1
    // bytes without a recognised header (handed on at the end of the poll),
    // else its whole size, header included.
    int64_t m_Expected = 0;
    int64_t m_Received = 0;  // bytes held at the start of the receive buffer
    int64_t m_Consumed = 0;  // of those, the bytes already handed on
    // On a framed connection, the bytes at the front held because they may
    // begin a header (0: none); handed on alone when later bytes break it.
    int64_t m_Held = 0;
    // The bytes of the receive buffer grown for a large packet, counted in
    // Net_Stats().receiveHeld until the buffer shrinks back.
    int64_t m_ReceiveCharged = 0;
    // Reading waited for the receive total; said once for the connection.
    bool m_ReceiveFullSaid = false;

private:
    int ParseReceived(zrServer* server, bool lastPass, int* packets);
    // Drops the bytes already handed on from the front of the buffer.
    void CompactReceived();
    int Broken(const char* what);
    // Grows the receive buffer to the size when all connections together
    // may hold it; false when they may not.
    bool GrowReceive(size_t size);
    // Gives back a grown receive buffer once nothing waits in it.
    void ReleaseReceive(bool always);
    int ReadAvailable(int count);
    int WaitForBytes(int ms, int count);
    void ResetAssembly() {
        m_Expected = 0;
        m_Received = 0;
        m_Consumed = 0;
        m_Held = 0;
    }
};

// One line per 16 bytes: offset, bytes in hex, a tab, the bytes as text.
void Net_HexDump(const uint8_t* data, int size);
// Little-endian words of wire bytes.
uint32_t Net_ReadU32(const uint8_t* p);
void Net_WriteU32(uint8_t* p, uint32_t value);
