// The calling obligations of compiled functions: each pushes its frame and
// puts the head back on every exit, a script starts from the result 0, a
// missing argument is the runtime's error, and an error report names every
// frame from the innermost out.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/system/stack_trace.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"

namespace {

using zal::Value;

std::vector<std::string> g_Reports;
// The frames from the head down, as the script saw them.
std::vector<std::string> g_FramesSeen;

// A script of this test that calls game scripts: npow2 properly, then
// intersect_rect with two of its eight arguments.
ZAL_SCRIPT(zal_Script_test_outer) {
    Value p = s.script(zal_Script_npow2, 5);
    for (const StackTraceFrame* f = g_StackTraceHead; f != nullptr; f = f->previous)
        g_FramesSeen.emplace_back(f->name);
    s.script(zal_Script_intersect_rect, 0, 0);
    return s.ret(p);
}

// A script without a return statement.
ZAL_SCRIPT(zal_Script_test_silent) {}

// An event that calls the script.
ZAL_EVENT(zal_Object_test_Step_0) {
    e.script(zal_Script_test_outer);
}

std::vector<std::string> CalledFromLines(const std::string& report) {
    std::vector<std::string> lines;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("called from - ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

class Frames : public ::testing::Test {
  protected:
    void SetUp() override {
        g_Reports.clear();
        g_FramesSeen.clear();
        m_previous = QbError_SetHandler(
            [](const char* message) { g_Reports.push_back(Error_ComposeReport(message, true)); });
    }
    void TearDown() override { QbError_SetHandler(m_previous); }

  private:
    QbErrorHandler m_previous = nullptr;
};

TEST_F(Frames, NestedCallsLeaveTheHeadAsBeforeAndReportEveryFrame) {
    StackTraceFrame outside{nullptr, "outside", 3};
    g_StackTraceHead = &outside;

    zal_Object_test_Step_0(nullptr, nullptr);

    EXPECT_EQ(g_StackTraceHead, &outside);
    // Inside the script, after npow2 returned: the script's own frame on top.
    EXPECT_EQ(g_FramesSeen,
              (std::vector<std::string>{"zal_Script_test_outer", "zal_Object_test_Step_0", "outside"}));

    // One error per missing argument; the first report lists the four
    // frames, innermost first, the compiled ones with their lines.
    ASSERT_EQ(g_Reports.size(), 6u);
    const std::vector<std::string> lines = CalledFromLines(g_Reports[0]);
    ASSERT_EQ(lines.size(), 4u) << g_Reports[0];
    EXPECT_EQ(lines[0].rfind("called from - zal_Script_intersect_rect (line ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("called from - zal_Script_test_outer (line ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("called from - zal_Object_test_Step_0 (line ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "called from - outside (line 3)");
    EXPECT_NE(g_Reports[0].find("referencing argument index out of range 2"), std::string::npos);
    g_StackTraceHead = nullptr;
}

TEST_F(Frames, AScriptStartsFromZeroAndReturnsWhatItReturns) {
    RValue result;
    RValue_SetString(&result, "stale");
    RValue arg(0.0);
    RValue* args[] = {&arg};
    zal_Script_npow2(nullptr, nullptr, &result, 1, args);
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 1.0);
    // A script that falls off its end: the number 0.
    RValue_SetString(&result, "stale");
    zal_Script_test_silent(nullptr, nullptr, &result, 0, nullptr);
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 0.0);
    EXPECT_TRUE(g_Reports.empty());
    EXPECT_EQ(g_StackTraceHead, nullptr);
}

} // namespace
