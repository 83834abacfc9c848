// Sockets and servers in a real engine run on 127.0.0.1: the builtins
// registered by the engine's start-up, the network tick run by the step, and
// the networking events read by a watcher object's Other event 68 through
// async_load.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/text/crc32.h"
#include "engine/debug/debugger/debug_server.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/net/net_reliable.h"
#include "engine/io/net/net_server.h"
#include "engine/io/net/net_socket.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/base/event_numbering.h"
#include "tests/io/net/network_game.h"
#include "tests/io/support/io_game.h"

namespace {

using net_test::FreePort;
using net_test::NetEvent;

class NetworkRunTest : public net_test::NetworkGame {
  protected:
    void SetUp() override {
        NetworkGame::SetUp();
        StartNet();
    }
};

// A server with the engine handshake, two clients: connect events after the
// handshake, framed packets both ways, a disconnect when one client goes.
TEST_F(NetworkRunTest, AServerGreetsTwoClientsAndCarriesPacketsBothWays) {
    const int32_t port = FreePort(SOCK_STREAM);
    const double server = Call("network_create_server", {N(0), N(port), N(4)}).Num();
    ASSERT_GE(server, 0);
    const double a = Call("network_create_socket", {N(0)}).Num();
    const double b = Call("network_create_socket", {N(0)}).Num();
    // The blocking connect runs the handshake; the server, serviced while
    // the client waits, raises its connect event.
    ASSERT_EQ(Call("network_connect", {N(a), S("127.0.0.1"), N(port)}).Num(), 0);
    ASSERT_EQ(events.size(), 1u);
    const NetEvent connect_a = events[0];
    EXPECT_EQ(connect_a.type, 1);
    EXPECT_EQ(connect_a.id, server);
    EXPECT_EQ(connect_a.port, port);
    EXPECT_EQ(connect_a.ip, "127.0.0.1");
    EXPECT_GT(connect_a.other_port, 0);
    ASSERT_EQ(Call("network_connect", {N(b), S("localhost"), N(port)}).Num(), 0);
    ASSERT_EQ(events.size(), 2u);
    const double a_on_server = connect_a.socket;
    const double b_on_server = events[1].socket;
    EXPECT_NE(a_on_server, b_on_server);

    // Two packets sent in one step arrive as two events, in order, each in a
    // buffer of its own that is gone after its event (the id comes back: the
    // buffer table reuses the lowest free one).
    events.clear();
    EXPECT_EQ(Call("network_send_packet", {N(a), N(Buffer("hello")), N(5)}).Num(), 5 + 12);
    EXPECT_EQ(Call("network_send_packet", {N(a), N(Buffer("world!")), N(6)}).Num(), 6 + 12);
    StepUntil(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, 3);
    EXPECT_EQ(events[0].id, a_on_server);
    EXPECT_EQ(events[0].data, "hello");
    EXPECT_EQ(events[0].size, 5);
    EXPECT_EQ(events[1].data, "world!");
    for (int32_t id : buffers_seen)
        EXPECT_EQ(Buffer_Get(id), nullptr);
    // Every event used the same map id, which is no longer async_load.
    EXPECT_EQ(events[0].map, connect_a.map);
    EXPECT_EQ(g_AsyncLoadMap, -1);

    // The server answers through the client's slot.
    events.clear();
    Call("network_send_packet", {N(b_on_server), N(Buffer("pong")), N(4)});
    StepUntil(1);
    EXPECT_EQ(events[0].id, b);
    EXPECT_EQ(events[0].data, "pong");
    EXPECT_EQ(events[0].port, port);

    // A client that goes is reported with the slot that was freed.
    events.clear();
    Call("network_destroy", {N(a)});
    StepUntil(1);
    EXPECT_EQ(events[0].type, 2);
    EXPECT_EQ(events[0].id, server);
    EXPECT_EQ(events[0].socket, a_on_server);
    EXPECT_EQ(events[0].ip, "127.0.0.1");
    EXPECT_NE(recorder.Debug().find("Disconnected: 127.0.0.1"), std::string::npos);
}

// A client that sends its identification and its first packet in one
// segment is logged in and the packet reaches the game: what follows the
// identification in a read is the client's first data, not part of its login.
TEST_F(NetworkRunTest, APacketSentWithTheIdentificationIsDelivered) {
    const int32_t port = FreePort(SOCK_STREAM);
    const double server = Call("network_create_server", {N(0), N(port), N(4)}).Num();
    ASSERT_GE(server, 0);
    const int peer = Peer(port);
    ASSERT_EQ(ReadPeer(peer, kGreetingSize), std::string(kGreeting, kGreetingSize));
    std::string bytes(kIdentificationSize + kFrameHeaderSize + 5, '\0');
    auto* at = reinterpret_cast<uint8_t*>(bytes.data());
    Network_WriteWord(at, kClientWord1);
    Network_WriteWord(at + 4, kClientWord2);
    Network_WriteWord(at + 8, kIdentificationSize);
    at += kIdentificationSize;
    Network_WriteWord(at, kFrameMagic);
    Network_WriteWord(at + 4, kFrameHeaderSize);
    Network_WriteWord(at + 8, 5);
    memcpy(at + kFrameHeaderSize, "hello", 5);
    Write(peer, bytes);
    EXPECT_EQ(ReadPeer(peer, kReplySize).size(), kReplySize);
    StepUntil(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, 1);
    EXPECT_EQ(events[1].type, 3);
    EXPECT_EQ(events[1].data, "hello");
}

// A server full to its maximum refuses the next client with "ZR:BYE" (the
// client's handshake then fails); once a client leaves, a new one gets in.
TEST_F(NetworkRunTest, AFullServerRefusesTheNextClient) {
    const int32_t port = FreePort(SOCK_STREAM);
    const double server = Call("network_create_server", {N(0), N(port), N(1)}).Num();
    const double a = Call("network_create_socket", {N(0)}).Num();
    const double b = Call("network_create_socket", {N(0)}).Num();
    ASSERT_EQ(Call("network_connect", {N(a), S("127.0.0.1"), N(port)}).Num(), 0);
    EXPECT_EQ(Call("network_connect", {N(b), S("127.0.0.1"), N(port)}).Num(), -1);
    EXPECT_NE(recorder.Debug().find("Client Refused: 127.0.0.1"), std::string::npos);
    EXPECT_EQ(events.size(), 1u);
    Call("network_destroy", {N(a)});
    StepUntil(2);
    ASSERT_EQ(Call("network_connect", {N(b), S("127.0.0.1"), N(port)}).Num(), 0);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].type, 1);
    EXPECT_EQ(events[2].id, server);
}

