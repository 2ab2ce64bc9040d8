// zrSocket's handle: opening, options, binding, listening, accepting,
// connecting with a time-out, sending (with the bytes the handle did not
// take kept for later), datagrams to named hosts and broadcasts.
#include "net/Socket_Class.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/Console.h"
#include "foundation/Timing.h"
#include "net/Network_Manager.h"
#include "net/Network_State.h"

SNetSettings& Net_Settings() { return g_NetState.settings; }

SNetStats& Net_Stats() { return g_NetState.stats; }

void Net_StartWinsock() {
    if (Net_Settings().winsockStarted) return;
    Winsock_Init();
    Net_Settings().winsockStarted = true;
}

// Errors for which WS_ErrorLine has no text print nothing.
void Winsock_PrintError() {
    if (const char* line = WS_ErrorLine(WS_LastError())) DebugConsole->Output("%s", line);
}

std::string Winsock_ResolveToText(const char* host) {
    SWsAddress address;
    const int error = WS_Resolve(host, 0, &address);
    if (error != 0) {
        Net_Settings().lastError = error;
        return "";
    }
    // 46 characters hold the longest IPv6 text with its closing zero.
    char text[46];
    WS_AddressText(address, text, sizeof text);
    return text;
}

// The bytes DE C0 AD DE give 0xDEADC0DE on any host, whatever its byte order or the pointer's
// alignment. Each byte is widened to unsigned before the shift, because a high byte moved up 24
// places would not fit a signed int.
uint32_t Net_ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void Net_WriteU32(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

void Net_HexDump(const uint8_t* data, int size) {
    for (int at = 0; at < size; at += 16) {
        const int n = std::min(16, size - at);
        // A full line needs 12 characters for the offset, 48 for the hex, a tab, 32 for the text
        // and the closing zero: 94 of the 112 here.
        char line[16 * 3 + 16 * 2 + 32];
        int used = std::snprintf(line, sizeof line, "%08x :: ", at);
        for (int i = 0; i < n; ++i) used += std::snprintf(line + used, sizeof line - used, " %02x", data[at + i]);
        used += std::snprintf(line + used, sizeof line - used, "\t");
        for (int i = 0; i < n; ++i) {
            const uint8_t c = data[at + i];
            // Only ASCII digits and letters are shown as themselves; everything else, spaces
            // included, becomes a dot.
            const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            used += std::snprintf(line + used, sizeof line - used, " %c", plain ? c : '.');
        }
        DebugConsole->Output("%s\n", line);
    }
}

void zrSocket::Init(int type) {
    // Closes whatever the socket held before its state is reset. From the constructor this finds
    // no handle, as the members' initial values are already in place.
    Close();
    m_Type = type;
    m_PeerAddress = SWsAddress{};
    m_ServerHandshake = 0;
    m_DebugLink = m_Connecting = m_HandshakeWanted = m_HandshakePending = m_Reliable = m_Framed = false;
    m_ClientHandshake = 0;
    m_HandshakeStart = m_ConnectStart = 0;
    m_Id = -1;
    m_IP[0] = 0;
    m_Port = 0;
    m_ReceiveTimeout = m_SendTimeout = 120;
    ResetAssembly();
    // This code is shared by the whole process, so read it before making another socket.
    Net_Settings().lastError = 0;
}

int zrSocket::Create() {
    if (m_Type != NETWORK_SOCKET_TCP && m_Type != NETWORK_SOCKET_UDP) return -1;
    // A handle that is already open is kept and only gets its options set again.
    if (m_Handle == WS_INVALID_SOCKET) {
        if (CreateHandle() != 0) {
            DebugConsole->Output("Error: Can't create socket\n");
            return -1;
        }
    }
    if (m_Type == NETWORK_SOCKET_TCP) {
        if (WS_SetNoDelay(m_Handle) != 0) {
            DebugConsole->Output("Error (0x%8x): Could not set socket option\n", WS_LastError());
            return WS_LastError();
        }
        if (WS_SetNoLinger(m_Handle) != 0) {
            DebugConsole->Output("Error (0x%08x): Could not set socket option\n", WS_LastError());
            return WS_LastError();
        }
        WS_SetReuseAddress(m_Handle);
    }
    if (WS_SetNonBlocking(m_Handle, true) != 0) DebugConsole->Output("Error: Can't put socket into ASYNC mode\n");
    // The last step's result is the method's result, so a non-zero value can come with an open,
    // usable handle.
    return SetTimeouts(m_ReceiveTimeout, m_SendTimeout);
}

// Sockets listen on IPv6 and IPv4 alike where the system has IPv6.
int zrSocket::CreateHandle() {
    const bool udp = m_Type == NETWORK_SOCKET_UDP;
    m_Handle = udp ? WS_OpenDatagram(true) : WS_OpenStream(true);
    if (m_Handle == WS_INVALID_SOCKET) m_Handle = udp ? WS_OpenDatagram(false) : WS_OpenStream(false);
    if (m_Handle == WS_INVALID_SOCKET) return -1;
    WS_SetNonBlocking(m_Handle, true);
    return 0;
}

int zrSocket::SetTimeouts(int receiveMs, int sendMs) {
    m_ReceiveTimeout = receiveMs;
    m_SendTimeout = sendMs;
    // Without a handle the options cannot be set: the call fails as setting
    // them on something that is no socket does (the times are kept).
    if (m_Handle == WS_INVALID_SOCKET) return WS_ENOTSOCK;
    return WS_SetTimeouts(m_Handle, receiveMs, sendMs) == 0 ? 0 : WS_LastError();
}

int zrSocket::Bind(int port) {
    const int r = WS_BindAny(m_Handle, port);
    if (r != 0) DebugConsole->Output("Error (0x%8x): Can't bind port\n", WS_LastError());
    return r;
}

int zrSocket::Listen(int backlog) {
    const int r = WS_Listen(m_Handle, backlog);
    if (r != 0) DebugConsole->Output("Error: Can't listen to socket\n");
    return r;
}

WS_SOCKET zrSocket::Accept(SWsAddress* peer) {
    const WS_SOCKET s = WS_Accept(m_Handle, peer);
    if (s == WS_INVALID_SOCKET) Winsock_PrintError();
    return s;
}

int zrSocket::Recv(void* buffer, int size) { return WS_Recv(m_Handle, buffer, size); }

// Returns the size once all bytes are sent or queued, so success does not mean they have left. -1
// means no handle, a failed connection or a full backlog.
int zrSocket::Send(const void* data, int size) {
    if (m_Handle == WS_INVALID_SOCKET) return -1;
    if (size <= 0) return WS_Send(m_Handle, data, 0);
    // Older bytes go first; a false result means the connection has failed, so nothing more is
    // queued.
    if (!FlushOutgoing()) return -1;
    const int64_t waiting = OutgoingBytes();
    // Refused whole when it cannot all wait, in this backlog or in all of
    // them together (what may wait there is not known before the send, so
    // all of it must fit): a packet is never cut.
    const int64_t all = Net_Stats().outgoingHeld;
    if (waiting + size > kNetMaxOutgoing || all + size > Net_Settings().maxOutgoingTotal) {
        // Reported once per full spell; FlushOutgoing clears the mark when the backlog is empty.
        if (!m_OutgoingFull)
            DebugConsole->Output(
                "Network: send backlog to %s:%d is full (%lld bytes waiting), send of %d bytes refused\n", m_IP, m_Port,
                static_cast<long long>(waiting + size > kNetMaxOutgoing ? waiting : all), size);
        m_OutgoingFull = true;
        return -1;
    }
    int sent = 0;
    // New bytes go directly to the handle only when none wait, otherwise they would overtake the
    // queued ones in the stream.
    if (waiting == 0) {
        sent = WS_Send(m_Handle, data, size);
        if (sent < 0) {
            if (WS_LastError() != WS_EWOULDBLOCK) return -1;
            sent = 0;
        }
    }
    // If the handle took 600 of 1000 bytes, the other 400 are queued and 1000 is returned.
    if (sent < size) m_Outgoing.Append(static_cast<const uint8_t*>(data) + sent, size_t(size - sent));
    return size;
}

bool zrSocket::FlushOutgoing() {
    if (OutgoingBytes() == 0) return true;
    if (m_Handle == WS_INVALID_SOCKET) return false;
    while (OutgoingBytes() > 0) {
        size_t n = 0;
        const uint8_t* front = m_Outgoing.Front(&n);
        const int sent = WS_Send(m_Handle, front, static_cast<int>(n));
        // A full system buffer is no failure: the bytes stay at the front for the next call. Any
        // other error reports the connection as lost.
        if (sent < 0) return WS_LastError() == WS_EWOULDBLOCK;
        // Removes just what was taken, so a partial send resumes at the next byte.
        m_Outgoing.Consume(size_t(sent));
        if (size_t(sent) < n) break;  // the connection takes no more now
    }
    if (OutgoingBytes() == 0) m_OutgoingFull = false;
    return true;
}

void CNetSendQueue::Append(const uint8_t* data, size_t size) {
    m_bytes += int64_t(size);
    Net_Stats().outgoingHeld += int64_t(size);
    while (size > 0) {
        // Only the last block can have room, so 100000 bytes put into an empty queue make one
        // block of 65536 and one of 34464.
        if (m_blocks.empty() || m_blocks.back().size() == kBlock) {
            m_blocks.emplace_back();
            // The full size is reserved at once, so filling the block later does not move the
            // bytes already in it.
            m_blocks.back().reserve(kBlock);
        }
        std::vector<uint8_t>& block = m_blocks.back();
        const size_t take = std::min(size, kBlock - block.size());
        block.insert(block.end(), data, data + take);
        data += take;
        size -= take;
    }
}

// The pointer is good until Consume or Clear. A queue that is not empty gives at least one byte,
// because Consume removes a block as soon as it is used up; FlushOutgoing's loop relies on this.
const uint8_t* CNetSendQueue::Front(size_t* size) const {
    if (m_blocks.empty()) {
        *size = 0;
        return nullptr;
    }
    *size = m_blocks.front().size() - m_head;
    return m_blocks.front().data() + m_head;
}

void CNetSendQueue::Consume(size_t size) {
    // Limited to what is held, so neither this count nor the shared total can fall below what
    // really waits.
    size = std::min(size, size_t(m_bytes));
    m_bytes -= int64_t(size);
    Net_Stats().outgoingHeld -= int64_t(size);
    while (size > 0 && !m_blocks.empty()) {
        // With 60000 bytes of a full first block already sent, consuming 10000 takes its last
        // 5536, drops it and leaves m_head at 4464 in the next.
        const size_t take = std::min(size, m_blocks.front().size() - m_head);
        m_head += take;
        size -= take;
        if (m_head == m_blocks.front().size()) {
            m_blocks.pop_front();
            m_head = 0;
        }
    }
}

void CNetSendQueue::Clear() {
    // Swapping with an empty deque gives the blocks' memory back, which clear() need not do.
    std::deque<std::vector<uint8_t>>().swap(m_blocks);
    m_head = 0;
    // Must come before m_bytes is zeroed, or the shared total would keep counting bytes that are
    // gone.
    Net_Stats().outgoingHeld -= m_bytes;
    m_bytes = 0;
}

int zrSocket::RecvFrom(void* buffer, int size) {
    SWsAddress from;
    const int n = WS_RecvFrom(m_Handle, buffer, size, &from);
    // An empty or failed read leaves the previous sender's address and port in place.
    if (n > 0) {
        WS_AddressText(from, m_IP, sizeof m_IP);
        m_Port = WS_AddressPort(from);
    }
    return n;
}

int zrSocket::BytesAvailable() const { return m_Handle == WS_INVALID_SOCKET ? 0 : WS_BytesAvailable(m_Handle); }

// Discards the backlog, so bytes the handle has not taken are lost. A second call finds no handle
// and returns -1.
int zrSocket::Shutdown() {
    if (m_Handle == WS_INVALID_SOCKET) return -1;
    WS_Shutdown(m_Handle);
    const int r = WS_Close(m_Handle);
    m_Handle = WS_INVALID_SOCKET;
    m_Outgoing.Clear();
    m_OutgoingFull = false;
    return r;
}

void zrSocket::Close() {
    std::vector<uint8_t>().swap(m_Receive);
    // Cleared here as well, because without an open handle Shutdown is not called.
    m_Outgoing.Clear();
    if (m_Handle != WS_INVALID_SOCKET) Shutdown();
    if (m_BroadcastHandle != WS_INVALID_SOCKET) {
        WS_Close(m_BroadcastHandle);
        m_BroadcastHandle = WS_INVALID_SOCKET;
    }
}

void zrSocket::SetReceiveCapacity(int bytes) { m_Receive.assign(static_cast<size_t>(bytes), 0); }

// Returns 0 when connected, or merely started if nonBlockingConnect is set; the resolver's code
// when the host is not found; -1 for other failures.
int zrSocket::ConnectWithTimeout(const char* host, int port) {
    // A live or pending connection is kept: connecting again is refused
    // with the code the socket layer gives such a connect.
    if (m_Handle != WS_INVALID_SOCKET && (m_Connecting || WS_IsConnected(m_Handle))) {
        Net_Settings().lastError = m_Connecting ? WS_EALREADY : WS_EISCONN;
        DebugConsole->Output("Error (0x%08x): Can't connect\n", Net_Settings().lastError);
        if (const char* line = WS_ErrorLine(Net_Settings().lastError)) DebugConsole->Output("%s", line);
        return -1;
    }
    SWsAddress address;
    const int error = WS_Resolve(host, port, &address);
    if (error != 0) {
        Net_Settings().lastError = error;
        return error;
    }
    WS_AddressText(address, m_IP, sizeof m_IP);
    m_Port = port;
    m_PeerAddress = address;
    if (m_Handle == WS_INVALID_SOCKET) {
        // A new handle is opened in the address family of the resolved host.
        m_Handle = WS_OpenStream(WS_AddressIsV6(address));
        if (m_Handle == WS_INVALID_SOCKET) {
            DebugConsole->Output("Error: Can't create socket\n");
            return -1;
        }
    }
    WS_SetNoDelay(m_Handle);
    if (WS_SetNonBlocking(m_Handle, true) != 0)
        DebugConsole->Output("ioctlsocket failed with error: %ld\n", static_cast<long>(WS_LastError()));
    // Part of a packet or unsent bytes from an earlier connection must not run into the new one.
    ResetAssembly();
    m_Outgoing.Clear();
    m_OutgoingFull = false;
    // On a non-blocking handle, would-block is the normal answer: the connection is still being
    // made.
    if (WS_Connect(m_Handle, address) != 0 && WS_LastError() != WS_EWOULDBLOCK) {
        DebugConsole->Output("Error (0x%08x): Can't connect\n", WS_LastError());
        Winsock_PrintError();
        WS_Close(m_Handle);
        m_Handle = WS_INVALID_SOCKET;
        return -1;
    }
    if (Net_Settings().nonBlockingConnect) {
        // The outcome is still open here; the mark makes a further connect call fail with
        // WS_EALREADY.
        m_Connecting = true;
        m_ConnectStart = Timing_Time();
        return 0;
    }
    // The connection stays non-blocking: receiving never waits.
    const int ready = WS_WaitWritable(m_Handle, Net_Settings().connectTimeoutMs * 1000);
    // Writable alone is not enough, since a failed connect can also make the handle writable; the
    // socket's error decides.
    if (ready > 0 && WS_SocketError(m_Handle) == 0) return 0;
    if (ready > 0) {
        Net_Settings().lastError = WS_SocketError(m_Handle);
        DebugConsole->Output("Error (0x%08x): Can't connect\n", Net_Settings().lastError);
    } else {
        DebugConsole->Output("Socket timeout connecting\n");
    }
    // Closed after a failure or time-out, so the next attempt opens a fresh handle.
    WS_Close(m_Handle);
    m_Handle = WS_INVALID_SOCKET;
    return -1;
}

// Gives 0 when the whole datagram went out, the resolver's code for an unknown host, -2 when
// sending failed and -3 when it was cut short. The host is resolved on every call.
int zrSocket::SendToAddress(const char* host, int port, const void* data, int size) {
    SWsAddress address;
    const int error = WS_Resolve(host, port, &address);
    if (error != 0) {
        Net_Settings().lastError = error;
        return error;
    }
    const int sent = WS_SendTo(m_Handle, data, size, address);
    if (sent < 0) return -2;
    return sent < size ? -3 : 0;
}

int zrSocket::Broadcast(int port, const void* data, int size) {
    // The separate handle is opened on first use and kept until Close. It is IPv4, as IPv6 has no
    // broadcast.
    if (m_BroadcastHandle == WS_INVALID_SOCKET) {
        m_BroadcastHandle = WS_OpenDatagram(false);
        if (m_BroadcastHandle == WS_INVALID_SOCKET) return -1;
        if (WS_SetBroadcast(m_BroadcastHandle) != 0) {
            // Without the broadcast option the handle is of no use, so it is closed and the next
            // call tries again.
            WS_Close(m_BroadcastHandle);
            m_BroadcastHandle = WS_INVALID_SOCKET;
            return -1;
        }
    }
    const int sent = WS_SendTo(m_BroadcastHandle, data, size, WS_BroadcastAddress(port));
    if (sent < 0) return -2;
    return sent < size ? -3 : 0;
}
