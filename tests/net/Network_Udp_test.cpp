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
            const ssize_t n =
                recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0) return forwarded;
            ++seen;
            const bool fromA = ntohs(from.sin_port) == m_portA;
            std::string bytes(buffer, size_t(n));
            const int copies = rule(bytes, fromA);
            const sockaddr_in to = Address(fromA ? m_portB : m_portA);
            for (int i = 0; i < copies; ++i)
                forwarded +=
                    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) > 0;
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

// A reliable datagram of the kind as a peer writes it, its CRC set.
std::string ReliableDatagram(uint32_t kind, uint32_t sequence, const std::string& body) {
    std::string d = Peer::Word(0) + Peer::Word(kind) + Peer::Word(sequence) + body;
    Net_WriteU32(reinterpret_cast<uint8_t*>(d.data()), CRC32_Buffer(d.data() + 4, d.size() - 4));
    return d;
}

// A plain UDP socket on the loopback address playing a reliable peer: it
// sends datagrams to a port and reads the acknowledgement lists it gets.
class UdpPeer {
public:
    UdpPeer() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Address(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t length = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
    }
    ~UdpPeer() { close(fd); }
    void SendTo(int to, const std::string& bytes) const {
        const sockaddr_in a = Address(to);
        ASSERT_EQ(sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a),
                  ssize_t(bytes.size()));
    }
    // The sequence numbers of every acknowledgement list waiting here.
    std::vector<uint32_t> Acknowledged() const {
        std::vector<uint32_t> numbers;
        for (;;) {
            char buffer[70000];
            const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0) return numbers;
            if (n < 12 || buffer[4] != RELIABLE_ACKS) continue;
            for (ssize_t at = 12; at + 4 <= n; at += 4)
                numbers.push_back(Net_ReadU32(reinterpret_cast<const uint8_t*>(buffer) + at));
        }
    }
    static sockaddr_in Address(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    int fd = -1;
    int port = 0;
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

// Steps with no socket at all pass over the slots; sockets opened after
// them, in slots no socket held before, are still serviced.
TEST_F(NetUdpTest, SocketsOpenedAfterStepsWithNoneAreServiced) {
    Networking_Shutdown();
    for (int i = 0; i < 3; ++i) Networking_Process();
    a = int(CallReal("network_create_socket_ext", {R(1), R(0)}));
    b = int(CallReal("network_create_socket_ext", {R(1), R(0)}));
    ASSERT_GE(a, 0);
    ASSERT_GT(b, a);
    EXPECT_EQ(SendUdp(a, PortOf(b), "first"), 17);
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 1; }));
    EXPECT_EQ(recorder.events[0].id, b);
    EXPECT_EQ(recorder.Payloads(), (std::vector<std::string>{"first"}));
}

TEST_F(NetUdpTest, AnEmptyDatagramIsTakenAndTheNextOnesStillArrive) {
    // A plain socket and a UDP server alike: an empty datagram at the head
    // of the queue must not hold back what comes after it.
    const int server = int(CallReal("network_create_server", {R(1), R(0), R(4)}));
    ASSERT_GE(server, 0);
    struct Case {
        const char* name;
        int receiver;
    };
    const Case cases[] = {{"socket", b}, {"server", server}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.events.clear();
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(SendUdp(a, PortOf(c.receiver), "", false), 0);
            EXPECT_EQ(SendUdp(a, PortOf(c.receiver), "after " + std::to_string(round), false), 7);
        }
        ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 2; }, 100)) << recorder.events.size();
        EXPECT_EQ(recorder.Payloads(), (std::vector<std::string>{"after 0", "after 1"}));
        EXPECT_EQ(recorder.events[0].id, c.receiver);
    }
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

