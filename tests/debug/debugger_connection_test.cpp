// The debugger's connection and framing through the real engine run: the
// debug server opened on a loopback port, a client that logs in with the
// engine's handshake, requests served by the end-of-frame service, and
// packets that are not well-formed requests.
#include <algorithm>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/debug/debugger/debug_commands.h"
#include "engine/debug/debugger/debug_events.h"
#include "engine/io/net/net_slots.h"
#include "engine/runner/base/frame_state.h"
#include "tests/debug/support/compiled_expression.h"
#include "tests/debug/support/debugger_client.h"

namespace debug_test {
namespace {

class DebuggerConnection : public DebuggerRun {
  protected:
    // A UDP receiver on a loopback port, and the announcement to it from a
    // new UDP socket of the game's table (-1 when that fails).
    static void StartAnnouncing(int* receiver, int32_t* udp) {
        *receiver = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(*receiver, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t size = sizeof a;
        getsockname(*receiver, reinterpret_cast<sockaddr*>(&a), &size);
        *udp = int32_t(Call("network_create_socket", {N(1)}).Num());
        if (*udp >= 0) Debug_SetAnnouncement("127.0.0.1", ntohs(a.sin_port), *udp);
    }
};

TEST_F(DebuggerConnection, ALoggedInClientIsConnectedAndGetsStatusReplies) {
    StartDebugged(2);
    EXPECT_FALSE(Debug_IsConnected());
    Login();
    EXPECT_TRUE(Debug_IsConnected());
    EXPECT_NE(recorder.Output().find("Debugger connected\n"), std::string::npos);

    ReplyReader r = Ask(Request(kDebugCmdStatus, Packet().U32(0xABCD).S32(0).bytes));
    EXPECT_EQ(r.U32(), kDebugMagic);
    EXPECT_EQ(r.U32(), uint32_t(r.All().size()));
    EXPECT_EQ(r.U32(), uint32_t(kDebugCmdStatus));
    EXPECT_EQ(r.U32(), 0u);      // running
    EXPECT_EQ(r.U32(), 0xABCDu); // the tag
    const uint32_t samples = r.U32();
    EXPECT_GT(samples, 0u);
    for (uint32_t i = 0; i < samples; ++i)
        r.F32();
    EXPECT_EQ(r.S32(), g_Fps);
    EXPECT_GT(r.U32(), 0u); // memory in use
    EXPECT_EQ(r.U64(), 0u);
    const uint16_t events = r.U16();
    for (uint16_t i = 0; i < events; ++i) {
        r.U16();
        r.String();
    }
    EXPECT_EQ(r.String(), ""); // no output capture
    EXPECT_EQ(r.S32(), 0);     // the profile block without a profiler
    EXPECT_EQ(r.Left(), 0u);
}

TEST_F(DebuggerConnection, OlderDataSendsTheAverageFrameRateAndNoEvents) {
    StartDebugged(1);
    Login();
    ReplyReader r = Ask(Request(kDebugCmdStatus, Packet().U32(7).S32(0).bytes));
    r.U32();
    r.U32();
    r.U32();
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 7u);
    r.S32(); // the average
    r.U32();
    EXPECT_EQ(r.U64(), 0u);
    EXPECT_EQ(r.String(), "");
    EXPECT_EQ(r.S32(), 0);
    EXPECT_EQ(r.Left(), 0u);
}

TEST_F(DebuggerConnection, FrameRateSamplesStopAt128UntilSent) {
    StartDebugged(2);
    Login();
    Ask(Request(kDebugCmdStatus, Packet().U32(0).S32(0).bytes));
    Frames(140);
    ReplyReader r = Ask(Request(kDebugCmdStatus, Packet().U32(0).S32(0).bytes));
    for (int i = 0; i < 5; ++i)
        r.U32();
    EXPECT_EQ(r.U32(), 128u);
    // The count restarts: a few frames later only those few are sent.
    Frames(3);
    ReplyReader again = Ask(Request(kDebugCmdStatus, Packet().U32(0).S32(0).bytes));
    for (int i = 0; i < 5; ++i)
        again.U32();
    EXPECT_LT(again.U32(), 128u);
}

TEST_F(DebuggerConnection, StatusFlagBitOneSwitchesFrameWaitingOffUntilDisconnect) {
    StartDebugged(2);
    Login();
    ASSERT_TRUE(g_FramePacingOn);
    Ask(Request(kDebugCmdStatus, Packet().U32(0).S32(2).bytes));
    EXPECT_FALSE(g_FramePacingOn);
    close(client);
    client = -1;
    for (int i = 0; i < 20 && Debug_IsConnected(); ++i)
        Frames(1);
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_TRUE(g_FramePacingOn);
    EXPECT_NE(recorder.Output().find("Debugger disconnected\n"), std::string::npos);
}

// What follows the 16 bytes of the login in the same segment is the first
// request, however the login is cut.
TEST_F(DebuggerConnection, ARequestSentWithTheLoginIsAnswered) {
    const Bytes login = Identification();
    for (const size_t cut : {size_t(0), size_t(13)}) {
        SCOPED_TRACE(cut == 0 ? "in one send" : "the login cut in its last word");
        TearDown();
        game = datapack::GameDescription{};
        SetUp();
        StartDebugged(2);
        ASSERT_EQ(Receive(kGreetingSize).size(), kGreetingSize);
        Bytes sent = login;
        const Bytes status = Request(kDebugCmdStatus, Packet().U32(0x77).S32(0).bytes);
        sent.insert(sent.end(), status.begin(), status.end());
        if (cut > 0) {
            Send(Bytes(sent.begin(), sent.begin() + ptrdiff_t(cut)));
            EXPECT_TRUE(Quiet(2).empty()) << "the login waits for its rest";
            sent.erase(sent.begin(), sent.begin() + ptrdiff_t(cut));
        }
        Send(sent);
        ReplyReader reply(Receive(kReplySize));
        EXPECT_EQ(reply.U32(), kServerWord1);
        EXPECT_TRUE(Debug_IsConnected());
        ReplyReader r = Ask({});
        EXPECT_EQ(r.U32(), kDebugMagic);
        r.U32();
        EXPECT_EQ(r.U32(), uint32_t(kDebugCmdStatus));
        r.U32();
        EXPECT_EQ(r.U32(), 0x77u) << "the request's tag";
    }
}

TEST_F(DebuggerConnection, AWrongIdentificationIsRefusedAndDropped) {
    StartDebugged(2);
    Login(0x12345678);
    Quiet(5);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_NE(recorder.Debug().find("ERROR: login failed\n"), std::string::npos);
}

// The short replies: command 15, a batch of nothing, and the unknown
// commands, which answer nothing at all.
TEST_F(DebuggerConnection, PickedInstanceAndEmptyBatchAnswerSixteenBytes) {
    StartDebugged(2);
    Login();
    ReplyReader picked = Ask(Request(kDebugCmdPicked));
    ASSERT_EQ(picked.All().size(), 16u);
    EXPECT_EQ(picked.U32(), kDebugMagic);
    EXPECT_EQ(picked.U32(), 16u);
    EXPECT_EQ(picked.U32(), 15u);
    EXPECT_EQ(picked.U32(), 0xFFFFFFFFu);

    ReplyReader batch = Ask(Request(kDebugCmdBatch, Packet().S32(0).bytes));
    ASSERT_EQ(batch.All().size(), 16u);
    batch.U32();
    EXPECT_EQ(batch.U32(), 16u);
    EXPECT_EQ(batch.U32(), 19u);
    EXPECT_EQ(batch.U32(), 0u);
}

// Without a debug-information file the debug-data packet is the magic, its
// size 12 and a zero word, with no command word.
TEST_F(DebuggerConnection, DebugInformationWithoutAFileIsTwelveBytes) {
    StartDebugged(2);
    Login();
    ReplyReader r = Ask(Request(kDebugCmdDebugInfo));
    EXPECT_EQ(r.All(), (Packet().U32(kDebugMagic).U32(12).U32(0).bytes));
    EXPECT_NE(recorder.Debug().find("Debug_SendQbDebug: packet size 12\n"), std::string::npos);
}

TEST_F(DebuggerConnection, UnknownCommandsAnswerNothingAndABatchEchoesThem) {
    StartDebugged(2);
    Login();
    for (uint32_t command : {5u, 0u, 22u, 1000u}) {
        Send(Request(command));
        EXPECT_TRUE(Quiet(3).empty()) << command;
        EXPECT_NE(recorder.Output().find("ProcessDebugPacket called with unknown command " +
                                         std::to_string(command)),
                  std::string::npos);
    }
    // In a batch an unknown sub-command is echoed and reads nothing of what
    // follows: the status after it still gets its tag.
    ReplyReader r = Ask(Request(kDebugCmdBatch, Packet().S32(2).S32(5).S32(1).U32(0x77).S32(0).bytes));
    r.U32();
    r.U32();
    r.U32();
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), 5u);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 0u);    // paused flag
    EXPECT_EQ(r.U32(), 0x77u); // tag
    EXPECT_NE(recorder.Debug().find("Debug_ReadCommand: unknown command 5\n"), std::string::npos);
}

