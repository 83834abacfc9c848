// Fixture of the data-structure builtin tests: the builtins registered once,
// calls by name through the builtin caller (so registered argument counts
// are checked as in a game), and the console text and error reports that
// appeared since the last look.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/script.h"
#include "engine/ds/ds_builtins.h"
#include "tests/ds/ds_test_support.h"

class DsBuiltinTest : public DsTest {
  protected:
    static void SetUpTestSuite() { InitDSFunctions(); }

    void SetUp() override {
        DsTest::SetUp();
        DsGrid_SelectAccessors(true);
        m_seen = 0;
    }

    void TearDown() override {
        DS_SetRuntimeChecks(true);
        DsTest::TearDown();
    }

  public:
    // Calls the builtin of that name as compiled code does: the result
    // starts undefined.
    static Val Call(const char* name, std::initializer_list<Val> args) {
        int32_t id = kFunctionIdNone;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        std::vector<RValue*> pointers;
        for (const Val& arg : args)
            pointers.push_back(const_cast<RValue*>(&arg.v));
        Val result;
        QbCallBuiltin(nullptr, nullptr, &result.v, static_cast<int>(pointers.size()), id, pointers.data());
        return result;
    }

    static double Number(const char* name, std::initializer_list<Val> args) {
        Val result = Call(name, args);
        EXPECT_EQ(result.v.Kind(), VALUE_REAL) << name << " gave " << Show(*result);
        return result.v.real;
    }

  protected:
    // Output console text since the previous call.
    std::string NewOutput() {
        std::string all = OutputText();
        std::string fresh = all.substr(m_seen);
        m_seen = all.size();
        return fresh;
    }

    static int Count(const std::string& text, const char* what) {
        int count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++count;
        return count;
    }

    // Missing-structure reports since the previous look at the output.
    int MissingReports() { return Count(NewOutput(), kDsMissingMessage); }

    static bool Exists(int32_t id, int32_t type) { return DS_Exists(id, type); }

  private:
    size_t m_seen = 0;
};
