/*
 * Numbers and checksums datagrams, keeps them queued until they are acknowledged, and filters and
 * acknowledges those that arrive. Both data and acknowledgement lists go out through SendQueued
 * and leave the queue through Unqueue, which keeps the queue, the sequence index, the per-receiver
 * entries and the totals in step. On arrival, Reliable_Receive checks a datagram and
 * Reliable_CheckDuplicate notes its number in the sender's ring, from which SendAcks builds the
 * next list. Reliable_Process has to be called regularly, since it alone sends lists that are due
 * by time and resends the oldest packet.
 */
#include "net/Network_Reliable.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/CRC32.h"
#include "foundation/Console.h"
#include "foundation/Timing.h"
#include "net/Network_Manager.h"
#include "net/Network_State.h"
#include "net/Socket_Class.h"

namespace {

// A sender seen by a reliable socket, or a receiver packets wait for: the
// socket, the IP text and the port.
std::string PeerKey(int socketId, const char* ip, int port) {
    // The bars keep keys distinct: without them socket 1 with an IP starting 23 and socket 12 with
    // an IP starting 3 could give the same text. With the socket id in the key, one remote heard
    // on two sockets counts as two peers.
    return std::to_string(socketId) + '|' + ip + '|' + std::to_string(port);
}

SReliableState& State() { return g_NetState.reliable; }
// The clock is divided by a million, so a difference of 2500000 gives 2.5 seconds.
double SecondsSince(int64_t then) { return double(Timing_Time() - then) / 1000000.0; }

// Takes the iterator by value, because callers pass the copy held in bySequence, and that entry is
// erased here. The iterator is dead afterwards, and so may be any reference to the receiver's
// entry, which goes with its last packet.
void Unqueue(SPacketList::iterator it) {
    SReliableState& state = State();
    const auto target = state.targets.find(it->target);
    if (target != state.targets.end()) {
        SReliableTarget& t = target->second;
        t.packets -= 1;
        t.bytes -= int64_t(it->datagram.size());
        // Room was made, so the next refusal may write its console line again.
        t.full = false;
        if (it->kind == RELIABLE_ACKS) {
            const auto at = std::find(t.lists.begin(), t.lists.end(), it);
            if (at != t.lists.end()) t.lists.erase(at);
        }
        if (t.packets <= 0) state.targets.erase(target);
    }
    state.totalFull = false;
    state.queuedBytes -= int64_t(it->datagram.size());
    state.queuedLists -= it->kind == RELIABLE_ACKS;
    state.bySequence.erase(it->sequence);
    // Comes last, since the lines above still read the packet through the iterator.
    state.queue.erase(it);
}

// Forgets the acknowledgement lists that wait for the receiver.
void DropLists(const std::string& key) {
    SReliableState& state = State();
    const auto target = state.targets.find(key);
    if (target == state.targets.end()) return;
    // Unqueue edits the vector (and may erase the target): take a copy.
    const std::vector<SPacketList::iterator> lists = target->second.lists;
    for (const SPacketList::iterator& it : lists) Unqueue(it);
}

// Makes room in the total for a packet of the bytes by giving up the oldest
// acknowledgement lists; false when data packets alone fill it.
bool TotalRoom(int64_t bytes) {
    SReliableState& state = State();
    // The count must be below the limit because one packet is about to be added: with the limit at
    // 16384, 16383 queued packets fit one more and 16384 do not.
    auto fits = [&] {
        return int64_t(state.queue.size()) < state.limits.totalPackets &&
               state.queuedBytes + bytes <= state.limits.totalBytes;
    };
    // Walks from the oldest and stops as soon as the packet fits or no list is left, so a queue of
    // data packets alone is not scanned. The successor is taken first because Unqueue erases the
    // node.
    for (auto it = state.queue.begin(); state.queuedLists > 0 && !fits() && it != state.queue.end();) {
        const auto next = std::next(it);
        if (it->kind == RELIABLE_ACKS) Unqueue(it);
        it = next;
    }
    return fits();
}

// Builds, sends and queues one datagram of the kind; the send's result.
// A receiver with a full queue, or a total without room, gets no more data
// packets (-5) and its acknowledgements go out without waiting for theirs.
int SendQueued(int socketId, const char* ip, int port, uint32_t kind, const uint8_t* body, int size) {
    SReliableState& state = State();
    const std::string key = PeerKey(socketId, ip, port);
    // Creates the entry when the receiver is new, so each way out that queues nothing has to erase
    // an entry without packets.
    SReliableTarget& target = state.targets[key];
    // The header takes 12 bytes: checksum, kind and sequence number, 4 each. A body of 100 bytes
    // makes a datagram of 112.
    const int64_t bytes = int64_t(size) + 12;
    const bool targetRoom =
        target.packets < kReliableMaxQueuedPackets && target.bytes + bytes <= kReliableMaxQueuedBytes;
    // Asked only when the receiver itself has room; otherwise lists would be given up for a packet
    // that is refused anyway.
    const bool totalRoom = targetRoom && TotalRoom(bytes);
    const bool room = targetRoom && totalRoom;
    // TotalRoom may have released this receiver's lists, and its entry with them.
    SReliableTarget& t = state.targets[key];
    if (!room && kind == RELIABLE_DATA) {
        if (!targetRoom) {
            if (!t.full)
                DebugConsole->Output(
                    "RELY: resend queue to %s:%d is full (%d packets, %lld bytes unacknowledged), packet not sent\n",
                    ip, port, t.packets, static_cast<long long>(t.bytes));
            t.full = true;
        } else {
            if (!state.totalFull)
                DebugConsole->Output(
                    "RELY: resend queue to %s:%d is full (%d packets, %lld bytes unacknowledged), packet not sent\n",
                    ip, port, int(state.queue.size()), static_cast<long long>(state.queuedBytes));
            state.totalFull = true;
        }
        if (t.packets == 0) state.targets.erase(key);
        return kReliableQueueFull;
    }
    SReliablePacket packet;
    // A refused data packet has returned before this and uses up no number.
    packet.sequence = state.sequence++;
    packet.kind = kind;
    packet.datagram.resize(size_t(bytes));
    uint8_t* d = packet.datagram.data();
    Net_WriteU32(d + 4, kind);
    Net_WriteU32(d + 8, packet.sequence);
    if (size > 0) std::memcpy(d + 12, body, size_t(size));
    // Written last, since it covers the kind, the number and the body.
    Net_WriteU32(d, CRC32_Buffer(d + 4, packet.datagram.size() - 4));
    // The result does not decide about queueing: with room, a packet whose first send failed is
    // still queued and tried again by Reliable_Process.
    const int r = Networking_SendBytes(socketId, ip, port, d, int(packet.datagram.size()));
    if (!room) {
        if (t.packets == 0) state.targets.erase(key);
        return r;
    }
    packet.ip = ip;
    packet.port = port;
    packet.socketId = socketId;
    packet.sent = Timing_Time();
    packet.target = key;
    // Copied out because the packet is moved into the queue before the index is written.
    const uint32_t sequence = packet.sequence;
    // A sequence number that came round again replaces the old packet.
    if (const auto old = state.bySequence.find(sequence); old != state.bySequence.end()) Unqueue(old->second);
    // Looked up again, because releasing the old packet may have erased this receiver's entry.
    SReliableTarget& receiver = state.targets[key];
    receiver.packets += 1;
    receiver.bytes += bytes;
    state.queuedBytes += bytes;
    state.queue.push_back(std::move(packet));
    const auto queued = std::prev(state.queue.end());
    if (kind == RELIABLE_ACKS) {
        receiver.lists.push_back(queued);
        ++state.queuedLists;
    }
    state.bySequence[sequence] = queued;
    return r;
}

// Numbers noted but not yet acknowledged, counted around the end of the ring: read 250 and write 3
// give 3 - 250 + 255 = 8, plus the duplicates. Equal positions mean none, so the ring must never
// hold 255 unacknowledged numbers.
int Pending(const SReliablePeer& peer) {
    return peer.write - peer.read + (peer.write < peer.read ? kRing : 0) + int(peer.again.size());
}

void SendAcks(SReliablePeer& peer) {
    const int fresh = peer.write - peer.read + (peer.write < peer.read ? kRing : 0);
    const int pending = fresh + int(peer.again.size());
    // Leaves lastAck as it is, so after a quiet spell the first new number is acknowledged by the
    // next Reliable_Process, without a further second's wait.
    if (pending == 0) return;
    std::vector<uint8_t> list(size_t(pending) * 4);
    int i = 0;
    for (int at = peer.read; i < fresh; ++i, at = (at + 1) % kRing) Net_WriteU32(&list[size_t(i) * 4], peer.ring[at]);
    // The counter carries on from the loop above, so the duplicates follow the fresh numbers.
    for (const uint32_t sequence : peer.again) Net_WriteU32(&list[size_t(i++) * 4], sequence);
    peer.again.clear();
    SendQueued(peer.socketId, peer.ip.c_str(), peer.port, RELIABLE_ACKS, list.data(), int(list.size()));
    // The numbers count as acknowledged whatever the send returned; if the list is lost, the
    // sender's resend arrives as a duplicate and is listed again.
    peer.read = peer.write;
    peer.lastAck = Timing_Time();
}

void Acknowledge(uint32_t sequence) {
    SReliableState& state = State();
    ++state.stats.ackLookups;
    // A number no longer queued is ignored, as when the same packet is acknowledged twice.
    const auto it = state.bySequence.find(sequence);
    if (it != state.bySequence.end()) Unqueue(it->second);
}

}  // namespace

