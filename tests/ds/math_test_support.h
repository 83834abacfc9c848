// Calling the math, random, string and array builtins by name through the
// builtin table, with values that release themselves.
#pragma once

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/builtins/builtins.h"
#include "engine/core/memory/code_memory.h"
#include "engine/core/object/script.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/ref_string.h"
#include "engine/core/value/value_text.h"
#include "engine/ds/array_builtins.h"
#include "engine/ds/math_builtins.h"
#include "engine/ds/random_builtins.h"
#include "engine/ds/string_builtins.h"
#include "platform/dialog.h"

// An RValue that owns its payload.
struct Value {
    RValue v;

    Value() = default;
    Value(double d) : v(d) {}
    Value(int d) : v(static_cast<double>(d)) {}
    Value(const char* text) { RValue_SetString(&v, text); }
    Value(const std::string& text) { RValue_SetString(&v, text.c_str()); }
    explicit Value(const RValue& raw) : v(raw) {}
    Value(const Value& other) : v(other.v) {}
    Value& operator=(const Value& other) {
        v = other.v;
        return *this;
    }
    ~Value() { RValue_Free(&v); }

    static Value Int32(int32_t n) { return Value(RValue::Int32(n)); }
    static Value Int64(int64_t n) { return Value(RValue::Int64(n)); }
    static Value Bool(bool b) { return Value(RValue::Bool(b)); }
    static Value Undefined() { return Value(); }
    // A string whose text is a malloc block of exactly its bytes plus the
    // terminator, so that AddressSanitizer sees any read past the end.
    static Value Exact(const std::string& bytes) {
        char* block = static_cast<char*>(std::malloc(bytes.size() + 1));
        std::memcpy(block, bytes.data(), bytes.size());
        block[bytes.size()] = '\0';
        Value out;
        out.v.str = RefString_Adopt(block, static_cast<int32_t>(bytes.size()));
        out.v.flags = 0;
        out.v.kind = VALUE_STRING;
        return out;
    }

    uint32_t Kind() const { return v.Kind(); }
    double Number() const { return v.real; }
    std::string Text() const {
        const char* t = RValue_GetRefString(&v);
        return t ? t : "";
    }
};

class BuiltinTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        InitMathFunctions();
        InitRandomFunctions();
        InitStringFunctions();
        InitArrayFunctions();
    }

    void SetUp() override {
        s_errors.clear();
        m_previous = QbError_SetHandler(Record);
        m_headless = g_Headless;
        g_Headless = true;
        platform::Dialog_SetSuppressed(true);
        g_ErrorOccurred = false;
        Error_SetLastMessage("");
        // Reports are read back from the error state, not printed.
        m_output = g_OutputConsole;
        g_OutputConsole = &m_quiet;
    }

    void TearDown() override {
        QbError_SetHandler(m_previous);
        g_OutputConsole = m_output;
        g_Headless = m_headless;
        platform::Dialog_SetSuppressed(false);
        Code_ScratchReset();
    }

    // Calls the builtin of that name with copies of the arguments.
    static Value Call(const char* name, std::initializer_list<Value> arguments = {}) {
        return CallWith(name, std::vector<Value>(arguments));
    }

    static Value CallWith(const char* name, const std::vector<Value>& arguments) {
        int32_t id = kFunctionIdNone;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        // RValue has no destructor: reserve, so growth never drops copies.
        std::vector<RValue> values;
        values.reserve(arguments.size());
        for (const Value& a : arguments)
            values.push_back(a.v);
        std::vector<RValue*> pointers;
        for (RValue& a : values)
            pointers.push_back(&a);
        Value result;
        QbCallBuiltin(nullptr, nullptr, &result.v, static_cast<int>(values.size()), id, pointers.data());
        for (RValue& a : values)
            RValue_Free(&a);
        return result;
    }

    // Fatal messages (QbError) since SetUp, and the last non-fatal report.
    static const std::vector<std::string>& Errors() { return s_errors; }
    static bool Reported(const char* text) { return Error_LastMessage().find(text) != std::string::npos; }

  private:
    static void Record(const char* message) { s_errors.emplace_back(message); }
    static inline std::vector<std::string> s_errors;
    QbErrorHandler m_previous = nullptr;
    bool m_headless = false;
    DummyConsole m_quiet;
    tagIConsole* m_output = nullptr;
};
