// Breakpoints and the break instruction, code positions mapped to source
// lines, the listing (against a golden text, and read back by the
// assembler), and the message table.
#include <regex>

#include "engine/core/vm/vm_debug.h"
#include "engine/core/vm/vm_messages.h"
#include "tests/core/vm/vm_entries.h"
#include "tests/core/vm/vm_test_support.h"
#include "tools/zalasm/zalasm.h"

namespace {

using vmtest::Messages;

// The members are static so that the hook lambdas, which capture nothing, can reach them.
struct DebuggerFake {
    static inline int pauses = 0;
    static inline int evaluations = 0;
    static inline double condition = 0;
    static inline bool condition_fails = false;
};

class DebugTest : public vmtest::VMTest {
  protected:
    // Starts each test with an empty breakpoint table and zeroed counters. DebuggerFake::condition
    // is not reset, so a test that relies on it must set it before its first run.
    void SetUp() override {
        VMTest::SetUp();
        Debug_ClearBreakpoints();
        DebuggerFake::pauses = 0;
        DebuggerFake::evaluations = 0;
        DebuggerFake::condition_fails = false;
        // Saved before the next line overwrites it, so that TearDown can put the old version back.
        m_version = g_GameDataVersion;
        g_GameDataVersion = 2;
    }
    // The words are restored before the table is cleared, because the table holds the saved words.
    // Cleared first, an armed break word would have nothing to be replaced from.
    void TearDown() override {
        Debug_RestoreBreakpoints();
        Debug_ClearBreakpoints();
        g_GameDataVersion = m_version;
        VMTest::TearDown();
    }

    // Installs hooks that count instead of waiting, so a pause returns at once and the run
    // continues. Call it before Run in a test that expects pauses or condition evaluations.
    void ConnectDebugger() {
        g_DebuggerHooks.is_connected = [] { return true; };
        g_DebuggerHooks.wait_while_paused = [] { ++DebuggerFake::pauses; };
        g_DebuggerHooks.evaluate_condition = [](const uint8_t*, uint32_t, RValue* result) {
            ++DebuggerFake::evaluations;
            // The failing path sets the captured-error flag and leaves result unwritten, so the
            // caller has to look at the flag before the value.
            if (DebuggerFake::condition_fails) {
                g_CapturedError = true;
                return;
            }
            RValue_SetReal(result, DebuggerFake::condition);
        };
    }

    int32_t m_version = 0;
};

// Four one-word instructions at byte offsets 0, 4, 8 and 12. The run leaves 40 + 2 = 42, which
// shows whether each of them was executed.
const char* kCounting = R"(
        push.e 40
        conv.i.v
        push.e 2
        add.i.v
)";

TEST_F(DebugTest, TheTableKeepsTheFirstEntryOfAnAddressAndAtMost255) {
    Load({{"code", kCounting}});
    VMBuffer* buffer = Entry("code")->code.get();
    const uint8_t first[] = {1, 2, 3};
    const uint8_t second[] = {9};
    // Breakpoints are added by byte offset but found and removed by word address: offset 4 is code
    // + 1.
    EXPECT_TRUE(Debug_AddBreakpoint(buffer, 4, 3, first));
    EXPECT_FALSE(Debug_AddBreakpoint(buffer, 4, 1, second)) << "the address already has one";
    const VMBreakpoint* entry = Debug_FindBreakpoint(buffer->code + 1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->condition_length, 3u);
    // The third byte is 3, from the first array, so the refused second call did not overwrite the
    // entry.
    EXPECT_EQ(entry->condition[2], 3);
    // Adding a breakpoint only records the word. The code itself is unchanged until
    // Debug_ArmBreakpoints.
    EXPECT_EQ(entry->saved_word, buffer->code[1]);
    EXPECT_FALSE(Debug_AddBreakpoint(buffer, 2, 0, nullptr)) << "not on a word";
    EXPECT_FALSE(Debug_AddBreakpoint(buffer, buffer->size, 0, nullptr)) << "past the code";
    Debug_RemoveBreakpoint(buffer->code + 1);
    EXPECT_EQ(Debug_FindBreakpoint(buffer->code + 1), nullptr);

    // 255 distinct instructions take the table; the 256th is not stored.
    std::string many;
    // Each pair takes two words, so the push of pair k sits at byte offset 8 * k and word 2 * k.
    for (int k = 0; k < 256; ++k)
        many += "push.e 1\npopz.i\n";
    // The only entry was removed above, so the table is empty again and all 255 places are free
    // for the new code.
    Load({{"many", many}});
    buffer = Entry("many")->code.get();
    for (int k = 0; k < 255; ++k)
        EXPECT_TRUE(Debug_AddBreakpoint(buffer, 8 * k, 0, nullptr)) << k;
    // Offset 2040 is a real instruction, the push of the last pair, so only the full table can be
    // the reason for the refusal.
    EXPECT_FALSE(Debug_AddBreakpoint(buffer, 8 * 255, 0, nullptr));
    EXPECT_EQ(Debug_FindBreakpoint(buffer->code + 2 * 255), nullptr);
}