// Whether the greeting has come to the peer within a few seconds, without
// stepping the game.
bool Greeted(int fd) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 3000) != 1) return false;
    char greeting[kGreetingSize];
    return recv(fd, greeting, sizeof greeting, MSG_WAITALL) == ssize_t(kGreetingSize) &&
           std::string(greeting, kGreetingSize) == std::string(kGreeting, kGreetingSize);
}

// One step takes every connection that waits in the listen queue: five
// clients that connected before the step are all greeted by it.
TEST_F(NetworkRunTest, OneStepGreetsEveryWaitingClient) {
    const int32_t port = FreePort(SOCK_STREAM);
    ASSERT_GE(Call("network_create_server", {N(0), N(port), N(10)}).Num(), 0);
    std::vector<int> peers;
    for (int i = 0; i < 5; ++i)
        peers.push_back(Peer(port));
    Frames(1);
    int greeted = 0;
    for (int fd : peers)
        greeted += Greeted(fd) ? 1 : 0;
    EXPECT_EQ(greeted, 5);
}

// A burst of 200 clients connecting at once from 50 threads is greeted
// whole while the game steps: none is left unanswered.
TEST_F(NetworkRunTest, ABurstOfClientsIsGreetedWhole) {
    constexpr int kThreads = 50, kEach = 4;
    const int32_t port = FreePort(SOCK_STREAM);
    ASSERT_GE(Call("network_create_server", {N(0), N(port), N(kThreads * kEach)}).Num(), 0);
    std::atomic<int> greeted{0}, finished{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < kThreads; ++t) {
        clients.emplace_back([&] {
            std::vector<int> fds;
            for (int i = 0; i < kEach; ++i) {
                const int fd = socket(AF_INET, SOCK_STREAM, 0);
                // A connect the kernel keeps retrying gives up in the end.
                const timeval limit{20, 0};
                setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
                const sockaddr_in a = net_test::Loopback(port);
                if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
                    fds.push_back(fd);
                else
                    close(fd);
            }
            for (int fd : fds) {
                pollfd ready{fd, POLLIN, 0};
                char greeting[kGreetingSize];
                if (poll(&ready, 1, 20000) == 1 &&
                    recv(fd, greeting, sizeof greeting, MSG_WAITALL) == kGreetingSize)
                    ++greeted;
                close(fd);
            }
            ++finished;
        });
    }
    const auto start = std::chrono::steady_clock::now();
    while (finished.load() < kThreads) {
        Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(greeted.load(), kThreads * kEach) << "after " << seconds << " s";
}

// Connects to the port, sends the bytes (if any) and resets the connection
// (no linger, then close): the server finds it already gone when it accepts
// it, greets it or answers it.
void ConnectAndReset(int32_t port, const std::string& bytes) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = net_test::Loopback(port);
    ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    if (!bytes.empty()) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    const linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fd);
}

