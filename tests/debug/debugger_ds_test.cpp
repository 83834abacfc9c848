// Data-structure pages and element writes through the real engine run: the
// structures made by the ds builtins, paged and written by a debugger client.
#include "engine/debug/debugger/debug_commands.h"
#include "engine/debug/debugger/debug_ds.h"
#include "tests/debug/support/debugger_client.h"

namespace debug_test {
namespace {

// Sends data-structure and buffer requests as a debugger client and checks the reply words against
// structures the game's builtins made. A test fills a structure with Call; Page or Write then
// sends one request and reads the common head of the reply, so the test reads on from the first
// word specific to the kind. Reads are strictly sequential: one read too few or too many shifts
// every later expectation. StartDebugged and Login come before the first request.
class DebuggerDataStructures : public DebuggerRun {
  protected:
    // One page: the reply after the echoed kind, handle and start.
    ReplyReader Page(uint32_t kind, double handle, int32_t start) {
        // The leading 1 asks for a single page and comes back as the first word after the header.
        ReplyReader r = Ask(Request(kDebugCmdDataStructures,
                                    Packet().U32(1).U32(kind).S32(int32_t(handle)).S32(start).bytes));
        // Skips the reply header: magic, reply size and command.
        for (int i = 0; i < 3; ++i)
            r.U32();
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U32(), kind);
        EXPECT_EQ(r.U32(), uint32_t(int32_t(handle)));
        // A negative start is echoed as 0, while a start past the end, such as 130 of 120, comes
        // back unchanged.
        EXPECT_EQ(r.U32(), uint32_t(start >= 0 ? start : 0));
        return r;
    }
    // Returns the reply's result word, 1 for a write done and 0 for one refused. For a grid, x and
    // y name the cell; the other kinds are written here by index in x with y 0. The value must
    // already be encoded by Number or Text.
    uint32_t Write(uint32_t kind, double handle, int32_t x, int32_t y, const Bytes& value) {
        Packet p;
        p.U32(kind).S32(int32_t(handle)).S32(x).S32(y).Put(value.data(), value.size());
        ReplyReader r = Ask(Request(kDebugCmdWriteDataStructure, p.bytes));
        for (int i = 0; i < 3; ++i)
            r.U32();
        return r.U32();
    }
    static Bytes Number(double d) { return Packet().U32(0).F64(d).bytes; }
    static Bytes Text(const std::string& t) {
        // The length counts the terminating zero: "new" goes out as kind 1, length 4 and four
        // bytes.
        return Packet().U32(1).U32(uint32_t(t.size() + 1)).Put(t.c_str(), t.size() + 1).bytes;
    }
};

TEST_F(DebuggerDataStructures, ListPagesFollowTheStartRules) {
    StartDebugged(2);
    Login();
    const double big = Call("ds_list_create").Num();
    for (int i = 0; i < 120; ++i)
        Call("ds_list_add", {N(big), N(i)});
    const double small = Call("ds_list_create").Num();
    for (int i = 0; i < 30; ++i)
        Call("ds_list_add", {N(small), N(i)});
    const double sixty = Call("ds_list_create").Num();
    for (int i = 0; i < 60; ++i)
        Call("ds_list_add", {N(sixty), N(i)});
    // Element i holds the number i, so first is both the index and the value of the page's first
    // element; k is how many elements the page carries.
    struct Case {
        double handle;
        int32_t start;
        uint32_t size, k, first;
    };
    // A page carries at most 50 elements: start 100 of 120 leaves 20, start 130 leaves none. Start
    // -1 asks for the whole list, which 30 elements fit and 60 do not, so the reply then has the
    // size but no elements.
    for (const Case& c : {Case{big, 100, 120, 20, 100}, Case{big, 130, 120, 0, 0}, Case{big, 0, 120, 50, 0},
                          Case{small, -1, 30, 30, 0}, Case{sixty, -1, 60, 0, 0}}) {
        ReplyReader r = Page(0, c.handle, c.start);
        EXPECT_EQ(r.U32(), c.size);
        ASSERT_EQ(r.U32(), c.k) << c.start;
        for (uint32_t i = 0; i < c.k; ++i) {
            EXPECT_EQ(r.U32(), 0u);
            EXPECT_EQ(r.F64(), double(c.first + i));
        }
        EXPECT_EQ(r.Left(), 0u);
    }
    // For a handle without a list, this marker stands where the size would be.
    EXPECT_EQ(Page(0, 99, 0).U32(), 0xFFFFFFFFu);
}

TEST_F(DebuggerDataStructures, StacksListTopFirstAndWritesReplaceInPlace) {
    StartDebugged(2);
    Login();
    const double stack = Call("ds_stack_create").Num();
    for (int i = 1; i <= 3; ++i)
        Call("ds_stack_push", {N(stack), N(i)});
    ReplyReader r = Page(2, stack, 0);
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.U32(), 3u);
    for (double expected : {3.0, 2.0, 1.0}) {
        r.U32();
        EXPECT_EQ(r.F64(), expected);
    }
    // Index 0 is the top, so this replaces the 3 pushed last.
    EXPECT_EQ(Write(2, stack, 0, 0, Number(9)), 1u);
    EXPECT_EQ(Call("ds_stack_top", {N(stack)}).Num(), 9.0);
    EXPECT_EQ(Write(2, stack, 3, 0, Number(9)), 0u); // past the end
    EXPECT_EQ(Write(6, stack, 0, 0, Number(9)), 0u); // no such kind
    // Still 3: the refused write at index 3 did not append.
    EXPECT_EQ(Call("ds_stack_size", {N(stack)}).Num(), 3.0);
}