TEST_F(DebugTest, ABreakpointRunsTheReplacedInstructionAndPausesUnlessItsConditionIsFalse) {
    ConnectDebugger();
    Load({{"code", kCounting}});
    VMBuffer* buffer = Entry("code")->code.get();
    const uint8_t condition[] = {1};
    // Byte offset 8 is word 2, which is why the checks below look at code[2].
    ASSERT_TRUE(Debug_AddBreakpoint(buffer, 8, 1, condition)); // on push.e 2
    Debug_ArmBreakpoints();
    EXPECT_EQ(buffer->code[2], kVMBreakWord);

    // Nonzero but still not true: the condition is evaluated once and the run goes on without a
    // pause.
    DebuggerFake::condition = 0.3;
    RValue result = Run("code");
    EXPECT_EQ(result.real, 42) << "the replaced instruction ran";
    EXPECT_EQ(DebuggerFake::evaluations, 1);
    EXPECT_EQ(DebuggerFake::pauses, 0) << "0.3 is not true";
    EXPECT_EQ(buffer->code[2], kVMBreakWord) << "armed again after the break";

    // From here the condition cannot be evaluated. The run must stop rather than skip the
    // breakpoint, and must still give 42.
    DebuggerFake::condition_fails = true;
    result = Run("code");
    EXPECT_EQ(result.real, 42);
    EXPECT_EQ(DebuggerFake::pauses, 1) << "an erroring condition pauses";
    EXPECT_FALSE(g_CapturedError) << "the error flag is cleared";

    // The fast loop never sees the break word: it runs what it chose ahead.
    g_DebuggerHooks.is_connected = nullptr;
    EXPECT_EQ(Run("code").real, 42);
    // The two connected runs evaluated the condition once each. The run without a debugger adds
    // nothing, although the break word is still in the buffer.
    EXPECT_EQ(DebuggerFake::evaluations, 2);
    Debug_RestoreBreakpoints();
    // This is the word of push.e 2: the low 16 bits hold the immediate, as in 0xC00FFFFE for
    // push.e -2.
    EXPECT_EQ(buffer->code[2], 0xC00F0002u);
    // The streamed Messages()[0] is evaluated only when the check fails, and then the list has at
    // least one entry, so an empty list is not indexed.
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
}

TEST_F(DebugTest, APauseRequestStopsBeforeTheNextInstruction) {
    ConnectDebugger();
    Load({{"code", kCounting}});
    // No breakpoint is set, so the single pause can come only from this flag. The run must clear
    // it, otherwise every following instruction would pause too.
    g_DebuggerState.pause_requested = true;
    EXPECT_EQ(Run("code").real, 42);
    EXPECT_EQ(DebuggerFake::pauses, 1);
    EXPECT_FALSE(g_DebuggerState.pause_requested);
    EXPECT_EQ(g_DebuggerState.step_mode, -1);
}

