// Requests whose handling runs game code, through the real engine run with a
// debugger client on a thread of the test: the code opens a modal dialog or
// reaches the error dialog while its request is answered (the client sends
// more or drops meanwhile), watches that raise errors through builtins or
// never end, and a flood of requests in one send, which later frames answer.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/time.h>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/variables.h"
#include "engine/core/subsystem_hooks/debugger_hooks.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/timing.h"
#include "engine/core/value/ref_string.h"
#include "engine/debug/debugger/debug_commands.h"
#include "engine/debug/debugger/debug_watch.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_list.h"
#include "engine/io/net/net_server.h"
#include "engine/runner/base/frame_state.h"
#include "engine/script/builtins/compiler_support.h"
#include "engine/script/object/js_object.h"
#include "platform/dialog.h"
#include "tests/debug/support/bytecode_debug_game.h"
#include "tests/debug/support/compiled_expression.h"

namespace debug_test {
namespace {

using Clock = std::chrono::steady_clock;

// The player of the test's modal dialogs: each dialog stays open until the
// debugger's side says it is done (or two seconds), and then long enough for
// a debugger thread to serve several times.
std::atomic<int32_t> s_dialogs{0};
std::atomic<bool> s_clientDone{false};

int SlowPlayer(const std::string&, const std::vector<platform::DialogButton>& buttons) {
    ++s_dialogs;
    for (int i = 0; i < 200 && !s_clientDone; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    return buttons.front().id;
}

[[noreturn]] void GiveUp(const char* what) {
    std::fprintf(stderr, "FAILED: %s\n", what);
    std::_Exit(1);
}

uint32_t CommandOf(const Bytes& reply) {
    uint32_t command = 0;
    if (reply.size() >= 12) std::memcpy(&command, reply.data() + 8, 4);
    return command;
}

class DebuggerRequests : public DebuggerBytecodeRun {
  protected:
    void TearDown() override {
        platform::Dialog_SetAnswerer(nullptr);
        platform::Dialog_SetChooserProgram("");
        DebuggerBytecodeRun::TearDown();
    }

    // A game of one room holding the instance 100001 of an object without
    // code, logged in; replies are read with a time-out.
    void StartLoggedIn() {
        game.objects.push_back(datapack::ObjectWithEvents("oIdle", {}));
        StartInRoom();
        ReadTimeout(2);
    }
    void ReadTimeout(int seconds) {
        timeval timeout{seconds, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }

    static Bytes Status(uint32_t tag) { return Request(kDebugCmdStatus, Packet().U32(tag).S32(0).bytes); }

    // The next reply; a status reply that says paused means the game is held
    // inside the request, which is then resumed so that the test goes on.
    Bytes NextReplyUnholding() {
        Bytes reply = BlockingReply();
        if (CommandOf(reply) == kDebugCmdStatus && reply.size() > 12 && reply[12] == 1)
            Send(Request(kDebugCmdResume));
        return reply;
    }

    // The request is being answered; then the debugger either drops or sends
    // a status request (tag 0x51). Frames run meanwhile; the replies that
    // came, in order.
    std::vector<Bytes> AnswerWhile(const Bytes& request, bool drop, const std::function<bool()>& answering) {
        std::vector<Bytes> replies;
        std::atomic<bool> done{false};
        std::thread debugger([&] {
            Send(request);
            for (int i = 0; i < 200 && !answering(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (drop) {
                close(client);
            } else {
                Send(Status(0x51));
            }
            s_clientDone = true;
            for (int i = 0; i < 2 && !drop; ++i)
                replies.push_back(NextReplyUnholding());
            done = true;
        });
        RunWhile(done);
        debugger.join();
        if (drop) {
            client = -1;
            for (int i = 0; i < 50 && Debug_IsConnected(); ++i)
                Frames(1);
            EXPECT_FALSE(Debug_IsConnected());
        }
        return replies;
    }

    // Sends the request on the debugger's side and runs frames until its
    // reply has come. A request that holds the game (no reply within the
    // read time-out) is resumed, and *held says so; a run that never comes
    // back cannot be failed from inside the test and ends the test binary.
    Bytes AskWhileRunning(const Bytes& request, bool* held) {
        Bytes reply;
        *held = false;
        std::atomic<bool> done{false};
        std::thread debugger([&] {
            Send(request);
            reply = BlockingReply();
            if (reply.empty()) {
                *held = true;
                Send(Request(kDebugCmdResume));
                reply = BlockingReply();
            }
            if (reply.empty()) GiveUp("a request was never answered, even after a resume");
            done = true;
        });
        while (!done)
            Frames(1);
        debugger.join();
        return reply;
    }

    static void ExpectUnableToEvaluate(ReplyReader& r, uint32_t tag) {
        EXPECT_EQ(r.U32(), tag);
        const ReplyReader::WireValue value = r.Value();
        EXPECT_EQ(value.kind, 1u);
        EXPECT_EQ(value.text, kDebugUnableToEvaluate);
    }

    // Runs frames until `count` replies have come whole (at most `limit`
    // frames); after each frame, `each` sees its number (from 1), what has
    // come and the processor time the frame took. The replies.
    std::vector<Bytes>
    AnswerOverFrames(int32_t count, int32_t limit,
                     const std::function<void(int32_t, const ReplyStream&, double)>& each) {
        ReplyStream stream(client);
        for (int32_t frame = 1; frame <= limit && int32_t(stream.replies.size()) < count; ++frame) {
            const int64_t before = Timing_ThreadTime();
            Frames(1);
            const double took = double(Timing_ThreadTime() - before) / 1e6;
            EXPECT_TRUE(stream.Read()) << "a reply announces fewer than 8 bytes";
            each(frame, stream, took);
        }
        EXPECT_EQ(int32_t(stream.replies.size()), count);
        return stream.replies;
    }

    // A reader past the reply's header (magic, the reply's own size, the
    // command).
    static ReplyReader Body(const Bytes& reply) {
        ReplyReader r(reply);
        EXPECT_EQ(r.U32(), kDebugMagic);
        EXPECT_EQ(r.U32(), uint32_t(reply.size()));
        r.U32();
        return r;
    }

    // The status reply to the request sent meanwhile: running, its own tag.
    static void ExpectStatus(const Bytes& reply, uint32_t tag = 0x51) {
        ASSERT_EQ(CommandOf(reply), uint32_t(kDebugCmdStatus));
        ReplyReader r = Body(reply);
        EXPECT_EQ(r.U32(), 0u) << "running";
        EXPECT_EQ(r.U32(), tag);
    }
};

// A watch that would open a modal dialog opens none: each dialog answers at
// once as its cancel does, whether the watch is evaluated on the main thread
// or, while the game's own dialog is open, on the debugger's thread. The
// player is never asked, the chooser program never runs and no "Show modal
// dialog" is logged; the watches after it are evaluated as usual.
TEST_F(DebuggerRequests, AnEvaluationOpensNoModalDialog) {
    StartLoggedIn();
    const std::filesystem::path chooser = scratch / "chooser";
    std::ofstream(chooser) << "#!/bin/sh\necho \"$*\" >> \"$0.log\"\necho 42\n";
    std::filesystem::permissions(chooser, std::filesystem::perms::owner_all);
    platform::Dialog_SetChooserProgram(chooser.string());
    platform::Dialog_SetAnswerer(SlowPlayer);
    struct Case {
        const char* what;
        const char* source;
        uint32_t kind;
        double number;
        const char* text;
    };
    const Case cases[] = {
        {"show_message", "push.s \"hi\"\nconv.s.v\ncall.i show_message 1\npopz.v\npush.d 7\nconv.d.v", 0, 7,
         ""},
        {"show_question", "push.s \"sure?\"\nconv.s.v\ncall.i show_question 1", 0, 0, ""},
        {"get_string", "push.s \"def\"\nconv.s.v\npush.s \"name?\"\nconv.s.v\ncall.i get_string 2", 1, 0, ""},
        {"get_integer", "push.d 5\nconv.d.v\npush.s \"n?\"\nconv.s.v\ncall.i get_integer 2", 0, 0, ""},
        {"get_open_filename",
         "push.s \"\"\nconv.s.v\npush.s \"Text|*.txt\"\nconv.s.v\ncall.i get_open_filename 2", 1, 0, ""},
    };
    std::vector<std::pair<uint32_t, Bytes>> watches;
    for (const Case& c : cases)
        watches.emplace_back(uint32_t(watches.size()), CompiledExpression(c.source));
    watches.emplace_back(uint32_t(watches.size()), CompiledExpression("push.d 2\nconv.d.v"));
    const Bytes request = WatchRequest(watches);
    auto expect_cancelled = [&](const Bytes& reply) {
        ASSERT_EQ(CommandOf(reply), uint32_t(kDebugCmdWatches));
        ReplyReader r = Body(reply);
        EXPECT_EQ(r.U32(), uint32_t(watches.size()));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            r.U32();
            const ReplyReader::WireValue value = r.Value();
            EXPECT_EQ(value.kind, c.kind);
            EXPECT_EQ(value.number, c.number);
            EXPECT_EQ(value.text, c.text);
        }
        r.U32();
        EXPECT_EQ(r.Value().number, 2.0);
    };

    s_dialogs = 0;
    s_clientDone = true;
    bool held = false;
    expect_cancelled(AskWhileRunning(request, &held));
    EXPECT_FALSE(held);
    EXPECT_EQ(s_dialogs, 0);

    // The game's own dialog holds the main thread; the debugger's thread
    // answers the watches.
    s_clientDone = false;
    Bytes reply;
    std::thread debugger([&] {
        for (int i = 0; i < 200 && s_dialogs == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Send(request);
        reply = BlockingReply();
        s_clientDone = true;
    });
    Call("show_message", {S("the game's own")});
    debugger.join();
    EXPECT_EQ(s_dialogs, 1) << "only the game's own dialog opened";
    expect_cancelled(reply);
    EXPECT_FALSE(std::filesystem::exists(chooser.string() + ".log")) << "the chooser program ran";
    ReplyReader r = Body(AskWhileRunning(Status(0), &held));
    for (int i = 0; i < 2; ++i)
        r.U32();
    for (uint32_t i = 0, samples = r.U32(); i < samples; ++i)
        r.F32();
    r.S32();
    r.U32();
    r.U64();
    int32_t shown = 0;
    for (uint16_t i = 0, events = r.U16(); i < events; ++i) {
        r.U16();
        shown += r.String() == "Show modal dialog" ? 1 : 0;
    }
    EXPECT_EQ(shown, 1) << "the game's own dialog only";
}

// An object member's getter is a script whose builtin call reports a
// missing argument through the error dialog while the member list is being answered. With a
// debugger connected the dialog holds nothing: the reply comes whole and
// labelled as a member list, and a debugger that drops meanwhile is let go
// only after the report.
TEST_F(DebuggerRequests, AGetterReachingTheErrorDialogDoesNotHoldItsRequest) {
    game.header.option_flags |= 0x8000; // the script runtime
    const int32_t probe = Bytecode("zal_Script_scr_probe", "call.i layer_get_id 0\nret.v\n");
    game.scripts.push_back({"scr_probe", probe});
    StartLoggedIn();
    g_Headless = false; // the error dialog as a player's run shows it
    // global.probe = an object whose member "probe" is read by the script
    // scr_probe, which calls layer_get_id without its argument.
    RValue* cell = g_GlobalObject->GetOrCreateSlot(Variable_GlobalSlotFromName("probe"));
    QbObjectBase* object = JS_NewPlainObject(cell);
    RValue getter, holder, yes = RValue::Bool(true), descriptor;
    RValue script_id = RValue(double(kFunctionIdScriptBase));
    JS_ScriptRef(getter, nullptr, nullptr, 1, &script_id);
    ASSERT_EQ(getter.Kind(), VALUE_OBJECT);
    QbObjectBase* fields = JS_NewPlainObject(&holder);
    JS_Put(fields, &getter, "get", false);
    JS_Put(fields, &yes, "enumerable", false);
    ASSERT_EQ(JS_ToPropertyDescriptor(&descriptor, &holder), 0);
    ASSERT_EQ(JS_DefineOwnProperty(object, "probe", &descriptor, false), 1);
    RValue_Free(&descriptor);
    RValue_Free(&holder);
    RValue_Free(&getter);
    const uint64_t reference = Debug_Reference(*cell);
    const Bytes members = Request(kDebugCmdObjectMembers, Packet().U32(1).U64(reference).bytes);
    const std::string report = "layer_get_id() - wrong number of arguments";

    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "the debugger drops" : "the debugger stays");
        const size_t output_before = recorder.Output().size();
        const auto sent = Clock::now();
        const std::vector<Bytes> replies =
            AnswerWhile(members, drop, [&] { return Clock::now() - sent > std::chrono::milliseconds(150); });
        const std::string output = recorder.Output().substr(output_before);
        const size_t error = output.find("ERROR!!! :: " + report);
        ASSERT_NE(error, std::string::npos) << output;
        if (drop) {
            EXPECT_LT(error, output.find("Debugger disconnected\n")) << output;
            continue;
        }
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(CommandOf(replies[0]), uint32_t(kDebugCmdObjectMembers));
        if (CommandOf(replies[0]) != kDebugCmdObjectMembers) continue;
        ReplyReader r = Body(replies[0]);
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U64(), reference);
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.String(), "probe");
        r.Value();
        EXPECT_EQ(r.Left(), 0u);
        ExpectStatus(replies[1]);
    }
    EXPECT_FALSE(g_Paused);
}

// Errors that builtins report through the error dialog end a watch as
// "Unable to evaluate": no dialog, no pause, no console line, and the game
// goes on (a fatal report included); the next watch is evaluated as usual.
TEST_F(DebuggerRequests, ErrorsThatBuiltinsReportEndAWatchAsUnableToEvaluate) {
    StartLoggedIn();
    g_Headless = false;
    struct Case {
        const char* what;
        const char* source;
    };
    const Case cases[] = {
        {"a wrong argument count", "push.d 4\nconv.d.v\npush.d 3\nconv.d.v\npush.d 2\nconv.d.v\npush.d "
                                   "1\nconv.d.v\ncall.i camera_create 4"},
        {"a fatal report", "push.d 1\nconv.d.v\npush.s \"boom\"\nconv.s.v\ncall.i show_error 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t output_before = recorder.Output().size();
        bool held = false;
        const Bytes reply = AskWhileRunning(
            WatchRequest({{1, CompiledExpression(c.source)}, {2, CompiledExpression("push.d 2\nconv.d.v")}}),
            &held);
        EXPECT_FALSE(held) << "the watch held the game until it was resumed";
        ASSERT_EQ(CommandOf(reply), uint32_t(kDebugCmdWatches));
        ReplyReader r = Body(reply);
        EXPECT_EQ(r.U32(), 2u);
        ExpectUnableToEvaluate(r, 1);
        EXPECT_EQ(r.U32(), 2u);
        const ReplyReader::WireValue next = r.Value();
        EXPECT_EQ(next.kind, 0u);
        EXPECT_EQ(next.number, 2.0);
        EXPECT_FALSE(g_Paused);
        EXPECT_FALSE(Error_IsAborting());
        EXPECT_FALSE(g_CapturedError);
        EXPECT_EQ(recorder.Output().find("ERROR", output_before), std::string::npos);
        Frames(2);
        EXPECT_TRUE(harness->Running());
    }
}

// A watch that never ends, by itself or in the script it calls, runs out of
// its instruction budget: "Unable to evaluate", and the frames go on. A
// breakpoint condition that never ends pauses, as its errors do.
TEST_F(DebuggerRequests, AnEvaluationThatNeverEndsIsCutOffByItsBudget) {
    const int32_t forever = Bytecode("zal_Script_scr_forever", "top: b top\n");
    game.scripts.push_back({"scr_forever", forever});
    const int32_t step = Bytecode("zal_dbg_step", "push.i 1\npush.i 2\nadd.i.i\npopz.i\n");
    game.objects.push_back(datapack::ObjectWithEvents("oStepper", {{ev_step, 0, step}}));
    StartInRoom();
    // Well past what the budget takes even on a loaded machine.
    ReadTimeout(30);
    const VMBuffer* step_code = CodeOf("zal_dbg_step");
    ASSERT_NE(step_code, nullptr);

    struct Case {
        const char* what;
        const char* source;
    };
    const Case cases[] = {
        {"a loop of its own", "top: b top\n"},
        {"a loop in the script it calls", "call.i scr_forever 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool held = false;
        const Bytes reply = AskWhileRunning(WatchRequest({{1, CompiledExpression(c.source)}}), &held);
        EXPECT_FALSE(held);
        ASSERT_EQ(CommandOf(reply), uint32_t(kDebugCmdWatches));
        ReplyReader r = Body(reply);
        EXPECT_EQ(r.U32(), 1u);
        ExpectUnableToEvaluate(r, 1);
        EXPECT_EQ(g_DebuggerState.evaluation_budget, -1);
        Frames(2);
    }

    bool saw_pause = false;
    std::atomic<bool> done{false};
    std::thread debugger([&] {
        Send(Breakpoint(Address(step_code, 8), true, CompiledExpression("top: b top\n")));
        saw_pause = WaitForPause();
        if (!saw_pause) GiveUp("a condition that never ends never paused");
        Send(Breakpoint(Address(step_code, 8), false));
        Send(Request(kDebugCmdResume));
        done = true;
    });
    while (!done)
        Frames(1);
    debugger.join();
    EXPECT_TRUE(saw_pause);
    Quiet(3);
    EXPECT_FALSE(g_Paused);
}

// Evaluations are bounded in processor time per pass of the server, not
// only in instructions each: endless watches in one request, endless
// one-watch requests in one send and a watch whose loop calls string_repeat
// well inside the instruction budget answer "Unable to evaluate", no frame
// holds the game, and a pass answers one request that ran out of time.
TEST_F(DebuggerRequests, APassEvaluatesForABoundedTime) {
    StartLoggedIn();
    std::vector<std::pair<uint32_t, Bytes>> twenty;
    for (uint32_t tag = 0; tag < 20; ++tag)
        twenty.emplace_back(tag, CompiledExpression(kEndlessLoop));
    Bytes sixteen;
    for (uint32_t tag = 0; tag < 16; ++tag) {
        const Bytes one = WatchRequest({{tag, CompiledExpression(kEndlessLoop)}});
        sixteen.insert(sixteen.end(), one.begin(), one.end());
    }
    struct Case {
        const char* what;
        Bytes sent;
        int32_t requests, watches;
    };
    const Case cases[] = {
        {"20 endless watches in one request", WatchRequest(twenty), 1, 20},
        {"16 endless one-watch requests in one send", sixteen, 16, 1},
        {"a watch whose loop calls string_repeat",
         WatchRequest({{0, CompiledExpression(RepeatLoop(600000))}}), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Send(c.sent);
        const std::vector<Bytes> replies =
            AnswerOverFrames(c.requests, 200, [](int32_t frame, const ReplyStream& stream, double took) {
                EXPECT_LT(took, 0.5) << "frame " << frame << " held the game";
                EXPECT_LE(stream.replies.size(), size_t(frame)) << "after frame " << frame;
            });
        for (const Bytes& reply : replies) {
            ASSERT_EQ(CommandOf(reply), uint32_t(kDebugCmdWatches));
            ReplyReader r = Body(reply);
            ASSERT_EQ(r.U32(), uint32_t(c.watches));
            for (int32_t i = 0; i < c.watches; ++i) {
                r.U32();
                EXPECT_EQ(r.Value().text, kDebugUnableToEvaluate) << i;
            }
        }
        EXPECT_EQ(g_DebuggerState.evaluation_budget, -1);
    }
}

// An evaluation cut off before an instruction lets go of what its code had
// left on the stack: a string it read is held by its holder alone again.
TEST_F(DebuggerRequests, AnEvaluationCutOffLetsGoOfItsStack) {
    StartLoggedIn();
    const double list = Call("ds_list_create").Num();
    Call("ds_list_add", {N(list), S("kept")});
    const RefString* kept = GetDsList(int32_t(list))->GetItem(0)->str;
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->m_RefCount, 1);
    const std::string read = "push.e 0\nconv.i.v\npush.d " + std::to_string(list) +
                             "\nconv.d.v\ncall.i ds_list_find_value 2\npush.s \"more\"\n";
    bool held = false;
    const Bytes reply = AskWhileRunning(WatchRequest({{1, CompiledExpression(read + kEndlessLoop)}}), &held);
    ReplyReader r = Body(reply);
    EXPECT_EQ(r.U32(), 1u);
    ExpectUnableToEvaluate(r, 1);
    EXPECT_EQ(kept->m_RefCount, 1) << "the value the watch read is still referenced";
}

// Clients are served in turn: a second client's request is answered within
// a few frames while a first one's flood of small requests is still being
// answered.
TEST_F(DebuggerRequests, ASecondClientIsAnsweredWhileAFirstFloods) {
    StartLoggedIn();
    Bytes flood;
    for (int32_t i = 0; i < 20000; ++i) {
        const Bytes one = Request(kDebugCmdPicked);
        flood.insert(flood.end(), one.begin(), one.end());
    }
    Send(flood);
    const int first = client;
    Connect();
    Login();
    const int second = client;
    Send(Status(0x52));
    ReplyStream flooded(first);
    int32_t frames = 0;
    AnswerOverFrames(1, 200, [&](int32_t frame, const ReplyStream&, double) {
        frames = frame;
        flooded.Read();
    });
    EXPECT_LE(frames, 3) << "frames until the second client was answered";
    EXPECT_LT(flooded.replies.size(), 20000u) << "the flood is still being answered";
    client = first;
    close(second);
}

// A large reply goes out over several frames, each frame handing the system
// a bounded share, and arrives whole; the request after it waits until most
// of it has gone, and is answered after it.
TEST_F(DebuggerRequests, ALargeReplyGoesOutOverSeveralFrames) {
    StartLoggedIn();
    const double buffer = Call("buffer_create", {N(10 << 20), N(1), N(1)}).Num();
    Call("buffer_poke", {N(buffer), N((10 << 20) - 1), N(1), N(0xAB)});
    Packet pages;
    pages.S32(10240);
    for (uint32_t page = 0; page < 10240; ++page)
        pages.S32(int32_t(buffer)).U32(page);
    Send(Request(kDebugCmdBuffers, pages.bytes));
    Send(Status(0x53));
    int32_t frames = 0;
    const std::vector<Bytes> replies =
        AnswerOverFrames(2, 200, [&](int32_t frame, const ReplyStream& stream, double) {
            frames = frame;
            EXPECT_LE(stream.arrived, size_t(frame) * size_t(kDebuggerSendPerPass))
                << "after frame " << frame;
        });
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_GE(frames, 10);
    EXPECT_EQ(CommandOf(replies[0]), uint32_t(kDebugCmdBuffers));
    EXPECT_EQ(replies[0].size(), 16u + 10240u * (4 + 24 + 1024));
    EXPECT_EQ(replies[0].back(), 0xAB);
    ExpectStatus(replies[1], 0x53);
    Call("buffer_delete", {N(buffer)});
}

// Many requests in one send: each pass handles a bounded share (in requests
// and in reply bytes), the rest wait for the following frames, and every
// request is answered, in order.
TEST_F(DebuggerRequests, AFloodOfRequestsIsAnsweredOverSeveralFrames) {
    StartLoggedIn();
    struct Case {
        const char* what;
        uint32_t command;
        int32_t count;
    };
    const Case cases[] = {
        {"status requests", kDebugCmdStatus, 1000},
        {"game-structure requests", kDebugCmdGameStructure, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes flood;
        for (int32_t i = 0; i < c.count; ++i) {
            const Bytes one = c.command == kDebugCmdStatus ? Status(uint32_t(i)) : Request(c.command);
            flood.insert(flood.end(), one.begin(), one.end());
        }
        Send(flood);
        int32_t frames = 0;
        const std::vector<Bytes> replies =
            AnswerOverFrames(c.count, 2000, [&](int32_t frame, const ReplyStream& stream, double) {
                frames = frame;
                // What every frame so far may have handled together.
                const bool within =
                    stream.replies.size() <= size_t(frame) * size_t(kDebugRequestsPerPass) &&
                    stream.received <= size_t(frame) * (kDebugReplyBytesPerPass + stream.largest);
                EXPECT_TRUE(within) << "after " << frame << " frames: " << stream.replies.size()
                                    << " replies, " << stream.received << " bytes";
            });
        ASSERT_EQ(int32_t(replies.size()), c.count);
        EXPECT_GT(frames, 1);
        for (int32_t i = 0; i < c.count; ++i) {
            ASSERT_EQ(CommandOf(replies[size_t(i)]), c.command) << i;
            if (c.command != kDebugCmdStatus) continue;
            ReplyReader r = Body(replies[size_t(i)]);
            r.U32(); // paused
            ASSERT_EQ(r.U32(), uint32_t(i)) << "answered in order";
        }
        EXPECT_TRUE(Debug_IsConnected());
    }
}

} // namespace
} // namespace debug_test