size_t OpenDescriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Clients that reset before the server has greeted or answered them give
// back their place and their descriptor: afterwards every place of an
// 8-place server takes a client that logs in, and so does the debug server
// after more resets than it has places.
TEST_F(NetworkRunTest, ClientsThatResetBeforeTheirGreetingGiveTheirPlaceBack) {
    const std::string upgrade = "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    struct Case {
        const char* server;
        int32_t kind;
        bool raw;
        std::string sent_before_reset;
        int32_t resets;
    };
    const std::vector<Case> cases = {
        {"game", kSocketTcp, false, "", 40},
        {"raw game", kSocketTcp, true, "", 40},
        {"WebSocket", kSocketWebSocket, false, upgrade, 40},
        {"raw WebSocket", kSocketWebSocket, true, upgrade, 40},
        {"debugger", kSocketTcp, false, "", kServerMaxClients + 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        const bool debugger = std::string(c.server) == "debugger";
        int32_t port = FreePort(SOCK_STREAM);
        double server = -1;
        if (debugger) {
            port = Debug_OpenServer(0);
            ASSERT_GT(port, 0);
        } else {
            server = Call(c.raw ? "network_create_server_raw" : "network_create_server",
                          {N(c.kind), N(port), N(8)})
                         .Num();
            ASSERT_GE(server, 0);
        }
        const size_t descriptors = OpenDescriptors();
        const size_t mark = recorder.Debug().size();
        for (int32_t i = 0; i < c.resets; ++i) {
            ConnectAndReset(port, c.sent_before_reset);
            if (i % 100 == 99) Frames(1); // the listen queue holds the rest
        }
        for (int i = 0; i < 3; ++i)
            Frames(1);
        EXPECT_LE(OpenDescriptors(), descriptors);
        if (!c.raw && c.kind == kSocketTcp)
            EXPECT_NE(recorder.Debug().find("send error", mark), std::string::npos);
        events.clear();
        if (debugger) {
            Handshake(Peer(port));
            EXPECT_TRUE(Debug_IsConnected());
            Debug_CloseServer();
            continue;
        }
        for (int i = 0; i < 8; ++i) {
            if (c.kind == kSocketWebSocket) {
                const double client = Call("network_create_socket", {N(c.kind)}).Num();
                EXPECT_EQ(Call(c.raw ? "network_connect_raw" : "network_connect",
                               {N(client), S("127.0.0.1"), N(port)})
                              .Num(),
                          0);
            } else if (c.raw) {
                Peer(port);
            } else {
                Handshake(Peer(port));
            }
        }
        StepUntil(8);
        EXPECT_EQ(events.size(), 8u);
        for (const NetEvent& e : events) {
            EXPECT_EQ(e.type, 1);
            EXPECT_EQ(e.id, server);
        }
        Call("network_destroy", {N(server)});
    }
}

// Accepted connections whose local port is the port and that wait out
// their close (TIME_WAIT in /proc/net/tcp).
int32_t ClosingConnectionsOn(int32_t port) {
    FILE* table = fopen("/proc/net/tcp", "r");
    if (table == nullptr) return 0;
    char line[512];
    int32_t n = 0;
    while (fgets(line, sizeof line, table) != nullptr) {
        unsigned local_port = 0, state = 0;
        if (sscanf(line, " %*d: %*8x:%x %*8x:%*x %x", &local_port, &state) == 2 &&
            int32_t(local_port) == port && state == 6)
            ++n;
    }
    fclose(table);
    return n;
}

