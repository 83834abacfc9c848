/*
 * Checks how a CODE chunk is validated, renumbered, bound to CCode entries and run. The fixture
 * builds a small image in the older or the newer layout; Code_SetChunk accepts or refuses it,
 * Code_PatchChunk rewrites older opcodes in place, and CCode objects then take names and bytecode
 * from that image. The order matters: set the chunk, patch it, then create entries, and keep the
 * image alive meanwhile. The chunk, entry list, hooks and execution switch are global, so they are
 * reset around each fixture test.
 */
#include "engine/core/object/code.h"

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/object/runtime_services.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/rvalue.h"
#include "tests/core/support/code_image_builder.h"

namespace {

// Bit 30 marks an instruction that is followed by an inline operand, whose size depends on the
// type field.
constexpr uint32_t kOperand = 1u << 30;

// The opcode starts at bit 24 and the type at bit 16, so Op(19, 2, 0x12) is 0x13020012. Nothing is
// masked, so fields must fit.
uint32_t Op(uint32_t opcode, uint32_t type = 0, uint32_t low = 0) {
    return (opcode << 24) | (type << 16) | low;
}

TEST(VmBuffer, OperandSizes) {
    // The sizes are in bytes. Patching relies on them to find the next instruction, so one wrong
    // entry would make it read operands as opcodes or skip real ones.
    const int32_t expected[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t t = 0; t < 16; ++t)
        EXPECT_EQ(VM_OperandSize(t), expected[t]) << "type " << t;
}

TEST(VmBuffer, OlderOpcodesAreRenumbered) {
    for (uint32_t old = 0; old < 32; ++old) {
        // The opcode has five bits, so the loop covers every value. The surrounding bits are set
        // to a mixed pattern to reveal any that get lost.
        const uint32_t word = 0xA0000000u | (old << 24) | 0x00F3C5A7u; // bits 29 and 31 set, busy low bits
        const uint32_t out = Code_RenumberOldWord(word);
        // Opcodes 0 and 31 keep their number. Otherwise 1 to 16 move up by four, six comparisons
        // merge into 21, and 23 to 30 move down by one, so 16 becomes 20 and 23 becomes 22.
        uint32_t expected_op = old;
        if (old >= 1 && old <= 16) expected_op = old + 4;
        if (old >= 17 && old <= 22) expected_op = 21;
        if (old >= 23 && old <= 30) expected_op = old - 1;
        SCOPED_TRACE("old opcode " + std::to_string(old));
        EXPECT_EQ((out >> 24) & 31, expected_op);
        EXPECT_EQ(out & 0xE0000000u, 0xA0000000u) << "bits 29-31 are kept";
        if (old >= 17 && old <= 22) {
            // The comparison that the old opcode stood for moves to bits 8 to 15 as 1 to 6,
            // replacing 0xC5 there; the bytes on either side stay.
            EXPECT_EQ((out >> 8) & 0xFF, old - 16) << "comparison kind";
            EXPECT_EQ(out & 0x00FF00FFu, 0x00F300A7u);
        } else {
            EXPECT_EQ(out & 0x00FFFFFFu, 0x00F3C5A7u);
        }
    }
    // Opcode 19 with an operand: opcode 21, comparison kind 3, bit 30 and low bits kept.
    EXPECT_EQ(Code_RenumberOldWord(kOperand | Op(19, 2, 0x12)), kOperand | Op(21, 2, 0x0312));
}

TEST(VmBuffer, PatchingSkipsInlineOperands) {
    // Operands that look like instruction words must come through untouched.
    std::vector<uint32_t> code = {
        kOperand | Op(1, 0),
        Op(5),
        Op(6), // double operand: two words
        kOperand | Op(1, 3),
        Op(7),
        Op(8), // int64 operand: two words
        kOperand | Op(2, 6),
        Op(9),               // string operand: one word
        kOperand | Op(3, 8), // type 8: no operand
        Op(16),
        kOperand | Op(1, 0),
        Op(1), // operand cut short by the end of the code
    };
    // The last instruction needs two operand words but just one is left. The instruction is
    // renumbered, the remaining word stays as it is, and the walk must stop at the end.
    std::vector<uint32_t> expected = {
        kOperand | Op(5, 0),
        Op(5),
        Op(6),
        kOperand | Op(5, 3),
        Op(7),
        Op(8),
        kOperand | Op(6, 6),
        Op(9),
        kOperand | Op(7, 8),
        Op(20),
        kOperand | Op(5, 0),
        Op(1),
    };
    // The length is passed in bytes, hence four per word.
    Code_PatchOldOpcodes(code.data(), code.size() * 4);
    EXPECT_EQ(code, expected);
}

// Resets the code module around each test.
class CodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Also run before the test, since tests outside this fixture share the same global state.
        Code_Shutdown();
        g_CodeHooks = CodeHooks{};
        g_CodeExecutionOn = true;
    }
    void TearDown() override {
        // Runs while image_ still exists, so the module lets go of the chunk before the memory
        // behind it is destroyed.
        Code_Shutdown();
        g_CodeHooks = CodeHooks{};
        g_CodeExecutionOn = true;
    }

    // Two entries and an empty position in the older layout.
    void BuildOlder() {
        uint32_t a = image_.Text("zal_Script_walk");
        uint32_t b = image_.Text("zal_Object_oChar_Step_0");
        // A comparison whose 4-byte operand looks like another comparison, then opcode 29. Only
        // the first and last words may change when this is patched.
        older_a_ = {kOperand | Op(19, 2), Op(19), Op(29)};
        // The middle position is marked empty, so the valid entries have indexes 0 and 2 and the
        // tests can tell a chunk index from a list position.
        chunk_ = image_.CodeChunk({{a, older_a_},
                                   {0, {}, 0, 0, -1, 0, true},
                                   {b, {Op(1), kOperand | Op(2, 0), Op(3), Op(4), Op(31)}}},
                                  false, &length_);
    }

    // Three entries in the newer layout; the third shares the first's block.
    void BuildNewer() {
        uint32_t a = image_.Text("zal_Script_outer");
        uint32_t b = image_.Text("zal_Room_start");
        uint32_t c = image_.Text("zal_Script_inner");
        // The packed argument word is 0xA002: the count 2 in the low bits and the flags 5 in the
        // top three.
        newer_a_ = {Op(5), Op(19), Op(29), Op(28)};
        // The third entry brings no words of its own. It names entry 0 as the owner of its block
        // and starts 8 bytes into it, at the third word.
        chunk_ = image_.CodeChunk({{a, newer_a_, 3, static_cast<uint16_t>(2 | (5u << 13))},
                                   {b, {Op(29)}, 0, 0},
                                   {c, {}, 1, 1, 0, 8}},
                                  true, &length_);
    }

    // Entries point straight into these bytes, so the image must not be changed or replaced while
    // they are in use.
    CodeImageBuilder image_;
    size_t chunk_ = 0;
    size_t length_ = 0;
    std::vector<uint32_t> older_a_;
    std::vector<uint32_t> newer_a_;
};

