/*
 * Thin wrappers over Linux sockets that turn errno into small results a polling caller can act on.
 * A listener comes from OS_DebugListen, OS_DebugAccept takes connections from it, and receive and
 * send work on those. These sockets are non-blocking, so only OS_DebugSendAll waits for one, using
 * poll up to a deadline. The UDP pair stands apart, sending single datagrams. Descriptors belong
 * to the caller, who ends them with OS_DebugClose.
 */
#include "platform/os/OS_DebugSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

bool NonBlocking(int s) {
    const int flags = fcntl(s, F_GETFL, 0);
    // The flags are read first so that setting O_NONBLOCK leaves the others as they were.
    return flags >= 0 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

int OS_DebugListen(const char* address, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const char* text = address != nullptr && *address != '\0' ? address : "127.0.0.1";
    // Only dotted IPv4 text parses; a host name such as "localhost" gives -1.
    if (inet_pton(AF_INET, text, &addr.sin_addr) != 1) return -1;
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    const int one = 1;
    // Must come before bind. It lets a restarted program take the port again while old connections
    // are still in TIME_WAIT.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 4) != 0 || !NonBlocking(s)) {
        close(s);
        return -1;
    }
    return s;
}

int OS_DebugLocalPort(int socket) {
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&addr), &length) != 0) return -1;
    // The port is stored in network byte order and converted here. After listening on port 0 this
    // is the number the system picked.
    return ntohs(addr.sin_port);
}

int OS_DebugAccept(int listener, std::string* peer) {
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
    // asked for here.
    const int s = accept4(listener, reinterpret_cast<sockaddr*>(&addr), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (s < 0) return -1;
    const int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    if (peer != nullptr) *peer = text;
    return s;
}

int OS_DebugReceive(int socket, void* buffer, size_t size) {
    const ssize_t n = recv(socket, buffer, size, 0);
    // A recv of 0 is the peer's orderly close and becomes -1, since 0 here means nothing has
    // arrived yet. The size must be above 0, or an empty read would look like a close.
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    return -1;
}

bool OS_DebugSendAll(int socket, const void* data, size_t size, int timeoutMs) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // One deadline covers the whole send. With a limit of 500 ms, a send that blocks after 200 ms
    // may wait 300 more.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (size > 0) {
        // MSG_NOSIGNAL makes a vanished peer an EPIPE error instead of a SIGPIPE that could end
        // the process.
        const ssize_t n = send(socket, p, size, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd pfd{socket, POLLOUT, 0};
        // The result is not needed: after room, an error or a timeout, the loop tries send again
        // and decides from that.
        poll(&pfd, 1, static_cast<int>(left.count()));
    }
    return true;
}

void OS_DebugClose(int socket) {
    if (socket >= 0) close(socket);
}

int OS_DebugUdpOpen() { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

int OS_DebugUdpSendTo(int socket, const char* host, int port, const void* data, size_t size) {
    if (socket < 0 || host == nullptr) return -1;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    // A host name is looked up here, which can block even though the socket does not. Only the
    // first address found is used.
    if (getaddrinfo(host, service, &hints, &found) != 0 || found == nullptr) return -1;
    const ssize_t n = sendto(socket, data, size, 0, found->ai_addr, found->ai_addrlen);
    freeaddrinfo(found);
    return static_cast<int>(n);
}

bool OS_DebugRandom(void* buffer, size_t size) {
    uint8_t* p = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        // getrandom may return fewer bytes than asked for large sizes, so the loop goes on from
        // where it stopped.
        const ssize_t n = getrandom(p, size, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