// Packets that are not well-formed requests: a clear line, no reply, and the
// connection goes on serving the next request.
TEST_F(DebuggerConnection, DamagedPacketsAreRefusedAndTheConnectionGoesOn) {
    StartDebugged(2);
    Login();
    struct Case {
        const char* what;
        Bytes packet;
        const char* line;
    };
    Bytes wrong_marker = Request(kDebugCmdStatus, Packet().U32(1).S32(0).bytes);
    wrong_marker[4] = 45;
    Bytes wrong_magic = Request(kDebugCmdStatus, Packet().U32(1).S32(0).bytes);
    wrong_magic[0] = 0;
    // A status request whose size says 16: the tag and flags are missing.
    const Bytes truncated = Request(kDebugCmdStatus);
    Bytes oversize = Request(kDebugCmdStatus, Packet().U32(1).S32(0).bytes);
    const uint32_t huge = 64u << 20;
    std::memcpy(oversize.data() + 8, &huge, 4);
    Bytes undersize = Request(kDebugCmdStatus, Packet().U32(1).S32(0).bytes);
    const uint32_t tiny = 8;
    std::memcpy(undersize.data() + 8, &tiny, 4);
    const Case cases[] = {
        {"second word 45", wrong_marker, "without a request header dropped"},
        {"wrong magic", wrong_magic, "without a request header dropped"},
        {"truncated", truncated, "request 1 is damaged"},
        {"oversize", oversize, "damaged packet header"},
        {"size below the header", undersize, "damaged packet header"},
        {"short batch", Request(kDebugCmdBatch, Packet().S32(3).S32(1).bytes), "request 19 is damaged"},
        {"short step", Request(kDebugCmdStep), "request 6 is damaged"},
        {"short breakpoints", Request(kDebugCmdBreakpoints, Packet().U32(2).U64(0).bytes),
         "request 9 is damaged"},
    };
    for (const Case& c : cases) {
        Send(c.packet);
        EXPECT_TRUE(Quiet(3).empty()) << c.what;
        EXPECT_NE(recorder.Debug().find(c.line), std::string::npos) << c.what;
        EXPECT_FALSE(closed) << c.what;
        ReplyReader r = Ask(Request(kDebugCmdStatus, Packet().U32(0x55).S32(0).bytes));
        r.U32();
        r.U32();
        EXPECT_EQ(r.U32(), 1u) << c.what;
        r.U32();
        EXPECT_EQ(r.U32(), 0x55u) << c.what;
    }
    EXPECT_TRUE(Debug_IsConnected());
}