// A game server that ends with clients connected leaves connections waiting
// out their close on its port; the next run's server takes the port all the
// same (and two servers never share one). The refusal's console texts are
// the system's own: the retry's note and "cannot bind port " end no line.
TEST_F(NetworkRunTest, ANewServerTakesThePortOfOneThatEndedWithClients) {
    const int32_t port = FreePort(SOCK_STREAM);
    ASSERT_GE(Call("network_create_server", {N(0), N(port), N(8)}).Num(), 0);
    std::vector<int> peers;
    for (int i = 0; i < 4; ++i) {
        peers.push_back(Peer(port));
        Handshake(peers.back());
    }
    StepUntil(4);
    harness->End(); // the game ends: the server closes its side first
    for (int fd : peers)
        shutdown(fd, SHUT_RDWR); // the peers answer the close
    for (int i = 0; i < 200 && ClosingConnectionsOn(port) < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(ClosingConnectionsOn(port), 4);

    harness.reset();
    Start();
    events.clear();
    const double again = Call("network_create_server", {N(0), N(port), N(8)}).Num();
    EXPECT_GE(again, 0);
    Handshake(Peer(port));
    StepUntil(1);
    EXPECT_EQ(events[0].id, again);

    const size_t mark = recorder.Debug().size();
    EXPECT_LT(Call("network_create_server", {N(0), N(port), N(8)}).Num(), 0);
    const std::string debug = recorder.Debug().substr(mark);
    EXPECT_NE(debug.find("Setting SO_REUSEADDR and retrying...Error (0x"), std::string::npos) << debug;
    const std::string refusal = "even with SO_REUSEADDR\ncannot bind port ";
    ASSERT_GE(debug.size(), refusal.size()) << debug;
    EXPECT_EQ(debug.substr(debug.size() - refusal.size()), refusal) << debug;
}

// Raw server and raw client: the connect event comes in the step that
// accepts, blocks arrive as they were sent, and a frame header announcing an
// impossible size is dropped with a console line while the stream goes on.
TEST_F(NetworkRunTest, RawStreamsDeliverBlocksAndDropDamagedFrames) {
    const int32_t port = FreePort(SOCK_STREAM);
    const double server = Call("network_create_server_raw", {N(0), N(port), N(2)}).Num();
    const double client = Call("network_create_socket", {N(0)}).Num();
    ASSERT_EQ(Call("network_connect_raw", {N(client), S("127.0.0.1"), N(port)}).Num(), 0);
    EXPECT_TRUE(events.empty());
    StepUntil(1);
    EXPECT_EQ(events[0].type, 1);
    EXPECT_EQ(events[0].id, server);
    const double on_server = events[0].socket;

    events.clear();
    EXPECT_EQ(Call("network_send_raw", {N(client), N(Buffer("raw bytes")), N(9)}).Num(), 9);
    StepUntil(1);
    EXPECT_EQ(events[0].id, on_server);
    EXPECT_EQ(events[0].data, "raw bytes");

    // 0xDEADC0DE, 12, then 1 GB announced: damaged.
    events.clear();
    const std::string damaged("\xDE\xC0\xAD\xDE\x0C\x00\x00\x00\x00\x00\x00\x40xyz", 15);
    Call("network_send_raw", {N(client), N(Buffer(damaged)), N(15)});
    for (int i = 0; i < 5; ++i)
        Frames(1);
    EXPECT_TRUE(events.empty());
    EXPECT_NE(recorder.Debug().find("damaged packet header"), std::string::npos);
    Call("network_send_packet", {N(client), N(Buffer("after")), N(5)});
    StepUntil(1);
    EXPECT_EQ(events[0].data, "after");

    // A size larger than the buffer sends only what the buffer holds.
    EXPECT_EQ(Call("network_send_raw", {N(client), N(Buffer("ab")), N(1000)}).Num(), 2);
}

// Datagrams: a UDP server reports framed datagrams under its own id with the
// sender's address, answers to it, and a framed datagram announcing more
// than it holds is dropped.
TEST_F(NetworkRunTest, UdpServerAndSocketExchangeDatagrams) {
    const int32_t port = FreePort(SOCK_DGRAM);
    const double server = Call("network_create_server", {N(1), N(port), N(1)}).Num();
    ASSERT_GE(server, 0);
    const double client = Call("network_create_socket", {N(1)}).Num();
    EXPECT_EQ(Call("network_send_udp", {N(client), S("127.0.0.1"), N(port), N(Buffer("ping")), N(4)}).Num(),
              16);
    StepUntil(1);
    EXPECT_EQ(events[0].type, 3);
    EXPECT_EQ(events[0].id, server);
    EXPECT_EQ(events[0].data, "ping");
    EXPECT_EQ(events[0].ip, "127.0.0.1");
    const double client_port = events[0].port;

    events.clear();
    EXPECT_EQ(
        Call("network_send_udp_raw", {N(server), S("127.0.0.1"), N(client_port), N(Buffer("pong")), N(4)})
            .Num(),
        4);
    StepUntil(1);
    EXPECT_EQ(events[0].id, client);
    EXPECT_EQ(events[0].data, "pong");
    EXPECT_EQ(events[0].port, port);

    events.clear();
    const std::string short_frame("\xDE\xC0\xAD\xDE\x0C\x00\x00\x00\x10\x00\x00\x00"
                                  "abc",
                                  15);
    Call("network_send_udp_raw", {N(client), S("127.0.0.1"), N(port), N(Buffer(short_frame)), N(15)});
    Call("network_send_udp_raw", {N(client), S("127.0.0.1"), N(port), N(Buffer("next")), N(4)});
    StepUntil(1);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, "next");
    EXPECT_NE(recorder.Debug().find("dropped"), std::string::npos);
}

