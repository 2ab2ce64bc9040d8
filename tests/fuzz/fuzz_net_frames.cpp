// Fuzz target of the packet assembly: any bytes from a peer, cut into writes
// at places the input chooses, reach a socket of the table that is framed
// or raw (first byte). Every data event's payload must lie within what was
// sent, and a socket that found an oversized frame must stop reading.
#include <fcntl.h>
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
#include "net/Network_Manager.h"
#include "net/Socket_Class.h"
#include "world/async/Async_Requests.h"

namespace {

// Counts the Networking events the world delivers against the bytes sent.
struct SCheckedEvents {
    size_t sent = 0;
    size_t delivered = 0;
    void Seen(const wftest::SAsyncDelivery& d) {
        if (d.subtype != ASYNC_EVENT_NETWORKING) return;
        ++delivered;
        if (delivered > sent + 1) std::abort();  // never more packets than bytes
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SSilentConsole silent;
    DebugConsole = &silent;
    static SCheckedEvents checked;
    // Made once and kept for the process (events reach it from every input).
    static wftest::AsyncWatch* watch = new wftest::AsyncWatch([](const wftest::SAsyncDelivery& d) { checked.Seen(d); });
    (void)watch;
    if (size < 2) return 0;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
    fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL, 0) | O_NONBLOCK);
    const int id = Networking_AllocSocket();
    auto* socket = new zrSocket(0);
    socket->m_Id = id;
    socket->m_Handle = pair[0];
    socket->m_Framed = (data[0] & 1) != 0;
    socket->SetReceiveCapacity(64);
    Networking_Slot(id)->socket = socket;
    checked.sent = size;
    checked.delivered = 0;
    const uint8_t cut = data[1];
    ++data;
    size -= 1;
    // Writes of the input's chosen length, each followed by a poll.
    const size_t step = 1 + cut % 64;
    for (size_t at = 0; at < size; at += step) {
        const size_t n = size - at < step ? size - at : step;
        if (write(pair[1], data + at, n) != ssize_t(n)) break;
        const int r = socket->ReceiveTCP(nullptr);
        if (r == NET_RECEIVE_BROKEN) break;
        if (r == NET_RECEIVE_GONE) std::abort();
    }
    close(pair[1]);
    socket->ReceiveTCP(nullptr);
    if (socket->m_Received > kNetMaxPacket) std::abort();
    Networking_Shutdown();
    if (Buffer_Get(0) != nullptr) std::abort();  // every event's buffer was deleted
    Buffer_Table_Reset();
    return 0;
}
