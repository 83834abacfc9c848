/*
 * Checks how a command line, given as raw text or as a ready token list, becomes a parameter list
 * plus a set of switches. Both entry points write process-wide globals, so the fixture resets
 * those globals around each test, and the table tests that need a fresh start reset them again
 * before each row. The tests parse, then read the globals and the list back through their
 * accessors. The last two tests go further out, to the script builtins that read the list and to
 * the release mode listeners.
 */
#include "engine/runner/base/command_line.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/script.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"
#include "engine/core/value/rvalue.h"
#include "platform/dialog.h"

namespace {

class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetEverything(); }
    void TearDown() override { ResetEverything(); }

    // Static and free of fixture state, so table tests can call it between rows. A switch missing
    // from this list could leak from one row or test into the next.
    static void ResetEverything() {
        CommandLine_ResetAll();
        g_Headless = false;
        g_NoErrorDialogs = false;
        g_SteamMode = false;
        g_CodeExecutionOn = true;
        g_OutputFileName.clear();
        g_DebugOutputFileName.clear();
        g_SleepMarginFromCommandLine = false;
        g_VertexBufferMethodFromCommandLine = false;
        g_ManualVsyncFromCommandLine = false;
        // 10 differs from the margins 7 and 0 that the -sleepmargin rows expect, so both rows
        // prove that the parser wrote a value.
        Timing_SetSleepMargin(10);
        Console_SetLoaderFollowsDebug(false);
        platform::Dialog_SetSuppressed(false);
    }

    // Copies the list through the public accessors, so a whole parse can be compared with one
    // EXPECT_EQ.
    static std::vector<std::string> Parameters() {
        std::vector<std::string> list;
        for (int32_t i = 0; i < Parameter_Count(); ++i)
            list.push_back(Parameter_String(i));
        return list;
    }
};

using Tokens = std::vector<std::string>;