TEST_F(NetUdpTest, UnacknowledgedPacketsAreBoundedPerReceiverAndAcknowledgementsFindThemDirectly) {
    CallReal("network_set_config", {R(2), R(a)});
    // Three receivers that never acknowledge; a fourth socket plays one that does.
    const int c = int(CallReal("network_create_socket_ext", {R(1), R(0)}));
    const int d = int(CallReal("network_create_socket_ext", {R(1), R(0)}));
    const int acker = int(CallReal("network_create_socket_ext", {R(1), R(0)}));
    const std::string payload(100, 'p');
    for (int receiver : {b, c, d}) {
        int accepted = 0, refused = 0;
        for (int i = 0; i < kReliableMaxQueuedPackets + 6; ++i) {
            const double r = SendUdp(a, PortOf(receiver), payload);
            accepted += r == 100;
            refused += r == kReliableQueueFull;
        }
        EXPECT_EQ(accepted, kReliableMaxQueuedPackets);
        EXPECT_EQ(refused, 6);
        EXPECT_EQ(console.CountOf("RELY: resend queue to 127.0.0.1:" + std::to_string(PortOf(receiver)) + " is full"),
                  1)
            << console.text.substr(0, 2000);
    }
    EXPECT_EQ(Reliable_Stats().queued, 3 * kReliableMaxQueuedPackets);
    EXPECT_LE(Reliable_Stats().queuedBytes, 3 * kReliableMaxQueuedBytes);

    // The first two receivers' packets acknowledged newest first, 254 numbers a list.
    std::vector<uint32_t> numbers;
    for (uint32_t n = 2 * kReliableMaxQueuedPackets; n >= 1; --n) numbers.push_back(n);
    const int64_t lookupsBefore = Reliable_Stats().ackLookups;
    uint32_t ackSequence = 1;
    for (size_t at = 0; at < numbers.size(); at += 254) {
        std::string list(12, '\0');
        list[4] = RELIABLE_ACKS;
        Net_WriteU32(reinterpret_cast<uint8_t*>(list.data()) + 8, ackSequence++);
        for (size_t i = at; i < std::min(numbers.size(), at + 254); ++i) list += Peer::Word(numbers[i]);
        Net_WriteU32(reinterpret_cast<uint8_t*>(list.data()), CRC32_Buffer(list.data() + 4, list.size() - 4));
        SendUdp(acker, PortOf(a), list, false);
    }
    ASSERT_TRUE(PollUntil([&] { return Reliable_Stats().queued == kReliableMaxQueuedPackets; }, 100))
        << Reliable_Stats().queued;
    // One look per acknowledged number, however long the queue.
    EXPECT_EQ(Reliable_Stats().ackLookups - lookupsBefore, int64_t(numbers.size()));
    // An acknowledged receiver takes packets again; the full one still refuses.
    EXPECT_EQ(SendUdp(a, PortOf(b), payload), 100);
    EXPECT_EQ(SendUdp(a, PortOf(d), payload), kReliableQueueFull);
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

TEST_F(NetUdpTest, EverySequenceNumberIsNewUntilThePeerSentItAndADuplicateIsAcknowledgedAgain) {
    CallReal("network_set_config", {R(2), R(b)});
    struct Case {
        const char* name;
        std::vector<uint32_t> sequences;  // sent in this order, each its own payload
        std::vector<std::string> delivered;
    };
    const Case cases[] = {
        {"a new peer's first packet is 0", {0, 1}, {"p0", "p1"}},
        {"a peer's second packet is 0", {5, 0}, {"p0", "p1"}},
        {"the sequence wraps to 0", {0xFFFFFFFEu, 0xFFFFFFFFu, 0, 1}, {"p0", "p1", "p2", "p3"}},
        {"a repeat after the wrap", {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0}, {"p0", "p1"}},
    };
    std::vector<std::unique_ptr<UdpPeer>> peers;  // kept open: no other takes their ports
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.events.clear();
        peers.push_back(std::make_unique<UdpPeer>());
        const UdpPeer& peer = *peers.back();
        for (size_t i = 0; i < c.sequences.size(); ++i) {
            peer.SendTo(PortOf(b), ReliableDatagram(RELIABLE_DATA, c.sequences[i], "p" + std::to_string(i)));
            // Each datagram is taken before the next goes: the order is fixed.
            ASSERT_TRUE(PollUntil([&] { return WS_NextDatagramSize(Networking_SlotSocket(b)->m_Handle) < 0; }));
        }
        Networking_Process();
        EXPECT_EQ(recorder.Payloads(), c.delivered);
    }
    EXPECT_EQ(console.CountOf("Already received packet"), 2) << console.text;

    // A peer whose first acknowledgement was lost sends its packet again: the
    // copy is not delivered but is acknowledged again, so the peer can stop.
    recorder.events.clear();
    UdpPeer peer;
    peer.SendTo(PortOf(b), ReliableDatagram(RELIABLE_DATA, 7, "seven"));
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 1; }));
    Timing_Wait(1100000);
    Networking_Process();
    PollUntil([&] { return false; }, 3);
    EXPECT_EQ(peer.Acknowledged(), std::vector<uint32_t>{7});
    for (int resend = 0; resend < 2; ++resend) {
        SCOPED_TRACE(resend);
        peer.SendTo(PortOf(b), ReliableDatagram(RELIABLE_DATA, 7, "seven"));
        ASSERT_TRUE(PollUntil([&] { return console.CountOf("Already received packet 7 from") == resend + 1; }));
        Timing_Wait(1100000);
        Networking_Process();
        PollUntil([&] { return false; }, 3);
        EXPECT_EQ(peer.Acknowledged(), std::vector<uint32_t>{7});
    }
    EXPECT_EQ(recorder.Payloads(), std::vector<std::string>{"seven"});
}

