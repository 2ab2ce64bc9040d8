// Servers and connections on the loopback address: framing across writes,
// the handshake and its refusals, the client limit, hostile peers, and
// sockets destroyed from inside their own events.
#include "Net_TestSupport.h"

namespace {

using namespace nettest;

// Drives servers and connections by calling the networking builtins by name, then judges them by
// the recorded events, the console text and the held-memory counters. The other end is either a
// plain loopback socket or a second socket of the game. Both ends run in this one thread, so the
// game side moves only when the table is polled, which PollUntil and the peer's reading helpers
// do. StartServer has to come before a Peer is made, because it fills in the port that the peers
// connect to.
class NetServerTest : public NetFixture {
protected:
    // Asks for port 0, so the port is not known beforehand and is read back from the listening
    // socket. Each call overwrites port; a test that starts a second server sends its later peers
    // there.
    int StartServer(int maxClients, bool raw = false) {
        const int id =
            int(CallReal(raw ? "network_create_server_raw" : "network_create_server", {R(0), R(0), R(maxClients)}));
        EXPECT_GE(id, 0);
        port = PortOf(id);
        return id;
    }
    // The slot of the newest client the server accepted.
    int LastClient() const {
        // Searches backwards, so the latest connect event wins. Its socket field is the client,
        // while its id field is the server. After a test clears the events, earlier clients are no
        // longer found and the answer is -1.
        for (auto it = recorder.events.rbegin(); it != recorder.events.rend(); ++it)
            if (it->type == NETWORK_EVENT_CONNECT) return it->socket;
        return -1;
    }
    int port = 0;
};

TEST_F(NetServerTest, FramesInOneWriteAndFramesSplitAcrossWritesGiveOneEventEach) {
    const int server = StartServer(4);
    Peer peer(port);
    ASSERT_TRUE(peer.connected);
    ASSERT_TRUE(peer.Handshake());
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_CONNECT) == 1; }));
    const SEvent connect = recorder.events[0];
    EXPECT_EQ(connect.id, server);
    EXPECT_EQ(connect.port, port);
    EXPECT_EQ(connect.ip, "127.0.0.1");
    const int client = connect.socket;
    EXPECT_NE(client, server);

    // A frame is a 12-byte header and its payload, so this single write carries 15 + 12 + 3012 =
    // 3039 bytes. The empty frame has to give an event of its own, with an empty payload.
    peer.Write(Peer::Frame("one") + Peer::Frame("") + Peer::Frame(std::string(3000, 'x')));
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 3; }));
    // A frame split inside its header, then inside its payload.
    const std::string split = Peer::Frame("split frame");
    // The frame is 12 + 11 = 23 bytes, sent as 5, 10 and 8. The first piece ends one byte into the
    // header's second word; the second completes the header and brings three payload bytes, "spl".
    peer.Write(split.substr(0, 5));
    // The condition is never true, so this simply polls three times, about 15 ms, and the result
    // is ignored. It gives the game side a chance to read the first piece alone before the next
    // one is sent.
    PollUntil([] { return false; }, 3);
    peer.Write(split.substr(5, 10));
    PollUntil([] { return false; }, 3);
    EXPECT_EQ(recorder.Count(NETWORK_EVENT_DATA), 3);
    peer.Write(split.substr(15));
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 4; }));
    EXPECT_EQ(recorder.Payloads(), (std::vector<std::string>{"one", "", std::string(3000, 'x'), "split frame"}));
    // Data events name the receiving connection in id, whereas connect and disconnect events put
    // the server there and the client in socket. The payloads can still be compared here because
    // the recorder copied them while each event ran.
    for (const SEvent& e : recorder.events) {
        if (e.type != NETWORK_EVENT_DATA) continue;
        EXPECT_EQ(e.id, client);
        EXPECT_EQ(e.ip, "127.0.0.1");
        EXPECT_EQ(Buffer_Get(e.buffer), nullptr) << "the event's buffer lives only while the event runs";
    }

    peer.Close();
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DISCONNECT) == 1; }));
    const SEvent gone = recorder.events.back();
    EXPECT_EQ(gone.id, server);
    EXPECT_EQ(gone.socket, client);
    EXPECT_EQ(gone.port, port);
    EXPECT_EQ(Networking_Slot(client), nullptr);
}

TEST_F(NetServerTest, ClientsBeyondTheMaximumAreRefusedUntilAPlaceIsFree) {
    StartServer(1);
    // Held by pointer so that the connection can be closed in the middle of the test by destroying
    // the peer.
    auto first = std::make_unique<Peer>(port);
    ASSERT_TRUE(first->Handshake());
    Peer second(port);
    EXPECT_EQ(second.ReadSome(6), "WF:BYE");
    EXPECT_TRUE(second.ClosedByServer());
    EXPECT_TRUE(console.Has("Client Refused: 127.0.0.1\n"));
    EXPECT_EQ(recorder.Count(NETWORK_EVENT_CONNECT), 1);

    first.reset();
    // The place is free only once the server has noticed the close. Connecting the third peer
    // before the disconnect event could still meet a full server.
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DISCONNECT) == 1; }));
    Peer third(port);
    EXPECT_TRUE(third.Handshake());
}