// Connects to a port nobody listens on: the blocking form fails at once, the
// non-blocking form reports event 4 with "succeeded" 0 once its time-out has
// passed; a non-blocking connect with the handshake reports success.
TEST_F(NetworkRunTest, ConnectsThatFailAndConnectsThatEndLater) {
    const int32_t closed = FreePort(SOCK_STREAM);
    const double s = Call("network_create_socket", {N(0)}).Num();
    EXPECT_LT(Call("network_connect_raw", {N(s), S("127.0.0.1"), N(closed)}).Num(), 0);

    Call("network_set_config", {N(0), N(200)});
    Call("network_set_config", {N(1), N(1)});
    EXPECT_EQ(Call("network_connect_raw", {N(s), S("127.0.0.1"), N(closed)}).Num(), 0);
    Frames(2);
    EXPECT_TRUE(events.empty()); // refused, but reported only after the time-out
    StepUntil(1);
    EXPECT_EQ(events[0].type, 4);
    EXPECT_EQ(events[0].socket, s);
    EXPECT_EQ(events[0].id, s);
    EXPECT_EQ(events[0].succeeded, 0);
    EXPECT_EQ(events[0].port, closed);

    const int32_t port = FreePort(SOCK_STREAM);
    Call("network_set_config", {N(0), N(5000)});
    const double server = Call("network_create_server", {N(0), N(port), N(2)}).Num();
    const double c = Call("network_create_socket", {N(0)}).Num();
    events.clear();
    EXPECT_EQ(Call("network_connect", {N(c), S("127.0.0.1"), N(port)}).Num(), 0);
    StepUntil(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, 1); // the server's side first: it checks the identification
    EXPECT_EQ(events[0].id, server);
    EXPECT_EQ(events[1].type, 4);
    EXPECT_EQ(events[1].socket, c);
    EXPECT_EQ(events[1].succeeded, 1);
    EXPECT_NE(recorder.Debug().find("Handshake completed."), std::string::npos);
}

// Destroying a server keeps its clients open under their own ids, now read
// by the tick like any socket.
TEST_F(NetworkRunTest, ClientsOutliveTheirServer) {
    const int32_t port = FreePort(SOCK_STREAM);
    const double server = Call("network_create_server_raw", {N(0), N(port), N(2)}).Num();
    const double client = Call("network_create_socket", {N(0)}).Num();
    Call("network_connect_raw", {N(client), S("127.0.0.1"), N(port)});
    StepUntil(1);
    const double on_server = events[0].socket;
    Call("network_destroy", {N(server)});
    events.clear();
    Call("network_send_raw", {N(client), N(Buffer("still here")), N(10)});
    StepUntil(1);
    EXPECT_EQ(events[0].id, on_server);
    EXPECT_EQ(events[0].data, "still here");
}

// The builtins' argument checks and answers.
TEST_F(NetworkRunTest, BuiltinsReportBadArguments) {
    struct Case {
        const char* builtin;
        std::vector<double> args;
        double result;
        const char* error; // "" for none
    };
    const std::vector<Case> cases = {
        {"network_create_socket", {2}, -1, "Error: Bluetooth not yet implemented"},
        {"network_create_server",
         {0, 0, 1015},
         -1,
         "Maximum number of clients for server must be less than 1014 on this platform"},
        {"network_create_server",
         {0, 0, 0},
         -1,
         "Maximum number of clients for server cannot be less than 1"},
        {"network_create_server", {3, 0, 1}, -1, ""},
        {"network_set_config", {7, 0}, -1, "network_set_config : unknown parameter"},
        {"network_set_config", {2, 900}, 0, ""},
        {"network_connect", {5, 0, 0}, 0, "Illegal socket index"},
        {"network_send_packet", {1023, 0, 1}, -1, ""},
        {"network_send_broadcast", {0, 9, 999, 1}, -1, "Illegal Buffer ID"},
        {"network_set_timeout", {77, 10, 10}, 0, ""},
    };
    for (const Case& c : cases) {
        Error_SetLastMessage("");
        test_support::Args args;
        for (double a : c.args)
            args.push_back(N(a));
        EXPECT_EQ(Call(c.builtin, std::move(args)).Num(), c.result) << c.builtin;
        EXPECT_NE(Error_LastMessage().find(c.error), std::string::npos)
            << c.builtin << ": " << Error_LastMessage();
        if (c.error[0] == '\0') {
            EXPECT_EQ(Error_LastMessage(), "") << c.builtin;
        }
    }
    EXPECT_EQ(Call("network_create_server", {N(0), N(FreePort(SOCK_STREAM)), N(1014)}).Num(), 0);
    EXPECT_EQ(Call("network_resolve", {S("localhost")}).Text(), "127.0.0.1");
    EXPECT_EQ(Call("network_resolve", {S("10.1.2.3")}).Text(), "10.1.2.3");
    EXPECT_EQ(Call("network_resolve", {S("")}).Text(), "");
}

