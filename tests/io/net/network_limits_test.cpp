// What peers may cost a game in a real engine run on 127.0.0.1: packets cut
// anywhere by the stream, bytes held between reads, sends to peers that do
// not read, handshakes never finished, the bytes read per step, reliable
// datagrams from many senders, and the console text of a refused upgrade.
// Limits come from section [Network] of the game's "options.ini".
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/io/net/net_reliable.h"
#include "engine/io/net/net_slots.h"
#include "engine/io/net/net_socket.h"
#include "tests/io/net/network_game.h"

namespace {

using net_test::Frame;
using net_test::FreePort;
using net_test::NetEvent;
using net_test::RelyDatagram;

class NetworkLimitsTest : public net_test::NetworkGame {
  protected:
    // A server and a peer that connected to it; the peer's id on the server.
    double ConnectedPeer(int32_t port, int* fd, bool handshake) {
        const size_t before = events.size();
        *fd = Peer(port);
        if (handshake) Handshake(*fd);
        StepUntil(before + 1);
        EXPECT_EQ(events.back().type, 1);
        return events.back().socket;
    }
    // Steps until the server's socket of the id has read everything waiting.
    void StepUntilRead(double id) {
        StepWhile([&] {
            qbSocket* s = Network_SocketOf(int32_t(id));
            return s != nullptr && s->Available() > 0;
        });
    }
    // A plain UDP socket on 127.0.0.1 (non-blocking) and its port.
    int Udp(int32_t* port) {
        int fd = -1;
        *port = net_test::BoundSocket(SOCK_DGRAM, &fd);
        m_udp.push_back(fd);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
        return fd;
    }
    static void SendTo(int fd, int32_t port, const std::string& datagram) {
        const sockaddr_in a = net_test::Loopback(port);
        sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }
    void TearDown() override {
        for (int fd : m_udp)
            close(fd);
        NetworkGame::TearDown();
    }

  private:
    std::vector<int> m_udp;
};

// One packet written in two parts, cut at every place from inside the magic
// word to just past the header, with the server stepping between them: it
// arrives whole, once, every time; a client's identification cut short logs
// in once the rest comes. A
// datagram is never held: one shorter than a header arrives as it is.
TEST_F(NetworkLimitsTest, APacketCutAnywhereArrivesWhole) {
    StartNet();
    const int32_t port = FreePort(SOCK_STREAM);
    const double server = Call("network_create_server", {N(0), N(port), N(16)}).Num();
    ASSERT_GE(server, 0);
    std::string identification(kIdentificationSize, '\0');
    Network_WriteWord(reinterpret_cast<uint8_t*>(identification.data()), kClientWord1);
    Network_WriteWord(reinterpret_cast<uint8_t*>(identification.data()) + 4, kClientWord2);
    Network_WriteWord(reinterpret_cast<uint8_t*>(identification.data()) + 8, kIdentificationSize);
    // (Twelve bytes of it already make a login: cuts up to there.)
    for (size_t cut = 1; cut < 12; ++cut) {
        SCOPED_TRACE(cut);
        events.clear();
        const int fd = Peer(port);
        ASSERT_EQ(ReadPeer(fd, kGreetingSize).size(), kGreetingSize);
        Write(fd, identification.substr(0, cut));
        Frames(2);
        Write(fd, identification.substr(cut));
        EXPECT_EQ(ReadPeer(fd, kReplySize).size(), kReplySize);
        StepUntil(1);
        EXPECT_EQ(events[0].type, 1);
    }
    int fd = -1;
    const double on_server = ConnectedPeer(port, &fd, true);
    for (size_t cut = 1; cut <= 13; ++cut) {
        SCOPED_TRACE(cut);
        events.clear();
        const std::string payload = "packet cut at " + std::to_string(cut);
        const std::string packet = Frame(payload);
        Write(fd, packet.substr(0, cut));
        StepUntilRead(on_server);
        Frames(1);
        Write(fd, packet.substr(cut));
        StepUntil(1);
        Frames(2);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].id, on_server);
        EXPECT_EQ(events[0].data, payload);
    }

    events.clear();
    const int32_t udp_port = FreePort(SOCK_DGRAM);
    const double udp = Call("network_create_server", {N(1), N(udp_port), N(1)}).Num();
    int32_t from = 0;
    const int sender = Udp(&from);
    SendTo(sender, udp_port, Frame("whole").substr(0, 7));
    StepUntil(1);
    EXPECT_EQ(events[0].id, udp);
    EXPECT_EQ(events[0].data, Frame("whole").substr(0, 7));
}

