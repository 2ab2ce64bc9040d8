// The state of the networking layer, owned by it: the socket table, the
// network operations running, the event map, the reliable layer's peers
// and packets, the socket settings and work counts, and the world's view of
// the subsystem. One object, reached by the layer's free functions (game
// code names sockets by id alone); the shut-down closes every socket and
// forgets their reliable peers and packets (the event map is kept).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/Network_Manager.h"
#include "net/Network_Reliable.h"
#include "net/Socket_Class.h"
#include "world/services/Network_Services.h"

class CDS_Map;

constexpr int kRing = 255;

struct SReliablePeer {
    std::string key;
    std::string ip;
    int port = 0;
    int socketId = -1;
    // The last sequence numbers received; only the first `filled` entries
    // hold numbers the peer sent (the ring is not full before its 255th).
    uint32_t ring[kRing] = {};
    int filled = 0;
    int read = 0, write = 0;
    // Duplicates to acknowledge again with the next list: their sender has
    // not heard of the first acknowledgement.
    std::vector<uint32_t> again;
    int64_t lastAck = 0;
};

struct SReliablePacket {
    uint32_t sequence = 0;
    uint32_t kind = 0;
    std::vector<uint8_t> datagram;
    std::string ip;
    int port = 0;
    int socketId = -1;
    int64_t sent = 0;
    std::string target;  // the key of its receiver
};

using SPacketList = std::list<SReliablePacket>;

// The packets that wait for one receiver's acknowledgement.
struct SReliableTarget {
    int packets = 0;
    int64_t bytes = 0;
    bool full = false;                         // a send was refused; said once until one is acknowledged
    std::vector<SPacketList::iterator> lists;  // its acknowledgement lists among them
};

struct SReliableState {
    uint32_t sequence = 1;
    std::list<SReliablePeer> peers;  // in the order they were seen
    std::unordered_map<std::string, std::list<SReliablePeer>::iterator> peerIndex;
    SPacketList queue;        // by send time, oldest first
    int64_t queuedBytes = 0;  // the datagrams' bytes in the queue
    int64_t queuedLists = 0;  // the acknowledgement lists in it
    std::unordered_map<uint32_t, SPacketList::iterator> bySequence;
    std::unordered_map<std::string, SReliableTarget> targets;
    SReliableLimits limits;
    bool totalFull = false;  // a send was refused for the total; said once until one is acknowledged
    SReliableStats stats;
};

// The run loop's view of the subsystem.
class CNetworkServices : public INetworkServices {
public:
    void Poll() override;
    void Shutdown() override;
};

struct SNetState {
    SSocketSlot slots[kNetSocketSlots];
    // One past the highest slot ever handed out: the slots above it have
    // never been in use, so the per-step pass stops there.
    int slotsTop = 0;
    int operationDepth = 0;
    bool pendingDestroys = false;
    // The event map: its id and the container it named when made, so that a
    // map game code destroyed (and whose id another map took) is not reused.
    int eventMap = -1;
    const CDS_Map* eventMapObject = nullptr;
    SReliableState reliable;
    SNetSettings settings;
    SNetStats stats;
    CNetworkServices services;
};

extern SNetState g_NetState;