// A request split over several sends is joined before it is handled.
TEST_F(DebuggerConnection, ARequestArrivingInPiecesIsAnsweredOnce) {
    StartDebugged(2);
    Login();
    const Bytes request = Request(kDebugCmdStatus, Packet().U32(0x99).S32(0).bytes);
    Send(Bytes(request.begin(), request.begin() + 10));
    EXPECT_TRUE(Quiet(2).empty());
    Send(Bytes(request.begin() + 10, request.end()));
    ReplyReader r = Ask({});
    r.U32();
    r.U32();
    r.U32();
    r.U32();
    EXPECT_EQ(r.U32(), 0x99u);
}

TEST_F(DebuggerConnection, PauseAndResumeHoldTheStepAndDisconnectResumes) {
    int32_t steps = 0;
    const int32_t step = Code([&](CInstance*) { ++steps; });
    StartDebugged(2, {{ev_step, 0, step}});
    Login();
    Send(Request(kDebugCmdPause));
    Quiet(2);
    EXPECT_TRUE(g_Paused);
    const int32_t before = steps;
    Quiet(5);
    EXPECT_EQ(steps, before);
    ReplyReader r = Ask(Request(kDebugCmdStatus, Packet().U32(0).S32(0).bytes));
    r.U32();
    r.U32();
    r.U32();
    EXPECT_EQ(r.U32(), 1u); // paused
    Send(Request(kDebugCmdResume));
    Quiet(3);
    EXPECT_FALSE(g_Paused);
    EXPECT_GT(steps, before);

    Send(Request(kDebugCmdPause));
    Quiet(2);
    ASSERT_TRUE(g_Paused);
    close(client);
    client = -1;
    Frames(3);
    EXPECT_FALSE(g_Paused);
}

