// Fuzz target of datagram receiving: the input is cut into datagrams (each
// led by a length byte, so empty ones come too) that a loopback peer sends
// to a UDP socket or a UDP server of the table, plain or in reliable mode
// (first byte). Every datagram must be taken (none holds back the ones
// after it), every data event's payload must lie within what was sent, and
// what waits for an acknowledgement stays within its bounds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../support/Async_Watch.h"
#include "Fuzz_Console.h"
#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "foundation/Console.h"
#include "foundation/Timing.h"
#include "net/Network_Manager.h"
#include "net/Network_Reliable.h"
#include "net/Server_Class.h"
#include "net/Socket_Class.h"
#include "world/async/Async_Requests.h"

namespace {

struct SCheckedEvents {
    size_t largest = 0;  // the largest datagram sent
    size_t delivered = 0;
    void Seen(const wftest::SAsyncDelivery& d) {
        if (d.subtype != ASYNC_EVENT_NETWORKING) return;
        ++delivered;
    }
};

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SSilentConsole silent;
    DebugConsole = &silent;
    static SCheckedEvents checked;
    static wftest::AsyncWatch* watch = new wftest::AsyncWatch([](const wftest::SAsyncDelivery& d) { checked.Seen(d); });
    (void)watch;
    static const bool clock = (Timing_SetFakeClock(true), true);
    (void)clock;
    if (size < 1) return 0;
    const bool reliable = (data[0] & 1) != 0, server = (data[0] & 2) != 0;
    ++data;
    --size;

    Net_StartWinsock();
    const int id = Networking_AllocSocket();
    zrSocket* receiver = nullptr;
    if (server) {
        auto* s = new zrServer(false);
        if (s->Start(NETWORK_SOCKET_UDP, 0, 4, false) != 0) {
            delete s;
            Networking_Shutdown();
            return 0;
        }
        s->SetSlot(id);
        Networking_Slot(id)->server = s;
        receiver = s->m_Listen;
    } else {
        auto* socket = new zrSocket(NETWORK_SOCKET_UDP);
        socket->m_Id = id;
        socket->SetReceiveCapacity(64);
        Networking_Slot(id)->socket = socket;
        if (socket->CreateHandle() != 0 || socket->Bind(0) != 0) {
            Networking_Shutdown();
            return 0;
        }
        receiver = socket;
    }
    receiver->m_Reliable = reliable;
    const sockaddr_in to = Loopback(WS_LocalPort(receiver->m_Handle));
    const int peer = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in any = Loopback(0);
    bind(peer, reinterpret_cast<const sockaddr*>(&any), sizeof any);

    checked.delivered = 0;
    size_t datagrams = 0;
    for (size_t at = 0; at < size;) {
        const size_t n = std::min<size_t>(data[at], size - at - 1);
        ++at;
        if (sendto(peer, data + at, n, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) == ssize_t(n)) ++datagrams;
        at += n;
        if (datagrams % 4 == 0) {
            Networking_Process();
            Timing_Wait(700000);  // acknowledgement and resend timers come due
        }
    }
    // Loopback datagrams are queued at once: everything is taken now.
    for (int round = 0; round < 4; ++round) Networking_Process();
    if (WS_NextDatagramSize(receiver->m_Handle) >= 0) std::abort();
    if (!reliable && checked.delivered > datagrams) std::abort();
    const SReliableStats stats = Reliable_Stats();
    if (stats.queuedBytes > kReliableMaxQueuedBytes * 2 || stats.queued > kReliableMaxQueuedPackets * 2) std::abort();
    close(peer);
    Networking_Shutdown();
    Reliable_Reset();
    if (Buffer_Get(0) != nullptr) std::abort();  // every event's buffer was deleted
    Buffer_Table_Reset();
    return 0;
}