int Reliable_Send(int socketId, const char* ip, int port, const uint8_t* data, int size) {
    const int r = SendQueued(socketId, ip, port, RELIABLE_DATA, data, size);
    if (r < 0) return r;
    // The result counts the header too: 112 gives 100 payload bytes, while 12 or less means no
    // payload went out and answers -4. An empty payload ends here as well.
    if (r <= 12) return -4;
    return r - 12;
}

int Reliable_Receive(int socketId, const uint8_t* datagram, int size, const char* ip, int port) {
    // Eight bytes are the least that hold the checksum and the kind, both read below.
    if (size < 8) {
        DebugConsole->Output("RELY: malformed packet from %s:%d (too short).  discarding!\n", ip, port);
        return -1;
    }
    // Checked before anything is noted, so a damaged number neither enters a ring nor releases a
    // queued packet.
    if (CRC32_Buffer(datagram + 4, size_t(size) - 4) != Net_ReadU32(datagram)) {
        DebugConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", ip, port);
        return -1;
    }
    const uint8_t kind = datagram[4];
    // A plain datagram has no sequence number, so its payload starts at 8 instead of 12, and it is
    // neither acknowledged nor checked for duplicates.
    if (kind == RELIABLE_PLAIN) return 8;
    if ((kind == RELIABLE_DATA || kind == RELIABLE_ACKS) && size < 12) {
        DebugConsole->Output("RELY: malformed packet from %s:%d (too short).  discarding!\n", ip, port);
        return -1;
    }
    if (kind == RELIABLE_DATA) return Reliable_CheckDuplicate(socketId, ip, port, Net_ReadU32(datagram + 8)) ? 12 : -1;
    if (kind == RELIABLE_ACKS) {
        // Lists are numbered like data, so a repeated one is acknowledged but not applied again. A
        // list of 20 bytes has numbers at 12 and 16; a tail shorter than 4 bytes is skipped.
        if (Reliable_CheckDuplicate(socketId, ip, port, Net_ReadU32(datagram + 8)))
            for (int at = 12; at + 4 <= size; at += 4) Acknowledge(Net_ReadU32(datagram + at));
        return -1;
    }
    DebugConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", ip, port);
    return -1;
}

