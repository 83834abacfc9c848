/*
 * Checks the text that error reports are built from, the global state left behind by showing one,
 * the dialog's button loop and its stop in a debugger. The fixture swaps the output console and
 * the runner's hooks for recording replacements, and SetEvent fills the event globals that
 * Error_ComposeReport turns into a header. Tests then compare whole reports exactly, or look at
 * the flags, counters and printed text after Error_Show or Error_ShowWithCallStack. An abort
 * outlasts the call that caused it and silences later reports, so TearDown has to clear that state
 * between tests. The last two tests run without the fixture: one ends its own child process, the
 * other checks a plain text function.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/system/stack_trace.h"
#include "engine/core/system/timing.h"
#include "platform/dialog.h"

namespace {

// These rules frame a report. The death test at the end spells the same widths as #{92} and -{92},
// so a new width has to change there too.
const std::string kHashes = std::string(92, '#') + "\n";
const std::string kDashes = std::string(92, '-') + "\n";

// The hook lambdas capture nothing and count into these variables instead; SetUp sets them back to
// zero.
int s_quitPosts = 0;
int s_inputClears = 0;
int s_dialogPreparations = 0;

// Routes the output console into memory, names resources through the
// runner's hooks and restores every global it touches.
class ErrorReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A suppressed dialog still writes its text to standard error and answers Abort, so no
        // test waits for a click.
        platform::Dialog_SetSuppressed(true);
        // The dialog's waits before it shows cost these tests no time.
        Timing_SetCoarseSleeper([](int64_t) { return true; });
        // Both saves must come before the replacements below, since TearDown puts back what they
        // hold.
        m_savedOutput = g_OutputConsole;
        m_savedHooks = g_RunnerHooks;
        g_OutputConsole = &m_output;
        // One index per kind has a name, and the tests use these: object 5, room 3 and timeline 2.
        // A wrong index would show up as <undefined> in the compared text.
        g_RunnerHooks.object_name = [](int32_t i) {
            return i == 5 ? std::string("oChar") : std::string("<undefined>");
        };
        g_RunnerHooks.room_name = [](int32_t i) {
            return i == 3 ? std::string("rm_start") : std::string("<undefined>");
        };
        g_RunnerHooks.timeline_name = [](int32_t i) {
            return i == 2 ? std::string("tlIntro") : std::string("<undefined>");
        };
        // Type 3 is the default event of SetUp; another type that asks for a name, such as 7 in
        // the call stack test, reads as Other Event.
        g_RunnerHooks.event_name = [](int32_t type, int32_t) {
            return type == 3 ? std::string("Step Event") : std::string("Other Event");
        };
        g_RunnerHooks.post_quit = [] { ++s_quitPosts; };
        g_RunnerHooks.clear_input = [] { ++s_inputClears; };
        g_RunnerHooks.prepare_for_dialog = [] { ++s_dialogPreparations; };
        s_quitPosts = s_inputClears = s_dialogPreparations = 0;
        // With this default event a report starts with action number 1 of Step Event for object
        // oChar.
        SetEvent(3, 0, 5, 0);
        // Headless is the default, so tests about the dialog switch it off themselves.
        g_Headless = true;
    }
    void TearDown() override {
        g_OutputConsole = m_savedOutput;
        // Putting the whole struct back also drops hooks that a single test added, such as
        // debugger_show_error or set_clipboard_text.
        g_RunnerHooks = m_savedHooks;
        g_ErrorLocationHook = nullptr;
        g_Headless = g_NoErrorDialogs = g_AbortOnError = g_ErrorsCaptured = g_ErrorOccurred = false;
        g_ExitCode = 0;
        g_NewRoom = kRoomChangeNone;
        g_ShaderName.clear();
        g_ShaderIsFragment = false;
        // If an abort stayed set, the reports of later tests in this process would print nothing.
        Error_ClearAborting();
        Error_SetLastMessage("");
        platform::Dialog_SetSuppressed(false);
        Timing_SetCoarseSleeper(nullptr);
    }
    // The action index counts from zero and the report prints it plus one, so action 2 reads as
    // action number 3. The room is fixed at 3, which the room hook names rm_start.
    static void SetEvent(int32_t type, int32_t subtype, int32_t object, int32_t action) {
        g_EventType = type;
        g_EventSubtype = subtype;
        g_EventObject = object;
        g_EventAction = action;
        g_CurrentRoom = 3;
    }
    std::string Printed() const { return std::string(m_output.Text(), m_output.Length()); }

    TErrStreamConsole m_output;
    tagIConsole* m_savedOutput = nullptr;
    RunnerHooks m_savedHooks;
};

// With no stack frame in scope the report ends at the dashes, without a line that starts with
// "called from".
TEST_F(ErrorReportTest, ObjectEventReportWithEmptyCallStack) {
    EXPECT_EQ(
        Error_ComposeReport("Variable oChar.hp not set", false),
        kHashes +
            "ERROR in\naction number 1\nof Step Event\nfor object oChar:\n\n\nVariable oChar.hp not set\n" +
            kHashes + kDashes);
}

// The scope opened last is listed first, so zal_Script_hurt comes before the object event that was
// entered earlier.
TEST_F(ErrorReportTest, ObjectEventReportListsFramesNewestFirst) {
    // Both frames are declared before the scopes that refer to them, so at the end of the test the
    // scopes are destroyed first.
    StackTraceFrame outer, inner;
    StackTraceScope a(outer, "zal_Object_oChar_Step_0");
    outer.line = 12;
    StackTraceScope b(inner, "zal_Script_hurt");
    // A line of -1 leaves the "(line N)" part out, as the expected text shows for this frame.
    inner.line = -1;
    SetEvent(7, 10, 5, 2);
    EXPECT_EQ(Error_ComposeReport("boom", true),
              kHashes + "FATAL ERROR in\naction number 3\nof Other Event\nfor object oChar:\n\n\nboom\n" +
                  kHashes + kDashes +
                  "called from - zal_Script_hurt\ncalled from - zal_Object_oChar_Step_0 (line 12)\n");
}

// For a timeline event the subtype is the time step and the object field holds the timeline's
// index: 30 and 2 give step 30 of tlIntro.
TEST_F(ErrorReportTest, TimelineReport) {
    SetEvent(kEventTypeTimeline, 30, 2, 1);
    StackTraceFrame frame;
    StackTraceScope s(frame, "zal_Timeline_tlIntro_30");
    frame.line = 4;
    EXPECT_EQ(Error_ComposeReport("bad index", false),
              kHashes + "ERROR in\naction number 2\nat time step30\nof time line tlIntro:\n\n\nbad index\n" +
                  kHashes + kDashes + "called from - zal_Timeline_tlIntro_30 (line 4)\n");
}

// This header already contains the word FATAL, and a fatal report puts another in front of it. The
// room's name comes from g_CurrentRoom, as the object index is -1.
TEST_F(ErrorReportTest, RoomCreationCodeReportSaysFatalTwiceWhenFatal) {
    SetEvent(kEventTypeRoomCreation, 0, -1, 0);
    EXPECT_EQ(Error_ComposeReport("no sprite", true),
              kHashes + "FATAL FATAL ERROR in Room Creation Code for room rm_start\n\n\nno sprite\n\n" +
                  kHashes + kDashes);
    // A null message counts as empty text; the line breaks around it stay.
    EXPECT_EQ(Error_ComposeReport(nullptr, false),
              kHashes + "FATAL ERROR in Room Creation Code for room rm_start\n\n\n\n\n" + kHashes + kDashes);
}

// The shader header takes the place of the usual prefix, so a fatal report has one FATAL here
// where the room creation header has two.
TEST_F(ErrorReportTest, ShaderReportReplacesThePrefix) {
    SetEvent(kEventTypeShader, 0, -1, 0);
    g_ShaderName = "shGlow";
    g_ShaderIsFragment = true;
    EXPECT_EQ(Error_ComposeReport("line 3: syntax", true),
              kHashes +
                  "FATAL ERROR in Fragment Shader compilation\n\nShaderName: shGlow\n\n\nline 3: syntax\n\n" +
                  kHashes + kDashes);
}

TEST_F(ErrorReportTest, InterpretedCodeAddsItsLocation) {
    // With debug info the location line names script, line and source text. The action number also
    // comes from the script's name: _Step_7 gives 7, although the runner's action index 0 would
    // give 1.
    g_ErrorLocationHook = [](ErrorCodeLocation* where) {
        where->has_debug_info = true;
        where->script_name = "zal_Object_oChar_Step_7";
        where->line = 4;
        where->source_line = "hp -= dmg;";
        return true;
    };
    EXPECT_EQ(Error_ComposeReport("m", false),
              kHashes + "ERROR in\naction number 7\nof Step Event\nfor object oChar:\n\n\nm\n" +
                  " at zal_Object_oChar_Step_7 (line 4) - hp -= dmg;\n" + kHashes + kDashes);

    // Without debug info the line has just the code's name, and the action number falls back to
    // the runner's index plus one.
    g_ErrorLocationHook = [](ErrorCodeLocation* where) {
        where->code_name = "Code_Entry_9";
        return true;
    };
    EXPECT_EQ(Error_ComposeReport("m", false),
              kHashes + "ERROR in\naction number 1\nof Step Event\nfor object oChar:\n\n\nm\n" +
                  "at Code_Entry_9\n" + kHashes + kDashes);
}

TEST_F(ErrorReportTest, ActionNumberFromScriptNameTakesTrailingDigitsOnly) {
    struct Case {
        const char* script;
        const char* action_line;
    } cases[] = {
        {"zal_Object_oBoss_Alarm_12", "action number 12\n"},
        {"zal_Object_oBoss_Create", "action number 0\n"},
        {"zal_Script_x_5", "action number 1\n"}, // not an object event: the runner's action index
    };
    // Static, so that the lambda below can read it without a capture.
    static const char* script;
    for (const Case& c : cases) {
        script = c.script;
        g_ErrorLocationHook = [](ErrorCodeLocation* where) {
            where->has_debug_info = true;
            where->script_name = script;
            return true;
        };
        // A search is enough, because the rest of the report changes with the script's name and
        // other tests compare it in full.
        EXPECT_NE(Error_ComposeReport("m", false).find(c.action_line), std::string::npos) << c.script;
    }
}

TEST_F(ErrorReportTest, ShowWithCallStackSetsExitCodeAndPrintsTheErrorLine) {
    Error_ShowWithCallStack("boom", false);
    EXPECT_EQ(g_ExitCode, 1);
    // Composing the report again gives the same text because the event globals have not changed
    // since the call.
    EXPECT_EQ(Printed(), "ERROR!!! :: " + Error_ComposeReport("boom", false) + "\n");
    EXPECT_EQ(Error_LastMessage(), Error_ComposeReport("boom", false));
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_FALSE(Error_IsAborting()) << "a non-fatal report from a headless run goes on";
    EXPECT_EQ(g_NewRoom, kRoomChangeNone);
    EXPECT_EQ(s_dialogPreparations, 0) << "headless runs prepare no dialog";
}

// The first report is fatal and starts the abort: it asks for the relaunch room and posts one
// quit. The two later reports must add neither output nor another quit.
TEST_F(ErrorReportTest, AbortEndsTheRunAndSilencesLaterReports) {
    Error_ShowWithCallStack("first", true);
    EXPECT_TRUE(Error_IsAborting());
    EXPECT_EQ(g_NewRoom, kRoomChangeRelaunch);
    EXPECT_EQ(s_quitPosts, 1);
    std::string after_first = Printed();

    // Cleared so that the check below proves the silenced calls set it again, instead of seeing
    // the value left by the first report.
    g_ExitCode = 0;
    Error_ShowWithCallStack("second", false);
    Error_Show("third", false);
    EXPECT_EQ(Printed(), after_first) << "no output while aborting";
    EXPECT_EQ(s_quitPosts, 1);
    EXPECT_EQ(g_ExitCode, 1) << "the exit code is still set";
    // The last message still belongs to the report that started the abort.
    EXPECT_NE(Error_LastMessage().find("first"), std::string::npos);
}

TEST_F(ErrorReportTest, GameOptionForcesAbort) {
    // The call itself asks for no abort, so the abort can come from this option alone.
    g_AbortOnError = true;
    Error_Show("m", false);
    EXPECT_TRUE(Error_IsAborting());
    EXPECT_EQ(g_NewRoom, kRoomChangeRelaunch);
}

TEST_F(ErrorReportTest, CapturedErrorsPrintNothingButStillRecord) {
    // Capture lasts as long as this object. Error_Show records the message as given, without the
    // header that Error_ShowWithCallStack adds.
    ErrorCaptureScope quiet;
    Error_Show("quiet", false);
    EXPECT_EQ(Printed(), "");
    EXPECT_EQ(Error_LastMessage(), "quiet");
    EXPECT_TRUE(g_ErrorOccurred);
}

// A captured error is the outcome of the evaluation that captures it: it is
// flagged as captured, and neither a dialog nor an abort (asked for or
// forced by the game's options) ends the run.
TEST_F(ErrorReportTest, CapturedErrorsShowNoDialogAndEndNoRun) {
    // Together with the true passed to Error_Show, these settings would lead to a dialog and an
    // abort if nothing captured the error.
    g_Headless = false;
    g_AbortOnError = true;
    // TearDown does not reset this flag, so the test clears it before and after use.
    g_CapturedError = false;
    ::testing::internal::CaptureStderr();
    {
        ErrorCaptureScope quiet;
        Error_Show("quiet", true);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(g_CapturedError);
    g_CapturedError = false;
    // The dialog writes "Code Error" to standard error, so its absence shows that no box came up.
    EXPECT_EQ(err.find("Code Error"), std::string::npos) << "no dialog";
    EXPECT_EQ(s_dialogPreparations, 0);
    EXPECT_EQ(s_inputClears, 0);
    EXPECT_FALSE(Error_IsAborting());
    EXPECT_EQ(g_NewRoom, kRoomChangeNone);
    EXPECT_EQ(s_quitPosts, 0);
}

// The option leaves out the box and nothing before it: the preparation hook and the clearing of
// input still run once, and the error line is printed.
TEST_F(ErrorReportTest, NoErrorsOptionShowsNoDialogButPrints) {
    g_Headless = false;
    g_NoErrorDialogs = true;
    ::testing::internal::CaptureStderr();
    Error_Show("m", false);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Code Error"), std::string::npos) << "no dialog with -noerrors";
    EXPECT_EQ(s_dialogPreparations, 1);
    EXPECT_EQ(s_inputClears, 1);
    EXPECT_EQ(Printed(), "ERROR!!! :: m\n");
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_FALSE(Error_IsAborting());
}

// The error is not fatal, yet the run ends, because a suppressed dialog answers Abort.
TEST_F(ErrorReportTest, DialogThatCannotBlockAnswersAbort) {
    g_Headless = false;
    ::testing::internal::CaptureStderr();
    Error_Show("m", false);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Code Error"), std::string::npos) << "the dialog's text goes to standard error";
    EXPECT_TRUE(Error_IsAborting());
    EXPECT_EQ(Printed(), "ERROR!!! :: m\n");
}

TEST_F(ErrorReportTest, ConnectedDebuggerTakesTheReportAndTheGameGoesOn) {
    static std::string handed;
    // Returning true tells ErrorDialog_Show that the debugger took the report. It then returns
    // false, so the caller does not abort, and the text handed over is already laid out with
    // header and line ends.
    g_RunnerHooks.debugger_show_error = [](const std::string& text) {
        handed = text;
        return true;
    };
    EXPECT_FALSE(ErrorDialog_Show("x", true));
    EXPECT_EQ(handed, ErrorDialog_LayoutText("x"));
}

// The player's buttons, played back one per box shown: Copy and Clear act
// and show the box again; Abort and Ignore end it.
TEST_F(ErrorReportTest, CopyAndClearActThenTheBoxShowsAgain) {
    static std::vector<int> presses;
    static std::vector<std::string> shown, copied;
    g_RunnerHooks.set_clipboard_text = [](const std::string& text) { copied.push_back(text); };
    platform::Dialog_SetAnswerer([](const std::string& text, const std::vector<platform::DialogButton>&) {
        shown.push_back(text);
        // Abort ends the loop if more boxes appear than presses were planned. Without it, front()
        // would be called on an empty vector; with it, the size check below reports the surplus.
        if (presses.empty()) return kErrorDialogAbort;
        const int press = presses.front();
        presses.erase(presses.begin());
        return press;
    });
    const std::string report = ErrorDialog_LayoutText("boom");
    // In the last row the first Copy stores the report, Clear empties the text, the second Copy
    // finds nothing to store and Ignore ends the loop: four boxes, one copied text, no abort.
    const struct {
        std::vector<int> presses;
        bool aborts;
        std::vector<std::string> copied;
    } cases[] = {
        {{kErrorDialogCopy, kErrorDialogIgnore}, false, {report}},
        {{kErrorDialogCopy, kErrorDialogCopy, kErrorDialogAbort}, true, {report, report}},
        {{kErrorDialogClear, kErrorDialogCopy, kErrorDialogAbort}, true, {}}, // nothing left to copy
        {{kErrorDialogCopy, kErrorDialogClear, kErrorDialogCopy, kErrorDialogIgnore}, false, {report}},
    };
    for (const auto& c : cases) {
        presses = c.presses;
        shown.clear();
        copied.clear();
        EXPECT_EQ(ErrorDialog_Show("boom", true), c.aborts);
        EXPECT_EQ(shown.size(), c.presses.size()) << "one box shown for every press";
        EXPECT_EQ(copied, c.copied);
        // The first box is the one compared, since Clear changes the text that later boxes show.
        EXPECT_EQ(shown.front(), report);
    }
    // TearDown does not remove the answerer, and this one refers to variables that belong to this
    // test.
    platform::Dialog_SetAnswerer(nullptr);
}

// With break-on-error on, the dialog first stops in a debugger that traces
// the program; without one (this test's own process) it goes on to the
// dialog. The child runs one dialog under its parent as debugger.
TEST_F(ErrorReportTest, BreakOnErrorStopsInAnAttachedDebuggerBeforeTheDialog) {
    // An untraced process is ended by SIGTRAP's default action, so the call must notice that no
    // debugger is attached and go straight to the dialog.
    ErrorDialog_SetBreakOnError(true);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(ErrorDialog_Show("untraced", true)) << "the suppressed dialog's answer, Abort";
    ::testing::internal::GetCapturedStderr();

    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        ErrorDialog_SetBreakOnError(on);
        // The switch is set before the fork, so the child inherits it.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Exit code 3 tells the parent that tracing was refused, which skips the test instead
            // of failing it.
            if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(3);
            // Gives the parent a known first stop before the dialog starts, so a later SIGTRAP can
            // only come after this point.
            raise(SIGSTOP);
            ErrorDialog_Show("traced", true);
            // Leaves without running the exit handlers and flushing the stdio buffers that the
            // child copied from the test program.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "ptrace is not allowed here";
        ASSERT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP);
        bool trapped = false;
        // Resumes the child until it ends and notes a SIGTRAP on the way. With the switch off
        // there must be none; with it on, the child must still reach exit code 0 afterwards.
        for (;;) {
            ptrace(PTRACE_CONT, child, nullptr, nullptr); // the debugger goes on, dropping the signal
            ASSERT_EQ(waitpid(child, &status, 0), child);
            if (!WIFSTOPPED(status)) break;
            trapped |= WSTOPSIG(status) == SIGTRAP;
        }
        EXPECT_EQ(trapped, on);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the dialog ran after the stop";
    }
    // TearDown leaves this switch alone, so the test turns it off itself.
    ErrorDialog_SetBreakOnError(false);
}

// The statement runs in a child process, so its globals and the redirected output do not reach
// other tests. The $ that closes the pattern leaves no room for "still running", which also checks
// that QbError does not return.
TEST(ErrorRoutineDeathTest, FatalErrorPrintsTheErrorLineThenExitsWithCodeOne) {
    EXPECT_EXIT(
        {
            g_Headless = true;
            platform::Dialog_SetSuppressed(true);
            dup2(STDERR_FILENO, STDOUT_FILENO); // let the matcher see the output console
            QbError("hp is %s", "undefined");
            std::fprintf(stderr, "still running\n");
        },
        ::testing::ExitedWithCode(1),
        "ERROR!!! :: #{92}\nFATAL ERROR in\n(.|\n)*hp is undefined\n#{92}\n-{92}\n\n$");
}

TEST(ErrorDialogLayout, LineEndsTabsAndHeader) {
    // The header precedes even an empty text, as the last case shows.
    const std::string header = "\r\n" + std::string(43, '_') + "\r\n";
    // Both \r\n and \n\r count as one line end, and a single \r or \n becomes \r\n. Three line
    // feeds in a row come out as two breaks.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\tb\r\nc", "a       b\r\nc"},
        {"a\n\rb", "a\r\nb"},
        {"a\rb\nc", "a\r\nb\r\nc"},
        {"a\n\n\nb", "a\r\n\r\nb"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorDialog_LayoutText(c.in), header + c.out) << c.in;

    // A tab becomes seven spaces whatever its column, so 1000 tabs give 7000 characters. A buffer
    // sized at twice the input would be too small.
    std::string tabs(1000, '\t');
    EXPECT_EQ(ErrorDialog_LayoutText(tabs.c_str()), header + std::string(7000, ' '))
        << "a text of tabs grows beyond twice its length";
}

} // namespace
