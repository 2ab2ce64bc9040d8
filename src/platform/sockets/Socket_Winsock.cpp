/*
 * Offers Winsock-style calls and error codes over POSIX sockets. A failing system call typically
 * goes through Fail, which translates errno into a per-thread code that WS_LastError returns.
 * Addresses travel as raw sockaddr bytes with a length; connecting and sending pass them through
 * ForHandle, so that an IPv4 address also works on the IPv6 sockets Open makes. Winsock_Init
 * changes how the whole process treats SIGPIPE.
 */
#include "platform/sockets/Socket_Winsock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace {

// A success doesn't reset it, so it means something only right after a call that reported failure.
// Being per thread, it isn't overwritten by another thread's errors.
thread_local int t_lastError = 0;

int CodeOfErrno(int e) {
    switch (e) {
        case 0: return WS_OK;
        case EINTR: return WS_EINTR;
        case EBADF: return WS_EBADF;
        case EACCES:
        case EPERM: return WS_EACCES;
        case EFAULT: return WS_EFAULT;
        case EINVAL: return WS_EINVAL;
        case EMFILE:
        case ENFILE: return WS_EMFILE;
        // EWOULDBLOCK has the same value on Linux, so this covers both; a second case for it
        // wouldn't compile.
        case EAGAIN: return WS_EWOULDBLOCK;
        case EINPROGRESS: return WS_EWOULDBLOCK;  // a non-blocking connect under way
        case EALREADY: return WS_EALREADY;
        case ENOTSOCK: return WS_ENOTSOCK;
        case EDESTADDRREQ: return WS_EDESTADDRREQ;
        case EMSGSIZE: return WS_EMSGSIZE;
        case EPROTOTYPE: return WS_EPROTOTYPE;
        case ENOPROTOOPT: return WS_ENOPROTOOPT;
        case EPROTONOSUPPORT: return WS_EPROTONOSUPPORT;
        case EOPNOTSUPP: return WS_EOPNOTSUPP;
        case EADDRINUSE: return WS_EADDRINUSE;
        // EPIPE comes from sending on a connection that is already closed, and callers see it as a
        // reset.
        case ECONNRESET:
        case EPIPE: return WS_ECONNRESET;
        case ENOTCONN: return WS_ENOTCONN;
        case EISCONN: return WS_EISCONN;
        case ETIMEDOUT: return WS_ETIMEDOUT;
        case ECONNREFUSED: return WS_ECONNREFUSED;
        default: return WS_OTHER;
    }
}

// Must run straight after the failing call, before anything else can change errno.
int Fail() {
    t_lastError = CodeOfErrno(errno);
    return -1;
}

// Only a negative result is a failure: 0 and byte counts pass through unchanged.
int Done(int result) { return result < 0 ? Fail() : result; }

// A handle whose own address can't be read counts as IPv4.
bool HandleIsV6(WS_SOCKET s) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
    return local.ss_family == AF_INET6;
}

// The address as the handle's family wants it: an IPv4 address becomes its
// mapped IPv6 form for an IPv6 handle.
SWsAddress ForHandle(WS_SOCKET s, const SWsAddress& address) {
    const auto* in = reinterpret_cast<const sockaddr*>(address.storage);
    if (in->sa_family != AF_INET || !HandleIsV6(s)) return address;
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address.storage);
    SWsAddress mapped;
    auto* v6 = reinterpret_cast<sockaddr_in6*>(mapped.storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = v4->sin_port;
    v6->sin6_addr.s6_addr[10] = 0xFF;
    v6->sin6_addr.s6_addr[11] = 0xFF;
    std::memcpy(&v6->sin6_addr.s6_addr[12], &v4->sin_addr, 4);
    mapped.length = sizeof(sockaddr_in6);
    return mapped;
}

WS_SOCKET Open(bool family6, int type) {
    // The close-on-exec flag is set as the socket is made, so a program started by another thread
    // at that moment can't inherit it.
    const WS_SOCKET s = socket(family6 ? AF_INET6 : AF_INET, type | SOCK_CLOEXEC, 0);
    if (s < 0) {
        Fail();
        return WS_INVALID_SOCKET;
    }
    if (family6) {
        // With V6ONLY off, one IPv6 socket also serves IPv4 peers, whose addresses appear in
        // mapped form. It has to be set before the socket is bound.
        const int off = 0;
        setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    }
    return s;
}

int SetInt(WS_SOCKET s, int level, int name, int value) {
    return Done(setsockopt(s, level, name, &value, sizeof value));
}

}  // namespace

int Winsock_Init() {
    // Writing to a connection the peer has closed raises SIGPIPE, which by default ends the
    // process; ignored, the write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    return 0;
}

int WS_LastError() { return t_lastError; }