TEST_F(NetUdpTest, AcknowledgementsAwaitedFromForgottenSendersAreDroppedAndTheQueueIsBoundedInTotal) {
    CallReal("network_set_config", {R(2), R(b)});
    Restore<SReliableLimits> limits(Reliable_Limits(), SReliableLimits{8, 40, 1 << 20});
    // Senders that never acknowledge, eight new ones a second (the limit of
    // senders remembered): each gets its list and is then forgotten.
    std::vector<std::unique_ptr<UdpPeer>> senders;
    for (int round = 0; round < 6; ++round) {
        for (int k = 0; k < 8; ++k) {
            senders.push_back(std::make_unique<UdpPeer>());
            senders.back()->SendTo(PortOf(b), ReliableDatagram(RELIABLE_DATA, 1, "hi"));
        }
        ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 8 * (round + 1); }));
        Timing_Wait(1100000);
        Networking_Process();
        const SReliableStats stats = Reliable_Stats();
        EXPECT_LE(stats.peers, 8);
        EXPECT_LE(stats.queuedLists, 8) << "round " << round;
    }
    EXPECT_EQ(Reliable_Stats().queuedLists, 8);

    // The game's own packets: the total bound refuses past it with the
    // full-queue line, after the waiting lists made room.
    CallReal("network_set_config", {R(2), R(a)});
    const int receivers[] = {b, int(CallReal("network_create_socket_ext", {R(1), R(0)}))};
    int accepted = 0, refused = 0;
    for (int i = 0; i < 50; ++i) {
        const double r = SendUdp(a, PortOf(receivers[i % 2]), "data");
        accepted += r == 4;
        refused += r == kReliableQueueFull;
    }
    EXPECT_EQ(accepted, 40);
    EXPECT_EQ(refused, 10);
    EXPECT_EQ(Reliable_Stats().queued, 40);
    EXPECT_EQ(Reliable_Stats().queuedLists, 0) << "lists gave way to data";
    EXPECT_EQ(console.CountOf("RELY: resend queue to 127.0.0.1:"), 1) << console.text.substr(0, 3000);
    // The bytes bound holds as well.
    Reliable_Reset();
    Reliable_Limits() = SReliableLimits{8, 1000, 40 * 16 + 100};
    accepted = 0;
    for (int i = 0; i < 50; ++i) accepted += SendUdp(a, PortOf(receivers[i % 2]), "data") == 4;
    EXPECT_EQ(accepted, 46);
    EXPECT_LE(Reliable_Stats().queuedBytes, 40 * 16 + 100);
}

TEST_F(NetUdpTest, ASprayOfNewSendersThatNeverAcknowledgeHoldsNoMoreThanTheStandardBounds) {
    // 3,000 new senders a second for eight seconds on a socket id without a
    // socket (what the lists would send is refused; they wait all the same).
    const int64_t before = Reliable_Stats().queuedBytes;
    for (int second = 0; second < 8; ++second) {
        for (int k = 0; k < 3000; ++k)
            Reliable_CheckDuplicate(kNetSocketSlots - 1, "127.0.0.1", 1 + second * 3000 + k, 1);
        Timing_Wait(1000000);
        Timing_Wait(100000);
        Reliable_Process();
    }
    const SReliableStats stats = Reliable_Stats();
    EXPECT_EQ(stats.peers, kReliableMaxPeers);
    EXPECT_LE(stats.queuedLists, kReliableMaxPeers) << "only the remembered senders' lists wait";
    EXPECT_LE(stats.queuedBytes - before, int64_t(kReliableMaxPeers) * 16);
    Reliable_ForgetSocket(kNetSocketSlots - 1);
    EXPECT_EQ(Reliable_Stats().queued, 0);
}

}  // namespace