TEST_F(DebuggerDataStructures, MapWritesKeepTheKeyAndQueuesGridsAndPrioritiesPage) {
    StartDebugged(2);
    Login();
    const double map = Call("ds_map_create").Num();
    Call("ds_map_add", {N(map), S("k"), N(1)});
    // Replaces the number 1 by a text, so the value's kind changes too while the key stays.
    EXPECT_EQ(Write(1, map, 0, 0, Text("new")), 1u);
    ReplyReader m = Page(1, map, 0);
    EXPECT_EQ(m.U32(), 1u);
    EXPECT_EQ(m.U32(), 1u);
    EXPECT_EQ(m.U32(), 1u);
    EXPECT_EQ(m.String(), "k");
    EXPECT_EQ(m.U32(), 1u);
    EXPECT_EQ(m.String(), "new");

    const double queue = Call("ds_queue_create").Num();
    for (int i = 1; i <= 3; ++i)
        Call("ds_queue_enqueue", {N(queue), N(i)});
    // Leaves 2 and 3. The page counts from the remaining front, so start 1 yields only the 3.
    Call("ds_queue_dequeue", {N(queue)});
    ReplyReader q = Page(3, queue, 1);
    EXPECT_EQ(q.U32(), 2u);
    EXPECT_EQ(q.U32(), 1u);
    q.U32();
    EXPECT_EQ(q.F64(), 3.0);

    const double priority = Call("ds_priority_create").Num();
    Call("ds_priority_add", {N(priority), S("a"), N(5)});
    ReplyReader p = Page(4, priority, 0);
    EXPECT_EQ(p.U32(), 1u);
    EXPECT_EQ(p.U32(), 1u);
    p.U32();
    EXPECT_EQ(p.String(), "a");
    // The priority follows its value as a bare double, without a kind word.
    EXPECT_EQ(p.F64(), 5.0);

    const double small = Call("ds_grid_create", {N(10), N(10)}).Num();
    const double large = Call("ds_grid_create", {N(30), N(20)}).Num();
    Call("ds_grid_set", {N(small), N(4), N(2), N(7)});
    // For grids the page head is width, height and number of columns sent. Start -1 sends all of
    // the 10x10 grid but no column of the 30x20 one.
    ReplyReader whole = Page(5, small, -1);
    EXPECT_EQ(whole.U32(), 10u);
    EXPECT_EQ(whole.U32(), 10u);
    EXPECT_EQ(whole.U32(), 10u);
    ReplyReader none = Page(5, large, -1);
    none.U32();
    none.U32();
    EXPECT_EQ(none.U32(), 0u);
    EXPECT_EQ(none.Left(), 0u);
    // A start of 0 or more picks one column; its cells come in order of y, so the 7 set at (4, 2)
    // is the third.
    ReplyReader column = Page(5, small, 4);
    column.U32();
    column.U32();
    EXPECT_EQ(column.U32(), 1u);
    for (int y = 0; y < 10; ++y) {
        column.U32();
        EXPECT_EQ(column.F64(), y == 2 ? 7.0 : 0.0);
    }
    EXPECT_EQ(Write(5, small, 4, 3, Number(8)), 1u);
    EXPECT_EQ(Call("ds_grid_get", {N(small), N(4), N(3)}).Num(), 8.0);
    EXPECT_EQ(Write(5, small, 10, 0, Number(8)), 0u);
}

} // namespace
} // namespace debug_test

namespace debug_test {
namespace {

TEST_F(DebuggerDataStructures, BufferPagesClampToTheLastPageAndMissingBuffersAreMarked) {
    StartDebugged(2);
    Login();
    const double buffer = Call("buffer_create", {N(3000), N(1), N(1)}).Num();
    // Marks offset 2048, the first byte of the last page, so that the page's position in the
    // buffer can be checked.
    Call("buffer_poke", {N(buffer), N(2048), N(1), N(0xAB)});
    // Two pairs of handle and page follow the count. Pages are 1024 bytes, so page 5 of a
    // 3000-byte buffer is clamped to page 2, which starts at 2048 and has 952 bytes left.
    ReplyReader r =
        Ask(Request(kDebugCmdBuffers, Packet().S32(2).S32(int32_t(buffer)).U32(5).S32(77).U32(0).bytes));
    for (int i = 0; i < 3; ++i)
        r.U32();
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), uint32_t(buffer));
    EXPECT_EQ(r.U32(), 3000u); // size
    EXPECT_EQ(r.U32(), 1u);    // grow
    EXPECT_EQ(r.U32(), 1u);    // alignment
    r.U32();                   // position
    EXPECT_EQ(r.U32(), 2048u);
    EXPECT_EQ(r.U32(), 952u);
    EXPECT_EQ(r.Get<uint8_t>(), 0xAB);
    for (int i = 1; i < 952; ++i)
        r.Get<uint8_t>();
    // A missing buffer gets only its handle and the marker, with no size or data fields.
    EXPECT_EQ(r.U32(), 77u);
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
    EXPECT_EQ(r.Left(), 0u);
}

} // namespace
} // namespace debug_test
