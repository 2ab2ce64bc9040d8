// Helpers of the networking tests: the Networking builtins registered in an
// empty table and called by name, the events recorded as they fire (with
// the bytes of each data event's buffer), the debug console recorded, and
// plain loopback sockets to play hostile or well-behaved peers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "foundation/Buffer.h"
#include "foundation/Buffer_Table.h"
#include "foundation/Console.h"
#include "foundation/FileTestHelpers.h"
#include "foundation/Timing.h"
#include "net/Function_Network.h"
#include "net/Network_Manager.h"
#include "net/Network_Reliable.h"
#include "net/Server_Class.h"
#include "net/Socket_Class.h"
#include "script/Builtin_Functions.h"
#include "script/Code_Error.h"
#include "support/Async_Watch.h"
#include "support/Restore.h"
#include "world/async/Async_Requests.h"

namespace nettest {

struct SEvent {
    int type = 0;
    int id = -1, socket = -1, port = 0, size = 0, succeeded = -1, buffer = -1;
    std::string ip;
    std::string payload;  // the bytes of the data event's buffer
};

// Reads the event map while each Networking event runs, as the world
// delivers it. Watching starts once the builtins are registered.
class EventRecorder {
public:
    std::vector<SEvent> events;
    std::function<void(const SEvent&)> onEvent;  // runs inside the event
    void Watch() {
        m_watch.emplace([this](const wftest::SAsyncDelivery& d) { Seen(d); });
    }
    void Seen(const wftest::SAsyncDelivery& d) {
        if (d.subtype != ASYNC_EVENT_NETWORKING) return;
        m_map = d.asyncLoad;
        SEvent e;
        e.type = Real("type");
        e.id = Real("id", -1);
        e.socket = Real("socket", -1);
        e.port = Real("port");
        e.size = Real("size");
        e.succeeded = Real("succeeded", -1);
        e.buffer = Real("buffer", -1);
        if (const SValue* v = Find("ip"); v != nullptr && v->Kind() == VALUE_STRING && v->str != nullptr) e.ip = v->str;
        if (e.type == NETWORK_EVENT_DATA) {
            IBuffer* b = Buffer_Get(e.buffer);
            if (b != nullptr) e.payload.assign(reinterpret_cast<const char*>(b->GetData()), size_t(e.size));
        }
        events.push_back(e);
        if (onEvent) onEvent(e);
    }
    int Count(int type) const {
        int n = 0;
        for (const SEvent& e : events) n += e.type == type;
        return n;
    }
    std::vector<std::string> Payloads() const {
        std::vector<std::string> out;
        for (const SEvent& e : events)
            if (e.type == NETWORK_EVENT_DATA) out.push_back(e.payload);
        return out;
    }

private:
    const SValue* Find(const char* key) {
        CDS_Map* map = DS_GetMap(m_map);
        if (map == nullptr) return nullptr;
        SValue k{};
        SValue_SetString(&k, key);
        const CDS_MapEntry* entry = map->Find(&k);
        SValue_Free(&k);
        return entry != nullptr ? &entry->value : nullptr;
    }
    int Real(const char* key, int missing = 0) {
        const SValue* v = Find(key);
        return v != nullptr && v->Kind() == VALUE_REAL ? int(v->real) : missing;
    }
    int32_t m_map = -1;  // the map of the event being read
    std::optional<wftest::AsyncWatch> m_watch;
};

// The debug console's lines while it lives, with counts of a part.
class ConsoleLines : public wftest::ConsoleRecorder {
public:
    bool Has(const std::string& part) const { return text.find(part) != std::string::npos; }
    int CountOf(const std::string& part) const {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

// The Networking builtins in an empty table, the events and the console
// recorded; every socket is closed at the end.
class NetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Function_Clear();
        InitNetworkingFunctions();
        recorder.Watch();
        Net_Settings() = SNetSettings{};
        Reliable_Reset();
    }
    void TearDown() override {
        Networking_Shutdown();
        Reliable_Reset();
        Net_Settings() = SNetSettings{};
        Code_Function_Clear();
        Buffer_Table_Reset();
    }