// Returns null for a code without a line here, such as WS_ECONNRESET or WS_ENOTCONN, so callers
// must test the result. The texts carry their own newline.
const char* WS_ErrorLine(int code) {
    switch (code) {
        case WS_EINTR: return "Error (WSAEINTR): interrupted system call\n";
        case WS_EBADF: return "Error (WSAEBADF): bad file number\n";
        case WS_EACCES: return "Error (WSAEACCES): permission denied\n";
        case WS_EFAULT: return "Error (WSAEFAULT): bad address\n";
        case WS_EINVAL: return "Error (WSAEINVAL): invalid argument\n";
        case WS_EMFILE: return "Error (WSAEMFILE): too many open files\n";
        case WS_EWOULDBLOCK: return "Error (WSAEWOULDBLOCK): operation would block\n";
        case WS_EINPROGRESS: return "Error (WSAEINPROGRESS): operation now in progress\n";
        case WS_EALREADY: return "Error (WSAEALREADY): operation already in progress\n";
        case WS_ENOTSOCK: return "Error (WSAENOTSOCK): socket operation on non-socket\n";
        case WS_EDESTADDRREQ: return "Error (WSAEDESTADDRREQ): destination address required\n";
        case WS_EMSGSIZE: return "Error (WSAEMSGSIZE): message too long\n";
        case WS_EPROTOTYPE: return "Error (WSAEPROTOTYPE): protocol wrong type for socket\n";
        case WS_ENOPROTOOPT: return "Error (WSAENOPROTOOPT): bad protocol option or protocol not available\n";
        case WS_EPROTONOSUPPORT: return "Error (WSAEPROTONOSUPPORT): protocol not suppported\n";
        case WS_EOPNOTSUPP: return "Error (WSAEOPNOTSUPP): operation not supported on socket\n";
        case WS_ETIMEDOUT: return "Error (WSAETIMEDOUT): Connection timed out.\n";
        case WS_ECONNREFUSED: return "Error (WSAECONNREFUSED): Connection refused.\n";
        case WS_SERVICE_NOT_FOUND: return "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n";
        default: return nullptr;
    }
}

WS_SOCKET WS_OpenStream(bool family6) { return Open(family6, SOCK_STREAM); }
WS_SOCKET WS_OpenDatagram(bool family6) { return Open(family6, SOCK_DGRAM); }

bool WS_AddressIsV6(const SWsAddress& address) {
    return reinterpret_cast<const sockaddr*>(address.storage)->sa_family == AF_INET6;
}

// Turns off Nagle's algorithm, so small writes leave without waiting for earlier data to be
// acknowledged.
int WS_SetNoDelay(WS_SOCKET s) { return SetInt(s, IPPROTO_TCP, TCP_NODELAY, 1); }

int WS_SetNoLinger(WS_SOCKET s) {
    // Lingering off: close returns at once and the kernel goes on sending what is queued.
    const linger l{0, 0};
    return Done(setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l));
}

int WS_SetNonBlocking(WS_SOCKET s, bool on) {
    // The present flags are read first so that changing O_NONBLOCK keeps the others.
    const int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0) return Fail();
    return Done(fcntl(s, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)));
}

int WS_SetTimeouts(WS_SOCKET s, int receiveMs, int sendMs) {
    // 1500 ms becomes 1 s and 500000 µs. A time of 0 means no timeout. A receive that runs out of
    // time fails with WS_EWOULDBLOCK.
    const timeval r{receiveMs / 1000, (receiveMs % 1000) * 1000};
    if (setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r) != 0) return Fail();
    const timeval w{sendMs / 1000, (sendMs % 1000) * 1000};
    return Done(setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w));
}

int WS_SetBroadcast(WS_SOCKET s) { return SetInt(s, SOL_SOCKET, SO_BROADCAST, 1); }
int WS_SetReuseAddress(WS_SOCKET s) { return SetInt(s, SOL_SOCKET, SO_REUSEADDR, 1); }

// Stops at the first option refused, leaving the earlier ones set. With idle 60, interval 10 and
// count 5, a silent peer is given up after about 60 + 10 * 5 = 110 seconds.
int WS_SetKeepAlive(WS_SOCKET s, int idleSeconds, int intervalSeconds, int count) {
    if (SetInt(s, SOL_SOCKET, SO_KEEPALIVE, 1) != 0) return -1;
    if (SetInt(s, IPPROTO_TCP, TCP_KEEPIDLE, idleSeconds) != 0) return -1;
    if (SetInt(s, IPPROTO_TCP, TCP_KEEPINTVL, intervalSeconds) != 0) return -1;
    return SetInt(s, IPPROTO_TCP, TCP_KEEPCNT, count);
}