TEST_F(NetServerTest, AWrongAnswerIsRefusedWithItsLineAndNoEvent) {
    StartServer(4);
    Peer peer(port);
    ASSERT_EQ(peer.ReadSome(18), std::string(kNetGreeting, 18));
    // This has the length and layout of a right answer, four words ending in 16 and 0, and only
    // the first two words differ. The refusal therefore comes from the content and not from
    // missing bytes.
    peer.Write(Peer::Word(1) + Peer::Word(2) + Peer::Word(16) + Peer::Word(0));
    EXPECT_TRUE(peer.ClosedByServer());
    EXPECT_TRUE(console.Has("ERROR: login failed\n"));
    EXPECT_TRUE(recorder.events.empty());
    // The place is free again: the limit is not used up by refused peers.
    Peer next(port);
    EXPECT_TRUE(next.Handshake());
}

TEST_F(NetServerTest, HostilePeersAreDroppedWhileTheServerKeepsServing) {
    const int server = StartServer(16);
    struct Case {
        const char* name;
        std::string bytes;  // sent after the handshake
        const char* line;   // console line expected, or null
        bool dropped;       // the server closes the connection
        bool delivered;     // the bytes reach game code as one packet
    };
    // Bytes that cannot be a frame header go to game code as they came, even when the magic is
    // right but the header size is 44 instead of 12. Bytes that could still become a frame are
    // held: the five-byte start of a header, or 100 bytes of a claimed 10485760. The oversized
    // length would be -16 if it were read as a signed 32-bit number.
    const Case cases[] = {
        {"oversized length", Peer::Word(kNetFrameMagic) + Peer::Word(12) + Peer::Word(0xFFFFFFF0u), "packet too large",
         true, false},
        {"no frame header", std::string(12, '\x55'), nullptr, false, true},
        {"wrong header size", Peer::Word(kNetFrameMagic) + Peer::Word(44) + Peer::Word(4) + "abcd", nullptr, false,
         true},
        {"truncated header", Peer::Word(kNetFrameMagic) + "\x0c", nullptr, false, false},
        {"claims 10 MB, sends 100 bytes",
         Peer::Word(kNetFrameMagic) + Peer::Word(12) + Peer::Word(10 << 20) + std::string(100, 'z'), nullptr, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console.text.clear();
        recorder.events.clear();
        const size_t before = recorder.events.size();
        Peer peer(port);
        ASSERT_TRUE(peer.Handshake());
        // The connect event has to be in before the bytes go out, since LastClient takes the slot
        // from it. The events were cleared for this case, so an earlier case's client cannot be
        // picked up.
        ASSERT_TRUE(PollUntil([&] { return recorder.events.size() == before + 1; }));
        const int client = LastClient();
        peer.Write(c.bytes);
        if (c.dropped) {
            EXPECT_TRUE(peer.ClosedByServer());
            EXPECT_TRUE(console.Has(c.line)) << console.text;
            EXPECT_EQ(Networking_Slot(client), nullptr);
            EXPECT_EQ(recorder.events.back().type, NETWORK_EVENT_DISCONNECT);
        } else {
            // Nothing signals that bytes are being held, so there is no condition to wait for. Ten
            // polls, about 50 ms, give a wrong delivery or a wrong close time to show.
            PollUntil([] { return false; }, 10);
            if (c.delivered) EXPECT_EQ(recorder.Payloads(), std::vector<std::string>{c.bytes});
            ASSERT_NE(Networking_Slot(client), nullptr);
            // The buffer grows with the bytes that came, not with a claim.
            EXPECT_LT(Networking_Slot(client)->socket->m_Receive.size(), size_t(64 * 1024));
            peer.Close();
            ASSERT_TRUE(PollUntil([&] { return Networking_Slot(client) == nullptr; }));
        }
        // Counted after the connection has ended, so an unfinished frame must not be handed out as
        // data when its peer closes either.
        EXPECT_EQ(recorder.Count(NETWORK_EVENT_DATA), c.delivered ? 1 : 0);
    }

    // A flood of small frames: every frame arrives, a bounded number per poll.
    Peer flood(port);
    ASSERT_TRUE(flood.Handshake());
    std::string frames;
    // Each frame is 12 + 2 = 14 bytes, 42000 bytes in all, written at once so that far more can be
    // waiting than a single poll may deliver.
    for (int i = 0; i < 3000; ++i) frames += Peer::Frame("f" + std::to_string(i % 10));
    flood.Write(frames);
    // Sleeping instead of polling lets the bytes pile up in the system. Clearing the events next
    // means that the single poll below is measured alone, while its frames still count towards the
    // 3000.
    usleep(20000);
    recorder.events.clear();
    Networking_Process();
    EXPECT_LE(recorder.Count(NETWORK_EVENT_DATA), kNetPollPacketBudget);
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 3000; }));

    // A peer that never answers the greeting gives its place back.
    {
        Timing_SetFakeClock(true);
        Peer silent(port);
        EXPECT_EQ(silent.ReadSome(18).size(), 18u);
        // These waits run on the fake clock and add up to 12000000, which takes the peer past the
        // handshake time-out. The peer has read the greeting but sent no answer.
        for (int i = 0; i < 4; ++i) Timing_Wait(3000000);
        EXPECT_TRUE(silent.ClosedByServer());
        Timing_SetFakeClock(false);
        EXPECT_TRUE(console.Has("handshake timed out"));
    }
    // A count of exactly one shows that each peer of the cases above, and the silent one, gave its
    // place back; a leaked place would show here long before the limit of 16 is reached.
    EXPECT_EQ(Networking_Slot(server)->server->m_ClientCount, 1);  // the flood peer
    Peer last(port);
    EXPECT_TRUE(last.Handshake());
}