// A peer that has not identified itself may make the server hold only a
// little; beyond that it is disconnected. When all sockets together would
// hold more than the limit, the one holding most goes, and the others'
// packets still arrive.
TEST_F(NetworkLimitsTest, HeldBytesAreBounded) {
    StartNet("[Network]\nHandshakeHoldLimit=1000\nHoldLimit=200000\n");
    const int32_t port = FreePort(SOCK_STREAM);
    const double server = Call("network_create_server", {N(0), N(port), N(4)}).Num();

    const int stranger = Peer(port);
    ASSERT_EQ(ReadPeer(stranger, kGreetingSize).size(), kGreetingSize);
    Write(stranger, Frame(std::string(100000, 's')).substr(0, 2012));
    bool closed = false;
    ReadPeer(stranger, 1, &closed);
    EXPECT_TRUE(closed);
    EXPECT_NE(
        recorder.Debug().find("bytes held before its handshake has ended, more than 1000; disconnected"),
        std::string::npos);
    EXPECT_TRUE(events.empty()); // it never connected
    EXPECT_EQ(Network_HeldTotal(), 0);

    int a = -1, b = -1;
    const double a_id = ConnectedPeer(port, &a, true);
    const double b_id = ConnectedPeer(port, &b, true);
    const std::string big = Frame(std::string(1000000, 'A'));
    const std::string small = Frame(std::string(20000, 'B'));
    Write(a, big.substr(0, 190012));
    StepUntilRead(a_id);
    Write(b, small.substr(0, 512));
    StepUntilRead(b_id);
    EXPECT_EQ(Network_HeldTotal(), 190012 + 512);
    // B's next bytes would pass the limit: A, holding most, is disconnected.
    events.clear();
    Write(b, small.substr(512, 9600));
    StepUntil(1);
    EXPECT_EQ(events[0].type, 2);
    EXPECT_EQ(events[0].socket, a_id);
    EXPECT_NE(recorder.Debug().find("190012 bytes held, more than all sockets may hold together (200000)"),
              std::string::npos);
    ReadPeer(a, 1, &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(Network_HeldTotal(), 10112);
    Write(b, small.substr(10112));
    StepUntil(2);
    EXPECT_EQ(events[1].type, 3);
    EXPECT_EQ(events[1].id, b_id);
    EXPECT_EQ(events[1].data, std::string(20000, 'B'));
    EXPECT_EQ(Network_HeldTotal(), 0);
}

// Sends to a peer that reads slowly or not at all never wait: what the
// system does not take waits in the connection's queue and goes out whole,
// in order, as the peer reads. A send that would pass the queue's limit
// fails and the peer is disconnected with the disconnect event; every send
// before it was taken whole.
TEST_F(NetworkLimitsTest, SendsQueueAndAPeerThatNeverReadsIsDisconnected) {
    StartNet("[Network]\nSendQueueLimit=1048576\n");
    const int32_t port = FreePort(SOCK_STREAM);
    const double server = Call("network_create_server_raw", {N(0), N(port), N(2)}).Num();
    ASSERT_GE(server, 0);
    const size_t before = events.size();
    const int fd = Peer(port, 4096);
    StepUntil(before + 1);
    const double peer = events.back().socket;

    constexpr int kPacket = 32768;
    std::string expected;
    for (int i = 0; i < 20; ++i) {
        const std::string payload(kPacket, char('a' + i));
        EXPECT_EQ(Call("network_send_packet", {N(peer), N(Buffer(payload)), N(kPacket)}).Num(), kPacket + 12);
        expected += Frame(payload);
    }
    EXPECT_EQ(ReadPeer(fd, expected.size()), expected);

    events.clear();
    int accepted = 0;
    double sent = 0;
    const double buffer = Buffer(std::string(kPacket, 'z'));
    while (accepted < 10000 &&
           (sent = Call("network_send_packet", {N(peer), N(buffer), N(kPacket)}).Num()) > 0) {
        EXPECT_EQ(sent, kPacket + 12);
        ++accepted;
    }
    EXPECT_EQ(sent, -1);
    EXPECT_GT(accepted, 0);
    EXPECT_NE(recorder.Debug().find("more than its send queue holds (1048576); disconnected"),
              std::string::npos);
    StepUntil(1);
    EXPECT_EQ(events[0].type, 2);
    EXPECT_EQ(events[0].socket, peer);
    bool closed = false;
    ReadPeer(fd, size_t(accepted + 1) * (kPacket + 12), &closed);
    EXPECT_TRUE(closed);
}

// A client that never answers the greeting, or never sends its upgrade
// request, is disconnected once the handshake time-out has passed; its
// place goes to the next client. (A WebSocket client waiting for its
// upgrade reports a disconnect, as one that closes then does.)
TEST_F(NetworkLimitsTest, AHandshakeNeverFinishedEndsAtItsDeadline) {
    StartNet("[Network]\nHandshakeTimeout=200\n");
    for (const int32_t kind : {0, 6}) {
        SCOPED_TRACE(kind);
        events.clear();
        const int32_t port = FreePort(SOCK_STREAM);
        const double server = Call("network_create_server", {N(kind), N(port), N(1)}).Num();
        const int silent = Peer(port);
        bool closed = false;
        const std::string got = ReadPeer(silent, 1000, &closed);
        EXPECT_TRUE(closed);
        EXPECT_EQ(got, kind == 0 ? std::string(kGreeting, kGreetingSize) : "");
        EXPECT_NE(recorder.Debug().find("no handshake within 200 ms; disconnected"), std::string::npos);
        const double client = Call("network_create_socket", {N(kind)}).Num();
        ASSERT_EQ(Call("network_connect", {N(client), S("127.0.0.1"), N(port)}).Num(), 0);
        std::vector<double> types;
        for (const NetEvent& e : events)
            types.push_back(e.type);
        const std::vector<double> expected = kind == 0 ? std::vector<double>{1} : std::vector<double>{2, 1};
        EXPECT_EQ(types, expected);
        EXPECT_EQ(events.back().id, server);
        Call("network_destroy", {N(client)});
        Call("network_destroy", {N(server)});
    }
}

// A step reads at most the read budget from one client; what lies beyond
// waits for the next steps and arrives whole.
TEST_F(NetworkLimitsTest, AStepReadsAtMostTheReadBudget) {
    StartNet("[Network]\nReadBudget=1000\n");
    const int32_t port = FreePort(SOCK_STREAM);
    Call("network_create_server_raw", {N(0), N(port), N(1)});
    const int fd = Peer(port);
    StepUntil(1);
    const double peer = events.back().socket;
    events.clear();
    std::string burst;
    for (int i = 0; i < 10; ++i)
        burst += Frame(std::string(300, char('0' + i)));
    Write(fd, burst);
    for (int i = 0; i < 1000 && Network_SocketOf(int32_t(peer))->Available() < int32_t(burst.size()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<size_t> after_each_step;
    for (int i = 0; i < 4; ++i) {
        Frames(1);
        after_each_step.push_back(events.size());
    }
    EXPECT_EQ(after_each_step, (std::vector<size_t>{3, 6, 9, 10}));
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i].data, std::string(300, char('0' + i)));
}

// Reliable datagrams: a socket remembers a bounded number of senders, the
// least recently heard forgotten first (its waiting numbers acknowledged);
// an acknowledgement cancels a datagram only when it comes from the peer
// the datagram went to; datagrams waiting for acknowledgement are bounded
// in number and given up after a bounded number of resends.
TEST_F(NetworkLimitsTest, ReliableDatagramsKeepBoundedState) {
    StartNet("[Network]\nReliablePeerLimit=3\nReliablePendingLimit=4\nReliableResendLimit=2\n");
    const int32_t port_b = FreePort(SOCK_DGRAM);
    const double b = Call("network_create_socket_ext", {N(1), N(port_b)}).Num();
    Call("network_set_config", {N(2), N(b)});
    int32_t port[5] = {};
    int peer[5] = {};
    for (int i = 0; i < 5; ++i)
        peer[i] = Udp(&port[i]);
    auto data = [&](int from, uint32_t seq) {
        SendTo(peer[from], port_b, RelyDatagram(1, seq, "p" + std::to_string(from)));
        const size_t before = events.size();
        StepUntil(before + 1);
    };
    data(0, 1);
    data(1, 1);
    data(2, 1);
    data(0, 2); // peer 0 heard again: peer 1 is now the least recent
    data(3, 1);
    EXPECT_EQ(Rely_PeerCount(int32_t(b)), 3u);
    // Peer 0 is still remembered: its first datagram again is a duplicate.
    const size_t seen = events.size();
    SendTo(peer[0], port_b, RelyDatagram(1, 1, "again"));
    Frames(3);
    EXPECT_EQ(events.size(), seen);
    EXPECT_NE(recorder.Debug().find("Already received packet 1 from 127.0.0.1:" + std::to_string(port[0])),
              std::string::npos);
    // Peer 1, forgotten, was sent the acknowledgement of its number first.
    std::string ack(64, '\0');
    ssize_t got = -1;
    for (int i = 0; i < 100 && got < 0; ++i) {
        got = recv(peer[1], ack.data(), ack.size(), 0);
        Frames(1);
    }
    ASSERT_EQ(got, 16);
    EXPECT_EQ(ack[4], 2);
    EXPECT_EQ(Network_ReadWord(reinterpret_cast<const uint8_t*>(ack.data()) + 12), 1u);

    // Only the peer the datagram went to can acknowledge it.
    const int32_t port_a = FreePort(SOCK_DGRAM);
    const double a = Call("network_create_socket_ext", {N(1), N(port_a)}).Num();
    Call("network_set_config", {N(2), N(a)});
    Call("network_send_udp", {N(a), S("localhost"), N(port[4]), N(Buffer("x")), N(1)});
    const uint32_t seq = Rely_PendingSequences().back();
    std::string list(4, '\0');
    Network_WriteWord(reinterpret_cast<uint8_t*>(list.data()), seq);
    SendTo(peer[2], port_a, RelyDatagram(2, 900, list));
    Frames(3);
    auto pending = [&](uint32_t s) {
        const std::vector<uint32_t> all = Rely_PendingSequences();
        return std::find(all.begin(), all.end(), s) != all.end();
    };
    EXPECT_TRUE(pending(seq));
    SendTo(peer[4], port_a, RelyDatagram(2, 901, list));
    Frames(3);
    EXPECT_FALSE(pending(seq));

    // Six datagrams nobody acknowledges: four wait, the oldest are given up;
    // after two resends each, none.
    std::vector<uint32_t> sent;
    for (int i = 0; i < 6; ++i) {
        Call("network_send_udp", {N(a), S("127.0.0.1"), N(port[4]), N(Buffer("y")), N(1)});
        sent.push_back(Rely_PendingSequences().back());
    }
    EXPECT_LE(Rely_PendingSequences().size(), 4u);
    EXPECT_FALSE(pending(sent[0]));
    EXPECT_TRUE(pending(sent[5]));
    Frames(1);
    EXPECT_NE(recorder.Debug().find("unacknowledged packets given up, more than 4 were waiting"),
              std::string::npos);
    for (int i = 0; i < 5000 && !Rely_PendingSequences().empty(); ++i)
        Frames(1);
    EXPECT_TRUE(Rely_PendingSequences().empty());
    EXPECT_NE(recorder.Debug().find("given up after 2 resends"), std::string::npos);
}

// A first block that is no upgrade request is shown on the console only in
// part.
TEST_F(NetworkLimitsTest, ARefusedUpgradeRequestIsShownInPart) {
    StartNet();
    const int32_t port = FreePort(SOCK_STREAM);
    Call("network_create_server_raw", {N(6), N(port), N(2)});
    const int fd = Peer(port);
    Frames(2);
    Write(fd, std::string(5000, 'x'));
    bool closed = false;
    ReadPeer(fd, 1, &closed);
    EXPECT_TRUE(closed);
    const std::string debug = recorder.Debug();
    const size_t at = debug.find("Request data:");
    ASSERT_NE(at, std::string::npos);
    const std::string line = debug.substr(at, debug.find('\n', at) - at);
    EXPECT_EQ(
        line, "Request data:" + [] {
            std::string cells;
            for (int i = 0; i < 64; ++i)
                cells += " x";
            return cells;
        }() + " ... (5000 bytes)");
}

} // namespace