TEST_F(DebugTest, TheArrayIndexCheckLooksAtTheTopWithoutPoppingIt) {
    // The accepted range ends at 31999: the rows take one value below zero, the first one too
    // large and the last one allowed.
    for (const auto& [index, message] : std::vector<std::pair<int32_t, std::string>>{
             {-1, "Array index must be positive"}, {32000, "Array index must be < 32000"}, {31999, ""}}) {
        Messages().clear();
        vmtest::HandlerStack s;
        s.Push("i:" + std::to_string(index));
        // This is the break instruction with immediate 0xFFFF: the listing test below shows break
        // 0 as the word 0xFF0F0000. The handler must not pop here, because the index is still
        // needed after the check.
        s.Call(DoPopNull, 0xFF0FFFFFu);
        EXPECT_EQ(s.Depth(), 4) << index;
        EXPECT_EQ(s.Top<int32_t>(), index);
        EXPECT_EQ(Messages(),
                  message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
    }
}

TEST_F(DebugTest, CodePositionsMapToSourceLines) {
    // Pairs of code offset and source position, in ascending order of offset.
    const uint32_t pairs[] = {0, 0, 8, 6, 16, 14, 24, 500};
    VMBuffer table;
    // The count is in words, so 8 stands for four pairs.
    table.SetOwnedCode(pairs, 8);
    EXPECT_EQ(VM_LineTableLookup(nullptr, 4), nullptr);
    EXPECT_EQ(VM_LineTableLookup(&table, 4)->source_position, 0);
    // The lookup takes the last pair that starts at or before the offset: 15 still belongs to the
    // pair at 8, and 16 is the first to reach the next one.
    EXPECT_EQ(VM_LineTableLookup(&table, 15)->source_position, 6);
    EXPECT_EQ(VM_LineTableLookup(&table, 16)->source_position, 14);
    const uint32_t late[] = {8, 3};
    VMBuffer late_table;
    late_table.SetOwnedCode(late, 2);
    EXPECT_EQ(VM_LineTableLookup(&late_table, 4), nullptr) << "the first pair is already past the offset";

    const char* source = "a = 1;\nb = 2;\nc = 3;";
    auto line = [&](int32_t position) {
        const VMLinePair pair{0, position};
        return VM_SourceLineNumber(&pair, source, nullptr);
    };
    EXPECT_EQ(line(0), 1);
    EXPECT_EQ(line(6), 1) << "the newline closes line 1";
    EXPECT_EQ(line(7), 2);
    EXPECT_EQ(line(500), 3) << "past the end: the last line";
    EXPECT_EQ(line(-3), -1);
    EXPECT_EQ(VM_SourceLineNumber(nullptr, source, nullptr), -1);

    const char* directed = "x\n#line scr_move 40\ny\nz";
    std::string name;
    const VMLinePair at_z{0, 23};
    EXPECT_EQ(VM_SourceLineNumber(&at_z, directed, &name), 41);
    EXPECT_EQ(name, "scr_move");

    // Position 9 lies in the middle of the second line. The whole line is returned, without its
    // newline.
    const VMLinePair on_b{0, 9};
    EXPECT_EQ(VM_SourceLineText(&on_b, source), "b = 2;");
    EXPECT_EQ(VM_SourceLineText(nullptr, source), "<unknown source line>");
    const std::string long_line(300, 'q');
    const VMLinePair anywhere{0, 100};
    // A line of 300 characters is cut to its first 255.
    EXPECT_EQ(VM_SourceLineText(&anywhere, long_line.c_str()), long_line.substr(0, 255));
    // Positions count characters: the third character of "éé\nx" is the newline.
    const VMLinePair third{0, 3};
    EXPECT_EQ(VM_SourceLineNumber(&third, "\xc3\xa9\xc3\xa9\nx", nullptr), 2);
}

// Every line's address column differs from run to run.
std::string WithoutAddresses(const std::string& listing) {
    // The multiline flag lets ^ match at the start of every line. Without it only the first
    // address would be sure to be replaced.
    return std::regex_replace(listing, std::regex(R"(^\[[0-9a-f]{8}\])", std::regex::multiline),
                              "[........]");
}

TEST_F(DebugTest, TheListingShowsBytesMnemonicsAndOperands) {
    // The source calls function 0, so at least one function must be registered for the listing to
    // have a name to show.
    if (Code_Function_Count() == 0) Function_Add("vm_test_first_builtin", nullptr, 0, false);
    Load({{"code", R"(
        push.d 1.5
        push.i -7
        push.l 5000000000
        push.b true
        push.s "hi"
        push.e -2
        push.v self.speed
        push.v stack.speed
        pop.v.v global.speed
        call.i 0 2
        add.i.v
        set.v.d lt
    top:
        bf top
        b -2
        ret.v
        break
    )"}});
    // Which function has index 0 depends on what was registered earlier, so the expected text
    // takes its name from the table.
    const std::string name0 = [] {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t count = 0;
        Code_Function_GetInfo(0, &name, &function, &count);
        return std::string(name != nullptr ? name : "?");
    }();
    // The bytes appear in memory order, low byte first: push.i -7 is the word 0xC0020000 followed
    // by f9ffffff. Branches count in words from their own address, so b -2 at 0x60 goes to 0x60 -
    // 8 = 0x58, and bf top, with distance 0, points at itself.
    const std::string expected = "[........] 00000000 : 000000c0000000000000f83f push.d    1.500000\n"
                                 "[........] 0000000c : 000002c0f9ffffff         push.i    -7\n"
                                 "[........] 00000014 : 000003c000f2052a01000000 push.l    5000000000\n"
                                 "[........] 00000020 : 000004c001000000         push.b    true\n"
                                 "[........] 00000028 : 000006c000000000         push.s    \"hi\"\n"
                                 "[........] 00000030 : feff0fc0                 push.e    -2\n"
                                 "[........] 00000034 : ffff05c0a08601a0         push.v    $speed$\n"
                                 "[........] 0000003c : 000005c0a0860180         push.v    $unknown$\n"
                                 "[........] 00000044 : fbff5545a08601a0         pop.v.v   $speed$\n"
                                 "[........] 0000004c : 020002d900000000         call.i    " +
                                 name0 +
                                 "\n"
                                 "[........] 00000054 : 0000520c                 add.i.v   \n"
                                 "[........] 00000058 : 00010515                 set.v.d   \n"
                                 "[........] 0000005c : 000000b8                 bf        0x0000005c\n"
                                 "[........] 00000060 : feff7fb6                 b         0x00000058\n"
                                 "[........] 00000064 : 0000059c                 ret.v     \n"
                                 "[........] 00000068 : 00000fff                 break     0\n";
    EXPECT_EQ(WithoutAddresses(VM_ListingText(Entry("code")->code.get())), expected);
}

TEST_F(DebugTest, AListingAssemblesBackToTheSameWords) {
    // Picks forms whose details sit in flag bits or sub-codes, such as truth, unsigned, ge and
    // popenv break, along with a raw word. These are easily lost on the way through text.
    const char* source = R"(
        push.d 2.25
        push.v self.speed[]
        pop.e.v 5 1
        dup.v 3
        conv.v.b truth
        shr.i.i unsigned
        set.s.s ge
        pushenv done
        popenv break
    done:
        popenv done
        call.v 2
        exit.i
        .word 0x12345678
    )";
    Load({{"code", source}});
    const VMBuffer* buffer = Entry("code")->code.get();
    const std::string listing = VM_ListingText(buffer);
    zalasm::Program again;
    zalasm::Error error;
    ASSERT_TRUE(zalasm::Assemble(listing, &again, &error)) << zalasm::Describe(error) << "\n" << listing;
    // buffer->size is in bytes, so it is divided by 4 to get the end of the words.
    EXPECT_EQ(again.words, std::vector<uint32_t>(buffer->code, buffer->code + buffer->size / 4));

    std::string tampered = listing;
    // Changes the mnemonic but leaves the byte column alone, so the two disagree and the assembler
    // has to refuse the line.
    tampered.replace(tampered.find("dup.v"), 5, "dup.i");
    EXPECT_FALSE(zalasm::Assemble(tampered, &again, &error)) << "a mnemonic that does not name its bytes";
}

// Texts are compared exactly, spacing included: "DoAdd ::" has a space before the colons and
// "DoSub::" has none. The last one keeps its %d, which the index check above reports as 32000.
TEST_F(DebugTest, TheMessageTableHoldsEveryText) {
    EXPECT_EQ(kVMMessageCount, 230);
    EXPECT_STREQ(VM_Message(kMsgAddPair), "DoAdd :: Execution Error");
    EXPECT_STREQ(VM_Message(kMsgSubPair), "DoSub:: Execution Error");
    EXPECT_STREQ(VM_Message(kMsgShl1Array), "DoShl :: illegal array use");
    EXPECT_STREQ(VM_Message(kMsgArrayIndexTooLarge), "Array index must be < %d");
}

} // namespace
