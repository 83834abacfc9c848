// The limits of the graphics stacks, through the builtins of a game built by
// the data-file tool, one row per rule:
// - a matrix_stack_push whose single argument is no matrix is reported and
//   keeps the depth it raised, the new top keeping what it held;
// - the render-target stack holds eight levels, the frame's base among
//   them: seven different surfaces nest above it, the eighth is refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/value_array.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/gfx/view/matrix_stack.h"
#include "engine/runner/base/event_numbering.h"
#include "tests/io/support/io_game.h"

namespace {

using io_test::Val;

std::vector<std::string> s_fatal; // QbError messages, recorded instead of ending the run

class StackLimitsRunTest : public io_test::GameRun {
  protected:
    void SetUp() override {
        GameRun::SetUp();
        s_fatal.clear();
        m_previous = QbError_SetHandler([](const char* message) { s_fatal.emplace_back(message); });
    }
    void TearDown() override {
        QbError_SetHandler(m_previous);
        GameRun::TearDown();
    }

    // A 16-element matrix array that translates by (x, 0, 0).
    static RValue Translation(double x) {
        RValue m = Call("matrix_build_identity").v;
        RValue_SetReal(Array_GetWritableElement(&m, 12), x);
        return m;
    }

  private:
    QbErrorHandler m_previous = nullptr;
};

struct Row {
    const char* what;
    std::function<int32_t()> act; // returns what the row counts
    int32_t count;
    const char* message; // the report that must follow ("" none)
};

TEST_F(StackLimitsRunTest, TheStacksKeepTheirStatedLimits) {
    const Row rows[] = {
        {"a push with one argument that is no matrix keeps the raised depth",
         [] {
             Call("matrix_stack_clear");
             Call("matrix_stack_push", {Translation(5)});
             Call("matrix_stack_pop"); // entry 1 now holds the translation
             Call("matrix_stack_push", {N(3)});
             const Val top = Call("matrix_stack_top");
             EXPECT_EQ(top.v.arr->m_Rows[0].m_Items[12].real, 5.0) << "the new top keeps what it held";
             return MatrixStack_Depth();
         },
         1, "matrix_stack_push() - argument must be matrix"},
        {"seven different surfaces nest above the frame's base, the eighth is refused",
         [] {
             int32_t nested = 0;
             for (int32_t i = 0; i < 8; ++i) {
                 const Val surface = Call("surface_create", {N(4), N(4)});
                 nested += Call("surface_set_target", {N(surface.Num())}).Num() > 0 ? 1 : 0;
             }
             while (GR_Surface_StackDepth() > 0)
                 Call("surface_reset_target");
             return nested;
         },
         7, "surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."},
    };
    static const Row* s_rows;
    static std::vector<int32_t> s_counts;
    static std::vector<std::string> s_reports;
    s_rows = rows;
    s_counts.clear();
    s_reports.clear();
    StartWithWatcher({{ev_create, 0, Code([](CInstance*) {
                           for (size_t i = 0; i < 2; ++i) {
                               s_fatal.clear();
                               Error_SetLastMessage("");
                               s_counts.push_back(s_rows[i].act());
                               s_reports.push_back(s_fatal.empty() ? Error_LastMessage() : s_fatal.front());
                           }
                       })}});
    ASSERT_EQ(s_counts.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_EQ(s_counts[i], rows[i].count);
        EXPECT_NE(s_reports[i].find(rows[i].message), std::string::npos) << s_reports[i];
    }
}

} // namespace