TEST_F(CodeTest, OlderLayoutLoadsListsAndIsRenumbered) {
    BuildOlder();
    std::string error;
    ASSERT_TRUE(Code_SetChunk(image_.View(), chunk_, length_, 14, &error)) << error;
    // The count includes the empty position, which the listing below leaves out.
    EXPECT_EQ(Code_ChunkEntryCount(), 3);
    std::vector<CodeListing> list = Code_List();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].index, 0);
    EXPECT_EQ(list[0].name, "zal_Script_walk");
    EXPECT_EQ(list[0].length, 12);
    EXPECT_EQ(list[1].index, 2);
    EXPECT_EQ(list[1].name, "zal_Object_oChar_Step_0");
    EXPECT_EQ(list[1].length, 20);

    // Rewrites the words inside the image, so entries made afterwards see the new numbers without
    // a copy.
    Code_PatchChunk();
    CCode entry(0, false);
    EXPECT_EQ(entry.name, "zal_Script_walk");
    ASSERT_NE(entry.code, nullptr);
    EXPECT_TRUE(image_.View().Contains(entry.code->code)) << "bytecode stays inside the game data";
    EXPECT_EQ(entry.code->size, 12);
    EXPECT_EQ(entry.locals_count, 0);
    EXPECT_EQ(entry.argument_count, 0);
    // Old opcode 19 is the third comparison (19 - 16), so it becomes 21 with kind 3 in bits 8 to
    // 15, which is 0x300.
    EXPECT_EQ(entry.code->code[0], kOperand | Op(21, 2, 0x300));
    EXPECT_EQ(entry.code->code[1], Op(19)) << "the operand is not an instruction";
    EXPECT_EQ(entry.code->code[2], Op(28));

    CCode second(2, false);
    EXPECT_EQ(second.code->code[0], Op(5));
    EXPECT_EQ(second.code->code[1], kOperand | Op(6, 0));
    // Taken for instructions, words 3 and 4 would have become 7 and 8. Their type 0 operand spans
    // both, and walking resumes at opcode 31.
    EXPECT_EQ(second.code->code[2], Op(3)) << "first operand word untouched";
    EXPECT_EQ(second.code->code[3], Op(4)) << "second operand word untouched";
    EXPECT_EQ(second.code->code[4], Op(31));

    // An entry can be created for an empty position; it just has no code, so callers must test the
    // pointer.
    CCode empty(1, false);
    EXPECT_EQ(empty.code, nullptr);
    EXPECT_EQ(empty.name, "");
}

