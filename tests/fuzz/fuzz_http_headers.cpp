// Answers a request of the HTTP client with arbitrary bytes from a server on
// the loopback address (status line, header lines, body, as they come), then
// parses the response headers the client kept into a header map as the
// request list does. The exchange must end (with the bytes the server sent
// at most, or with an error and no body kept), the status must be a number a
// status line can hold, and every entry of the map must come from a line of
// the kept headers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "platform/net/Http_Client.h"
#include "world/async/Async_Requests.h"
#include "world/async/Http_Job.h"

namespace {

struct SListener {
    int fd = -1;
    std::string url;
    SListener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0)
            std::abort();
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/fuzz";
        // A response that never ends must still end the exchange.
        Http_SetStallTimeout(5);
        Http_SetRequestTimeout(10);
        HttpJob_SetBodyLimit(size_t{1} << 20);
    }
};

// The fuzzer's timer interrupts waits now and then: they start over.
bool Readable(int fd, int milliseconds) {
    pollfd p{fd, POLLIN, 0};
    int ready;
    do ready = poll(&p, 1, milliseconds);
    while (ready < 0 && errno == EINTR);
    return ready == 1;
}

ssize_t Receive(int fd, char* into, size_t size) {
    ssize_t n;
    do n = recv(fd, into, size, 0);
    while (n < 0 && errno == EINTR);
    return n;
}

// Takes the client's connection, reads its request up to the blank line and
// answers it with the bytes; the connection then closes.
void Serve(int listener, const uint8_t* data, size_t size) {
    if (!Readable(listener, 10000)) std::abort();  // the client never came
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) std::abort();
    std::string request;
    char chunk[1024];
    while (request.find("\r\n\r\n") == std::string::npos && Readable(client, 10000)) {
        const ssize_t n = Receive(client, chunk, sizeof chunk);
        if (n <= 0) break;
        request.append(chunk, static_cast<size_t>(n));
    }
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = send(client, data + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    shutdown(client, SHUT_WR);
    // Lets the client read everything before the connection goes.
    while (Readable(client, 10000) && Receive(client, chunk, sizeof chunk) > 0) {}
    close(client);
}

std::string Text(const SValue& v) { return v.Kind() == VALUE_STRING && v.str != nullptr ? v.str : ""; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SListener listener;
    SHttpJob job;
    SHttpCall call;
    call.url = listener.url.c_str();
    call.maxRedirects = 0;  // a "Location" stays on this side
    std::string failure;
    std::thread client([&] { failure = Http_Perform(call, job); });
    Serve(listener.fd, data, size);
    client.join();

    if (job.status < 0 || job.status > 999) std::abort();
    if (failure.empty() && job.data.Size() > size) std::abort();
    if (failure.empty() && !job.receiving) std::abort();  // a success always announced its response

    // The headers as the request list keeps them.
    auto* record = new HTTP_REQ_CONTEXT("fuzz", 0, nullptr, nullptr, nullptr);
    record->ParseHeaders(job.responseHeaders.c_str());
    const std::string kept(job.responseHeaders.c_str());
    if (const CDS_Map* map = DS_GetMap(record->m_HeaderMap)) {
        for (const CDS_MapEntry* e = map->FindFirst(); e != nullptr; e = map->Next(e)) {
            const std::string line = Text(e->key) + ": " + Text(e->value);
            if (kept.find(line) == std::string::npos) std::abort();
        }
    }
    Async_FreeRequests();
    return 0;
}
