// 100,000 framed packets of 32 bytes over loopback from a runner socket to a
// runner server (each delivered as a Networking event with its buffer to an
// instance whose event code counts it),
// against the same packets with a length prefix through plain sockets, read
// and split by hand. Prints RATIO net.framed_vs_raw <framed / plain>.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_timing.h"
#include "foundation/Console.h"
#include "net/Function_Network.h"
#include "net/Network_Manager.h"
#include "net/Socket_Class.h"
#include "script/Builtin_Functions.h"
#include "world/async/Async_Requests.h"
#include "../tests/support/Async_Watch.h"

namespace {

constexpr int kPackets = 100000;
constexpr int kBatch = 100;
constexpr int kPayload = 32;
constexpr int kRounds = 3;

class QuietConsole : public tagIConsole {
public:
    bool Test(int, int) override { return true; }
    void Output(const char*, ...) override {}
};

double Call(const char* name, std::vector<double> reals, const char* text = nullptr) {
    int id = -1;
    Code_Function_Find(name, &id);
    std::vector<SValue> args;
    for (size_t i = 0; i < reals.size(); ++i) {
        SValue v{};
        if (text != nullptr && i == 1)
            SValue_SetString(&v, text);
        else
            SValue_SetReal(&v, reals[i]);
        args.push_back(v);
    }
    SValue result{};
    Code_Function_Get(id)->routine(&result, nullptr, nullptr, int(args.size()), args.data());
    for (SValue& a : args) SValue_Free(&a);
    const double r = result.real;
    SValue_Free(&result);
    return r;
}

double Framed() {
    // Every event reaches an instance whose code counts it, as in a game.
    int delivered = 0;
    const wftest::AsyncWatch watch(
        [&](const wftest::SAsyncDelivery& d) { delivered += d.subtype == ASYNC_EVENT_NETWORKING; });
    const int server = int(Call("network_create_server", {0, 0, 4}));
    const int port = WS_LocalPort(Networking_SlotSocket(server)->m_Handle);
    const int socket = int(Call("network_create_socket", {0}));
    if (Call("network_connect", {double(socket), 0, double(port)}, "127.0.0.1") != 0) return -1;
    Networking_Process();  // the connect event
    zrSocket* client = Networking_SlotSocket(socket);
    uint8_t payload[kPayload] = {1, 2, 3};
    bool complete = true;
    const double seconds = Bench_Fastest(kRounds, [&] {
        delivered = 0;
        for (int sent = 0; sent < kPackets; sent += kBatch) {
            for (int i = 0; i < kBatch; ++i) client->SendPacket(payload, kPayload);
            while (delivered < sent + kBatch) Networking_Process();
        }
        complete = complete && delivered == kPackets;
    });
    Networking_Shutdown();
    return complete ? seconds : -1;
}

double Plain() {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    socklen_t length = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    const int out = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int in = accept(listener, nullptr, nullptr);
    setsockopt(in, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::vector<uint8_t> pending;
    int received = 0;
    bool complete = true;
    uint8_t packet[4 + kPayload] = {kPayload, 0, 0, 0, 1, 2, 3};
    std::vector<uint8_t> delivered(kPayload);
    const double seconds = Bench_Fastest(kRounds, [&] {
        received = 0;
        for (int sent = 0; sent < kPackets; sent += kBatch) {
            for (int i = 0; i < kBatch; ++i) send(out, packet, sizeof packet, MSG_NOSIGNAL);
            while (received < sent + kBatch) {
                uint8_t chunk[65536];
                const ssize_t n = recv(in, chunk, sizeof chunk, 0);
                if (n <= 0) return;
                pending.insert(pending.end(), chunk, chunk + n);
                size_t at = 0;
                while (pending.size() - at >= 4) {
                    uint32_t size;
                    std::memcpy(&size, &pending[at], 4);
                    if (pending.size() - at < 4 + size) break;
                    std::memcpy(delivered.data(), &pending[at + 4], size);
                    at += 4 + size;
                    ++received;
                }
                pending.erase(pending.begin(), pending.begin() + long(at));
            }
        }
        complete = complete && received == kPackets;
    });
    close(in);
    close(out);
    close(listener);
    return complete ? seconds : -1;
}

}  // namespace

int main() {
    QuietConsole quiet;
    tagIConsole* saved = DebugConsole;
    DebugConsole = &quiet;
    Code_Function_Clear();
    InitNetworkingFunctions();
    const double framed = Framed();
    const double plain = Plain();
    DebugConsole = saved;
    Code_Function_Clear();
    if (framed <= 0 || plain <= 0) {
        std::printf("a run did not deliver every packet: no comparison\n");
        return 1;
    }
    std::printf("100,000 framed packets through runner sockets: %.1f ms\n", framed * 1e3);
    std::printf("100,000 packets through plain sockets: %.1f ms\n", plain * 1e3);
    std::printf("RATIO net.framed_vs_raw %.3f\n", framed / plain);
    return 0;
}
