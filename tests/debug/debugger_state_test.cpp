// State replies of the running game and array pages, asked by a debugger
// client of the real engine run.
#include <map>

#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/object/variable_access.h"
#include "engine/core/object/variables.h"
#include "engine/core/value/value_array.h"
#include "engine/debug/debugger/debug_commands.h"
#include "engine/debug/debugger/debug_state.h"
#include "engine/ds/ds_handle_table.h"
#include "engine/ds/ds_handles.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/script/object/js_object.h"
#include "tests/debug/support/debugger_client.h"

namespace debug_test {
namespace {

// Runs a real game under the debugger and checks, word by word, the binary replies that a client
// gets for state, array, instance, pixel and object member requests. Each test starts the run,
// logs in, changes live engine data directly or through script functions, then sends a request and
// reads the reply strictly in order. The replies are read by position, so one field skipped or
// read at the wrong width shifts everything after it. That is why many tests end by checking that
// no bytes are left. The fixture supplies the three globals that the tests look up by name.
class DebuggerState : public DebuggerRun {
  protected:
    // The compiled game declares the globals the tests set.
    static void LinkWithGlobals(CompiledGameLink* link) {
        // Static, because the link record keeps a pointer to the rows after this function returns.
        // The row list ends in a null pointer, and global_count below has to match the number of
        // entries before it.
        static CompiledVarRef score{"score", -1}, twelve{"twelve", -1}, three{"three", -1};
        static CompiledVarRef* rows[] = {&score, &twelve, &three, nullptr};
        io_test::FillLink(link);
        link->variables = rows;
        link->global_count = 3;
    }
    void SetUp() override {
        DebuggerRun::SetUp();
        // The tests call StartDebugged only after SetUp, so the hook is in place before the game
        // is started.
        g_GameDataHooks.get_link_record = LinkWithGlobals;
    }
    // A global holding an array of `rows` rows, row r holding the number r.
    RValue* GlobalArray(const char* name, int32_t rows) {
        RValue* cell = g_GlobalObject->GetOrCreateSlot(Variable_GlobalSlotFromName(name));
        EXPECT_NE(cell, nullptr);
        // Row r starts at flat index r * 32000, so row 2 is written at index 64000. Only column 0
        // is set, which makes each row one element long.
        for (int32_t r = 0; r < rows; ++r)
            *Array_GetWritableElement(cell, r * 32000) = RValue(double(r));
        return cell;
    }
    ReplyReader Page(uint64_t reference, int32_t first) {
        ReplyReader r = Ask(Request(kDebugCmdArrays, Packet().U32(1).U64(reference).S32(first).bytes));
        // Skips magic, size and command, then checks the echoed count and reference. The caller
        // gets a reader standing at the row total.
        for (int i = 0; i < 3; ++i)
            r.U32();
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U64(), reference);
        return r;
    }
};

TEST_F(DebuggerState, RunningStateCarriesGlobalsCountsAndInstances) {
    StartDebugged(2);
    Login();
    *g_GlobalObject->GetOrCreateSlot(Variable_GlobalSlotFromName("score")) = RValue(7.0);
    // One list and one grid make sure that the first and last of the six table counts below are
    // not zero.
    Call("ds_list_create");
    Call("ds_grid_create", {N(2), N(2)});
    ReplyReader r =
        Ask(Request(kDebugCmdState, Packet().S32(kDebugSectionGlobals | kDebugSectionInstances).bytes));
    EXPECT_EQ(r.U32(), kDebugMagic);
    r.U32();
    EXPECT_EQ(r.U32(), uint32_t(kDebugCmdState));
    EXPECT_EQ(r.U32(), 0u); // running
    const uint32_t globals = r.U32();
    bool found = false;
    for (uint32_t i = 0; i < globals; ++i) {
        const int32_t slot = r.S32();
        const std::string name = r.String();
        const uint32_t kind = r.U32();
        // Fatal on purpose: the payload depends on the kind, so reading another kind as a double
        // would misplace every later read.
        ASSERT_EQ(kind, 0u) << name; // every global here is a number
        const double value = r.F64();
        if (name == "score") {
            found = true;
            EXPECT_EQ(slot, Variable_GlobalSlotFromName("score"));
            EXPECT_EQ(value, 7.0);
        }
    }
    EXPECT_TRUE(found);
    // A braced initializer evaluates its elements from left to right, so these six reads follow
    // the wire order.
    const uint32_t counts[6] = {r.U32(), r.U32(), r.U32(), r.U32(), r.U32(), r.U32()};
    // Slot counts of the tables (earlier runs of the binary may have left slots).
    const int32_t tables[6] = {g_DsLists.count,  g_DsStacks.count,     g_DsMaps.count,
                               g_DsQueues.count, g_DsPriorities.count, g_DsGrids.count};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(counts[k], uint32_t(tables[k])) << k;
    EXPECT_GE(counts[0], 1u);
    EXPECT_GE(counts[5], 1u);
    const uint32_t n = r.U32();
    EXPECT_GE(n, 1u); // the watcher instance of the run
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t id = r.U32();
        EXPECT_NE(Instance_FindById(int32_t(id)), nullptr);
        r.U32();
    }
    EXPECT_EQ(r.Left(), 0u);