TEST_F(NetServerTest, ASocketDestroyedInItsOwnEventGoesAfterTheEventAndItsIdIsReused) {
    // A freed id is given out again before a new higher one: 0, 1, then 0 once more after it was
    // destroyed. Both sockets are destroyed before the server starts, which leaves the table empty
    // again.
    EXPECT_EQ(CallReal("network_create_socket", {R(0)}), 0);
    EXPECT_EQ(CallReal("network_create_socket", {R(0)}), 1);
    CallReal("network_destroy", {R(0)});
    EXPECT_EQ(CallReal("network_create_socket", {R(0)}), 0);
    CallReal("network_destroy", {R(0)});
    CallReal("network_destroy", {R(1)});

    StartServer(4);
    Peer peer(port);
    ASSERT_TRUE(peer.Handshake());
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_CONNECT) == 1; }));
    const int client = LastClient();
    bool slotHeldDuringEvent = false;
    // Runs inside the delivery of the data event, while the polling code is still working with the
    // socket that is being destroyed. That is why the slot may not be handed to a new socket yet.
    recorder.onEvent = [&](const SEvent& e) {
        if (e.type != NETWORK_EVENT_DATA) return;
        CallReal("network_destroy", {R(e.id)});
        // Destroyed for game code at once, released only after the event.
        const double fresh = CallReal("network_create_socket", {R(0)});
        // Two things must hold together: game code no longer finds the socket, and a socket
        // created now gets a different id. The second shows that the slot is still occupied.
        slotHeldDuringEvent = Networking_Slot(e.id) == nullptr && fresh != e.id;
        CallReal("network_destroy", {R(fresh)});
    };
    // Both frames go out in one write, so "b" is probably waiting already when the event for "a"
    // destroys the socket. It must then be dropped without an event.
    peer.Write(Peer::Frame("a") + Peer::Frame("b"));
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) >= 1; }));
    // The handler refers to local variables of this test, while the recorder belongs to the
    // fixture and outlives them. Left in place, it would use dead variables if an event fired
    // during TearDown.
    recorder.onEvent = nullptr;
    PollUntil([] { return false; }, 5);
    EXPECT_EQ(recorder.Count(NETWORK_EVENT_DATA), 1) << "no event after the socket was destroyed";
    EXPECT_TRUE(slotHeldDuringEvent);
    EXPECT_EQ(Networking_Slot(client), nullptr);
    // Game code destroyed this connection itself, so it gets no disconnect event for it, although
    // the peer does see the connection close.
    EXPECT_EQ(recorder.Count(NETWORK_EVENT_DISCONNECT), 0);
    EXPECT_TRUE(peer.ClosedByServer());
    EXPECT_EQ(CallReal("network_create_socket", {R(0)}), client);
}

TEST_F(NetServerTest, AServerDestroyedInAClientsEventLeavesItsPacketsDeliveredOnce) {
    const int server = StartServer(4);
    Peer peer(port);
    ASSERT_TRUE(peer.Handshake());
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_CONNECT) == 1; }));
    const int client = LastClient();
    // The server goes away in the middle of its client's queue, with "four" still to come. The
    // test then requires that nothing is lost or repeated when the client changes from a server's
    // client to an ordinary socket.
    recorder.onEvent = [&](const SEvent& e) {
        if (e.type == NETWORK_EVENT_DATA && e.payload == "three") CallReal("network_destroy", {R(server)});
    };
    peer.Write(Peer::Frame("one") + Peer::Frame("two") + Peer::Frame("three") + Peer::Frame("four"));
    // The condition is "at least", because one poll may deliver all four frames; waiting for
    // exactly three could miss that moment and run until the time limit.
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) >= 3; }));
    recorder.onEvent = nullptr;
    EXPECT_EQ(Networking_Slot(server), nullptr);
    // The client stays as an ordinary socket and goes on from where it was.
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) >= 4; }));
    peer.Write(Peer::Frame("five"));
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) >= 5; }));
    PollUntil([] { return false; }, 5);
    EXPECT_EQ(recorder.Payloads(), (std::vector<std::string>{"one", "two", "three", "four", "five"}));
    for (const SEvent& e : recorder.events)
        if (e.type == NETWORK_EVENT_DATA) EXPECT_EQ(e.id, client);
}

