// The socket calls of the networking subsystem, over POSIX sockets: TCP and
// UDP handles for IPv4 and IPv6, options, binding, listening, accepting,
// connecting, sending and receiving, readiness polls, name resolution and
// the error codes with their console names.
//
// Handles are plain integers (-1: none). Every call answers -1 (or an
// invalid handle) on failure and leaves the error code for WS_LastError of
// the calling thread. Sends never raise a signal when the peer has gone.
#pragma once

#include <cstddef>
#include <cstdint>

using WS_SOCKET = int;
constexpr WS_SOCKET WS_INVALID_SOCKET = -1;

// The error codes this layer reports (WS_LastError, WS_SocketError).
enum EWsError : int32_t {
    WS_OK = 0,
    WS_EINTR = 10004,
    WS_EBADF = 10009,
    WS_EACCES = 10013,
    WS_EFAULT = 10014,
    WS_EINVAL = 10022,
    WS_EMFILE = 10024,
    WS_EWOULDBLOCK = 10035,
    WS_EINPROGRESS = 10036,
    WS_EALREADY = 10037,
    WS_ENOTSOCK = 10038,
    WS_EDESTADDRREQ = 10039,
    WS_EMSGSIZE = 10040,
    WS_EPROTOTYPE = 10041,
    WS_ENOPROTOOPT = 10042,
    WS_EPROTONOSUPPORT = 10043,
    WS_EOPNOTSUPP = 10045,
    WS_EADDRINUSE = 10048,
    WS_ECONNRESET = 10054,
    WS_EISCONN = 10056,
    WS_ENOTCONN = 10057,
    WS_ETIMEDOUT = 10060,
    WS_ECONNREFUSED = 10061,
    WS_SERVICE_NOT_FOUND = 10108,
    WS_HOST_NOT_FOUND = 11001,
    WS_OTHER = 10101,
};

// An address of either family, with its port.
struct SWsAddress {
    alignas(8) uint8_t storage[128] = {};
    uint32_t length = 0;
};

// Starts the layer (ignores broken-pipe signals process-wide); 0.
int Winsock_Init();

// The error code of the calling thread's last failed call.
int WS_LastError();
// The console line of an error code ("Error (WSAE...): ...\n"); null for a
// code without one.
const char* WS_ErrorLine(int code);

// New handles. family6: an IPv6 handle that also takes IPv4 peers; false
// for an IPv4 handle.
WS_SOCKET WS_OpenStream(bool family6);
WS_SOCKET WS_OpenDatagram(bool family6);
// The family of the address (true for IPv6).
bool WS_AddressIsV6(const SWsAddress& address);

// Options; 0 or -1.
int WS_SetNoDelay(WS_SOCKET s);
int WS_SetNoLinger(WS_SOCKET s);
int WS_SetNonBlocking(WS_SOCKET s, bool on);
int WS_SetTimeouts(WS_SOCKET s, int receiveMs, int sendMs);
int WS_SetBroadcast(WS_SOCKET s);
int WS_SetReuseAddress(WS_SOCKET s);
// Keep-alive probes after idle seconds, every interval seconds, count times.
int WS_SetKeepAlive(WS_SOCKET s, int idleSeconds, int intervalSeconds, int count);

// Binds to every local address on the port (0: one the system picks).
int WS_BindAny(WS_SOCKET s, int port);
int WS_Listen(WS_SOCKET s, int backlog);
// The new handle and the peer's address, or WS_INVALID_SOCKET.
WS_SOCKET WS_Accept(WS_SOCKET s, SWsAddress* peer);
// 0, or -1 with WS_EWOULDBLOCK for a non-blocking connect under way.
int WS_Connect(WS_SOCKET s, const SWsAddress& address);

// One call each; the byte count, 0 for a closed stream, -1 on failure
// (WS_EWOULDBLOCK when nothing is waiting on a non-blocking handle).
int WS_Send(WS_SOCKET s, const void* data, int size);
int WS_Recv(WS_SOCKET s, void* buffer, int size);
int WS_SendTo(WS_SOCKET s, const void* data, int size, const SWsAddress& address);
int WS_RecvFrom(WS_SOCKET s, void* buffer, int size, SWsAddress* from);
// The bytes waiting to be read (for a datagram handle: all queued bytes);
// 0 on failure.
int WS_BytesAvailable(WS_SOCKET s);
// The size of the next waiting datagram (0 for an empty one), -1 when none
// waits (or on failure).
int WS_NextDatagramSize(WS_SOCKET s);

int WS_Shutdown(WS_SOCKET s);  // both directions
int WS_Close(WS_SOCKET s);

// True when the stream handle has a peer (its connect completed).
bool WS_IsConnected(WS_SOCKET s);
// The pending error of the handle (SO_ERROR): 0 or an error code.
int WS_SocketError(WS_SOCKET s);
// Waits at most the microseconds for the handle to become writable: 1
// ready, 0 not yet, -1 failure.
int WS_WaitWritable(WS_SOCKET s, int64_t timeoutUs);
// Waits at most the microseconds for any of the handles to become readable
// (or closed, or failed); sets readable[i] for each such handle. The count
// of ready handles, 0 when none, -1 on failure.
int WS_PollReadable(const WS_SOCKET* handles, int count, uint8_t* readable, int64_t timeoutUs);

// Resolves a host text: "localhost" is 127.0.0.1, numeric forms of either
// family are taken as they are, any other name goes to the resolver, whose
// first IPv4 address is preferred. 0, or the resolver's error code.
int WS_Resolve(const char* host, int port, SWsAddress* out);
// The broadcast address of IPv4 on the port.
SWsAddress WS_BroadcastAddress(int port);
// The address as text (dotted IPv4, an IPv4 peer of an IPv6 handle
// included; else IPv6 text), at most size - 1 characters.
void WS_AddressText(const SWsAddress& address, char* out, size_t size);
int WS_AddressPort(const SWsAddress& address);
// The local port the handle is bound to, -1 when none.
int WS_LocalPort(WS_SOCKET s);