    // Flags 0: the short forms only.
    ReplyReader bare = Ask(Request(kDebugCmdState, Packet().S32(0).bytes));
    EXPECT_EQ(bare.U32(), kDebugMagic);
    // The size covers the whole reply: 12 bytes for magic, size and command, then nine words for
    // running, the global count, six table counts and the instance count, 48 bytes in total.
    EXPECT_EQ(bare.U32(), 12u + 4 * 9);
}

// With the collector on, the global object holds the script runtime's
// library bindings beside the game's globals: each global goes out under its
// global slot and name, every other property under 100000 + its own slot
// with its own name.
TEST_F(DebuggerState, CollectedGlobalsKeepTheirSlotsBesideTheLibraryBindings) {
    // Set before StartDebugged, so that the run starts with the flag already in the header.
    game.header.option_flags |= 0x8000;
    StartDebugged(2);
    Login();
    const int32_t score = Variable_GlobalSlotFromName("score");
    RValue seven(7.0);
    ASSERT_TRUE(Variable_SetValue_Global(kVariableIdBase + score, ARRAY_INDEX_NONE, &seven));
    ReplyReader r = Ask(Request(kDebugCmdState, Packet().S32(kDebugSectionGlobals).bytes));
    for (int i = 0; i < 4; ++i)
        r.U32(); // magic, size, command, running
    const uint32_t globals = r.U32();
    // Keyed by name, so the checks don't depend on the order in which the globals are sent.
    // Value() reads each payload by its kind, which lets the walk pass over bindings that aren't
    // numbers.
    std::map<std::string, std::pair<int32_t, ReplyReader::WireValue>> sent;
    for (uint32_t i = 0; i < globals; ++i) {
        const int32_t slot = r.S32();
        const std::string name = r.String();
        sent[name] = {slot, r.Value()};
    }
    ASSERT_EQ(sent.count("score"), 1u);
    EXPECT_EQ(sent["score"].first, score);
    EXPECT_EQ(sent["score"].second.kind, 0u);
    EXPECT_EQ(sent["score"].second.number, 7.0);
    ASSERT_EQ(sent.count("Math"), 1u);
    // The slot is looked up on the live object, so the test doesn't depend on where the runtime
    // placed the binding.
    EXPECT_EQ(sent["Math"].first, kVariableIdBase + Variable_FindSlot(g_GlobalObject, "Math"));
    EXPECT_EQ(sent["Math"].second.kind, 6u);
}