int WS_BindAny(WS_SOCKET s, int port) {
    // The address must be of the socket's own family. Port 0 lets the kernel choose one, which
    // WS_LocalPort then tells.
    if (HandleIsV6(s)) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(static_cast<uint16_t>(port));
        a.sin6_addr = in6addr_any;
        return Done(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    return Done(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
}

int WS_Listen(WS_SOCKET s, int backlog) { return Done(listen(s, backlog)); }

WS_SOCKET WS_Accept(WS_SOCKET s, SWsAddress* peer) {
    socklen_t length = sizeof peer->storage;
    // Close-on-exec isn't inherited from the listening socket, so it is asked for again here.
    const WS_SOCKET n = accept4(s, reinterpret_cast<sockaddr*>(peer->storage), &length, SOCK_CLOEXEC);
    if (n < 0) {
        Fail();
        return WS_INVALID_SOCKET;
    }
    peer->length = length;
    return n;
}

// On a non-blocking socket this normally returns -1 with WS_EWOULDBLOCK while the connection is
// being made; WS_WaitWritable then waits for the outcome and WS_SocketError tells it.
int WS_Connect(WS_SOCKET s, const SWsAddress& address) {
    const SWsAddress a = ForHandle(s, address);
    return Done(connect(s, reinterpret_cast<const sockaddr*>(a.storage), a.length));
}

int WS_Send(WS_SOCKET s, const void* data, int size) {
    // A stream may take fewer bytes than asked, so the caller must send the rest. MSG_NOSIGNAL
    // suppresses SIGPIPE for this call by itself.
    return Done(static_cast<int>(send(s, data, static_cast<size_t>(size), MSG_NOSIGNAL)));
}

int WS_Recv(WS_SOCKET s, void* buffer, int size) {
    // On a stream, 0 for a non-empty buffer means the peer has finished sending.
    return Done(static_cast<int>(recv(s, buffer, static_cast<size_t>(size), 0)));
}

int WS_SendTo(WS_SOCKET s, const void* data, int size, const SWsAddress& address) {
    const SWsAddress a = ForHandle(s, address);
    return Done(static_cast<int>(sendto(s, data, static_cast<size_t>(size), MSG_NOSIGNAL,
                                        reinterpret_cast<const sockaddr*>(a.storage), a.length)));
}

int WS_RecvFrom(WS_SOCKET s, void* buffer, int size, SWsAddress* from) {
    socklen_t length = sizeof from->storage;
    // A datagram longer than the buffer is cut and its remainder lost; WS_NextDatagramSize tells
    // the size beforehand.
    const int n = static_cast<int>(
        recvfrom(s, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(from->storage), &length));
    if (n < 0) return Fail();
    from->length = length;
    return n;
}

int WS_BytesAvailable(WS_SOCKET s) {
    int count = 0;
    // A failure also returns 0; only the error code tells it from an empty queue.
    if (ioctl(s, FIONREAD, &count) != 0) {
        Fail();
        return 0;
    }
    return count;
}

int WS_NextDatagramSize(WS_SOCKET s) {
    // MSG_PEEK leaves the datagram queued, MSG_TRUNC returns its full length despite the empty
    // buffer, and MSG_DONTWAIT keeps the call from blocking. 0 is an empty datagram; -1 with
    // WS_EWOULDBLOCK means none is waiting.
    const ssize_t n = recv(s, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0) {
        Fail();
        return -1;
    }
    return static_cast<int>(n);
}

// Ends both directions but keeps the handle, which WS_Close must still release.
int WS_Shutdown(WS_SOCKET s) { return Done(shutdown(s, SHUT_RDWR)); }
int WS_Close(WS_SOCKET s) { return Done(close(s)); }

bool WS_IsConnected(WS_SOCKET s) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // Asks only the local kernel and sends nothing, so a peer that vanished silently still counts
    // as connected.
    return getpeername(s, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

int WS_SocketError(WS_SOCKET s) {
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR clears it, so a second call gives WS_OK unless a new error came up. The
    // code is returned, not stored for WS_LastError.
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return CodeOfErrno(errno);
    return CodeOfErrno(error);
}

int WS_WaitWritable(WS_SOCKET s, int64_t timeoutUs) {
    pollfd p{s, POLLOUT, 0};
    // Rounded up, so that a short wait doesn't become none: 1 µs waits 1 ms, 1500 µs waits 2 ms,
    // and 0 only looks.
    const int ms = static_cast<int>((timeoutUs + 999) / 1000);
    const int n = poll(&p, 1, ms);
    if (n < 0) return Fail();
    // An error or hang-up also returns 1, so a failed connect ends the wait; 0 is a timeout.
    return n > 0 && (p.revents & (POLLOUT | POLLERR | POLLHUP)) != 0 ? 1 : 0;
}

int WS_PollReadable(const WS_SOCKET* handles, int count, uint8_t* readable, int64_t timeoutUs) {
    std::vector<pollfd> fds(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) fds[static_cast<size_t>(i)] = {handles[i], POLLIN, 0};
    // ppoll takes nanoseconds, so no rounding is needed: 1500000 µs is 1 s and 500000000 ns.
    const timespec wait{static_cast<time_t>(timeoutUs / 1000000), static_cast<long>(timeoutUs % 1000000) * 1000};
    const int n = ppoll(fds.data(), static_cast<nfds_t>(count), &wait, nullptr);
    if (n < 0) return Fail();
    int ready = 0;
    for (int i = 0; i < count; ++i) {
        // Errors and hang-ups count as readable because a read then returns at once and reports
        // them.
        readable[i] = (fds[static_cast<size_t>(i)].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
        ready += readable[i];
    }
    return ready;
}

// Tries numeric addresses before a name lookup, which may block. Returns 0, WS_HOST_NOT_FOUND or
// getaddrinfo's own error code, and leaves WS_LastError alone.
int WS_Resolve(const char* host, int port, SWsAddress* out) {
    *out = SWsAddress{};
    if (host == nullptr) return WS_HOST_NOT_FOUND;
    if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
    auto* v4 = reinterpret_cast<sockaddr_in*>(out->storage);
    if (inet_pton(AF_INET, host, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        out->length = sizeof(sockaddr_in);
        return 0;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(out->storage);
    if (inet_pton(AF_INET6, host, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        out->length = sizeof(sockaddr_in6);
        return 0;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int error = getaddrinfo(host, nullptr, &hints, &list);
    if (error != 0 || list == nullptr) return error != 0 ? error : WS_HOST_NOT_FOUND;
    const addrinfo* pick = list;
    // Takes the first IPv4 address, else the first entry. ForHandle can map IPv4 for an IPv6
    // socket, but an IPv6 address has no way onto an IPv4 one.
    for (const addrinfo* a = list; a != nullptr; a = a->ai_next)
        if (a->ai_family == AF_INET) {
            pick = a;
            break;
        }
    // Checked before the copy, so that an address too long for the storage is never written.
    if (pick->ai_addrlen > sizeof out->storage || (pick->ai_family != AF_INET && pick->ai_family != AF_INET6)) {
        freeaddrinfo(list);
        return WS_HOST_NOT_FOUND;
    }
    std::memcpy(out->storage, pick->ai_addr, pick->ai_addrlen);
    out->length = pick->ai_addrlen;
    if (pick->ai_family == AF_INET)
        v4->sin_port = htons(static_cast<uint16_t>(port));
    else
        v6->sin6_port = htons(static_cast<uint16_t>(port));
    freeaddrinfo(list);
    return 0;
}

SWsAddress WS_BroadcastAddress(int port) {
    SWsAddress out;
    auto* v4 = reinterpret_cast<sockaddr_in*>(out.storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    v4->sin_addr.s_addr = htonl(INADDR_BROADCAST);
    out.length = sizeof(sockaddr_in);
    return out;
}

void WS_AddressText(const SWsAddress& address, char* out, size_t size) {
    // Leaves before size - 1 below could wrap around. An unknown family leaves an empty text.
    if (size == 0) return;
    out[0] = 0;
    char text[INET6_ADDRSTRLEN] = {};
    const auto* sa = reinterpret_cast<const sockaddr*>(address.storage);
    if (sa->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address.storage)->sin_addr, text, sizeof text);
    } else if (sa->sa_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(address.storage)->sin6_addr;
        // An IPv4 peer on an IPv6 socket is shown in plain dotted form, as it would be on an IPv4
        // socket.
        if (IN6_IS_ADDR_V4MAPPED(&a))
            inet_ntop(AF_INET, &a.s6_addr[12], text, sizeof text);
        else
            inet_ntop(AF_INET6, &a, text, sizeof text);
    }
    std::strncpy(out, text, size - 1);
    // strncpy adds no terminator when the text fills the space, so a long address is cut and ended
    // here.
    out[size - 1] = 0;
}

int WS_AddressPort(const SWsAddress& address) {
    const auto* sa = reinterpret_cast<const sockaddr*>(address.storage);
    if (sa->sa_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(address.storage)->sin_port);
    if (sa->sa_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(address.storage)->sin6_port);
    return 0;
}

int WS_LocalPort(WS_SOCKET s) {
    SWsAddress local;
    socklen_t length = sizeof local.storage;
    // An unbound socket gives port 0, and a failed query -1.
    if (getsockname(s, reinterpret_cast<sockaddr*>(local.storage), &length) != 0) return -1;
    return WS_AddressPort(local);
}