TEST_F(NetServerTest, ConnectingAConnectedSocketIsRefusedAndTheConnectionLives) {
    StartServer(2, true);
    const int socket = int(CallReal("network_create_socket", {R(0)}));
    EXPECT_EQ(CallReal("network_connect_raw", {R(socket), S("127.0.0.1"), R(port)}), 0);
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_CONNECT) == 1; }));
    const int client = LastClient();
    // Both builtins must refuse. The code on the console, 0x2748, is 10056 in decimal, the Winsock
    // number for a socket that is already connected.
    for (const char* builtin : {"network_connect", "network_connect_raw"}) {
        SCOPED_TRACE(builtin);
        console.text.clear();
        EXPECT_EQ(CallReal(builtin, {R(socket), S("127.0.0.1"), R(port)}), -1);
        EXPECT_TRUE(console.Has("Error (0x00002748): Can't connect\n")) << console.text;
        EXPECT_EQ(Net_Settings().lastError, WS_EISCONN);
    }
    // The server has room for two clients, so a second connection would have been accepted and
    // would have raised this count.
    EXPECT_EQ(recorder.Count(NETWORK_EVENT_CONNECT), 1) << "no second connection was made";
    const int buffer = TextBuffer("still here");
    EXPECT_EQ(CallReal("network_send_raw", {R(socket), R(buffer), R(10)}), 10);
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 1; }));
    EXPECT_EQ(recorder.events.back().id, client);
    EXPECT_EQ(recorder.events.back().payload, "still here");
    EXPECT_EQ(recorder.Count(NETWORK_EVENT_DISCONNECT), 0);

    // A connect still under way is refused the same way, with its own code.
    Restore<bool> nonBlocking(Net_Settings().nonBlockingConnect, true);
    const int pending = int(CallReal("network_create_socket", {R(0)}));
    EXPECT_EQ(CallReal("network_connect_raw", {R(pending), S("127.0.0.1"), R(port)}), 0);
    // With the non-blocking setting the connect returns 0 before its outcome is known, and the
    // socket counts as connecting. The table must not be polled before the next attempt, or the
    // connect could finish and the refusal would be the other one.
    ASSERT_TRUE(Networking_SlotSocket(pending)->m_Connecting);
    console.text.clear();
    EXPECT_EQ(CallReal("network_connect_raw", {R(pending), S("127.0.0.1"), R(port)}), -1);
    EXPECT_TRUE(console.Has("Error (WSAEALREADY): operation already in progress\n")) << console.text;
    // The refused second call must not disturb the first connect, which still ends with its own
    // result event, and with success.
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_CONNECT_RESULT) == 1; }));
    EXPECT_EQ(recorder.events.back().succeeded, 1);
}

TEST_F(NetServerTest, ASlowOrSilentReaderKeepsTheSendBacklogBoundedAndEachByteMovedRarely) {
    StartServer(2, true);
    Peer peer(port, 256 * 1024);
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_CONNECT) == 1; }));
    const int client = LastClient();
    zrSocket* socket = Networking_SlotSocket(client);
    const std::string chunk(128 * 1024, 'b');
    const int buffer = TextBuffer(chunk);

    // A slow reader: half of each send is read back. The backlog grows, and
    // sending costs the bytes sent, not the backlog's size per send.
    const int64_t movedBefore = Net_Stats().outgoingMoved;
    int64_t sent = 0;
    std::vector<char> sink(64 * 1024);
    // 160 sends of 128 KiB make 20 MiB, of which the peer takes back about half. What the system's
    // buffers do not absorb of the rest has to wait in the backlog.
    for (int i = 0; i < 160; ++i) {
        ASSERT_EQ(CallReal("network_send_raw", {R(client), R(buffer), R(double(chunk.size()))}), double(chunk.size()))
            << i;
        sent += int64_t(chunk.size());
        // Reads the socket directly and not through ReadSome, which would poll the table on each
        // round. A poll or recv that brings nothing ends the loop early instead of hanging the
        // test.
        for (size_t got = 0; got < sink.size();) {
            pollfd p{peer.fd, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) break;
            const ssize_t n = recv(peer.fd, sink.data(), sink.size() - got, 0);
            if (n <= 0) break;
            got += size_t(n);
        }
    }
    EXPECT_GT(socket->OutgoingBytes(), 2 * 1024 * 1024) << "the reader kept up: nothing was measured";
    // An eighth of the 20 MiB sent is 2.5 MiB. The backlog passes 2 MiB, so shifting all of it on
    // each send would exceed this allowance within a few sends.
    EXPECT_LE(Net_Stats().outgoingMoved - movedBefore, sent / 8);

    // A reader that stops: sends are refused whole once the bound is reached,
    // with one line, and the backlog's memory stays near the bound.
    int refused = 0;
    for (int i = 0; i < 200; ++i)
        refused += CallReal("network_send_raw", {R(client), R(buffer), R(double(chunk.size()))}) == -1;
    // Up to 25 MiB more is offered to a peer that no longer reads. A refused send answers -1 and
    // takes nothing, so the backlog holds whole sends only.
    EXPECT_GE(refused, 50);
    EXPECT_LE(socket->OutgoingBytes(), kNetMaxOutgoing);
    // The memory may exceed the byte bound by two blocks at most, so storage has to shrink and
    // grow with the waiting bytes rather than doubling.
    EXPECT_LE(socket->m_Outgoing.Capacity(), kNetMaxOutgoing + 2 * int64_t(CNetSendQueue::kBlock));
    EXPECT_EQ(console.CountOf("Network: send backlog to"), 1) << console.text.substr(0, 2000);
    EXPECT_EQ(recorder.Count(NETWORK_EVENT_DISCONNECT), 0);
}