TEST_F(CodeTest, RenumberingThatOverwritesANameNeverReadsPastTheData) {
    // The name points into the last code word, at its zero byte 1; after
    // renumbering that byte holds the comparison kind and the text would run
    // off the end of the data.
    chunk_ = image_.CodeChunk({{0, {Op(19, 5)}}}, false, &length_);
    const uint32_t code_at = static_cast<uint32_t>(image_.Size() - 4);
    // In the older layout the name field lies 8 bytes before this code, with the length between
    // them. It is redirected into the code word itself.
    image_.Patch(code_at - 8, code_at + 1);
    std::string error;
    ASSERT_TRUE(Code_SetChunk(image_.View(), chunk_, length_, 14, &error)) << error;
    Code_PatchChunk();
    // The word is now 00 03 05 15, so no zero follows the name's start. A check made only at load
    // would no longer hold, and the name has to be bounded again when it is read.
    EXPECT_EQ(image_.Bytes()[code_at + 1], 3);
    CCode entry(0, false);
    EXPECT_EQ(entry.name, "");
    EXPECT_EQ(Code_List().at(0).name, "");
}

TEST_F(CodeTest, NewerLayoutLoadsListsAndKeepsItsOpcodes) {
    BuildNewer();
    std::string error;
    // Any older opcode here would be renumbered by the next call; with this version the words must
    // come through unchanged.
    ASSERT_TRUE(Code_SetChunk(image_.View(), chunk_, length_, 17, &error)) << error;
    Code_PatchChunk();
    std::vector<CodeListing> list = Code_List();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "zal_Script_outer");
    EXPECT_EQ(list[0].locals, 3);
    EXPECT_EQ(list[0].argument_count, 2);
    EXPECT_EQ(list[0].argument_flags, 5);
    EXPECT_EQ(list[2].name, "zal_Script_inner");
    EXPECT_EQ(list[2].block_offset, 8);
    // The length is that of the whole 16-byte block, not the 8 bytes left after the entry's
    // offset.
    EXPECT_EQ(list[2].length, 16) << "a shared block's length";

    CCode outer(0, false);
    CCode inner(2, false);
    ASSERT_NE(outer.code, nullptr);
    ASSERT_NE(inner.code, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(outer.code->code, outer.code->code + 4), newer_a_);
    EXPECT_EQ(inner.code->code, outer.code->code) << "the inner function shares the block";
    // Since both entries share one code pointer, this offset is what tells the inner function's
    // start from the outer one's.
    EXPECT_EQ(inner.code_offset, 8);
    EXPECT_EQ(outer.code_offset, 0);
    EXPECT_EQ(outer.code->locals, 3);
    EXPECT_EQ(outer.argument_flags, 5);
}