TEST_F(CommandLineTest, TokenizerSplitsOnControlBytesAndGroupsQuotes) {
    struct Case {
        const char* text;
        Tokens tokens;
    };
    // Quotes group and are dropped without ending a token, so ab"c d"ef is one token. An empty
    // pair gives an empty token, while blank text gives none. Bytes up to 0x1f separate like
    // blanks, but bytes from 0x80 up belong to the token, which matters where char is signed. The
    // literals are split because a hex escape would otherwise swallow a following letter such as
    // b.
    const Case cases[] = {
        {"a b\tc", {"a", "b", "c"}},
        {"  \t\r\n  ", {}},
        {"", {}},
        {"-game \"my file.win\"", {"-game", "my file.win"}},
        {"ab\"c d\"ef", {"abc def"}},
        {"\"\"", {""}},
        {"x \"\" y", {"x", "", "y"}},
        {"\"open to the end", {"open to the end"}},
        {"a\x01"
         "b\x1f"
         "c",
         {"a", "b", "c"}},
        {"/tmp/\xc3\xb1"
         "and\xc3\xba"
         ".win next",
         {"/tmp/\xc3\xb1"
          "and\xc3\xba"
          ".win",
          "next"}},
        {"a\"\"b", {"ab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // There is no reset between rows, so the blank row right after "a b\tc" also proves that a
        // new parse drops the old tokens.
        Runner_ParseCommandLineText(c.text);
        EXPECT_EQ(Parameters(), c.tokens);
    }
}

// The returned position is the index just past the token: "one" fills 2 to 4 and gives 5, and the
// closing quote at 12 gives 13.
TEST_F(CommandLineTest, NextTokenReportsPositionAfterToken) {
    const char* text = "  one \"t w o\"  ";
    std::string token;
    size_t position = CommandLine_NextToken(0, text, token);
    EXPECT_EQ(token, "one");
    EXPECT_EQ(position, 5u);
    position = CommandLine_NextToken(position, text, token);
    EXPECT_EQ(token, "t w o");
    EXPECT_EQ(position, 13u);
    // Only blanks remain, so the call must empty the token, which still held "t w o", and return
    // the text length, 15.
    size_t end = CommandLine_NextToken(position, text, token);
    EXPECT_EQ(token, "");
    EXPECT_EQ(end, std::string(text).size());
    EXPECT_EQ(CommandLine_NextToken(0, nullptr, token), 0u);
}

// The excess characters are skipped. Were they read as further tokens, the count would be more
// than 3 and -noaudio would move along the list.
TEST_F(CommandLineTest, LongTokenIsCutAndTheNextTokenStillRead) {
    std::string huge(5000, 'x');
    Runner_ParseCommandLineText(("first " + huge + " -noaudio").c_str());
    ASSERT_EQ(Parameter_Count(), 3);
    EXPECT_EQ(Parameter_String(1), std::string(kCommandLineTokenSize - 1, 'x'));
    EXPECT_TRUE(g_CommandLine.audio_off);

    // The token list entry point applies the same limit, and it holds for an option's value too.
    Runner_ParseCommandLine({"-game", huge});
    EXPECT_EQ(g_GameFileName.size(), kCommandLineTokenSize - 1);
}

TEST_F(CommandLineTest, ParameterListKeepsTheFirstHundredTokensButParsesAll) {
    Tokens tokens;
    for (int i = 0; i < 150; ++i)
        tokens.push_back("t" + std::to_string(i));
    // Index 120 lies past the 100 tokens that are kept, so the switch can only come on if parsing
    // goes on after the list is full.
    tokens[120] = "-noaudio";
    Runner_ParseCommandLine(tokens);
    ASSERT_EQ(Parameter_Count(), 100);
    EXPECT_EQ(Parameter_String(0), "t0");
    EXPECT_EQ(Parameter_String(99), "t99");
    EXPECT_EQ(Parameter_String(100), "");
    EXPECT_TRUE(g_CommandLine.audio_off);
}

TEST_F(CommandLineTest, ParameterStringOutsideTheListIsEmpty) {
    Runner_ParseCommandLine({"/opt/game/rodoro"});
    EXPECT_EQ(Parameter_Count(), 1);
    EXPECT_EQ(Parameter_String(0), "/opt/game/rodoro");
    EXPECT_EQ(Parameter_String(1), "");
    EXPECT_EQ(Parameter_String(-1), "");
}

TEST_F(CommandLineTest, EveryOptionSetsItsSwitch) {
    struct Case {
        Tokens tokens;
        // Runs after the parse. The lambdas capture nothing and read the globals at that moment.
        std::function<bool()> holds;
    };
    // Where an option is repeated, as with -game, the last value wins. A -sleepmargin value that
    // is not a number gives 0 but still counts as set from the command line.
    const Case cases[] = {
        {{"-trace"}, [] { return g_CommandLine.trace; }},
        {{"-vmtrace"}, [] { return g_CommandLine.vm_trace; }},
        {{"-ext"}, [] { return g_CommandLine.extension_calls_off; }},
        {{"-noerrors"}, [] { return g_NoErrorDialogs; }},
        {{"-oldexec"}, [] { return !g_CodeExecutionOn; }},
        {{"-noaudio"}, [] { return g_CommandLine.audio_off; }},
        {{"-inawindow"}, [] { return g_CommandLine.in_a_window; }},
        {{"-game", "a.win", "-game", "b.win"}, [] { return g_GameFileName == "b.win"; }},
        {{"-exit", "home.win"}, [] { return g_CommandLine.exit_file == "home.win"; }},
        {{"-dir", "d", "-qbdebugpath", "q"},
         [] { return g_CommandLine.directory == "d" && g_CommandLine.debug_path == "q"; }},
        {{"-record", "in.rec"}, [] { return g_CommandLine.record && g_CommandLine.input_file == "in.rec"; }},
        {{"-playback", "in.rec"},
         [] { return g_CommandLine.playback && g_CommandLine.input_file == "in.rec"; }},
        {{"-steam"}, [] { return g_SteamMode; }},
        {{"-networkdebug"}, [] { return g_CommandLine.network_debug; }},
        {{"-output", "out.txt"}, [] { return g_OutputFileName == "out.txt"; }},
        {{"-debugoutput", "dbg.txt"},
         [] { return g_DebugOutputFileName == "dbg.txt" && Console_LoaderFollowsDebug(); }},
        {{"-headless"},
         [] {
             return g_Headless && g_CommandLine.no_dialogs && g_CommandLine.no_splash &&
                    g_CommandLine.exit_after_room_creation && platform::Dialog_IsSuppressed();
         }},
        {{"-sleepmargin", "7"}, [] { return Timing_GetSleepMargin() == 7 && g_SleepMarginFromCommandLine; }},
        {{"-sleepmargin", "soon"},
         [] { return Timing_GetSleepMargin() == 0 && g_SleepMarginFromCommandLine; }},
        {{"-multivb"}, [] { return g_VertexBufferMethodFromCommandLine; }},
        {{"-novb"}, [] { return g_VertexBufferMethodFromCommandLine; }},
        {{"-manualvsync"}, [] { return g_ManualVsyncFromCommandLine; }},
        {{"-nodirectinput"}, [] { return g_CommandLine.no_direct_input; }},
        {{"-software", "-intel", "-vanillaGFX", "-compresstextures"},
         [] { return g_CommandLine.accepted_without_effect; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens.front());
        ResetEverything();
        Runner_ParseCommandLine(c.tokens);
        EXPECT_TRUE(c.holds());
        EXPECT_EQ(Parameters(), c.tokens) << "value tokens stay in the parameter list";
    }
}

TEST_F(CommandLineTest, OptionsMatchWholeTokensCaseSensitively) {
    // Each token misses a real option by one thing: case, a suffix, the dash, a second dash or an
    // attached value. They set nothing, yet all five stay in the list.
    Runner_ParseCommandLine({"-NOAUDIO", "-noaudiox", "noaudio", "--noaudio", "-game=x"});
    EXPECT_FALSE(g_CommandLine.audio_off);
    EXPECT_TRUE(g_GameFileName.empty());
    EXPECT_EQ(Parameter_Count(), 5);
}

TEST_F(CommandLineTest, DebugOnlyWhileNoGameFileIsKnown) {
    struct Case {
        std::string known_game; // "data.win" found beside the program
        Tokens tokens;
        bool debug;
        uint32_t flags;
    };
    // The order of options matters. -debug counts only if no game file is known when it is
    // reached, so a later -game does not undo it. It also replaces the flags with 0x2, while
    // -audiodebug adds 0x10: -debug first gives 0x12, -debug last leaves 0x2.
    const Case cases[] = {
        {"", {"-debug"}, true, 0x2},
        {"/opt/game/data.win", {"-debug"}, false, 0},
        {"", {"-game", "x.win", "-debug"}, false, 0},
        {"", {"-debug", "-game", "x.win"}, true, 0x2},
        {"", {"-audiodebug", "-debug"}, true, 0x2},
        {"", {"-debug", "-audiodebug"}, true, 0x12},
        {"/opt/game/data.win", {"-audiodebug"}, false, 0x10},
    };
    for (const Case& c : cases) {
        ResetEverything();
        // Set after the reset and before the parse, so the parser meets the name as already known.
        g_GameFileName = c.known_game;
        Runner_ParseCommandLine(c.tokens);
        EXPECT_EQ(g_CommandLine.debug_mode, c.debug);
        EXPECT_EQ(g_CommandLine.diagnostics_flags, c.flags);
    }
}

TEST_F(CommandLineTest, LaunchArgumentsDropThePrefixAndOneTrailingSlash) {
    struct Case {
        std::string token;
        std::string arguments;
    };
    // The prefix must start the token and match in case. Slashes after the colon go, and just one
    // goes from the end, so "//a//" becomes "a/".
    const Case cases[] = {
        {"zrplayer://level/3/", "level/3"}, {"zrplayer:abc", "abc"},
        {"zrplayer://a//", "a/"},           {"zrplayer:", ""},
        {"xzrplayer:abc", "unchanged"},     {"ZRPLAYER:abc", "unchanged"},
    };
    for (const Case& c : cases) {
        ResetEverything();
        // The marker tells a token that was not recognised from "zrplayer:", which is recognised
        // and stores an empty string.
        g_CommandLine.launch_arguments = "unchanged";
        Runner_ParseCommandLine({c.token});
        EXPECT_EQ(g_CommandLine.launch_arguments, c.arguments) << c.token;
    }
}

TEST_F(CommandLineTest, ValueOptionsAtTheEndReadNothing) {
    Runner_ParseCommandLineText("-profiledump prof.txt 500");
    EXPECT_EQ(g_CommandLine.profile_dump_file, "prof.txt");
    EXPECT_EQ(g_CommandLine.profile_dump_interval, 500);

    // The interval falls back to 0 and does not keep the 500 of the parse before.
    Runner_ParseCommandLineText("-profiledump prof.txt");
    EXPECT_EQ(g_CommandLine.profile_dump_interval, 0);
    EXPECT_EQ(Parameter_Count(), 2);

    Runner_ParseCommandLineText("x -game");
    EXPECT_EQ(g_GameFileName, "");
    EXPECT_EQ(Parameters(), (Tokens{"x", "-game"}));
}

TEST_F(CommandLineTest, ANewParseResetsOnlyThePerRunSwitches) {
    Runner_ParseCommandLine(
        {"-noaudio", "-oldexec", "-inawindow", "-record", "r", "-ext", "-steam", "-trace"});
    // The second parse names none of the earlier options, so whatever is still on has survived it:
    // -steam and -trace do, the other switches checked here go back to their defaults.
    Runner_ParseCommandLine({"-game", "next.win"});
    EXPECT_FALSE(g_CommandLine.audio_off);
    EXPECT_TRUE(g_CodeExecutionOn);
    EXPECT_FALSE(g_CommandLine.in_a_window);
    EXPECT_FALSE(g_CommandLine.record);
    EXPECT_FALSE(g_CommandLine.extension_calls_off);
    EXPECT_TRUE(g_SteamMode);
    EXPECT_TRUE(g_CommandLine.trace);
    EXPECT_EQ(Parameters(), (Tokens{"-game", "next.win"}));

    // An absent text resets the switches but keeps the parameter list.
    g_CommandLine.audio_off = true;
    Runner_ParseCommandLineText(nullptr);
    EXPECT_FALSE(g_CommandLine.audio_off);
    EXPECT_EQ(Parameter_Count(), 2);
}

TEST_F(CommandLineTest, ParameterBuiltinsReadTheList) {
    InitCommandLineFunctions();
    Runner_ParseCommandLine({"/opt/game/rodoro", "-game", "a.win"});
    int32_t count_id = -1;
    int32_t string_id = -1;
    ASSERT_TRUE(Code_Function_Find("parameter_count", &count_id));
    ASSERT_TRUE(Code_Function_Find("parameter_string", &string_id));

    RValue result;
    QbCallBuiltin(nullptr, nullptr, &result, 0, count_id, nullptr);
    EXPECT_EQ(result.real, 3.0);

    // With three tokens, 2 is the last valid index, and 3 and -1 lie on either side of the range.
    // Even there the builtin must return a string, not a null one.
    for (int32_t n : {2, 3, -1}) {
        RValue arg;
        RValue_SetReal(&arg, n);
        RValue* args[] = {&arg};
        QbCallBuiltin(nullptr, nullptr, &result, 1, string_id, args);
        ASSERT_NE(RValue_GetRefString(&result), nullptr);
        EXPECT_EQ(std::string(RValue_GetRefString(&result)), Parameter_String(n));
    }
    RValue_Free(&result);
}

TEST_F(CommandLineTest, ReleaseModeTellsEveryListener) {
    // Static, so that the lambda can use it without a capture and it stays valid after the test
    // body ends. It is cleared because it would keep its contents if the test ran twice in one
    // process.
    static std::vector<bool> heard;
    heard.clear();
    Runner_AddReleaseModeListener([](bool release) { heard.push_back(release); });
    EXPECT_TRUE(Runner_GetReleaseMode());
    Runner_SetReleaseMode(false);
    Runner_SetReleaseMode(true);
    // Exactly two entries: registering a listener does not call it, and each set call reaches it
    // once, in order.
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

} // namespace