TEST_F(NetServerTest, AllConnectionsTogetherHoldNoMoreThanTheirTotalsAndRefuseWithTheClearLines) {
    // Sends: peers that never read, each backlog far below its own bound,
    // are refused together once the total is reached.
    Net_Settings().maxOutgoingTotal = 1024 * 1024;
    const int server = StartServer(8, true);
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < 4; ++i) peers.push_back(std::make_unique<Peer>(port, 16 * 1024));
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_CONNECT) == 4; }));
    std::vector<int> clients;
    for (const SEvent& e : recorder.events)
        if (e.type == NETWORK_EVENT_CONNECT) clients.push_back(e.socket);
    for (const int client : clients) {  // the system takes little: the rest waits in the backlogs
        const int small = 16 * 1024;
        setsockopt(Networking_SlotSocket(client)->m_Handle, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    }
    const std::string chunk(64 * 1024, 'b');
    const int buffer = TextBuffer(chunk);
    int refused = 0;
    // Goes round the clients so that their backlogs grow side by side. 4 clients x 12 rounds x 64
    // KiB offer 3 MiB against a total of 1 MiB, which leaves each client about 256 KiB when the
    // total is reached.
    for (int round = 0; round < 12; ++round)
        for (const int client : clients)
            refused += CallReal("network_send_raw", {R(client), R(buffer), R(double(chunk.size()))}) == -1;
    Buffer_Delete(buffer);
    int64_t waiting = 0;
    for (const int client : clients) waiting += Networking_SlotSocket(client)->OutgoingBytes();
    EXPECT_LE(waiting, Net_Settings().maxOutgoingTotal);
    // The global counter must equal the sum over the connections exactly. Any drift would make
    // later sends refused too early or too late.
    EXPECT_EQ(Net_Stats().outgoingHeld, waiting);
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(console.Has("Network: send backlog to 127.0.0.1:")) << console.text.substr(0, 2000);
    EXPECT_EQ(recorder.Count(NETWORK_EVENT_DISCONNECT), 0);
    // Each client is destroyed by itself, because destroying the server alone would leave them in
    // the table as ordinary sockets, still holding their backlogs.
    for (const int client : clients) CallReal("network_destroy", {R(client)});
    CallReal("network_destroy", {R(server)});
    peers.clear();
    EXPECT_EQ(Net_Stats().outgoingHeld, 0) << "closed connections give their backlogs back";

    // Receiving: a packet on its way in grows its connection's buffer only
    // while all connections together stay within their total.
    Net_Settings().maxReceiveTotal = 300 * 1024;
    recorder.events.clear();
    StartServer(8);
    Peer a(port), b(port);
    ASSERT_TRUE(a.Handshake());
    ASSERT_TRUE(b.Handshake());
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_CONNECT) == 2; }));
    // Two such packets need 400 KiB together and the total is 300 KiB, so only one of them can be
    // taken in at a time.
    const std::string packet = Peer::Frame(std::string(200 * 1024, 'p'));
    a.Write(packet.substr(0, 150 * 1024));
    // The first peer's part has to be held before the second one writes. Otherwise it would be
    // open which of the two is dropped.
    ASSERT_TRUE(PollUntil([&] { return Net_Stats().receiveHeld >= 150 * 1024; }));
    b.Write(packet.substr(0, 150 * 1024));
    EXPECT_TRUE(b.ClosedByServer()) << console.text.substr(0, 2000);
    EXPECT_TRUE(console.Has("Network: packet too large from 127.0.0.1, disconnecting\n"))
        << console.text.substr(0, 2000);
    EXPECT_LE(Net_Stats().receiveHeld, Net_Settings().maxReceiveTotal);
    // The remaining 51212 bytes complete the first packet, which shows that dropping the second
    // peer did not harm the connection that came before it.
    a.Write(packet.substr(150 * 1024));
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 1; }));
    EXPECT_EQ(recorder.Payloads()[0].size(), size_t(200 * 1024));
    EXPECT_EQ(Net_Stats().receiveHeld, 0) << "the grown buffer is given back once its packet went on";
}

