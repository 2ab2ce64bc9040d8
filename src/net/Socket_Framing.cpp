// zrSocket's packets: framed sends, the assembly of received TCP bytes into
// packets, datagrams, the delivery of each packet to game code, and the
// client side of the connection handshake (blocking and per step).
#include <algorithm>
#include <chrono>
#include <cstring>

#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "foundation/Console.h"
#include "foundation/Run_CommandLine.h"
#include "foundation/Timing.h"
#include "net/Network_Manager.h"
#include "net/Network_Reliable.h"
#include "net/Server_Class.h"
#include "net/Socket_Class.h"

namespace {

bool NetworkDebug() { return CommandLineOption().networkDebug; }

void WriteHeader(uint8_t* p, uint32_t payload) {
    Net_WriteU32(p, kNetFrameMagic);
    Net_WriteU32(p + 4, kNetHeaderSize);
    Net_WriteU32(p + 8, payload);
}

int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The most datagrams one poll takes from one socket.
constexpr int kNetPollDatagramBudget = 256;

}  // namespace

int zrSocket::SendPacket(const void* data, int size) {
    if (size < 0) return -1;
    if (NetworkDebug()) {
        DebugConsole->Output("WRI : \n");
        Net_HexDump(static_cast<const uint8_t*>(data), size);
    }
    m_SendBlock.resize(static_cast<size_t>(size) + kNetHeaderSize);
    WriteHeader(m_SendBlock.data(), static_cast<uint32_t>(size));
    if (size > 0) std::memcpy(m_SendBlock.data() + kNetHeaderSize, data, static_cast<size_t>(size));
    return Send(m_SendBlock.data(), static_cast<int>(m_SendBlock.size()));
}

int zrSocket::SendTo(const char* host, int port, const void* data, int size, bool framed) {
    if (!framed) {
        const int r = SendToAddress(host, port, data, size);
        return r != 0 ? r : size;
    }
    std::vector<uint8_t> block(static_cast<size_t>(size) + kNetHeaderSize);
    WriteHeader(block.data(), static_cast<uint32_t>(size));
    if (size > 0) std::memcpy(block.data() + kNetHeaderSize, data, static_cast<size_t>(size));
    const int r = SendToAddress(host, port, block.data(), static_cast<int>(block.size()));
    return r != 0 ? r : static_cast<int>(block.size());
}

namespace {

// True when the bytes may be the start of a header the connection reads:
// a frame header, or on the debugger link a request header.
bool MayBeginHeader(const uint8_t* p, int64_t have, bool debugLink) {
    auto matches = [&](uint32_t magic, uint32_t second) {
        uint8_t pattern[8];
        Net_WriteU32(pattern, magic);
        Net_WriteU32(pattern + 4, second);
        return std::memcmp(p, pattern, size_t(std::min<int64_t>(have, 8))) == 0;
    };
    return matches(kNetFrameMagic, kNetHeaderSize) || (debugLink && matches(kNetDebugMagic, 44));
}

}  // namespace

// Hands on the packets complete at the front of the receive buffer, each
// counted as consumed before it is handed on (game code run by the
// delivery may end the server, and the socket then goes on alone from the
// next byte). Bytes without a recognised header are handed on in the last
// pass of a poll, all of them as one packet.
int zrSocket::ParseReceived(zrServer* server, bool lastPass, int* packets) {
    while (*packets < kNetPollPacketBudget) {
        const int64_t have = m_Received - m_Consumed;
        if (have == 0) return NET_RECEIVE_READ;
        const uint8_t* p = m_Receive.data() + m_Consumed;
        // Hands one packet on; false when the socket may no longer be used
        // (a server may even have released it).
        auto deliver = [&](int64_t size) {
            m_Consumed += size;
            ++*packets;
            if (server != nullptr) return server->HandlePacket(this, p, static_cast<int>(size));
            DeliverData(static_cast<int>(size), p);
            return !Networking_SocketGone(this) && m_Handle != WS_INVALID_SOCKET;
        };
        if (server != nullptr && m_ServerHandshake == 1) {
            // The client's answer, exactly its size; what follows is framed.
            if (have < kNetAnswerSize) return NET_RECEIVE_READ;
            if (!deliver(kNetAnswerSize)) return NET_RECEIVE_GONE;
            continue;
        }
        if (m_Expected == 0) {
            // Bytes held as the start of a header that what came after them
            // no longer continues: handed on alone, and what follows is
            // read afresh (it may well be the header the peer meant).
            if (m_Held > 0 && !MayBeginHeader(p, std::min<int64_t>(have, kNetHeaderSize), m_DebugLink)) {
                const int64_t held = std::min(m_Held, have);
                m_Held = 0;
                if (!deliver(held)) return NET_RECEIVE_GONE;
                continue;
            }
            m_Held = 0;
            if (have < kNetHeaderSize) {
                // A header cut short waits for its rest on a framed
                // connection, and until the end of the poll on a raw one.
                if (MayBeginHeader(p, have, m_DebugLink) && (m_Framed || !lastPass)) {
                    if (m_Framed) m_Held = have;
                    return NET_RECEIVE_READ;
                }
                m_Expected = -1;
            } else {
                const uint32_t magic = Net_ReadU32(p), second = Net_ReadU32(p + 4), third = Net_ReadU32(p + 8);
                if (magic == kNetFrameMagic && second == kNetHeaderSize) {
                    if (third > kNetMaxPacket - kNetHeaderSize) return Broken("packet too large");
                    m_Expected = int64_t(third) + kNetHeaderSize;
                } else if (m_DebugLink && magic == kNetDebugMagic && second == 44) {
                    if (third < kNetHeaderSize || third > kNetMaxPacket) return Broken("packet too large");
                    m_Expected = third;
                } else {
                    m_Expected = -1;
                }
            }
        }
        if (m_Expected < 0) {
            if (!lastPass) return NET_RECEIVE_READ;
            m_Expected = 0;
            if (!deliver(have)) return NET_RECEIVE_GONE;
            continue;
        }
        if (have < m_Expected) return NET_RECEIVE_READ;
        const int64_t total = m_Expected;
        m_Expected = 0;
        if (!deliver(total)) return NET_RECEIVE_GONE;
    }
    return NET_RECEIVE_READ;
}