TEST_F(CodeTest, DamagedChunksAreRefusedWithAMessage) {
    struct Damage {
        const char* what;
        bool newer;
        // Changes the built image; gets the builder and the chunk offset.
        void (*apply)(CodeImageBuilder& b, size_t chunk, size_t* length);
        const char* message; // part of the expected message
    };
    // Each row damages one thing in a valid image. A count of 0xFFFFFFFF, times four plus four,
    // wraps to 0 in 32 bits, so a careless size check would pass it. The record moved to 8 bytes
    // before the chunk's end starts inside but cannot fit there.
    const Damage cases[] = {
        {"count beyond the chunk", false, [](CodeImageBuilder& b, size_t c, size_t*) { b.Patch(c, 1000000); },
         "entry count"},
        {"huge count", true, [](CodeImageBuilder& b, size_t c, size_t*) { b.Patch(c, 0xFFFFFFFFu); },
         "entry count"},
        {"record before the chunk", false, [](CodeImageBuilder& b, size_t c, size_t*) { b.Patch(c + 4, 4); },
         "outside the CODE chunk"},
        {"record past the end", true,
         [](CodeImageBuilder& b, size_t c, size_t* l) { b.Patch(c + 4, static_cast<uint32_t>(c + *l - 8)); },
         "outside the CODE chunk"},
        {"code length past the end", false,
         [](CodeImageBuilder& b, size_t c, size_t*) {
             uint32_t record;
             // The word after the count holds the first record's position in the data, so the
             // patches in these cases go through it.
             std::memcpy(&record, b.Bytes().data() + c + 4, 4);
             b.Patch(record + 4, 4096);
         },
         "outside the CODE chunk"},
        {"relative code address before the chunk", true,
         [](CodeImageBuilder& b, size_t c, size_t*) {
             uint32_t record;
             std::memcpy(&record, b.Bytes().data() + c + 4, 4);
             // The newer layout stores the code address relative to the field at record + 12.
             // Writing minus that position makes it resolve to offset 0, before the chunk.
             b.Patch(record + 12, static_cast<uint32_t>(-static_cast<int32_t>(record + 12)));
         },
         "outside the CODE chunk"},
        {"name offset outside the data", true,
         [](CodeImageBuilder& b, size_t c, size_t*) {
             uint32_t record;
             std::memcpy(&record, b.Bytes().data() + c + 4, 4);
             b.Patch(record, 0x7FFFFFF0u);
         },
         "not a terminated text"},
        {"unterminated name at the very end", true,
         [](CodeImageBuilder& b, size_t c, size_t*) {
             uint32_t record;
             std::memcpy(&record, b.Bytes().data() + c + 4, 4);
             // Adds a last byte that is not zero and points the name at it. The chunk itself keeps
             // its length, so only the missing terminator can be at fault.
             b.Bytes().push_back('x');
             b.Patch(record, static_cast<uint32_t>(b.Size() - 1));
         },
         "not a terminated text"},
        {"length not whole words", false,
         [](CodeImageBuilder& b, size_t c, size_t*) {
             uint32_t record;
             std::memcpy(&record, b.Bytes().data() + c + 4, 4);
             // Six bytes still lie within the chunk, but they are not a multiple of the 4-byte
             // word.
             b.Patch(record + 4, 6);
         },
         "whole aligned words"},
        {"block offset beyond the block", true,
         [](CodeImageBuilder& b, size_t c, size_t*) {
             uint32_t record;
             std::memcpy(&record, b.Bytes().data() + c + 4, 4);
             // The block is 16 bytes long, so an entry cannot start 64 bytes into it.
             b.Patch(record + 16, 64);
         },
         "shared block"},
        {"chunk longer than the data", false, [](CodeImageBuilder&, size_t, size_t* l) { *l += 64; },
         "outside the game data"},
        {"chunk too short for a count", false, [](CodeImageBuilder&, size_t, size_t* l) { *l = 2; },
         "too short"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        // Starts from a fresh builder, because the previous case damaged the image and may have
        // lengthened it.
        image_ = CodeImageBuilder();
        if (d.newer) {
            BuildNewer();
        } else {
            BuildOlder();
        }
        d.apply(image_, chunk_, &length_);
        std::string error;
        EXPECT_FALSE(Code_SetChunk(image_.View(), chunk_, length_, d.newer ? 15 : 14, &error));
        EXPECT_NE(error.find(d.message), std::string::npos) << error;
        // A refusal must leave no chunk set, so an entry created afterwards has nothing
        // half-checked to bind to.
        EXPECT_FALSE(Code_HasChunk());
        CCode entry(0, false);
        EXPECT_EQ(entry.code, nullptr) << "nothing binds to a refused chunk";
    }
}

// Random damage to valid chunks of both layouts: every chunk the reader
// accepts can be patched and walked without leaving the game data (the
// sanitizer build turns any stray read into a failure).
TEST_F(CodeTest, RandomlyDamagedChunksNeverReadOutside) {
    // The fixed seed repeats the same sequence of edits on each run; only the number of rounds
    // depends on the machine's speed.
    std::mt19937 rng(20240611);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int accepted = 0;
    int rounds = 0;
    for (; std::chrono::steady_clock::now() < deadline; ++rounds) {
        const bool newer = (rounds & 1) != 0;
        image_ = CodeImageBuilder();
        if (newer) {
            BuildNewer();
        } else {
            BuildOlder();
        }
        std::vector<uint8_t>& bytes = image_.Bytes();
        // One to four edits per round keep much of the structure intact, so some chunks still pass
        // the checks and reach the walk below.
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            size_t at = chunk_ + rng() % length_;
            switch (rng() % 3) {
            case 0:
                bytes[at] = static_cast<uint8_t>(rng());
                break;
            case 1:
                bytes[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
                break;
            default:
                // Writes a small number over an aligned word. Values below 256 resemble real
                // counts, lengths and offsets, and so get further than random bits would.
                if (at + 4 <= bytes.size()) image_.Patch(at & ~size_t{3}, static_cast<uint32_t>(rng() % 256));
            }
        }
        std::string error;
        if (!Code_SetChunk(image_.View(), chunk_, length_, newer ? 15 : 14, &error)) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        ++accepted;
        Code_PatchChunk();
        // Summing the name lengths and every code word forces the reads that the sanitizer is
        // meant to watch.
        uint64_t sum = 0;
        for (const CodeListing& l : Code_List()) {
            CCode entry(l.index, false);
            sum += entry.name.size();
            for (int32_t w = 0; entry.code && w < entry.code->size / 4; ++w)
                sum += entry.code->code[w];
        }
        (void)sum;
    }
    EXPECT_GT(rounds, 1000);
    // Guards against an empty success: if every chunk were refused, the walk would never have run.
    EXPECT_GT(accepted, 0);
}

TEST_F(CodeTest, EntryListAndCodeTable) {
    BuildNewer();
    ASSERT_TRUE(Code_SetChunk(image_.View(), chunk_, length_, 15, nullptr));
    // Entries may already exist in the process, so the checks below count from here.
    const int32_t before = Code_EntryCount();
    {
        // An entry with index -1 can be used on its own but is never linked into the list.
        CCode detached(-1, false);
        EXPECT_EQ(Code_EntryCount(), before) << "index -1 is not on the list";
        EXPECT_NE(Code_FirstEntry(), &detached);
        CCode listed(1, true);
        EXPECT_EQ(listed.kind, 2);
        EXPECT_EQ(Code_EntryCount(), before + 1);
        EXPECT_EQ(Code_FirstEntry(), &listed);
        // Index 99 is beyond the chunk, so it finds no code or name, yet it is listed like any
        // other entry.
        CCode outside(99, false);
        EXPECT_EQ(outside.code, nullptr);
        EXPECT_EQ(outside.name, "");
        EXPECT_EQ(Code_FirstEntry(), &outside) << "newest first";
    }
    EXPECT_EQ(Code_EntryCount(), before);
    {
        // Entries leave the list from any place in it.
        const auto walk = [] {
            std::vector<const CCode*> seen;
            for (const CCode* e = Code_FirstEntry(); e != nullptr; e = e->next)
                seen.push_back(e);
            return seen;
        };
        const std::vector<const CCode*> rest = walk();
        // Held by pointers so they can be destroyed in a chosen order: first from the middle, then
        // the one next to the older entries, then the head.
        auto oldest = std::make_unique<CCode>(1, false);
        auto middle = std::make_unique<CCode>(1, false);
        auto newest = std::make_unique<CCode>(1, false);
        std::vector<const CCode*> expected = {newest.get(), middle.get(), oldest.get()};
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(walk(), expected);
        middle.reset();
        expected.erase(expected.begin() + 1);
        EXPECT_EQ(walk(), expected);
        // With the middle entry gone, position 1 of the expected list is the oldest, so the same
        // erase fits both steps.
        oldest.reset();
        expected.erase(expected.begin() + 1);
        EXPECT_EQ(walk(), expected);
        newest.reset();
        EXPECT_EQ(walk(), rest);
        EXPECT_EQ(Code_EntryCount(), before);
    }

    // The return value is the table position, not the code index: entry 1 lands in position 0.
    // Index -1 still takes a position, whose entry is null.
    EXPECT_EQ(Code_AddEntry(1, false), 0);
    EXPECT_EQ(Code_AddEntry(-1, false), 1);
    ASSERT_NE(Code_GetEntry(0), nullptr);
    EXPECT_EQ(Code_GetEntry(0)->name, "zal_Room_start");
    EXPECT_EQ(Code_GetEntry(1), nullptr);
    EXPECT_EQ(Code_GetEntry(2), nullptr);
    EXPECT_EQ(Code_GetEntry(-1), nullptr);

    // Empties the table and drops the chunk, so numbering starts at 0 again and the new entry has
    // nothing to bind to.
    Code_Shutdown();
    EXPECT_EQ(Code_TableCount(), 0);
    EXPECT_EQ(Code_AddEntry(0, false), 0);
    EXPECT_EQ(Code_GetEntry(0), nullptr) << "without a CODE chunk or native code the entry is null";
}

TEST_F(CodeTest, DebugInformationFillsSourceAndLines) {
    BuildNewer();
    ASSERT_TRUE(Code_SetChunk(image_.View(), chunk_, length_, 15, nullptr));
    // Returning false means there is no information for that index, which leaves the source empty
    // and the line table null.
    g_CodeHooks.debug_info = [](int32_t index, std::string* source, std::vector<uint32_t>* lines) {
        if (index != 1) return false;
        *source = "room_goto_next();";
        *lines = {0, 1, 4, 2};
        return true;
    };
    CCode with(1, false);
    EXPECT_EQ(with.source_text, "room_goto_next();");
    ASSERT_NE(with.line_table, nullptr);
    // The size is in bytes: four lines of 4 bytes each.
    EXPECT_EQ(with.line_table->size, 16);
    EXPECT_EQ(with.line_table->code[2], 4u);
    CCode without(0, false);
    EXPECT_EQ(without.source_text, "");
    EXPECT_EQ(without.line_table, nullptr);
}

// Calls recorded by the stand-in interpreter, profiler and compiled code.
struct Calls {
    int vm = 0;
    // Starts at -1 so that a recorded 0 proves the interpreter was called with no arguments.
    int32_t vm_argc = -1;
    int native = 0;
    std::vector<std::pair<int32_t, int32_t>> profile;
    int profile_end = 0;
};
Calls g_calls;

TEST_F(CodeTest, ExecuteRunsBytecodeThroughTheInterpreterUnlessOldExec) {
    BuildNewer();
    ASSERT_TRUE(Code_SetChunk(image_.View(), chunk_, length_, 15, nullptr));
    g_calls = Calls{};
    g_CodeHooks.vm_execute = [](CCode*, CInstance*, CInstance*, RValue*, int32_t argc, RValue*) {
        ++g_calls.vm;
        g_calls.vm_argc = argc;
    };
    g_CodeHooks.profiler_active = [] { return true; };
    g_CodeHooks.profiler_begin = [](int32_t kind, int32_t id) { g_calls.profile.emplace_back(kind, id); };
    g_CodeHooks.profiler_end = [] { ++g_calls.profile_end; };

    CCode entry(1, false);
    RValue result;
    // Set beforehand so that the check after the run shows it was cleared.
    g_CapturedError = true;
    // The final 7 must not reach the interpreter as an argument count, which is checked just
    // below.
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &entry, &result, 7));
    EXPECT_EQ(g_calls.vm, 1);
    EXPECT_EQ(g_calls.vm_argc, 0) << "an event run has no arguments";
    EXPECT_FALSE(g_CapturedError) << "the error flag is cleared before a run";
    EXPECT_EQ(g_calls.profile, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
    EXPECT_EQ(g_calls.profile_end, 1);

    // An entry without code and a null entry both succeed without calling the interpreter, so the
    // count stays at 1.
    CCode nothing(-1, false); // no bytecode at all
    EXPECT_TRUE(Code_ExecuteChecked(nullptr, nullptr, &nothing, &result, 0));
    EXPECT_TRUE(Code_ExecuteOrErrorString(nullptr, nullptr, nullptr, &result, 0));
    EXPECT_EQ(g_calls.vm, 1);

    // With execution switched off the call still reports success but leaves the error flag alone,
    // so it must return before clearing it.
    g_CodeExecutionOn = false;
    g_CapturedError = true;
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &entry, &result, 0));
    EXPECT_EQ(g_calls.vm, 1) << "-oldexec: nothing runs";
    EXPECT_TRUE(g_CapturedError);
}

