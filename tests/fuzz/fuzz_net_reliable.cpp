// Fuzz target of reliable UDP: the input is a list of operations on one
// socket of the table in reliable mode and four loopback peers that speak
// the protocol (their datagrams carry correct checksums, so the fuzzer
// reaches the sequence and acknowledgement logic): a peer sends data or an
// acknowledgement list with a chosen sequence number (near 0 or near the
// wrap), or damaged and raw bytes; the game sends data to a peer; the clock
// moves on. Limits are lowered so that forgetting senders and the total
// bound come into play. A model of the duplicate check says which data
// packets must reach game code; every acknowledgement a peer gets names only
// numbers it sent, and at the end every number a remembered peer sent has
// been acknowledged; what waits stays within its bounds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "../support/Async_Watch.h"
#include "Fuzz_Console.h"
#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "foundation/CRC32.h"
#include "foundation/Console.h"
#include "foundation/Timing.h"
#include "net/Network_Manager.h"
#include "net/Network_Reliable.h"
#include "net/Socket_Class.h"
#include "world/async/Async_Requests.h"

namespace {

constexpr int kPeers = 4;
constexpr SReliableLimits kLimits{3, 64, 8192};
constexpr int kRingSize = 255;

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

std::string Datagram(uint32_t kind, uint32_t sequence, const std::string& body) {
    std::string d(12, '\0');
    Net_WriteU32(reinterpret_cast<uint8_t*>(d.data()) + 4, kind);
    Net_WriteU32(reinterpret_cast<uint8_t*>(d.data()) + 8, sequence);
    d += body;
    Net_WriteU32(reinterpret_cast<uint8_t*>(d.data()), CRC32_Buffer(d.data() + 4, d.size() - 4));
    return d;
}

struct SPeer {
    int fd = -1;
    int port = 0;
    // The model of the receiver's memory of this peer.
    bool remembered = false;
    std::deque<uint32_t> last;           // the sequence numbers it remembers, oldest first
    std::set<uint32_t> sinceRemembered;  // what the peer sent since it was last remembered
    std::set<uint32_t> everSent;
    std::set<uint32_t> acknowledged;
    std::vector<uint32_t> received;  // the sequence numbers of what the game sent it
    uint32_t listSequence = 0;
};

SPeer g_peers[kPeers];
std::deque<int> g_order;  // the remembered peers, oldest first
int g_receiverId = -1;
int64_t g_delivered = 0;

void OpenPeers() {
    static bool open = false;
    if (open) return;
    open = true;
    for (SPeer& p : g_peers) {
        p.fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Loopback(0);
        bind(p.fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        socklen_t length = sizeof a;
        getsockname(p.fd, reinterpret_cast<sockaddr*>(&a), &length);
        p.port = ntohs(a.sin_port);
    }
}

// Reads what came to the peer: the game's data and the receiver's lists.
void ReadPeer(SPeer& p) {
    for (;;) {
        uint8_t buffer[70000];
        const ssize_t n = recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) return;
        if (n < 12) continue;
        p.received.push_back(Net_ReadU32(buffer + 8));
        if (buffer[4] != RELIABLE_ACKS) continue;
        for (ssize_t at = 12; at + 4 <= n; at += 4) {
            const uint32_t number = Net_ReadU32(buffer + at);
            if (p.everSent.count(number) == 0) std::abort();  // acknowledged a number never sent
            p.acknowledged.insert(number);
        }
    }
}

void CheckBounds() {
    const SReliableStats s = Reliable_Stats();
    if (s.queued > kLimits.totalPackets || s.queuedBytes > kLimits.totalBytes || s.peers > kLimits.peers ||
        s.queuedLists > s.queued)
        std::abort();
}

// The peer's datagram with a sequence number, through the model of the
// duplicate check: true when it is new to the receiver.
bool ModelReceive(int k, uint32_t sequence) {
    SPeer& p = g_peers[k];
    if (!p.remembered) {
        if (int(g_order.size()) >= kLimits.peers) {
            SPeer& old = g_peers[g_order.front()];
            old.remembered = false;
            old.last.clear();
            old.sinceRemembered.clear();
            g_order.pop_front();
        }
        p.remembered = true;
        g_order.push_back(k);
    }
    p.sinceRemembered.insert(sequence);
    if (std::find(p.last.begin(), p.last.end(), sequence) != p.last.end()) return false;
    p.last.push_back(sequence);
    if (p.last.size() > size_t(kRingSize)) p.last.pop_front();
    return true;
}

void SendFromPeer(int k, const std::string& bytes) {
    const sockaddr_in to = Loopback(WS_LocalPort(Networking_SlotSocket(g_receiverId)->m_Handle));
    sendto(g_peers[k].fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// Takes what the peer sent and checks what reached game code.
void Take(int64_t expectedDelivered) {
    Networking_Process();
    if (g_delivered != expectedDelivered) std::abort();
    CheckBounds();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SSilentConsole silent;
    DebugConsole = &silent;

    static wftest::AsyncWatch* watch = new wftest::AsyncWatch([](const wftest::SAsyncDelivery& d) {
        if (d.subtype == ASYNC_EVENT_NETWORKING) ++g_delivered;
    });
    (void)watch;
    static const bool clock = (Timing_SetFakeClock(true), true);
    (void)clock;
    Net_StartWinsock();
    OpenPeers();
    Reliable_Reset();
    Reliable_Limits() = kLimits;
    for (SPeer& p : g_peers) {
        ReadPeer(p);  // leftovers of the last input
        p.remembered = false;
        p.last.clear();
        p.sinceRemembered.clear();
        p.everSent.clear();
        p.acknowledged.clear();
        p.received.clear();
        p.listSequence = 0x10000;
    }
    g_order.clear();
    g_delivered = 0;

    g_receiverId = Networking_AllocSocket();
    auto* socket = new zrSocket(NETWORK_SOCKET_UDP);
    socket->m_Id = g_receiverId;
    socket->SetReceiveCapacity(4096);
    Networking_Slot(g_receiverId)->socket = socket;
    if (socket->CreateHandle() != 0 || socket->Bind(0) != 0) {
        Networking_Shutdown();
        return 0;
    }
    socket->m_Reliable = true;

    int64_t expected = 0;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    int operations = 0;
    while (at < size && operations++ < 400) {
        const uint8_t op = next();
        const int k = (op >> 3) % kPeers;
        SPeer& p = g_peers[k];
        switch (op & 7) {
            case 0:
            case 1: {  // data with a sequence number near 0 or near the wrap
                const uint8_t b = next();
                const uint32_t sequence = (b & 0x80) != 0 ? 0xFFFFFF80u + (b & 0x7F) : uint32_t(b & 0x7F);
                const std::string body(next() % 16, char('a' + k));
                p.everSent.insert(sequence);
                SendFromPeer(k, Datagram(RELIABLE_DATA, sequence, body));
                if (ModelReceive(k, sequence)) ++expected;
                Take(expected);
                break;
            }
            case 2: {  // an acknowledgement list of what the game sent the peer
                std::string list;
                for (int n = next() % 8; n > 0; --n) {
                    const uint8_t pick = next();
                    const uint32_t number = p.received.empty() ? pick : p.received[pick % p.received.size()];
                    list += std::string(4, '\0');
                    Net_WriteU32(reinterpret_cast<uint8_t*>(list.data()) + list.size() - 4, number);
                }
                const uint32_t sequence = (next() & 1) != 0 ? p.listSequence++ : p.listSequence - 1;
                p.everSent.insert(sequence);
                SendFromPeer(k, Datagram(RELIABLE_ACKS, sequence, list));
                ModelReceive(k, sequence);
                Take(expected);
                break;
            }
            case 3: {  // the game sends the peer data
                const std::string body(size_t(next()) + 1, 'g');
                const int buffer = Buffer_Create(int64_t(body.size()), 0, 1);
                std::memcpy(Buffer_Get(buffer)->GetData(), body.data(), body.size());
                const double r = Networking_Send(g_receiverId, "127.0.0.1", p.port, buffer, int(body.size()), true);
                Buffer_Delete(buffer);
                if (r != double(body.size()) && r != kReliableQueueFull) std::abort();
                CheckBounds();
                break;
            }
            case 4:
            case 7: {  // time passes: acknowledgements and resends come due
                Timing_Wait(int64_t(next()) * ((op & 7) == 7 ? 20000 : 2000) + 1000);
                Take(expected);
                for (SPeer& q : g_peers) ReadPeer(q);
                break;
            }
            case 5: {  // raw bytes
                std::string bytes;
                for (int n = next() % 24; n > 0; --n) bytes += char(next());
                // Never a correct checksum: the model covers the packets above.
                if (bytes.size() >= 4 &&
                    (bytes.size() < 8 || CRC32_Buffer(bytes.data() + 4, bytes.size() - 4) ==
                                             Net_ReadU32(reinterpret_cast<const uint8_t*>(bytes.data()))))
                    bytes[0] = char(bytes[0] ^ 0x55);
                SendFromPeer(k, bytes);
                Take(expected);
                break;
            }
            case 6: {  // a damaged data packet: dropped
                std::string bytes = Datagram(RELIABLE_DATA, next(), "damaged");
                bytes[size_t(next()) % bytes.size()] ^= char(1 << (next() % 8));
                SendFromPeer(k, bytes);
                Take(expected);
                break;
            }
        }
    }
    // A last round of acknowledgements: every number a remembered peer sent
    // has been acknowledged once at least.
    Timing_Wait(1100000);
    Take(expected);
    for (SPeer& p : g_peers) {
        ReadPeer(p);
        if (!p.remembered) continue;
        for (const uint32_t number : p.sinceRemembered)
            if (p.acknowledged.count(number) == 0) std::abort();
    }
    Networking_Shutdown();
    Reliable_Reset();
    Reliable_Limits() = SReliableLimits{};
    if (Buffer_Get(0) != nullptr) std::abort();  // every event's buffer was deleted
    Buffer_Table_Reset();
    return 0;
}
