#include "net/Network_Reliable.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <list>
#include <string>
#include <vector>

#include "foundation/CRC32.h"
#include "foundation/Console.h"
#include "foundation/Timing.h"
#include "net/Network_Manager.h"
#include "net/Socket_Class.h"

namespace {

constexpr int kRing = 255;
// The most peers kept; the oldest is forgotten beyond it.
constexpr size_t kMaxPeers = 4096;

struct SReliablePeer {
    std::string ip;
    int port = 0;
    int socketId = -1;
    uint32_t ring[kRing] = {};
    int read = 0, write = 0;
    int64_t lastAck = 0;
};

struct SReliablePacket {
    uint32_t sequence = 0;
    std::vector<uint8_t> datagram;
    std::string ip;
    int port = 0;
    int socketId = -1;
    int64_t sent = 0;
};

struct SReliableState {
    uint32_t sequence = 1;
    std::list<SReliablePeer> peers;
    std::deque<SReliablePacket> queue;
};

SReliableState& State() {
    static SReliableState state;
    return state;
}

double SecondsSince(int64_t then) { return double(Timing_Time() - then) / 1000000.0; }

// Builds, sends and queues one datagram of the kind; the send's result.
int SendQueued(int socketId, const char* ip, int port, uint32_t kind, const uint8_t* body, int size) {
    SReliablePacket packet;
    packet.sequence = State().sequence++;
    packet.datagram.resize(size_t(size) + 12);
    uint8_t* d = packet.datagram.data();
    Net_WriteU32(d + 4, kind);
    Net_WriteU32(d + 8, packet.sequence);
    if (size > 0) std::memcpy(d + 12, body, size_t(size));
    Net_WriteU32(d, CRC32_Buffer(d + 4, packet.datagram.size() - 4));
    const int r = Networking_SendBytes(socketId, ip, port, d, int(packet.datagram.size()));
    packet.ip = ip;
    packet.port = port;
    packet.socketId = socketId;
    packet.sent = Timing_Time();
    State().queue.push_back(std::move(packet));
    return r;
}

void SendAcks(SReliablePeer& peer) {
    const int pending = peer.write - peer.read + (peer.write < peer.read ? kRing : 0);
    if (pending == 0) return;
    std::vector<uint8_t> list(size_t(pending) * 4);
    for (int i = 0, at = peer.read; i < pending; ++i, at = (at + 1) % kRing) Net_WriteU32(&list[size_t(i) * 4], peer.ring[at]);
    SendQueued(peer.socketId, peer.ip.c_str(), peer.port, RELIABLE_ACKS, list.data(), int(list.size()));
    peer.read = peer.write;
    peer.lastAck = Timing_Time();
}

void Acknowledge(uint32_t sequence) {
    auto& queue = State().queue;
    const auto it = std::find_if(queue.begin(), queue.end(), [&](const SReliablePacket& p) { return p.sequence == sequence; });
    if (it != queue.end()) queue.erase(it);
}

}  // namespace

int Reliable_Send(int socketId, const char* ip, int port, const uint8_t* data, int size) {
    const int r = SendQueued(socketId, ip, port, RELIABLE_DATA, data, size);
    if (r < 0) return r;
    if (r <= 12) return -4;
    return r - 12;
}

int Reliable_Receive(int socketId, const uint8_t* datagram, int size, const char* ip, int port) {
    if (size < 8) {
        DebugConsole->Output("RELY: malformed packet from %s:%d (too short).  discarding!\n", ip, port);
        return -1;
    }
    if (CRC32_Buffer(datagram + 4, size_t(size) - 4) != Net_ReadU32(datagram)) {
        DebugConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", ip, port);
        return -1;
    }
    const uint8_t kind = datagram[4];
    if (kind == RELIABLE_PLAIN) return 8;
    if ((kind == RELIABLE_DATA || kind == RELIABLE_ACKS) && size < 12) {
        DebugConsole->Output("RELY: malformed packet from %s:%d (too short).  discarding!\n", ip, port);
        return -1;
    }
    if (kind == RELIABLE_DATA) return Reliable_CheckDuplicate(socketId, ip, port, Net_ReadU32(datagram + 8)) ? 12 : -1;
    if (kind == RELIABLE_ACKS) {
        if (Reliable_CheckDuplicate(socketId, ip, port, Net_ReadU32(datagram + 8)))
            for (int at = 12; at + 4 <= size; at += 4) Acknowledge(Net_ReadU32(datagram + at));
        return -1;
    }
    DebugConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", ip, port);
    return -1;
}

bool Reliable_CheckDuplicate(int socketId, const char* ip, int port, uint32_t sequence) {
    auto& peers = State().peers;
    auto it = std::find_if(peers.begin(), peers.end(), [&](const SReliablePeer& p) {
        return p.port == port && p.socketId == socketId && p.ip == ip;
    });
    if (it != peers.end()) {
        if (std::find(std::begin(it->ring), std::end(it->ring), sequence) != std::end(it->ring)) {
            DebugConsole->Output("Already received packet %d from %s:%d\n", int(sequence), ip, port);
            return false;
        }
    } else {
        if (peers.size() >= kMaxPeers) peers.pop_front();
        SReliablePeer peer;
        peer.ip = ip;
        peer.port = port;
        peer.socketId = socketId;
        peer.lastAck = Timing_Time();
        peers.push_back(std::move(peer));
        it = std::prev(peers.end());
    }
    it->ring[it->write] = sequence;
    it->write = (it->write + 1) % kRing;
    const int pending = it->write - it->read + (it->write < it->read ? kRing : 0);
    if (pending >= kRing - 1) SendAcks(*it);
    return true;
}

void Reliable_Process() {
    for (SReliablePeer& peer : State().peers)
        if (SecondsSince(peer.lastAck) > kReliableAckSeconds) SendAcks(peer);
    auto& queue = State().queue;
    if (queue.empty() || SecondsSince(queue.front().sent) <= kReliableResendSeconds) return;
    SReliablePacket packet = std::move(queue.front());
    queue.pop_front();
    Networking_SendBytes(packet.socketId, packet.ip.c_str(), packet.port, packet.datagram.data(), int(packet.datagram.size()));
    packet.sent = Timing_Time();
    queue.push_back(std::move(packet));
}

void Reliable_ForgetSocket(int socketId) {
    State().peers.remove_if([&](const SReliablePeer& p) { return p.socketId == socketId; });
    auto& queue = State().queue;
    queue.erase(std::remove_if(queue.begin(), queue.end(), [&](const SReliablePacket& p) { return p.socketId == socketId; }),
                queue.end());
}

void Reliable_Reset() {
    State().peers.clear();
    State().queue.clear();
    State().sequence = 1;
}

int Reliable_QueuedCount() { return int(State().queue.size()); }