// Raw peers that all send at once, and never read, hold no more receive
// memory on the game's side than the receive total and each connection's
// small base buffer, however many they are: what does not fit waits with
// the system (said once a connection), and every byte still arrives.
TEST_F(NetServerTest, RawPeersSendingAtOnceHoldNoMoreThanTheReceiveTotal) {
    constexpr int64_t kTotal = 16 * 1024;
    constexpr int64_t kBase = 4096;  // an accepted connection's own buffer
    constexpr size_t kEach = 256 * 1024;
    Net_Settings().maxReceiveTotal = kTotal;
    const std::string bytes(kEach, 'r');
    for (const int count : {8, 40}) {
        SCOPED_TRACE(count);
        recorder.events.clear();
        console.text.clear();
        const int server = StartServer(count, true);
        std::vector<std::unique_ptr<Peer>> peers;
        for (int i = 0; i < count; ++i) {  // one at a time: the listen queue is short
            peers.push_back(std::make_unique<Peer>(port));
            ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_CONNECT) == i + 1; }));
        }
        std::vector<int> clients;
        for (const SEvent& e : recorder.events) clients.push_back(e.socket);
        std::vector<size_t> sent(size_t(count), 0);
        int64_t delivered = 0, most = 0, mostCounted = 0;
        for (int round = 0; round < 20000 && delivered < int64_t(kEach) * count; ++round) {
            for (int i = 0; i < count; ++i) {
                if (sent[i] == kEach) continue;
                // The sending must not block: the game side is polled by this same thread, so a
                // blocked send would wait for a reader that cannot run. A partial send counts only
                // the bytes taken, and as the bytes are all alike the next send can start from the
                // front of the string again.
                const ssize_t n = send(peers[i]->fd, bytes.data(), kEach - sent[i], MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0) sent[i] += size_t(n);
            }
            // Marks where this round's events begin, so that the sum below adds each event's size
            // once.
            const size_t events = recorder.events.size();
            Networking_Process();
            int64_t held = 0;
            // Measured after each poll and kept as a maximum, since a short peak over the bound
            // would not show in a check at the end.
            for (const int client : clients) held += Networking_SlotSocket(client)->ReceiveMemory();
            most = std::max(most, held);
            mostCounted = std::max(mostCounted, Net_Stats().receiveHeld);
            for (size_t e = events; e < recorder.events.size(); ++e)
                if (recorder.events[e].type == NETWORK_EVENT_DATA) delivered += recorder.events[e].size;
            if (recorder.events.size() == events) usleep(1000);
        }
        EXPECT_EQ(delivered, int64_t(kEach) * count) << "every byte arrives";
        // For 8 peers the bound is 16 + 8 x 4 = 48 KiB while they send 2 MiB; for 40 it is 16 + 40
        // x 4 = 176 KiB while they send 10 MiB. The counter checked next has to stay within the 16
        // KiB alone, without the base buffers.
        EXPECT_LE(most, kTotal + kBase * count);
        EXPECT_LE(mostCounted, kTotal);
        const int lines = console.CountOf("Network: receive buffers are full (");
        EXPECT_GE(lines, 1) << console.text.substr(0, 2000);
        EXPECT_LE(lines, count) << "one line a connection";
        EXPECT_EQ(recorder.Count(NETWORK_EVENT_DISCONNECT), 0);
        peers.clear();
        CallReal("network_destroy", {R(server)});
    }
}

TEST_F(NetServerTest, RawServersConnectAtOnceAndDeliverBytesAsTheyCome) {
    const int server = StartServer(2, true);
    Peer peer(port);
    // The peer has sent nothing yet: a raw server reports the connection without waiting for an
    // answer to a greeting.
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_CONNECT) == 1; }));
    EXPECT_EQ(recorder.events[0].id, server);
    peer.Write("hello raw");
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 1; }));
    EXPECT_EQ(recorder.Payloads()[0], "hello raw");
    // A raw peer that sends a frame header is read as framed.
    peer.Write(Peer::Frame("framed"));
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 2; }));
    EXPECT_EQ(recorder.Payloads()[1], "framed");
}

TEST_F(NetServerTest, AGameConnectsToItsOwnServerAndBothSidesExchangePackets) {
    const int server = StartServer(4);
    const int socket = int(CallReal("network_create_socket", {R(0)}));
    EXPECT_EQ(CallReal("network_connect", {R(socket), S("localhost"), R(port)}), 0);
    EXPECT_TRUE(console.Has("Socket Connected.\n"));
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_CONNECT) == 1; }));
    const int client = LastClient();

    const int buffer = TextBuffer("ping!");
    // The result counts the header as well: 12 + 4 = 16. The buffer holds five bytes but four are
    // asked for, so "ping" arrives without its last character.
    EXPECT_EQ(CallReal("network_send_packet", {R(socket), R(buffer), R(4)}), 16);
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 1; }));
    EXPECT_EQ(recorder.events.back().id, client);
    EXPECT_EQ(recorder.events.back().payload, "ping");

    // More than the buffer holds is limited to the buffer.
    EXPECT_EQ(CallReal("network_send_packet", {R(client), R(buffer), R(1000)}), 17);
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 2; }));
    // The packet now goes the other way, from the server's client to the game's own socket, so the
    // event carries that socket's id. All five bytes went out, hence 12 + 5 = 17 above.
    EXPECT_EQ(recorder.events.back().id, socket);
    EXPECT_EQ(recorder.events.back().payload, "ping!");
    // An id with no socket and an id with no buffer both give -1.
    EXPECT_EQ(CallReal("network_send_packet", {R(77), R(buffer), R(3)}), -1);
    EXPECT_EQ(CallReal("network_send_packet", {R(socket), R(999), R(3)}), -1);

    // Destroying the server keeps its clients as ordinary sockets.
    CallReal("network_destroy", {R(server)});
    ASSERT_NE(Networking_Slot(client), nullptr);
    EXPECT_FALSE(Networking_Slot(client)->serverClient);
    EXPECT_EQ(CallReal("network_send_packet", {R(socket), R(buffer), R(2)}), 14);
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 3; }));
    EXPECT_EQ(recorder.events.back().id, client);
}

