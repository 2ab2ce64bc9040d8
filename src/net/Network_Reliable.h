// Reliable UDP: framed datagrams sent through a socket in reliable mode carry
// a CRC-32 and a sequence number, are kept and sent again every
// kReliableResendSeconds until the receiver acknowledges them; the receiver
// drops damaged datagrams and duplicates and acknowledges what it received
// in batches (at least once a second, at once when 254 are pending). A
// duplicate is acknowledged again: its sender missed the acknowledgement.
//
// Wire format (little-endian): CRC-32 of every byte after the first word,
// kind (0 plain, 1 data, 2 acknowledgement list), sequence number (kinds 1
// and 2), then the payload or the acknowledged sequence numbers (u32 each).
//
// Main thread only.
#pragma once

#include <cstdint>

enum ReliablePacketKind : int32_t {
    RELIABLE_PLAIN = 0,
    RELIABLE_DATA = 1,
    RELIABLE_ACKS = 2,
};

constexpr float kReliableResendSeconds = 3.0f;
constexpr float kReliableAckSeconds = 1.0f;
// What may wait for one receiver's acknowledgement (socket, IP and port):
// a data packet beyond either bound is not sent and its send answers
// kReliableQueueFull, with one console line until the receiver
// acknowledges again.
constexpr int kReliableMaxQueuedPackets = 1024;
constexpr int64_t kReliableMaxQueuedBytes = 4 * 1024 * 1024;
constexpr int kReliableQueueFull = -5;
// What may wait for acknowledgements across all receivers together, and
// the most senders remembered (the oldest is forgotten past it, with the
// acknowledgement lists that wait for it). Past the total the oldest
// acknowledgement lists make room (a sender whose list is lost resends, and
// its duplicate is acknowledged again); when none is left a data packet is
// refused as for a full receiver and a list goes out without waiting.
constexpr int kReliableMaxPeers = 4096;
constexpr int kReliableMaxTotalPackets = 16384;
constexpr int64_t kReliableMaxTotalBytes = 32 * 1024 * 1024;
struct SReliableLimits {
    int peers = kReliableMaxPeers;
    int totalPackets = kReliableMaxTotalPackets;
    int64_t totalBytes = kReliableMaxTotalBytes;
};
// The limits in force (tests lower them).
SReliableLimits& Reliable_Limits();

// Sends the bytes as a kind-1 datagram to the host and port through the
// socket of the slot: the payload bytes sent, or a negative value
// (kReliableQueueFull when the receiver's queue is full).
int Reliable_Send(int socketId, const char* ip, int port, const uint8_t* data, int size);
// A received datagram: the offset of the payload to deliver (it runs to the
// end of the datagram), or -1 when nothing is to be delivered.
int Reliable_Receive(int socketId, const uint8_t* datagram, int size, const char* ip, int port);
// False for a sequence number already received from the peer (which is
// then acknowledged again with the peer's next list).
bool Reliable_CheckDuplicate(int socketId, const char* ip, int port, uint32_t sequence);
// The timers, once per step.
void Reliable_Process();
// Forgets the peers and the queued packets of a destroyed socket.
void Reliable_ForgetSocket(int socketId);
// Forgets everything and restarts the sequence (shut-down and tests).
void Reliable_Reset();
// The packets awaiting an acknowledgement.
int Reliable_QueuedCount();
// Counts of the layer's work, for its tests.
struct SReliableStats {
    int64_t queued = 0;       // packets awaiting an acknowledgement
    int64_t queuedBytes = 0;  // their bytes
    int64_t ackLookups = 0;   // queued packets looked at to match acknowledged numbers
    int64_t peers = 0;        // senders remembered
    int64_t queuedLists = 0;  // of the queued packets, the acknowledgement lists
};
SReliableStats Reliable_Stats();
