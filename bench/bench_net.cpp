// Sends through the runner's own path: 100,000 calls of the builtin
// network_send_packet (a framed packet of 32 bytes) against 100,000 calls of
// network_send_raw (the same 32 bytes as they are), each from a buffer,
// through a runner socket connected to a local listener. Each call is one
// system call on either side; only the calls are timed, the listener drains
// what arrived between batches. Prints RATIO net.framed_vs_raw
// <framed / raw>, and for scale what the listener read.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "foundation/Console.h"
#include "net/Function_Network.h"
#include "net/Network_Manager.h"
#include "script/Builtin_Functions.h"

namespace {

constexpr int kPackets = 100000;
constexpr int kBatch = 100;
constexpr int kPayload = 32;
constexpr int kRounds = 5;
constexpr int kHeader = 12;  // the frame header network_send_packet puts first

class QuietConsole : public tagIConsole {
public:
    bool Test(int, int) override { return true; }
    void Output(const char*, ...) override {}
};

SValue Real(double v) {
    SValue r{};
    SValue_SetReal(&r, v);
    return r;
}

// A builtin of the Networking group by name, called as game code calls it.
struct SBuiltin {
    const SBuiltinFunction* f = nullptr;
    explicit SBuiltin(const char* name) {
        int id = -1;
        Code_Function_Find(name, &id);
        f = Code_Function_Get(id);
    }
    double operator()(std::vector<SValue> args) const {
        SValue result{};
        f->routine(&result, nullptr, nullptr, int(args.size()), args.data());
        for (SValue& a : args) SValue_Free(&a);
        const double r = result.real;
        SValue_Free(&result);
        return r;
    }
};

// Reads exactly `bytes` from the listener's side of the connection.
bool Drain(int in, size_t bytes) {
    static uint8_t chunk[1 << 16];
    while (bytes > 0) {
        const ssize_t n = recv(in, chunk, std::min(sizeof chunk, bytes), 0);
        if (n <= 0) return false;
        bytes -= size_t(n);
    }
    return true;
}

// Seconds spent in the sends of kPackets calls of `send` (the fastest of
// kRounds rounds); -1 when a send failed or the bytes did not all arrive.
double TimeSends(const SBuiltin& send, double socket, double buffer, int in, size_t packetBytes) {
    bool ok = true;
    double fastest = 1e30;
    for (int round = 0; round < kRounds && ok; ++round) {
        double spent = 0;
        for (int sent = 0; sent < kPackets && ok; sent += kBatch) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kBatch; ++i)
                ok = ok && send({Real(socket), Real(buffer), Real(kPayload)}) == double(packetBytes);
            spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ok = ok && Drain(in, packetBytes * kBatch);
        }
        fastest = std::min(fastest, spent);
    }
    return ok ? fastest : -1;
}

}  // namespace

int main() {
    QuietConsole quiet;
    tagIConsole* saved = DebugConsole;
    DebugConsole = &quiet;
    Code_Function_Clear();
    InitNetworkingFunctions();

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    socklen_t length = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);

    // One runner socket, connected without the handshake; the same buffer of
    // 32 bytes goes out framed and raw.
    const double socket = SBuiltin("network_create_socket")({Real(0)});
    SValue host{};
    SValue_SetString(&host, "127.0.0.1");
    const double connected = SBuiltin("network_connect_raw")({Real(socket), host, Real(ntohs(a.sin_port))});
    const int in = accept(listener, nullptr, nullptr);
    const double buffer = double(Buffer_Create(kPayload, 0, 1));
    std::memset(Buffer_Get(int32_t(buffer))->GetData(), 7, kPayload);

    double framed = -1, raw = -1;
    if (connected == 0 && in >= 0) {
        const SBuiltin sendPacket("network_send_packet"), sendRaw("network_send_raw");
        // Alternating, so that a busy moment of the machine falls on both.
        for (int pass = 0; pass < 2; ++pass) {
            const double f = TimeSends(sendPacket, socket, buffer, in, kPayload + kHeader);
            const double r = TimeSends(sendRaw, socket, buffer, in, kPayload);
            framed = pass == 0 || f < 0 ? f : std::min(framed, f);
            raw = pass == 0 || r < 0 ? r : std::min(raw, r);
            if (framed < 0 || raw < 0) break;
        }
    }
    Networking_Shutdown();
    Buffer_Delete(int32_t(buffer));
    if (in >= 0) close(in);
    close(listener);
    DebugConsole = saved;
    Code_Function_Clear();
    if (framed <= 0 || raw <= 0) {
        std::printf("a run did not send every packet: no comparison\n");
        return 1;
    }
    std::printf("100,000 x network_send_packet (32 bytes framed): %.1f ms\n", framed * 1e3);
    std::printf("100,000 x network_send_raw (32 bytes):           %.1f ms\n", raw * 1e3);
    std::printf("RATIO net.framed_vs_raw %.3f\n", framed / raw);
    return 0;
}