    SValue Call(const char* name, std::vector<SValue> args) {
        int id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        SValue result{};
        SValue_SetReal(&result, 0);
        if (id >= 0) Code_Function_Get(id)->routine(&result, nullptr, nullptr, int(args.size()), args.data());
        for (SValue& a : args) SValue_Free(&a);
        return result;
    }
    double CallReal(const char* name, std::vector<SValue> args) {
        SValue r = Call(name, std::move(args));
        const double d = r.Kind() == VALUE_REAL ? r.real : -999;
        SValue_Free(&r);
        return d;
    }
    static SValue R(double d) {
        SValue v{};
        SValue_SetReal(&v, d);
        return v;
    }
    static SValue S(const char* text) {
        SValue v{};
        SValue_SetString(&v, text);
        return v;
    }
    // A buffer holding the text's bytes.
    static int TextBuffer(const std::string& text) {
        const int id = Buffer_Create(std::max<size_t>(text.size(), 1), 0, 1);
        std::memcpy(Buffer_Get(id)->GetData(), text.data(), text.size());
        return id;
    }
    // The port a server or socket of the table listens on.
    static int PortOf(int id) {
        zrSocket* s = Networking_SlotSocket(id);
        return s != nullptr ? WS_LocalPort(s->m_Handle) : -1;
    }
    // Polls until the condition holds (at most about two seconds of real
    // waiting for loopback bytes).
    static bool PollUntil(const std::function<bool()>& done, int rounds = 400) {
        for (int i = 0; i < rounds; ++i) {
            Networking_Process();
            if (done()) return true;
            usleep(5000);
        }
        return false;
    }

    EventRecorder recorder;
    ConsoleLines console;
    Restore<bool> displayErrors{Code_ErrorSettings().displayErrors, false};
    Restore<bool> headless{Code_ErrorSettings().headless, true};
    Restore<int32_t> asyncLoad{Game().asyncPayload.asyncLoad};
};

// A plain loopback TCP peer.
class Peer {
public:
    // receiveBuffer: the socket's receive buffer in bytes (0: the system's).
    explicit Peer(int port, int receiveBuffer = 0) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Peer() { Close(); }
    void Close() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    void Write(const std::string& bytes) const {
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // What arrived within the rounds of polling the table (the game side runs meanwhile).
    std::string ReadSome(size_t want, int rounds = 400) const {
        std::string got;
        for (int i = 0; i < rounds && got.size() < want; ++i) {
            Networking_Process();
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5) > 0) {
                char buffer[4096];
                const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, want - got.size()), 0);
                if (n <= 0) break;
                got.append(buffer, size_t(n));
            }
        }
        return got;
    }
    // True once the game side has closed the connection.
    bool ClosedByServer(int rounds = 400) const {
        for (int i = 0; i < rounds; ++i) {
            Networking_Process();
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5) > 0) {
                char buffer[4096];
                const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN)) return true;
            }
        }
        return false;
    }
    // Reads the greeting, answers and reads the acknowledgement.
    bool Handshake() const {
        if (ReadSome(18) != std::string(kNetGreeting, 18)) return false;
        Write(Answer());
        return ReadSome(12).size() == 12;
    }
    static std::string Word(uint32_t v) {
        std::string s(4, '\0');
        Net_WriteU32(reinterpret_cast<uint8_t*>(s.data()), v);
        return s;
    }
    static std::string Answer() { return Word(kNetClientWord1) + Word(kNetClientWord2) + Word(16) + Word(0); }
    static std::string Frame(const std::string& payload) {
        return Word(kNetFrameMagic) + Word(12) + Word(uint32_t(payload.size())) + payload;
    }

    int fd = -1;
    bool connected = false;
};

}  // namespace nettest