TEST_F(CodeTest, NativeEntriesCallTheLinkRecordsFunctions) {
    // Static because the module keeps the link and entries point to these rows after the call that
    // registers them.
    static CompiledCodeEntry rows[] = {
        {"zal_Object_oChar_Create_0", nullptr, [](CInstance*, CInstance*) { ++g_calls.native; }},
        {"zal_Room_start", nullptr, [](CInstance*, CInstance*) { g_calls.native += 10; }},
    };
    static CompiledGameLink link{};
    link.function_count = 2;
    link.code_table = rows;
    g_calls = Calls{};
    // The link has to be set before the chunk: Code_SetChunk then succeeds without adopting the
    // chunk.
    Code_SetCompiledLink(&link);
    ASSERT_TRUE(Code_IsNative());
    BuildOlder();
    ASSERT_TRUE(Code_SetChunk(image_.View(), chunk_, length_, 14, nullptr));
    EXPECT_FALSE(Code_HasChunk()) << "native code needs no CODE chunk";

    CCode create(0, false);
    CCode room(1, false);
    // Index 2 would be valid in the chunk's three positions, but the native table has two rows, so
    // no row is bound.
    CCode outside(2, false);
    EXPECT_EQ(create.name, "zal_Object_oChar_Create_0");
    EXPECT_EQ(create.native_row, &rows[0]);
    EXPECT_EQ(create.code, nullptr);
    EXPECT_EQ(outside.native_row, nullptr);

    RValue result;
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &create, &result, 0));
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &room, &result, 0));
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &outside, &result, 0));
    // The first function adds 1 and the second 10, so 11 shows that each ran once and that the
    // entry without a row ran nothing.
    EXPECT_EQ(g_calls.native, 11);
    g_CodeExecutionOn = false;
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &create, &result, 0));
    EXPECT_EQ(g_calls.native, 11) << "-oldexec: nothing runs";
}

} // namespace
