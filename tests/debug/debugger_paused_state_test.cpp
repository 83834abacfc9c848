// The state reply of command 11 while the game is paused, asked by a
// debugger client of the real engine run: held at a breakpoint inside a
// create event that a script started (the call stack crossing two
// interpreter runs), held with the collector on (self and other as object
// values), held by a runtime error (its text sent once), and paused between
// frames.
#include <atomic>
#include <sys/time.h>

#include "engine/core/object/instance.h"
#include "engine/core/system/error_report.h"
#include "engine/debug/debugger/debug_commands.h"
#include "engine/debug/debugger/debug_ds.h"
#include "engine/debug/debugger/debug_state.h"
#include "engine/ds/ds_handle_table.h"
#include "engine/ds/ds_handles.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/frame_state.h"
#include "tests/debug/support/bytecode_debug_game.h"
#include "tools/zalasm/zalasm.h"

namespace debug_test {
namespace {

constexpr int32_t kAllSections = 0x7F;

// oStepper's step: scr_probe(5, "x").
const char* kStep = R"(
        push.s "x"
        conv.s.v
        push.e 5
        conv.i.v
        call.i scr_probe 2
    back:
        popz.v
)";

// scr_probe: a local, then an instance of oMade (whose create event holds
// the breakpoint).
const char* kProbe = R"(
        push.e 9
        conv.i.v
        pop.v.v local.tmp
        push.e 1
        conv.i.v
        push.e 0
        conv.i.v
        push.e 0
        conv.i.v
        push.e 0
        conv.i.v
        call.i instance_create_depth 4
    after:
        popz.v
        exit.i
)";

const char* kMadeCreate = "push.i 1\npopz.i";

// The byte offset of a label of the source.
uint32_t LabelOf(const char* source, const char* label) {
    zalasm::Program program;
    zalasm::Error error;
    EXPECT_TRUE(zalasm::Assemble(source, &program, &error)) << zalasm::Describe(error);
    return program.labels[label];
}

// A variable list: slot -> value.
std::map<int32_t, ReplyReader::WireValue> Variables(ReplyReader& r) {
    std::map<int32_t, ReplyReader::WireValue> list;
    const uint32_t n = r.U32();
    for (uint32_t i = 0; i < n && r.Left() > 0; ++i) {
        const int32_t slot = r.S32();
        list[slot] = r.Value();
    }
    return list;
}

struct CallLevel {
    uint64_t code = 0;
    uint32_t position = 0, self = 0, other = 0;
    std::vector<ReplyReader::WireValue> arguments;
    std::map<int32_t, ReplyReader::WireValue> locals;
};

CallLevel ReadLevel(ReplyReader& r) {
    CallLevel level;
    level.code = r.U64();
    level.position = r.U32();
    level.self = r.U32();
    level.other = r.U32();
    const uint32_t argc = r.U32();
    for (uint32_t i = 0; i < argc && r.Left() > 0; ++i)
        level.arguments.push_back(r.Value());
    level.locals = Variables(r);
    return level;
}

// Reads past the globals section.
void SkipGlobals(ReplyReader& r) {
    const uint32_t n = r.U32();
    for (uint32_t i = 0; i < n && r.Left() > 0; ++i) {
        r.S32();
        r.String();
        r.Value();
    }
}