TEST_F(NetServerTest, BytesWithoutAFrameHeaderReachAFramedConnectionAsTheyCame) {
    StartServer(4);
    const int socket = int(CallReal("network_create_socket", {R(0)}));
    ASSERT_EQ(CallReal("network_connect", {R(socket), S("127.0.0.1"), R(port)}), 0);
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_CONNECT) == 1; }));
    const int client = LastClient();
    // Both ends of a framed connection: the game's socket and the server's client.
    struct Case {
        const char* name;
        int from, to;
        std::string bytes;
    };
    // "hey" is shorter than the 12-byte header, yet it must not be held back until twelve bytes
    // are there, because its first byte already rules out a header. The longer texts could hold a
    // whole header and are checked in both directions as well.
    const Case cases[] = {
        {"short, to the server", socket, client, "hey"},
        {"short, to the socket", client, socket, "hey"},
        {"long, to the server", socket, client, std::string(40, 'j')},
        {"long, to the socket", client, socket, "no header here, just text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.events.clear();
        const int buffer = TextBuffer(c.bytes);
        EXPECT_EQ(CallReal("network_send_raw", {R(c.from), R(buffer), R(double(c.bytes.size()))}),
                  double(c.bytes.size()));
        // The event is awaited before the framed packet goes out, so the raw bytes are judged
        // alone and cannot arrive in one read with the packet.
        ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 1; }));
        EXPECT_EQ(recorder.events.back().id, c.to);
        EXPECT_EQ(recorder.events.back().payload, c.bytes);
        // The connection stays framed and in use.
        EXPECT_EQ(CallReal("network_send_packet", {R(c.from), R(buffer), R(2)}), 14);
        ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 2; }));
        EXPECT_EQ(recorder.events.back().payload, c.bytes.substr(0, 2));
        Buffer_Delete(buffer);
    }
    EXPECT_EQ(recorder.Count(NETWORK_EVENT_DISCONNECT), 0);
    EXPECT_NE(Networking_Slot(client), nullptr);
}

TEST_F(NetServerTest, AHeldHeaderStartThatTheNextBytesBreakGoesOnAloneAndTheFrameAfterItArrives) {
    StartServer(4);
    const int socket = int(CallReal("network_create_socket", {R(0)}));
    ASSERT_EQ(CallReal("network_connect", {R(socket), S("127.0.0.1"), R(port)}), 0);
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_CONNECT) == 1; }));
    const int client = LastClient();
    const std::string header = Peer::Frame("xyz").substr(0, 12);
    struct Case {
        const char* name;
        int from, to;
        size_t held;  // the header's first bytes sent alone
    };
    // On the wire the magic is de c0 ad de and the size word 0c 00 00 00. After a held first byte
    // the receiver expects c0, and after five or seven bytes 00, but the next frame starts with
    // de. That byte breaks the match, so the held bytes go on as a packet and the frame is read
    // from its own start.
    const Case cases[] = {
        {"first byte, to the server", socket, client, 1},
        {"magic and a byte, to the socket", client, socket, 5},
        {"all but the size word's last byte, to the server", socket, client, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.events.clear();
        const std::string prefix = header.substr(0, c.held);
        const int first = TextBuffer(prefix);
        EXPECT_EQ(CallReal("network_send_raw", {R(c.from), R(first), R(double(c.held))}), double(c.held));
        // The receiver has read the prefix and holds it, waiting for the rest.
        zrSocket* receiver = Networking_SlotSocket(c.to);
        ASSERT_NE(receiver, nullptr);
        // Received minus consumed is what the connection is holding. Waiting for it proves that
        // the prefix was read before the frame was sent, so the two do not simply arrive together.
        ASSERT_TRUE(PollUntil([&] { return receiver->m_Received - receiver->m_Consumed == int64_t(c.held); }));
        EXPECT_EQ(recorder.Count(NETWORK_EVENT_DATA), 0);
        const int frame = TextBuffer("xyz");
        EXPECT_EQ(CallReal("network_send_packet", {R(c.from), R(frame), R(3)}), 15);
        ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_DATA) == 2; })) << recorder.Payloads().size();
        EXPECT_EQ(recorder.Payloads(), (std::vector<std::string>{prefix, "xyz"}));
        EXPECT_EQ(recorder.events.back().id, c.to);
        Buffer_Delete(first);
        Buffer_Delete(frame);
    }
    EXPECT_EQ(recorder.Count(NETWORK_EVENT_DISCONNECT), 0);
}