bool Reliable_CheckDuplicate(int socketId, const char* ip, int port, uint32_t sequence) {
    SReliableState& state = State();
    const std::string key = PeerKey(socketId, ip, port);
    std::list<SReliablePeer>::iterator it;
    if (const auto found = state.peerIndex.find(key); found != state.peerIndex.end()) {
        it = found->second;
        // Searches only the filled part, since the zeros beyond it would pass for a received
        // number 0. The last 255 numbers are remembered, and an older one counts as new.
        if (std::find(it->ring, it->ring + it->filled, sequence) != it->ring + it->filled) {
            DebugConsole->Output("Already received packet %d from %s:%d\n", int(sequence), ip, port);
            // Acknowledged again (once a list), so that its sender stops resending it.
            if (std::find(it->again.begin(), it->again.end(), sequence) == it->again.end()) {
                it->again.push_back(sequence);
                if (Pending(*it) >= kRing - 1) SendAcks(*it);
            }
            return false;
        }
    } else {
        // The front is the sender first seen longest ago, even if it was heard from recently. At
        // least one place is kept, whatever the limit says.
        while (!state.peers.empty() && int(state.peers.size()) >= std::max(state.limits.peers, 1)) {
            // A forgotten sender's acknowledgement lists no longer wait for its answer.
            DropLists(state.peers.front().key);
            state.peerIndex.erase(state.peers.front().key);
            state.peers.pop_front();
        }
        SReliablePeer peer;
        peer.key = key;
        peer.ip = ip;
        peer.port = port;
        peer.socketId = socketId;
        peer.lastAck = Timing_Time();
        state.peers.push_back(std::move(peer));
        it = std::prev(state.peers.end());
        state.peerIndex[key] = it;
    }
    it->ring[it->write] = sequence;
    // Position 254 is followed by 0, so once the ring is full each new number overwrites the
    // oldest.
    it->write = (it->write + 1) % kRing;
    if (it->filled < kRing) ++it->filled;
    // Sends at 254 pending: one more could bring write round to read, and a full ring would look
    // empty.
    if (Pending(*it) >= kRing - 1) SendAcks(*it);
    return true;
}