class DebuggerPausedState : public DebuggerBytecodeRun {
  protected:
    void StartProbeGame() {
        const int32_t step = Bytecode("zal_Object_oStepper_Step_0", kStep);
        const int32_t probe = Bytecode("zal_Script_scr_probe", kProbe);
        const int32_t made = Bytecode("zal_Object_oMade_Create_0", kMadeCreate);
        game.scripts.push_back({"scr_probe", probe});
        game.objects.push_back(datapack::ObjectWithEvents("oStepper", {{ev_step, 0, step}}));
        game.objects.push_back(datapack::ObjectWithEvents("oMade", {{ev_create, 0, made}}));
        StartInRoom();
        made_code = CodeOf("zal_Object_oMade_Create_0");
        probe_code = CodeOf("zal_Script_scr_probe");
        step_code = CodeOf("zal_Object_oStepper_Step_0");
        ASSERT_TRUE(made_code != nullptr && probe_code != nullptr && step_code != nullptr);
        timeval timeout{2, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    // Holds the game at a breakpoint on the first word of `code`, runs `ask`
    // on the debugger's thread while held, then clears it and resumes.
    template <typename Fn> void HoldAt(const VMBuffer* code, Fn&& ask) {
        std::atomic<bool> done{false};
        bool held = false;
        std::thread debugger([&] {
            Send(Breakpoint(Address(code, 0), true));
            held = WaitForPause();
            if (held) ask();
            Send(Breakpoint(Address(code, 0), false));
            Send(Request(kDebugCmdResume));
            done = true;
        });
        RunWhile(done);
        debugger.join();
        EXPECT_TRUE(held);
    }
    static uint64_t Base(const VMBuffer* code) { return uint64_t(reinterpret_cast<uintptr_t>(code->code)); }

    VMBuffer* made_code = nullptr;
    VMBuffer* probe_code = nullptr;
    VMBuffer* step_code = nullptr;
};

TEST_F(DebuggerPausedState, HeldInsideACreateEventTheReplyWalksBothRunsOfTheCallStack) {
    StartProbeGame();
    Bytes all;
    Bytes bare;
    HoldAt(made_code, [&] {
        Send(Request(kDebugCmdState, Packet().S32(kAllSections).bytes));
        all = BlockingReply();
        Send(Request(kDebugCmdState, Packet().S32(0).bytes));
        bare = BlockingReply();
    });

    ReplyReader r(all);
    EXPECT_EQ(r.U32(), kDebugMagic);
    EXPECT_EQ(r.U32(), uint32_t(all.size()));
    EXPECT_EQ(r.U32(), uint32_t(kDebugCmdState));
    EXPECT_EQ(r.U32(), 1u); // paused
    EXPECT_GT(r.U32(), 0u); // memory in use
    EXPECT_EQ(r.U64(), 0u);
    EXPECT_EQ(r.U64(), Base(made_code));
    EXPECT_EQ(r.U32(), 0u); // the breakpoint's instruction is next
    const uint32_t self = r.U32();
    EXPECT_GT(self, 100001u) << "the instance being created";
    EXPECT_EQ(r.U32(), self) << "other: in a create event the instance itself";
    EXPECT_TRUE(Variables(r).empty()) << "the create event has no locals";

    // Self's instance record: the fields, then its variables.
    ASSERT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), self);
    EXPECT_EQ(r.U32(), 1u) << "object_index of oMade";
    for (int32_t field = 2; field < Debug_InstanceFieldCount(); ++field)
        r.U32();
    Variables(r);

    // The call stack: the create event's own arguments (none), then the
    // outer run's own level (scr_probe, inside the call to instance_create_depth)
    // and its call record (the step event that called scr_probe).
    EXPECT_EQ(r.U32(), 0u);
    ASSERT_EQ(r.U32(), 2u);
    const CallLevel probe = ReadLevel(r);
    EXPECT_EQ(probe.code, Base(probe_code));
    EXPECT_EQ(probe.position, LabelOf(kProbe, "after"));
    EXPECT_EQ(probe.self, 100001u);
    ASSERT_EQ(probe.arguments.size(), 2u);
    EXPECT_EQ(probe.arguments[0].number, 5.0);
    EXPECT_EQ(probe.arguments[1].text, "x");
    ASSERT_EQ(probe.locals.size(), 1u);
    EXPECT_EQ(probe.locals.begin()->second.number, 9.0) << "local.tmp";
    const CallLevel step = ReadLevel(r);
    EXPECT_EQ(step.code, Base(step_code));
    EXPECT_EQ(step.position, LabelOf(kStep, "back"));
    EXPECT_EQ(step.self, 100001u);
    EXPECT_EQ(step.other, 100001u);
    EXPECT_TRUE(step.arguments.empty());

    SkipGlobals(r);
    r.String(); // the captured output
    const int32_t tables[6] = {g_DsLists.count,  g_DsStacks.count,     g_DsMaps.count,
                               g_DsQueues.count, g_DsPriorities.count, g_DsGrids.count};
    for (int32_t count : tables)
        EXPECT_EQ(r.U32(), uint32_t(count));
    const uint32_t instances = r.U32();
    EXPECT_GE(instances, 2u);
    for (uint32_t i = 0; i < instances; ++i) {
        r.U32();
        r.U32();
    }
    ASSERT_EQ(r.U32(), 38u) << "render states 1 to 35, colour, alpha, 3D";
    for (int i = 0; i < 35; ++i)
        r.U32();
    r.U32();
    EXPECT_EQ(r.U32(), 255u) << "the drawing alpha";
    EXPECT_EQ(r.U32(), 0u) << "not in 3D mode";
    const int32_t textures = r.S32();
    if (textures > 0) {
        r.S32();
        const uint32_t surfaces = r.U32();
        for (uint32_t i = 0; i < surfaces; ++i)
            r.U32();
    }
    EXPECT_EQ(r.String(), "") << "no error text";
    EXPECT_EQ(r.Left(), 0u);