void zrSocket::CompactReceived() {
    if (m_Consumed == 0) return;
    std::memmove(m_Receive.data(), m_Receive.data() + m_Consumed, size_t(m_Received - m_Consumed));
    m_Received -= m_Consumed;
    m_Consumed = 0;
}

int zrSocket::Broken(const char* what) {
    DebugConsole->Output("Network: %s from %s, disconnecting\n", what, m_IP);
    ResetAssembly();
    ReleaseReceive(false);
    return NET_RECEIVE_BROKEN;
}

int zrSocket::ReceiveTCP(zrServer* server) {
    if (m_Handle == WS_INVALID_SOCKET) return NET_RECEIVE_NOTHING;
    if (!FlushOutgoing()) return NET_RECEIVE_NOTHING;
    CompactReceived();
    if (m_Receive.size() < 4096) m_Receive.resize(4096);
    bool any = false, closed = false;
    int64_t budget = kNetPollByteBudget;
    int packets = 0;
    // Reads in bulk and parses from memory; a packet waits across polls
    // until all of it has come. The last pass hands on bytes without a
    // header, whatever ended the reading.
    for (;;) {
        const int r = ParseReceived(server, false, &packets);
        if (r != NET_RECEIVE_READ) return r;
        CompactReceived();
        if (budget <= 0 || packets >= kNetPollPacketBudget) break;
        if (m_Received == int64_t(m_Receive.size())) {
            // Grows with the bytes that came, up to the cap of one packet
            // and as far as all connections together may hold.
            if (m_Received >= kNetMaxPacket) break;
            if (!GrowReceive(size_t(std::min<int64_t>(int64_t(m_Receive.size()) * 2, kNetMaxPacket)))) {
                if (m_Expected > 0) return Broken("packet too large");
                // Bytes without a header go on as they are; the rest waits
                // with the system until the buffers have room again.
                if (!m_ReceiveFullSaid)
                    DebugConsole->Output(
                        "Network: receive buffers are full (%lld bytes held), reading from %s:%d waits\n",
                        static_cast<long long>(Net_Stats().receiveHeld), m_IP, m_Port);
                m_ReceiveFullSaid = true;
                break;
            }
        }
        const int64_t room = std::min(int64_t(m_Receive.size()) - m_Received, budget);
        const int n = Recv(m_Receive.data() + m_Received, int(room));
        if (n <= 0) {
            closed = n == 0 || WS_LastError() != WS_EWOULDBLOCK;
            break;
        }
        any = true;
        m_Received += n;
        budget -= n;
    }
    const int r = ParseReceived(server, true, &packets);
    if (r != NET_RECEIVE_READ) return r;
    CompactReceived();
    ReleaseReceive(false);
    return any || !closed ? NET_RECEIVE_READ : NET_RECEIVE_NOTHING;
}

bool zrSocket::GrowReceive(size_t size) {
    if (size <= m_Receive.size()) return true;
    const int64_t more = int64_t(size - m_Receive.size());
    if (Net_Stats().receiveHeld + more > Net_Settings().maxReceiveTotal) return false;
    m_Receive.resize(size);
    m_ReceiveCharged += more;
    Net_Stats().receiveHeld += more;
    return true;
}