TEST_F(NetServerTest, ANonBlockingConnectReportsItsResultAsAnEvent) {
    StartServer(4);
    EXPECT_EQ(CallReal("network_set_config", {R(1), R(1)}), 0);
    const int socket = int(CallReal("network_create_socket", {R(0)}));
    EXPECT_EQ(CallReal("network_connect", {R(socket), S("127.0.0.1"), R(port)}), 0);
    ASSERT_TRUE(PollUntil([&] { return recorder.Count(NETWORK_EVENT_CONNECT_RESULT) == 1; }));
    const SEvent result = recorder.events.back();
    EXPECT_EQ(result.socket, socket);
    EXPECT_EQ(result.succeeded, 1);
    EXPECT_EQ(result.port, port);
    EXPECT_EQ(result.ip, "127.0.0.1");
    EXPECT_EQ(recorder.Count(NETWORK_EVENT_CONNECT), 1);

    // Where nothing listens, the failure comes when the connect time-out has passed.
    Timing_SetFakeClock(true);
    EXPECT_EQ(CallReal("network_set_config", {R(0), R(500)}), 0);
    const int lost = int(CallReal("network_create_socket", {R(0)}));
    const int closedPort = port;
    // The server was the first socket made in an empty table, so its id is 0.
    CallReal("network_destroy", {R(0)});  // the server: its port is closed now
    // The answer is 0 although nothing listens on the port any more; the failure is reported
    // later, as an event.
    EXPECT_EQ(CallReal("network_connect_raw", {R(lost), S("127.0.0.1"), R(closedPort)}), 0);
    // Polling alone must not bring the failure. The count stays at 1, the earlier success, until
    // the fake clock is moved past the time-out.
    PollUntil([] { return false; }, 5);
    EXPECT_EQ(recorder.Count(NETWORK_EVENT_CONNECT_RESULT), 1);
    Timing_Wait(600000);
    Networking_Process();
    Timing_SetFakeClock(false);
    ASSERT_EQ(recorder.Count(NETWORK_EVENT_CONNECT_RESULT), 2);
    EXPECT_EQ(recorder.events.back().socket, lost);
    EXPECT_EQ(recorder.events.back().succeeded, 0);
}

TEST_F(NetServerTest, BuiltinChecksAndLimits) {
    // The largest accepted number of clients is 1014: one more is refused, and so is 0 below.
    EXPECT_EQ(CallReal("network_create_server", {R(0), R(0), R(1015)}), -1);
    const int server = int(CallReal("network_create_server", {R(0), R(0), R(1014)}));
    EXPECT_GE(server, 0);
    EXPECT_EQ(CallReal("network_create_server", {R(0), R(0), R(0)}), -1);
    EXPECT_EQ(CallReal("network_set_config", {R(9), R(1)}), -1);
    EXPECT_EQ(CallReal("network_set_config", {R(2), R(500)}), 0);
    EXPECT_EQ(CallReal("network_set_timeout", {R(500), R(10), R(10)}), 0);
    // A TCP socket has no handle before it connects: setting its times
    // fails with the error of an option set on something that is no socket;
    // with a handle (a UDP socket has one at once) it succeeds.
    const int tcp = int(CallReal("network_create_socket", {R(NETWORK_SOCKET_TCP)}));
    const int udp = int(CallReal("network_create_socket", {R(NETWORK_SOCKET_UDP)}));
    // The answer is the socket error code itself and not the usual -1.
    EXPECT_EQ(CallReal("network_set_timeout", {R(tcp), R(10), R(10)}), WS_ENOTSOCK);
    EXPECT_EQ(CallReal("network_set_timeout", {R(udp), R(10), R(10)}), 0);
    CallReal("network_destroy", {R(tcp)});
    CallReal("network_destroy", {R(udp)});
    // An answer of 0 does not prove a connection: an id without a socket gives it, and so does the
    // id of a server on the next line.
    EXPECT_EQ(CallReal("network_connect", {R(500), S("127.0.0.1"), R(1)}), 0);
    EXPECT_EQ(CallReal("network_connect", {R(server), S("127.0.0.1"), R(1)}), 0);
    // The returned string belongs to the caller and is freed after each comparison, before the
    // variable is used again.
    SValue text = Call("network_resolve", {S("localhost")});
    EXPECT_STREQ(text.str, "127.0.0.1");
    SValue_Free(&text);
    // The top-level name "invalid" is reserved and does not resolve. A failed lookup has to give
    // an empty string and not null, which this comparison would reject.
    text = Call("network_resolve", {S("no-such-host.invalid")});
    EXPECT_STREQ(text.str, "");
    SValue_Free(&text);
}

}  // namespace
