// The debugger's encodings, its event log and output capture, and the
// events the engine logs, read back through status replies of a real run.
#include <string>

#include "engine/core/value/rvalue.h"
#include "engine/debug/debugger/debug_commands.h"
#include "engine/debug/debugger/debug_events.h"
#include "engine/debug/debugger/debugger_install.h"
#include "tests/debug/support/debugger_client.h"

namespace debug_test {
namespace {

// Checks the debugger's encodings on three levels: values written straight to a DebugWriter, the
// event log and output capture called directly, and events of a real run read from status replies.
// Written collects the bytes of one encoding for comparison with a Packet built by hand. The log
// and the captured output are shared state which sending empties, so a second read shows only what
// was added since, and the tests depend on that order.
Bytes Written(const std::function<void(DebugWriter&)>& write) {
    DebugWriter w;
    write(w);
    return Bytes(w.Data(), w.Data() + w.Size());
}

TEST(DebugWire, ValuesStringsAndBlocksEncodeAsTheProtocolSays) {
    RValue missing;
    // A string value with a null pointer is sent as the text "<null>", whose length 7 includes the
    // terminating zero.
    RValue_SetStringAdopt(&missing, nullptr);
    const Bytes absent = Written([&](DebugWriter& w) { Debug_PackValue(&w, missing); });
    EXPECT_EQ(absent, (Packet().U32(1).U32(7).Put("<null>", 7).bytes));

    const Bytes minus_five = Written([](DebugWriter& w) { Debug_PackValue(&w, RValue::Int32(-5)); });
    EXPECT_EQ(minus_five, (Packet().U32(7).S32(-5).bytes));
    // Undefined and unset values consist of the kind word alone.
    const Bytes undefined = Written([](DebugWriter& w) { Debug_PackValue(&w, RValue()); });
    EXPECT_EQ(undefined, (Packet().U32(5).bytes));
    RValue unset;
    RValue_SetUnset(&unset);
    EXPECT_EQ(Written([&](DebugWriter& w) { Debug_PackValue(&w, unset); }), (Packet().U32(0xFFFFFF).bytes));
    EXPECT_EQ(Written([](DebugWriter& w) { Debug_PackValue(&w, RValue(2.5)); }),
              (Packet().U32(0).F64(2.5).bytes));
    // A bool keeps its own kind, 13, but its payload is a double.
    EXPECT_EQ(Written([](DebugWriter& w) { Debug_PackValue(&w, RValue::Bool(true)); }),
              (Packet().U32(13).F64(1.0).bytes));
    EXPECT_EQ(Written([](DebugWriter& w) { Debug_PackValue(&w, RValue::Int64(-2)); }),
              (Packet().U32(10).U64(uint64_t(-2)).bytes));

    const uint8_t five[] = {1, 2, 3, 4, 5};
    // A block is padded with zeros to a multiple of four, 5 bytes to 8, while its length word
    // keeps the real 5.
    EXPECT_EQ(Written([&](DebugWriter& w) { w.Block(five, 5); }),
              (Packet().U32(5).Put(five, 5).Put("\0\0\0", 3).bytes));
    // Strings count their terminating zero and are not padded, so the empty one is length 1 and
    // one byte.
    EXPECT_EQ(Written([](DebugWriter& w) { w.String(""); }), (Packet().U32(1).Put("", 1).bytes));
}

TEST(DebugWire, TheReaderFailsInsteadOfReadingPastThePacket) {
    const Bytes bytes = Packet().U32(3).U32(9).bytes;
    DebugReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.ByteList(), (Bytes{9, 0, 0})); // 3 bytes announced, 4 there
    EXPECT_FALSE(r.Failed());
    // Announces 100 bytes with only 4 behind the length; the list comes back empty rather than cut
    // short.
    const Bytes too_long = Packet().U32(100).U32(9).bytes;
    DebugReader bad(too_long.data(), too_long.size());
    EXPECT_TRUE(bad.ByteList().empty());
    EXPECT_TRUE(bad.Failed());
    // Reading exactly to the end, eight bytes of eight, is no failure; the next read is.
    DebugReader words(bytes.data(), bytes.size());
    words.U64();
    EXPECT_FALSE(words.Failed());
    words.U32();
    EXPECT_TRUE(words.Failed());
    EXPECT_EQ(words.U32(), 0u); // stays failed
}

class DebugEventLog : public ::testing::Test {
  protected:
    // The log and the capture outlive a test, so both ends reset them to keep counts exact.
    void SetUp() override { Debugger_Reset(); }
    void TearDown() override { Debugger_Reset(); }
};

TEST_F(DebugEventLog, KeepsAtMost4096EventsUntilSentAndCutsLongTexts) {
    Debug_LogEvent(1, "%s", std::string(600, 'a').c_str());
    // With the long text this makes 4100 events, four over the limit. The oldest are kept: the
    // long text and "event 1" still lead the list.
    for (int i = 1; i < 4100; ++i)
        Debug_LogEvent(2, "event %d", i);
    EXPECT_EQ(Debug_EventCount(), 4096);
    DebugWriter w;
    Debug_WriteEvents(&w);
    ReplyReader r(Bytes(w.Data(), w.Data() + w.Size()));
    EXPECT_EQ(r.U16(), 4096);
    EXPECT_EQ(r.U16(), 1);
    // The text of 600 characters is cut to 511.
    EXPECT_EQ(r.String(), std::string(511, 'a'));
    EXPECT_EQ(r.U16(), 2);
    EXPECT_EQ(r.String(), "event 1");
    // Emptied by sending; logging resumes.
    EXPECT_EQ(Debug_EventCount(), 0);
    Debug_LogEvent(4, "Free surface (id %i)", 3);
    EXPECT_EQ(Debug_EventCount(), 1);
}

TEST_F(DebugEventLog, CaptureDropsALineThatWouldFillTheBufferButKeepsLaterShortOnes) {
    // An empty capture is still sent as an empty string, so the reader finds a field there.
    DebugWriter none;
    Debug_WriteOutput(&none);
    EXPECT_EQ(Bytes(none.Data(), none.Data() + none.Size()), (Packet().U32(1).Put("", 1).bytes));

    const std::string big(32000, 'x');
    Debug_AppendOutput(big.c_str());
    Debug_AppendOutput(std::string(767, 'y').c_str()); // 32767 in all: dropped
    // Brings the capture to 32006 bytes, which fits because the refused line left nothing behind.
    Debug_AppendOutput("short\n");
    DebugWriter w;
    Debug_WriteOutput(&w);
    ReplyReader r(Bytes(w.Data(), w.Data() + w.Size()));
    EXPECT_EQ(r.String(), big + "short\n");
    DebugWriter again;
    Debug_WriteOutput(&again);
    EXPECT_EQ(ReplyReader(Bytes(again.Data(), again.Data() + again.Size())).String(), "");
}

// Events the engine logs, as a status reply lists them.
class DebuggerEvents : public DebuggerRun {
  protected:
    // Returns the events logged since the last status reply; asking also empties the log.
    std::vector<std::pair<uint16_t, std::string>> StatusEvents() {
        ReplyReader r = Ask(Request(kDebugCmdStatus, Packet().U32(0).S32(0).bytes));
        // Skips the three header words, the paused state and the echoed tag.
        for (int i = 0; i < 5; ++i)
            r.U32();
        const uint32_t samples = r.U32();
        // The number of samples varies, so each must be read to reach the fields behind them.
        for (uint32_t i = 0; i < samples; ++i)
            r.F32();
        r.S32();
        r.U32();
        r.U64();
        std::vector<std::pair<uint16_t, std::string>> events;
        const uint16_t n = r.U16();
        for (uint16_t i = 0; i < n; ++i) {
            const uint16_t kind = r.U16();
            events.emplace_back(kind, r.String());
        }
        return events;
    }
};

TEST_F(DebuggerEvents, MessagesSurfacesAndDialogsReachTheEventList) {
    StartDebugged(2);
    Login();
    // Throws away what starting and logging in may have logged, so that the exact comparison below
    // sees only this test's events.
    StatusEvents();
    // The "%d" must arrive unchanged: a message is text, not a format.
    Call("show_debug_message", {S("hello %d")});
    const double surface = Call("surface_create", {N(64), N(32)}).Num();
    Call("surface_resize", {N(surface), N(16), N(8)});
    Call("surface_free", {N(surface)});
    Call("show_message", {S("modal")});
    EXPECT_EQ(g_DebugServer.thread, nullptr); // stopped when the dialog closed
    // The engine assigns the surface id, so the expected texts are built from it.
    const std::string id = std::to_string(int(surface));
    const std::vector<std::pair<uint16_t, std::string>> expected = {
        {1, "hello %d"},
        {4, "Create 64x32 surface (id " + id + ")"},
        {4, "Resize surface to 16x8 (id " + id + ")"},
        {4, "Free surface (id " + id + ")"},
        {1, "Show modal dialog"},
    };
    EXPECT_EQ(StatusEvents(), expected);
}

TEST_F(DebuggerEvents, DebugDataBuildsLogNothing) {
    game.header.debug_flag = 1;
    StartDebugged(2);
    Login();
    Call("show_debug_message", {S("hello")});
    // No earlier reply was drawn off here, so the empty list also covers starting and logging in.
    EXPECT_TRUE(StatusEvents().empty());
}

// While a modal dialog holds the main thread, the debugger's thread answers.
TEST_F(DebuggerEvents, TheDebuggerThreadServesRequestsWithoutFrames) {
    StartDebugged(2);
    Login();
    // From here the test runs no frames, so an answer can only come from this thread.
    Debug_StartThread();
    ASSERT_NE(g_DebugServer.thread, nullptr);
    Send(Request(kDebugCmdPicked));
    Bytes got;
    // Polls without blocking for at least two seconds, so a missing reply fails the comparison
    // instead of hanging the test. The whole reply is 16 bytes and may arrive in pieces.
    for (int i = 0; i < 1000 && got.size() < 16; ++i) {
        uint8_t chunk[64];
        const ssize_t r = recv(client, chunk, sizeof chunk, MSG_DONTWAIT);
        if (r > 0)
            got.insert(got.end(), chunk, chunk + r);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Debug_StopThread();
    EXPECT_EQ(g_DebugServer.thread, nullptr);
    // Magic, total size 16, command 15 and one word of payload.
    EXPECT_EQ(got, (Packet().U32(kDebugMagic).U32(16).U32(15).U32(0xFFFFFFFF).bytes));
}

} // namespace
} // namespace debug_test