TEST_F(DebuggerState, ArrayPagesFollowTheRowRules) {
    StartDebugged(2);
    Login();
    const uint64_t twelve = Debug_Reference(*GlobalArray("twelve", 12));
    const uint64_t three = Debug_Reference(*GlobalArray("three", 3));
    // first is the row asked for, rows the array's total, used the start row echoed back and k the
    // number of rows that follow.
    struct Case {
        uint64_t reference;
        int32_t first;
        uint32_t rows, used, k;
    };
    // With -1 the 3-row array comes whole, while the 12-row one sends only its total. Otherwise a
    // page holds at most 10 rows: start 4 gives rows 4 to 11, and start 20 lies past the end and
    // gives none. An unknown reference answers with zeros.
    for (const Case& c : {Case{twelve, -1, 12, 0, 0}, Case{twelve, 4, 12, 4, 8}, Case{twelve, 0, 12, 0, 10},
                          Case{twelve, 20, 12, 20, 0}, Case{three, -1, 3, 0, 3}, Case{0x1234, 0, 0, 0, 0}}) {
        ReplyReader r = Page(c.reference, c.first);
        EXPECT_EQ(r.U32(), c.rows);
        EXPECT_EQ(r.U32(), c.used);
        ASSERT_EQ(r.U32(), c.k) << c.first;
        // Each row is a length of 1, kind 0 and its number. With start 4 the first value is 4.0.
        for (uint32_t i = 0; i < c.k; ++i) {
            EXPECT_EQ(r.U32(), 1u);
            EXPECT_EQ(r.U32(), 0u);
            EXPECT_EQ(r.F64(), double(c.used + i));
        }
        EXPECT_EQ(r.Left(), 0u);
    }
}

TEST_F(DebuggerState, InstanceRecordsCarryTheBuiltinsAndTheVariables) {
    // The reads below add up to this: 3 + 19 + 12 + 1 + 6 + 15 + 18 + 5 + 1 = 80. A change to the
    // field list has to be followed there too.
    EXPECT_EQ(Debug_InstanceFieldCount(), 80);
    StartDebugged(2);
    Login();
    CInstance* watcher = Instance_FindById(100001);
    ASSERT_NE(watcher, nullptr);
    watcher->x = 12.5f;
    *watcher->GetOrCreateSlot(3) = RValue(4.0);
    // Asks for three ids, of which only 100001 matches an instance. Each answer repeats its id and
    // gives a match count, so the other two are just the id and 0.
    ReplyReader r = Ask(Request(kDebugCmdInstances, Packet().U32(3).U32(100001).S32(-4).U32(5).bytes));
    for (int i = 0; i < 3; ++i)
        r.U32();
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.U32(), 100001u);
    ASSERT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 100001u); // id
    EXPECT_EQ(r.U32(), 0u);      // object_index
    EXPECT_EQ(r.F32(), 12.5f);   // x
    for (int i = 0; i < 19; ++i)
        r.U32(); // fields 4 to 22
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(r.S32(), -1) << "alarm " << i;
    EXPECT_EQ(r.S32(), -1); // path_index without a path
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.U32(), 0u) << "path field " << i;
    for (int i = 0; i < 15; ++i)
        r.U32(); // fields 42 to 56
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(r.U32(), 0u) << "physics field " << i; // no body
    for (int i = 0; i < 5; ++i)
        r.U32(); // timeline fields
    r.F32();     // layer
    const uint32_t variables = r.U32();
    bool found = false;
    for (uint32_t i = 0; i < variables; ++i) {
        const int32_t id = r.S32();
        const uint32_t kind = r.U32();
        if (kind == 0) {
            const double value = r.F64();
            // Variable ids go out as 100000 plus the slot, so slot 3 written above arrives as
            // 100003.
            if (id == 100003) found = value == 4.0;
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(r.U32(), uint32_t(-4));
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 5u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.Left(), 0u);
}