bool Holds(const std::vector<uint32_t>& list, uint32_t seq) {
    return std::find(list.begin(), list.end(), seq) != list.end();
}

// Reliable datagrams between two sockets: the payload size is the answer,
// the receiver acknowledges within a second and the sender forgets the
// datagram; duplicates, damaged datagrams and sequence 0 never reach the
// game.
TEST_F(NetworkRunTest, ReliableDatagramsAreAcknowledgedAndNeverDeliveredTwice) {
    const int32_t port_a = FreePort(SOCK_DGRAM), port_b = FreePort(SOCK_DGRAM);
    const double a = Call("network_create_socket_ext", {N(1), N(port_a)}).Num();
    const double b = Call("network_create_socket_ext", {N(1), N(port_b)}).Num();
    ASSERT_GE(b, 0);
    EXPECT_EQ(Call("network_set_config", {N(2), N(a)}).Num(), 0);
    EXPECT_EQ(Call("network_set_config", {N(2), N(b)}).Num(), 0);
    EXPECT_EQ(Call("network_send_udp", {N(a), S("127.0.0.1"), N(port_b), N(Buffer("hello")), N(5)}).Num(), 5);
    const uint32_t sent = Rely_PendingSequences().back();
    StepUntil(1);
    EXPECT_EQ(events[0].id, b);
    EXPECT_EQ(events[0].data, "hello");
    EXPECT_EQ(events[0].port, port_a);
    for (int i = 0; i < 200 && Holds(Rely_PendingSequences(), sent); ++i)
        Frames(1);
    EXPECT_FALSE(Holds(Rely_PendingSequences(), sent));

    // From a plain socket: the same datagram twice, a damaged one, sequence 0.
    events.clear();
    const double peer = Call("network_create_socket", {N(1)}).Num();
    const std::string once = net_test::RelyDatagram(1, 999, "once");
    std::string flipped = net_test::RelyDatagram(1, 1000, "bad");
    flipped[13] ^= 4;
    for (const std::string& d :
         {once, once, flipped, net_test::RelyDatagram(1, 0, "zero"), net_test::RelyDatagram(7, 1001, "?")})
        Call("network_send_udp_raw", {N(peer), S("127.0.0.1"), N(port_b), N(Buffer(d)), N(double(d.size()))});
    for (int i = 0; i < 3; ++i)
        Frames(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, "once");
    const std::string debug = recorder.Debug();
    EXPECT_NE(debug.find("Already received packet 999 from 127.0.0.1:"), std::string::npos);
    EXPECT_NE(debug.find("Already received packet 0 from 127.0.0.1:"), std::string::npos);
    EXPECT_NE(debug.find("RELY: crc on incoming packet from 127.0.0.1:"), std::string::npos);
    EXPECT_NE(debug.find("(unknown type).  discarding!"), std::string::npos);
}

// A datagram nobody acknowledges is sent again after three seconds.
TEST_F(NetworkRunTest, UnacknowledgedDatagramsAreSentAgain) {
    const int32_t port = FreePort(SOCK_DGRAM);
    const double listener = Call("network_create_socket_ext", {N(1), N(port)}).Num();
    const double sender = Call("network_create_socket", {N(1)}).Num();
    Call("network_set_config", {N(2), N(sender)});
    Call("network_send_udp", {N(sender), S("127.0.0.1"), N(port), N(Buffer("again")), N(5)});
    StepUntil(1);
    for (int i = 0; i < 400 && events.size() < 2; ++i)
        Frames(1);
    ASSERT_EQ(events.size(), 2u);
    // The plain listener sees the whole datagram, header included, twice.
    EXPECT_EQ(events[1].id, listener);
    EXPECT_EQ(events[1].data, events[0].data);
    EXPECT_EQ(events[1].data.substr(12), "again");
}