    // Flags 0: the same place with every section in its short form.
    ReplyReader b(bare);
    for (int i = 0; i < 7; ++i)
        b.U32(); // header, paused, memory, u64 0
    EXPECT_EQ(b.U64(), Base(made_code));
    EXPECT_EQ(b.U32(), 0u);
    EXPECT_EQ(b.U32(), self);
    EXPECT_EQ(b.U32(), self);
    EXPECT_EQ(b.U32(), 0u);          // locals
    EXPECT_EQ(b.U32(), 0u);          // self
    EXPECT_EQ(b.U32(), 0xFFFFFFFFu); // call stack
    EXPECT_EQ(b.U32(), 0u);          // globals
    b.String();
    for (int i = 0; i < 6; ++i)
        b.U32();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(b.U32(), 0u); // instances, render state, surfaces
    EXPECT_EQ(b.String(), "");
    EXPECT_EQ(b.Left(), 0u);
}

// With the collector on, self and other of the held code go out as object
// values.
TEST_F(DebuggerPausedState, CollectedSelfAndOtherAreObjectValues) {
    game.header.option_flags |= 0x8000;
    const int32_t step = Bytecode("zal_Object_oStepper_Step_0", kMadeCreate);
    game.objects.push_back(datapack::ObjectWithEvents("oStepper", {{ev_step, 0, step}}));
    StartInRoom();
    timeval timeout{2, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    Bytes reply;
    HoldAt(CodeOf("zal_Object_oStepper_Step_0"), [&] {
        Send(Request(kDebugCmdState, Packet().S32(0).bytes));
        reply = BlockingReply();
    });

    CInstance* stepper = Instance_FindById(100001);
    ASSERT_NE(stepper, nullptr);
    RValue object;
    object.v64 = 0;
    object.flags = 0;
    object.kind = VALUE_OBJECT;
    object.obj = stepper;
    ReplyReader r(reply);
    for (int i = 0; i < 7; ++i)
        r.U32(); // header, paused, memory, u64 0
    r.U64();     // code base
    r.U32();     // offset
    for (int i = 0; i < 2; ++i) {
        const ReplyReader::WireValue v = r.Value();
        EXPECT_EQ(v.kind, 6u);
        EXPECT_EQ(v.reference, Debug_Reference(object)) << "self and other are the stepper";
    }
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
}

// A runtime error while a debugger is connected holds the game in place of
// the error dialog; its text goes out with the first state reply only.
TEST_F(DebuggerPausedState, AnErrorTextGoesOutOnce) {
    StartDebugged(2);
    Login();
    timeval timeout{2, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::atomic<bool> held{false};
    Bytes first, second;
    std::thread debugger([&] {
        held = WaitForPause();
        if (held) {
            Send(Request(kDebugCmdState, Packet().S32(0).bytes));
            first = BlockingReply();
            Send(Request(kDebugCmdState, Packet().S32(0).bytes));
            second = BlockingReply();
        }
        Send(Request(kDebugCmdResume));
    });
    EXPECT_FALSE(ErrorDialog_Show("zal_boom happened", true)) << "the debugger resumed: not aborted";
    debugger.join();
    ASSERT_TRUE(held);

    std::string texts[2];
    int k = 0;
    for (const Bytes* reply : {&first, &second}) {
        ReplyReader r(*reply);
        for (int i = 0; i < 7; ++i)
            r.U32(); // header, paused, memory, u64 0
        EXPECT_EQ(r.U64(), ~uint64_t(0)) << "no code was running";
        r.U32(); // globals
        r.String();
        for (int i = 0; i < 9; ++i)
            r.U32();
        texts[k++] = r.String();
        EXPECT_EQ(r.Left(), 0u);
    }
    EXPECT_NE(texts[0].find("zal_boom happened"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1], "") << "the text is sent once";
}

// Paused between frames there is no interpreter run: eight 0xFF bytes take
// the place of the paused code, and the globals follow directly.
TEST_F(DebuggerPausedState, PausedBetweenFramesHasNoCodePlace) {
    StartDebugged(2);
    Login();
    Send(Request(kDebugCmdPause));
    Quiet(2);
    ASSERT_TRUE(g_Paused);
    ReplyReader r = Ask(Request(kDebugCmdState, Packet().S32(0).bytes));
    for (int i = 0; i < 3; ++i)
        r.U32();
    EXPECT_EQ(r.U32(), 1u);
    r.U32();
    EXPECT_EQ(r.U64(), 0u);
    EXPECT_EQ(r.U64(), ~uint64_t(0));
    EXPECT_EQ(r.U32(), 0u); // globals
    r.String();
    for (int i = 0; i < 6; ++i)
        r.U32();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.String(), "");
    EXPECT_EQ(r.Left(), 0u);
    Send(Request(kDebugCmdResume));
    Quiet(1);
}

} // namespace
} // namespace debug_test