void zrSocket::ReleaseReceive(bool always) {
    if (m_ReceiveCharged == 0 || (!always && m_Received > 0)) return;
    Net_Stats().receiveHeld -= m_ReceiveCharged;
    m_ReceiveCharged = 0;
    if (!always) std::vector<uint8_t>(4096).swap(m_Receive);
}

void zrSocket::ReceiveUDP() {
    if (m_Handle == WS_INVALID_SOCKET) return;
    for (int count = 0; count < kNetPollDatagramBudget; ++count) {
        const int waiting = WS_NextDatagramSize(m_Handle);
        if (waiting < 0) return;
        if (waiting > int(m_Receive.size())) m_Receive.resize(m_Receive.size() + std::max(32768, waiting));
        if (m_Receive.empty()) m_Receive.resize(65536);
        const int n = RecvFrom(m_Receive.data(), int(m_Receive.size()));
        if (n < 0) return;
        if (n == 0) continue;  // an empty datagram carries nothing: taken and dropped
        if (m_Reliable) {
            const int start = Reliable_Receive(m_Id, m_Receive.data(), n, m_IP, m_Port);
            if (start >= 0) DeliverData(n - start, m_Receive.data() + start);
        } else {
            DeliverData(n, m_Receive.data());
        }
        if (Networking_SocketGone(this) || m_Handle == WS_INVALID_SOCKET) return;
    }
}

void zrSocket::DeliverData(int size, const uint8_t* data) {
    if (data == nullptr) data = m_Receive.data();
    if (size < 0) return;
    if (NetworkDebug()) {
        DebugConsole->Output("RCV : \n");
        Net_HexDump(data, size);
    }
    // The bytes go straight into the event's buffer (filled before game
    // code runs, which may release the receive buffer they lie in).
    const uint8_t* payload = data;
    int64_t length = size;
    if (size >= kNetHeaderSize && Net_ReadU32(payload) == kNetFrameMagic &&
        Net_ReadU32(payload + 4) == kNetHeaderSize) {
        length = std::min<int64_t>(Net_ReadU32(payload + 8), size - kNetHeaderSize);
        payload += kNetHeaderSize;
    }
    // An empty payload comes in a buffer of one zero byte with the size 0.
    const int32_t id = Buffer_Create(std::max<int64_t>(length, 1), 0, 1);
    IBuffer* buffer = Buffer_Get(id);
    if (buffer == nullptr) return;
    if (length > 0) std::memcpy(buffer->GetData(), payload, size_t(length));
    Networking_FireDataEvent(m_Id, id, int(length));
    Buffer_Delete(id);
}

int zrSocket::ReadAvailable(int count) {
    if (int(m_Receive.size()) < count) m_Receive.resize(size_t(count));
    int got = 0;
    while (got < count) {
        const int n = Recv(m_Receive.data() + got, count - got);
        if (n == 0) return got > 0 ? got : -1;  // closed
        if (n < 0) break;
        got += n;
    }
    return got;
}

// Waits for all count bytes (a stream may split them), servicing the
// game's servers meanwhile so that a game can connect to its own server.
// The count read; fewer when the time ran out or the peer closed.
int zrSocket::WaitForBytes(int ms, int count) {
    const int64_t start = WallMs();
    int got = 0;
    if (int(m_Receive.size()) < count) m_Receive.resize(size_t(count));
    for (;;) {
        const int n = Recv(m_Receive.data() + got, count - got);
        if (n == 0) return got;
        if (n > 0)
            got += n;
        else if (WS_LastError() != WS_EWOULDBLOCK)
            return got;
        if (got >= count || WallMs() - start >= ms) return got;
        Networking_ProcessServers();
        uint8_t ready = 0;
        WS_PollReadable(&m_Handle, 1, &ready, 1000);
    }
}

int zrSocket::Connect(const char* host, int port) {
    const int r = ConnectWithTimeout(host, port);
    if (r != 0) return r;
    if (m_Handle == WS_INVALID_SOCKET) return -1;
    if (Net_Settings().nonBlockingConnect) {
        m_HandshakeWanted = true;
        return 0;
    }
    ResetAssembly();
    if (WaitForBytes(5000, sizeof kNetGreeting) == int(sizeof kNetGreeting) &&
        std::memcmp(m_Receive.data(), kNetGreeting, sizeof kNetGreeting) == 0) {
        uint8_t answer[kNetAnswerSize];
        Net_WriteU32(answer, kNetClientWord1);
        Net_WriteU32(answer + 4, kNetClientWord2);
        Net_WriteU32(answer + 8, kNetAnswerSize);
        Net_WriteU32(answer + 12, 0);
        if (Send(answer, kNetAnswerSize) == kNetAnswerSize && WaitForBytes(5000, kNetAckSize) == kNetAckSize &&
            Net_ReadU32(m_Receive.data()) == kNetServerWord1 && Net_ReadU32(m_Receive.data() + 4) == kNetServerWord2 &&
            Net_ReadU32(m_Receive.data() + 8) == kNetAckSize) {
            DebugConsole->Output("Socket Connected.\n");
            m_Framed = true;
            return 0;
        }
    }
    Shutdown();
    return -1;
}