// WebSocket client and server, with and without the engine handshake:
// packets travel inside binary frames both ways.
TEST_F(NetworkRunTest, WebSocketClientsReachWebSocketServers) {
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "with the engine handshake");
        events.clear();
        const int32_t port = FreePort(SOCK_STREAM);
        const double server =
            Call(raw ? "network_create_server_raw" : "network_create_server", {N(6), N(port), N(2)}).Num();
        ASSERT_GE(server, 0);
        const double client = Call("network_create_socket", {N(6)}).Num();
        ASSERT_EQ(
            Call(raw ? "network_connect_raw" : "network_connect", {N(client), S("127.0.0.1"), N(port)}).Num(),
            0);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, 1);
        EXPECT_EQ(events[0].id, server);
        const double on_server = events[0].socket;
        events.clear();
        Call("network_send_packet", {N(client), N(Buffer("up")), N(2)});
        Call("network_send_raw", {N(client), N(Buffer("raw up")), N(6)});
        StepUntil(2);
        EXPECT_EQ(events[0].id, on_server);
        EXPECT_EQ(events[0].data, "up");
        EXPECT_EQ(events[1].data, "raw up");
        events.clear();
        Call("network_send_packet", {N(on_server), N(Buffer("down")), N(4)});
        StepUntil(1);
        EXPECT_EQ(events[0].id, client);
        EXPECT_EQ(events[0].data, "down");
        Call("network_destroy", {N(client)});
        Call("network_destroy", {N(server)});
    }
}

