// Shared helpers of the data-structure tests: fresh handle tables, captured
// console lines, fatal errors and error reports, and value builders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/system/random.h"
#include "engine/core/value/rvalue.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_services.h"
#include "engine/ds/ds_value.h"
#include "tests/support/console_recorder.h"

// Every test starts with empty tables, the default tolerance, checks on, a
// seeded generator, and with console text and fatal errors recorded instead
// of shown.
class DsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetTables();
        g_DsEpsilon = kDsEpsilonDefault;
        g_RuntimeChecks = 1;
        g_Headless = true;
        Random_Seed(0);
        m_recorder.emplace();
    }

    void TearDown() override {
        ResetTables();
        m_recorder.reset();
    }

    static void ResetTables() {
        DS_FreeAll();
        g_DsMaps = {};
        g_DsLists = {};
        g_DsStacks = {};
        g_DsQueues = {};
        g_DsGrids = {};
        g_DsPriorities = {};
    }

    static std::vector<std::string>& Fatal() { return ConsoleRecorder::Fatal(); }

    std::string OutputText() const { return m_recorder->Output(); }
    std::string DebugText() const { return m_recorder->Debug(); }

  private:
    std::optional<ConsoleRecorder> m_recorder;
};

// A value that releases itself: test code builds values without leaks.
class Val {
  public:
    Val() = default;
    explicit Val(double d) { RValue_SetReal(&v, d); }
    Val(const Val& other) : v(other.v) {}
    explicit Val(const RValue& r) : v(r) {}
    Val& operator=(const Val& other) {
        v = other.v;
        return *this;
    }
    ~Val() { RValue_Free(&v); }

    static Val Num(double d) { return Val(d); }
    static Val Str(const char* text) {
        Val out;
        RValue_SetString(&out.v, text);
        return out;
    }
    static Val I32(int32_t n) { return Val(RValue::Int32(n)); }
    static Val I64(int64_t n) { return Val(RValue::Int64(n)); }
    static Val Bool(bool b) { return Val(RValue::Bool(b)); }
    static Val Undef() { return Val(); }
    static Val Kind(uint32_t kind, int64_t payload = 0) {
        Val out;
        out.v.v64 = payload;
        out.v.kind = kind;
        return out;
    }

    const RValue& operator*() const { return v; }

    RValue v;
};

// The text of a string value, "<kind N>" for other kinds, the number for numbers.
inline std::string Show(const RValue& r) {
    switch (r.Kind()) {
    case VALUE_STRING:
        return std::string("'") + RValue_TextOrEmpty(r) + "'";
    case VALUE_REAL:
        return std::to_string(r.real);
    case VALUE_INT32:
        return "i32:" + std::to_string(r.v32);
    case VALUE_INT64:
        return "i64:" + std::to_string(r.v64);
    default:
        return "<kind " + std::to_string(r.Kind()) + ">";
    }
}