void zrSocket::PollConnect() {
    if (m_Connecting) {
        const int ready = m_Handle == WS_INVALID_SOCKET ? 0 : WS_WaitWritable(m_Handle, 0);
        if (ready > 0 && WS_SocketError(m_Handle) == 0) {
            m_Connecting = false;
            m_ConnectStart = 0;
            if (m_HandshakeWanted) {
                m_ClientHandshake = 0;
                m_HandshakePending = true;
            } else {
                Networking_FireConnectResultEvent(m_Id, true);
                if (Networking_SocketGone(this)) return;
            }
        } else if (ready > 0) {
            // Failed: reported when the time-out passes. The error is read
            // once (reading clears it), so the socket is closed now.
            if (m_Handle != WS_INVALID_SOCKET) {
                WS_Close(m_Handle);
                m_Handle = WS_INVALID_SOCKET;
            }
        }
        if (m_Connecting && Timing_Time() - m_ConnectStart > Net_Settings().connectTimeoutMs * 1000) {
            m_Connecting = false;
            m_HandshakeWanted = false;
            if (m_Handle != WS_INVALID_SOCKET) {
                WS_Close(m_Handle);
                m_Handle = WS_INVALID_SOCKET;
            }
            Networking_FireConnectResultEvent(m_Id, false);
            if (Networking_SocketGone(this)) return;
        }
    }
    if (m_HandshakePending) {
        const int step = HandshakeStep();
        if (step == 1) return;
        m_HandshakePending = false;
        m_HandshakeWanted = false;
        if (step == 0 && m_Handle != WS_INVALID_SOCKET) Shutdown();
        Networking_FireConnectResultEvent(m_Id, step == 2);
    }
}

int zrSocket::HandshakeStep() {
    const int64_t now = Timing_Time();
    const bool expired = now - m_HandshakeStart > Net_Settings().connectTimeoutMs * 1000;
    auto fail = [&]() {
        Shutdown();
        return 0;
    };
    switch (m_ClientHandshake) {
        case 0:
            m_HandshakeStart = now;
            DebugConsole->Output("handshake start %lld\n", static_cast<long long>(m_HandshakeStart));
            m_ClientHandshake = 1;
            return 1;
        case 1: {
            const int waiting = BytesAvailable();
            DebugConsole->Output("handshake wait1 peek %d\n", waiting);
            if (expired && waiting == 0) {
                DebugConsole->Output("handshake wait1 time_expired %lld %lld\n",
                                     static_cast<long long>(m_HandshakeStart), static_cast<long long>(now));
                return fail();
            }
            if (!expired && waiting < int(sizeof kNetGreeting)) {
                DebugConsole->Output("handshake wait1 %d < %d\n", waiting, int(sizeof kNetGreeting));
                return 1;
            }
            if (waiting != int(sizeof kNetGreeting)) return fail();
            const int n = ReadAvailable(sizeof kNetGreeting);
            DebugConsole->Output("handshake wait1 read %d\n", n);
            if (n != int(sizeof kNetGreeting) || std::memcmp(m_Receive.data(), kNetGreeting, sizeof kNetGreeting) != 0)
                return fail();
            uint8_t answer[kNetAnswerSize];
            Net_WriteU32(answer, kNetClientWord1);
            Net_WriteU32(answer + 4, kNetClientWord2);
            Net_WriteU32(answer + 8, kNetAnswerSize);
            Net_WriteU32(answer + 12, 0);
            if (Send(answer, kNetAnswerSize) != kNetAnswerSize) return fail();
            m_HandshakeStart = now;
            m_ClientHandshake = 3;
            return 1;
        }
        case 3: {
            const int waiting = BytesAvailable();
            DebugConsole->Output("handshake wait2 peek %d\n", waiting);
            if (waiting < kNetAckSize) return expired ? fail() : 1;
            const int n = ReadAvailable(kNetAckSize);
            if (n != kNetAckSize || Net_ReadU32(m_Receive.data()) != kNetServerWord1 ||
                Net_ReadU32(m_Receive.data() + 4) != kNetServerWord2 ||
                Net_ReadU32(m_Receive.data() + 8) != kNetAckSize)
                return fail();
            DebugConsole->Output("Socket Connected.\n");
            m_Framed = true;
            ResetAssembly();
            return 2;
        }
        default: return fail();
    }
}