// A WebSocket server seen from a plain TCP socket: the upgrade answer with
// the accept key of the protocol's own example, length forms and masking of
// the frames, a ping answered with a pong, a message in three fragments
// delivered once, and a frame split over two reads.
TEST_F(NetworkRunTest, WebSocketFramesOnTheWire) {
    const int32_t port = FreePort(SOCK_STREAM);
    const double server = Call("network_create_server_raw", {N(6), N(port), N(2)}).Num();
    const double tcp = Call("network_create_socket", {N(0)}).Num();
    ASSERT_EQ(Call("network_connect_raw", {N(tcp), S("127.0.0.1"), N(port)}).Num(), 0);
    const std::string request =
        "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    Call("network_send_raw", {N(tcp), N(Buffer(request)), N(double(request.size()))});
    StepUntil(2);
    const NetEvent connect = events[0].type == 1 ? events[0] : events[1];
    const NetEvent answer = events[0].type == 3 ? events[0] : events[1];
    EXPECT_EQ(connect.id, server);
    EXPECT_EQ(answer.data, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
    const double on_server = connect.socket;

    // Frames from the server are not masked; the length takes 1, 2 or 8 bytes.
    struct Form {
        size_t size;
        std::string header;
    };
    for (const Form& form :
         {Form{125, std::string("\x82\x7D", 2)}, Form{126, std::string("\x82\x7E\x00\x7E", 4)},
          Form{65536, std::string("\x82\x7F\x00\x00\x00\x00\x00\x01\x00\x00", 10)}}) {
        events.clear();
        const std::string payload(form.size, 'p');
        Call("network_send_raw", {N(on_server), N(Buffer(payload)), N(double(form.size))});
        StepUntil(1);
        for (int i = 0; i < 20 &&
                        [&] {
                            size_t total = 0;
                            for (const NetEvent& e : events)
                                total += e.data.size();
                            return total < form.size + form.header.size();
                        }();
             ++i) {
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::string wire;
        for (const NetEvent& e : events)
            wire += e.data;
        EXPECT_EQ(wire, form.header + payload) << form.size;
    }

    // From the client side every frame is masked.
    auto masked = [](uint8_t first, const std::string& payload) {
        const uint8_t mask[4] = {0x11, 0x22, 0x33, 0x44};
        std::string frame{char(first), char(0x80 | payload.size())};
        frame.append(reinterpret_cast<const char*>(mask), 4);
        for (size_t i = 0; i < payload.size(); ++i)
            frame += char(payload[i] ^ mask[i % 4]);
        return frame;
    };
    events.clear();
    const std::string ping = masked(0x89, "are you there");
    const std::string three = masked(0x02, "one ") + masked(0x00, "two ") + masked(0x80, "three");
    const std::string wire = ping + three + masked(0x82, "last");
    Call("network_send_raw", {N(tcp), N(Buffer(wire.substr(0, 30))), N(30)});
    StepUntil(1);
    Call("network_send_raw", {N(tcp), N(Buffer(wire.substr(30))), N(double(wire.size() - 30))});
    StepUntil(3);
    std::vector<std::string> at_server, at_client;
    for (const NetEvent& e : events)
        (e.id == on_server ? at_server : at_client).push_back(e.data);
    EXPECT_EQ(at_server, (std::vector<std::string>{"one two three", "last"}));
    EXPECT_EQ(at_client, (std::vector<std::string>{std::string("\x8A\x0D", 2) + "are you there"}));

    // A request that is no HTTP request: the client is dropped, no event.
    events.clear();
    const double other = Call("network_create_socket", {N(0)}).Num();
    Call("network_connect_raw", {N(other), S("127.0.0.1"), N(port)});
    Frames(1);
    Call("network_send_raw", {N(other), N(Buffer("HELLO")), N(5)});
    for (int i = 0; i < 5; ++i)
        Frames(1);
    EXPECT_TRUE(events.empty());
    EXPECT_NE(recorder.Debug().find("WS handshake failed (first packet isn't a HTTP request)."),
              std::string::npos);
    EXPECT_NE(recorder.Debug().find("Request data: H E L L O"), std::string::npos);
}

// Clients that go before they are connected: one that closes while the
// engine handshake waits for its identification raises nothing; a WebSocket
// one that closes while its upgrade is awaited raises a disconnect without a
// connect.
TEST_F(NetworkRunTest, ClientsThatGoBeforeConnecting) {
    for (const int32_t kind : {0, 6}) {
        SCOPED_TRACE(kind);
        events.clear();
        const int32_t port = FreePort(SOCK_STREAM);
        const double server = Call("network_create_server", {N(kind), N(port), N(2)}).Num();
        const double tcp = Call("network_create_socket", {N(0)}).Num();
        ASSERT_EQ(Call("network_connect_raw", {N(tcp), S("127.0.0.1"), N(port)}).Num(), 0);
        for (int i = 0; i < 3; ++i)
            Frames(1); // accepted (and greeted)
        const size_t mark = recorder.Debug().size();
        Call("network_destroy", {N(tcp)});
        for (int i = 0; i < 20 && recorder.Debug().find("Disconnected", mark) == std::string::npos; ++i) {
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_NE(recorder.Debug().find("Disconnected", mark), std::string::npos);
        // (The raw client itself saw the greeting arrive as data.)
        std::vector<double> at_server;
        for (const NetEvent& e : events)
            if (e.id == server) at_server.push_back(e.type);
        EXPECT_EQ(at_server, kind == 0 ? std::vector<double>{} : std::vector<double>{2});
        Call("network_destroy", {N(server)});
    }
}

// The slot table holds 1024 sockets and servers; the next one is refused.
TEST_F(NetworkRunTest, TheSlotTableHoldsOneThousandAndTwentyFourIds) {
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(Call("network_create_socket", {N(0)}).Num(), i);
    EXPECT_EQ(Call("network_create_socket", {N(0)}).Num(), -1);
    EXPECT_NE(Error_LastMessage().find("Cannot allocate any more sockets"), std::string::npos);
    EXPECT_EQ(Call("network_create_server", {N(0), N(FreePort(SOCK_STREAM)), N(1)}).Num(), -1);
    EXPECT_NE(Error_LastMessage().find("Cannot allocate anymore sockets"), std::string::npos);
    Call("network_destroy", {N(500)});
    EXPECT_EQ(Call("network_create_socket", {N(1)}).Num(), 500);
}

// With network diagnostics on, every packet written and read is dumped.
TEST_F(NetworkRunTest, DiagnosticsDumpWrittenAndReceivedPackets) {
    const bool was = g_CommandLine.network_debug;
    g_CommandLine.network_debug = true;
    const int32_t port = FreePort(SOCK_DGRAM);
    Call("network_create_socket_ext", {N(1), N(port)});
    const double sender = Call("network_create_socket", {N(1)}).Num();
    Call("network_send_udp", {N(sender), S("127.0.0.1"), N(port), N(Buffer("AB")), N(2)});
    StepUntil(1);
    g_CommandLine.network_debug = was;
    const std::string debug = recorder.Debug();
    EXPECT_NE(debug.find("RCV : 00000000 ::  de c0 ad de 0c 00 00 00 02 00 00 00 41 42\t"), std::string::npos)
        << debug;
}

} // namespace