TEST_F(DebuggerConnection, QuitKeepsTheServerUntilTheClientHasGone) {
    StartDebugged(2);
    Login();
    Send(Request(kDebugCmdQuit));
    EXPECT_TRUE(Quiet(3).empty());
    EXPECT_NE(recorder.Output().find("Got Debugger quit command\n"), std::string::npos);
    EXPECT_NE(g_DebugServer.server, nullptr);
    close(client);
    client = -1;
    Frames(3);
    EXPECT_EQ(g_DebugServer.server, nullptr);
    EXPECT_NE(recorder.Output().find("Killing debug server\n"), std::string::npos);
    Frames(2); // the service without a server does nothing
}

// Without a debug server (the start-up never opens one) the service takes
// no samples and sends nothing.
TEST_F(DebuggerConnection, WithoutAServerTheServiceDoesNothing) {
    StartWithWatcher({});
    ASSERT_EQ(g_DebugServer.server, nullptr);
    Frames(10);
    EXPECT_TRUE(g_DebugServer.fps_samples.empty());
    EXPECT_EQ(g_DebugServer.fps_count, 0);
    EXPECT_FALSE(Debug_IsConnected());
}

// The announcement: every 500 ms of the engine clock a framed "ZRS:Ping"
// datagram from the announcement socket, stopped by a login.
TEST_F(DebuggerConnection, TheAnnouncementIsSentUntilADebuggerLogsIn) {
    StartDebugged(2);
    int receiver = -1;
    int32_t udp = -1;
    StartAnnouncing(&receiver, &udp);
    ASSERT_GE(udp, 0);
    Frames(1);
    uint8_t datagram[64] = {};
    ssize_t got = -1;
    for (int i = 0; i < 100 && got < 0; ++i) {
        got = recv(receiver, datagram, sizeof datagram, MSG_DONTWAIT);
        if (got < 0) Frames(1);
    }
    ASSERT_EQ(got, 20);
    const uint8_t expected[] = {0xDE, 0xC0, 0xAD, 0xDE, 12,  0,   0,   0,   8,   0,
                                0,    0,    'Z',  'R',  'S', ':', 'P', 'i', 'n', 'g'};
    EXPECT_EQ(0, std::memcmp(datagram, expected, sizeof expected));
    EXPECT_NE(recorder.Output().find("PingIP 127.0.0.1 Port:"), std::string::npos);
    EXPECT_NE(recorder.Debug().find("---sent= 20\n"), std::string::npos);

    Login();
    EXPECT_FALSE(g_DebugServer.ping_active);
    EXPECT_EQ(g_DebugServer.ping_socket, -1);
    EXPECT_NE(recorder.Output().find("DebuggerDestroyIPSocket " + std::to_string(udp)), std::string::npos);
    close(receiver);
}

// The announcement socket is a socket of the game's table: once game code
// has destroyed it, the debugger neither announces from the socket that
// takes its id next nor destroys that socket at the login.
TEST_F(DebuggerConnection, AnAnnouncementSocketTheGameDestroyedIsForgotten) {
    StartDebugged(2);
    int receiver = -1;
    int32_t udp = -1;
    StartAnnouncing(&receiver, &udp);
    ASSERT_GE(udp, 0);
    Call("network_destroy", {N(udp)});
    const int32_t later = int32_t(Call("network_create_socket", {N(1)}).Num());
    ASSERT_EQ(later, udp) << "the game's next socket takes the id";
    uint8_t datagram[64] = {};
    for (int i = 0; i < 20; ++i) {
        Frames(1);
        EXPECT_LT(recv(receiver, datagram, sizeof datagram, MSG_DONTWAIT), 0) << "frame " << i;
    }
    EXPECT_EQ(recorder.Output().find("PingIP"), std::string::npos);

    Login();
    EXPECT_FALSE(g_DebugServer.ping_active);
    EXPECT_EQ(g_DebugServer.ping_socket, -1);
    EXPECT_NE(Network_SocketOf(later), nullptr) << "the game's socket stays";
    close(receiver);
}