TEST_F(DebuggerState, PixelsOfASurfaceAndShortAnswersForMissingOnes) {
    StartDebugged(2);
    Login();
    const double surface = Call("surface_create", {N(4), N(2)}).Num();
    ASSERT_GE(surface, 0);
    Call("surface_set_target", {N(surface)});
    Call("draw_clear_alpha", {N(0x0000FF), N(1)}); // red
    Call("surface_reset_target");
    // Each of the three entries is an id and a word that selects a surface (0) or a texture (1).
    ReplyReader r = Ask(Request(
        kDebugCmdPixels, Packet().S32(3).S32(int32_t(surface)).U32(0).S32(999).U32(0).S32(999).U32(1).bytes));
    for (int i = 0; i < 3; ++i)
        r.U32();
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.S32(), GR_Surface_GetTexture(int32_t(surface)));
    EXPECT_EQ(r.S32(), int32_t(surface));
    const uint32_t w = r.U32(), h = r.U32(), count = r.U32();
    // Lower bounds only, so the size sent may exceed the 4 by 2 requested. The byte count must
    // still fit the size sent, at 4 bytes per pixel.
    EXPECT_GE(w, 4u);
    EXPECT_GE(h, 2u);
    ASSERT_EQ(count, w * h * 4);
    const uint32_t first = r.U32(); // the top-left pixel, RGBA
    // Opaque red is the bytes FF 00 00 FF, which read the same in either byte order.
    EXPECT_EQ(first, 0xFF0000FFu);
    // Starts at 1 because the first pixel is already read. The rest must be consumed to reach the
    // two short answers.
    for (uint32_t i = 1; i < w * h; ++i)
        r.U32();
    EXPECT_EQ(r.S32(), -1); // no surface 999
    EXPECT_EQ(r.S32(), -1); // no texture 999
    EXPECT_EQ(r.Left(), 0u);
}

TEST_F(DebuggerState, ObjectMembersInForInOrder) {
    StartDebugged(2);
    Login();
    RValue* cell = g_GlobalObject->GetOrCreateSlot(Variable_GlobalSlotFromName("score"));
    // An object with a slot count, as the for-in walk lists (kept alive by the global).
    QbObjectBase* object = QbObjectBase::Alloc(2, VALUE_UNSET, false);
    JS_SetDefaultMethods(object);
    RValue_SetObject(cell, object);
    RValue three(3.0), box = S("box");
    JS_Put(object, &three, "alpha", false);
    JS_Put(object, &box, "name", false);
    // Drops only the local reference. The member must still read back as "box" below.
    RValue_Free(&box);
    const uint64_t reference = Debug_Reference(*cell);
    ReplyReader r =
        Ask(Request(kDebugCmdObjectMembers, Packet().U32(3).U64(reference).U64(0).U64(0x1234).bytes));
    for (int i = 0; i < 3; ++i)
        r.U32();
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.U64(), reference);
    // A found flag comes first, then the member count. A reference that isn't found sends the flag
    // 0 and no count, as the last two answers show.
    ASSERT_EQ(r.U32(), 1u);
    ASSERT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.String(), "alpha");
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.F64(), 3.0);
    EXPECT_EQ(r.String(), "name");
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.String(), "box");
    EXPECT_EQ(r.U64(), 0u); // null
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U64(), 0x1234u); // names no live object
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.Left(), 0u);
}

TEST_F(DebuggerState, DamagedRequestsGetNoReply) {
    StartDebugged(2);
    Login();
    // Each body is shorter than its command needs: a 2-byte flags word, a count of 2 with one
    // entry (arrays and instances), a pixel entry without its second word, and a reference cut to
    // 32 bits.
    for (const Bytes& request :
         {Request(kDebugCmdState, Bytes{1, 0}), Request(kDebugCmdArrays, Packet().U32(2).U64(0).S32(0).bytes),
          Request(kDebugCmdInstances, Packet().U32(2).U32(100001).bytes),
          Request(kDebugCmdPixels, Packet().S32(1).S32(0).bytes),
          Request(kDebugCmdObjectMembers, Packet().U32(1).U32(0).bytes)}) {
        // Send is used instead of Ask because no reply may come, and Quiet must then return
        // nothing.
        Send(request);
        EXPECT_TRUE(Quiet().empty());
    }
    // The connection still answers.
    EXPECT_EQ(Ask(Request(kDebugCmdState, Packet().S32(0).bytes)).U32(), kDebugMagic);
}

} // namespace
} // namespace debug_test
