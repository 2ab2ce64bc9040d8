// Datagrams on the loopback address: framed and raw sends, and reliable
// mode through a relay that drops, duplicates and corrupts what passes.
#include <map>

#include "foundation/CRC32.h"

#include "Net_TestSupport.h"

namespace {

using namespace nettest;

// Sits between two sockets of the table: what comes from one goes to the
// other. Each datagram is passed through the rule first, which says how
// many copies to send (0 drops it) and may change its bytes.
class Relay {
public:
    Relay(int portA, int portB) : m_portA(portA), m_portB(portB) {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Address(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t length = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
    }
    ~Relay() { close(fd); }

    std::function<int(std::string& bytes, bool fromA)> rule = [](std::string&, bool) { return 1; };
    int seen = 0;

    // Forwards what waits; the count forwarded.
    int Pump() {
        int forwarded = 0;
        for (;;) {
            char buffer[70000];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0) return forwarded;
            ++seen;
            const bool fromA = ntohs(from.sin_port) == m_portA;
            std::string bytes(buffer, size_t(n));
            const int copies = rule(bytes, fromA);
            const sockaddr_in to = Address(fromA ? m_portB : m_portA);
            for (int i = 0; i < copies; ++i)
                forwarded += sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) > 0;
        }
    }

    int fd = -1;
    int port = 0;

private:
    static sockaddr_in Address(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    int m_portA, m_portB;
};

class NetUdpTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        Timing_SetFakeClock(true);
        a = int(CallReal("network_create_socket_ext", {R(1), R(0)}));
        b = int(CallReal("network_create_socket_ext", {R(1), R(0)}));
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
    }
    void TearDown() override {
        Timing_SetFakeClock(false);
        NetFixture::TearDown();
    }
    double SendUdp(int from, int toPort, const std::string& text, bool framed = true) {
        const int buffer = TextBuffer(text);
        const double r = CallReal(framed ? "network_send_udp" : "network_send_udp_raw",
                                  {R(from), S("127.0.0.1"), R(toPort), R(buffer), R(double(text.size()))});
        Buffer_Delete(buffer);
        return r;
    }
    // Lets the relay and both sockets run a few rounds.
    void Exchange(Relay& relay, int rounds = 3) {
        for (int i = 0; i < rounds; ++i) {
            relay.Pump();
            Networking_Process();
        }
    }
    int a = -1, b = -1;
};

TEST_F(NetUdpTest, FramedAndRawDatagramsArriveWithTheirSender) {
    EXPECT_EQ(SendUdp(a, PortOf(b), "hello"), 17);
    EXPECT_EQ(SendUdp(a, PortOf(b), "raw!", false), 4);
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 2; }));
    EXPECT_EQ(recorder.Payloads(), (std::vector<std::string>{"hello", "raw!"}));
    EXPECT_EQ(recorder.events[0].id, b);
    EXPECT_EQ(recorder.events[0].ip, "127.0.0.1");
    EXPECT_EQ(recorder.events[0].port, PortOf(a));
    // A frame header that claims more than the datagram holds gives the bytes present.
    EXPECT_EQ(SendUdp(a, PortOf(b), Peer::Word(kNetFrameMagic) + Peer::Word(12) + Peer::Word(1000) + "abc", false), 15);
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 3; }));
    EXPECT_EQ(recorder.Payloads()[2], "abc");
}

TEST_F(NetUdpTest, ReliableModeResendsWhatTheRelayDropsAndDeliversItOnce) {
    CallReal("network_set_config", {R(2), R(a)});
    CallReal("network_set_config", {R(2), R(b)});
    Relay relay(PortOf(a), PortOf(b));
    // The first copy of every datagram is lost.
    std::map<std::string, int> copies;
    relay.rule = [&](std::string& bytes, bool) { return copies[bytes]++ == 0 ? 0 : 1; };

    EXPECT_EQ(SendUdp(a, relay.port, "reliable hello"), 14);
    Exchange(relay);
    EXPECT_EQ(recorder.Count(NETWORK_EVENT_DATA), 0);
    EXPECT_EQ(Reliable_QueuedCount(), 1);

    Timing_Wait(3000000);  // past the resend time (one wait lasts at most 3 s)
    Timing_Wait(100000);
    Exchange(relay);
    ASSERT_EQ(recorder.Count(NETWORK_EVENT_DATA), 1);
    EXPECT_EQ(recorder.events[0].payload, "reliable hello");
    EXPECT_EQ(recorder.events[0].id, b);

    // The receiver acknowledges within a second; the acknowledgement is
    // dropped once too and comes again; then the sender stops resending.
    for (int i = 0; i < 15; ++i) {
        Timing_Wait(1100000);
        Exchange(relay);
    }
    EXPECT_EQ(recorder.Count(NETWORK_EVENT_DATA), 1) << "exactly one delivery";
    auto dataCopies = [&] {
        int n = 0;
        for (const auto& [bytes, count] : copies)
            if (Net_ReadU32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4) == RELIABLE_DATA) n += count;
        return n;
    };
    // Sent, resent while its acknowledgement was lost, then never again.
    const int settled = dataCopies();
    EXPECT_GE(settled, 2);
    for (int i = 0; i < 10; ++i) {
        Timing_Wait(1100000);
        Exchange(relay);
    }
    EXPECT_EQ(dataCopies(), settled) << "acknowledged packets are not resent";
    EXPECT_EQ(recorder.Count(NETWORK_EVENT_DATA), 1);
}

TEST_F(NetUdpTest, ReliableModeDropsDuplicatesAndDamagedDatagramsWithTheirLines) {
    CallReal("network_set_config", {R(2), R(a)});
    CallReal("network_set_config", {R(2), R(b)});
    Relay relay(PortOf(a), PortOf(b));
    relay.rule = [](std::string&, bool fromA) { return fromA ? 3 : 1; };
    SendUdp(a, relay.port, "twice");
    Exchange(relay);
    EXPECT_EQ(recorder.Payloads(), std::vector<std::string>{"twice"});
    EXPECT_EQ(console.CountOf("Already received packet"), 2) << console.text;

    relay.rule = [](std::string& bytes, bool fromA) {
        if (fromA) bytes.back() ^= 0x40;
        return 1;
    };
    SendUdp(a, relay.port, "damaged");
    Exchange(relay);
    EXPECT_EQ(recorder.Count(NETWORK_EVENT_DATA), 1);
    EXPECT_TRUE(console.Has("RELY: crc on incoming packet from 127.0.0.1:" + std::to_string(relay.port) +
                            " does not match, discarding!\n"))
        << console.text;

    // Truncated and unknown kinds: dropped with a line, never delivered.
    relay.rule = [](std::string& bytes, bool fromA) {
        if (!fromA) return 1;
        bytes = bytes.substr(0, 5);
        return 1;
    };
    SendUdp(a, relay.port, "short");
    Exchange(relay);
    EXPECT_TRUE(console.Has("(too short).  discarding!\n")) << console.text;
    std::string kind7(12, '\0');
    kind7[4] = 7;
    Net_WriteU32(reinterpret_cast<uint8_t*>(kind7.data()), CRC32_Buffer(kind7.data() + 4, 8));
    relay.rule = [](std::string&, bool) { return 1; };
    SendUdp(a, relay.port, kind7, false);
    Exchange(relay);
    EXPECT_EQ(recorder.Count(NETWORK_EVENT_DATA), 1);
    EXPECT_TRUE(console.Has("(unknown type).  discarding!\n")) << console.text;
}

}  // namespace