// A debugger client has no id the game can name. Network builtins given any
// id the game can pass, from its own code or from a watch, neither use nor
// free the debugger's socket: its requests go on being answered, and the
// game's first socket is still id 0.
TEST_F(DebuggerConnection, GameCodeCannotReachTheDebuggersSocket) {
    static std::vector<int32_t> s_ids;
    static std::vector<double> s_sent;
    static int32_t s_udpPort = 0;
    for (const bool from_watch : {false, true}) {
        SCOPED_TRACE(from_watch ? "from a watch" : "from game code");
        TearDown();
        game = datapack::GameDescription{};
        SetUp();
        s_ids.clear();
        s_sent.clear();
        const int32_t step = Code([](CInstance*) {
            const double buffer = Call("buffer_create", {N(4), N(0), N(1)}).Num();
            for (const int32_t id : s_ids) {
                s_sent.push_back(Call("network_send_raw", {N(id), N(buffer), N(4)}).Num());
                s_sent.push_back(Call("network_send_packet", {N(id), N(buffer), N(4)}).Num());
                s_sent.push_back(
                    Call("network_send_udp", {N(id), S("127.0.0.1"), N(s_udpPort), N(buffer), N(4)}).Num());
                Call("network_set_timeout", {N(id), N(1), N(1)});
                Call("network_set_config", {N(2), N(id)});
                Call("network_set_config", {N(4), N(id)});
                Call("network_destroy", {N(id)});
            }
            s_ids.clear();
            Call("buffer_delete", {N(buffer)});
        });
        StartDebugged(2, {{ev_step, 0, step}});
        Login();
        ASSERT_TRUE(Debug_IsConnected());
        s_udpPort = port;
        // The id the socket layer gave the client, as its console line says.
        const std::string marker = "Client(";
        const size_t at = recorder.Debug().rfind(marker);
        ASSERT_NE(at, std::string::npos) << recorder.Debug();
        const int32_t client_id = std::atoi(recorder.Debug().c_str() + at + marker.size());
        if (from_watch) {
            const std::string source =
                "push.d " + std::to_string(client_id) + "\nconv.d.v\ncall.i network_destroy 1";
            Packet watch;
            watch.U32(1).U32(5);
            const Bytes expression = CompiledExpression(source);
            watch.Put(expression.data(), expression.size());
            ReplyReader r = Ask(Request(kDebugCmdWatches, watch.bytes));
            EXPECT_EQ(r.U32(), kDebugMagic);
            r.U32();
            EXPECT_EQ(r.U32(), uint32_t(kDebugCmdWatches));
            EXPECT_EQ(r.U32(), 1u);
            EXPECT_EQ(r.U32(), 5u);
        } else {
            for (int32_t id = -1; id <= kNetworkSlotCount; ++id)
                s_ids.push_back(id);
            s_ids.push_back(client_id);
            Frames(1);
            ASSERT_TRUE(s_ids.empty()) << "the step event ran";
            EXPECT_EQ(std::count(s_sent.begin(), s_sent.end(), -1.0), std::ptrdiff_t(s_sent.size()))
                << "every send refused, as on an id that names no socket";
        }
        ReplyReader r = Ask(Request(kDebugCmdStatus, Packet().U32(0x77).S32(0).bytes));
        EXPECT_EQ(r.U32(), kDebugMagic);
        r.U32();
        EXPECT_EQ(r.U32(), uint32_t(kDebugCmdStatus));
        EXPECT_EQ(r.U32(), 0u);
        EXPECT_EQ(r.U32(), 0x77u) << "the reply to this request, nothing the game sent before it";
        EXPECT_TRUE(Debug_IsConnected());
        EXPECT_FALSE(closed);
        EXPECT_EQ(Call("network_create_socket", {N(1)}).Num(), 0) << "the game's ids start at 0";
    }
}

} // namespace
} // namespace debug_test