void Reliable_Process() {
    SReliableState& state = State();
    for (SReliablePeer& peer : state.peers)
        if (SecondsSince(peer.lastAck) > kReliableAckSeconds) SendAcks(peer);
    auto& queue = state.queue;
    // The queue is ordered by send time, so when the front is not yet due nothing behind it is. At
    // most one packet goes again in a call.
    if (queue.empty() || SecondsSince(queue.front().sent) <= kReliableResendSeconds) return;
    // The oldest goes again and to the end; its place in the index stays valid.
    queue.splice(queue.end(), queue, queue.begin());
    SReliablePacket& packet = queue.back();
    Networking_SendBytes(packet.socketId, packet.ip.c_str(), packet.port, packet.datagram.data(),
                         int(packet.datagram.size()));
    // The new time matches its new place at the end and keeps the queue ordered.
    packet.sent = Timing_Time();
}

void Reliable_ForgetSocket(int socketId) {
    SReliableState& state = State();
    for (auto it = state.peers.begin(); it != state.peers.end();) {
        if (it->socketId != socketId) {
            ++it;
            continue;
        }
        // Comes before the peer is erased, because the key is stored in the peer.
        state.peerIndex.erase(it->key);
        it = state.peers.erase(it);
    }
    for (auto it = state.queue.begin(); it != state.queue.end();) {
        // Taken first, since Unqueue erases the node.
        const auto next = std::next(it);
        if (it->socketId == socketId) Unqueue(it);
        it = next;
    }
}

void Reliable_Reset() {
    // The indexes and receiver entries hold iterators into the lists, so all are emptied together.
    // The limits keep their values.
    SReliableState& state = State();
    state.peers.clear();
    state.peerIndex.clear();
    state.queue.clear();
    state.bySequence.clear();
    state.targets.clear();
    state.queuedBytes = 0;
    state.queuedLists = 0;
    state.totalFull = false;
    state.sequence = 1;
    state.stats = SReliableStats{};
}

int Reliable_QueuedCount() { return int(State().queue.size()); }

// Changes through the reference take effect at the next packet or new sender; lowering a limit
// drops nothing by itself.
SReliableLimits& Reliable_Limits() { return State().limits; }

SReliableStats Reliable_Stats() {
    SReliableStats stats = State().stats;
    stats.queued = int64_t(State().queue.size());
    // Counted from the queue itself rather than copied from the running totals that TotalRoom
    // relies on.
    for (const SReliablePacket& p : State().queue) {
        stats.queuedBytes += int64_t(p.datagram.size());
        stats.queuedLists += p.kind == RELIABLE_ACKS;
    }
    stats.peers = int64_t(State().peers.size());
    return stats;
}
