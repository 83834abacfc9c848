// The game on the data file the build makes from content/, run in-process by
// the engine's harness.
//
// GameRun starts it as the executable does, with the compiled game's link
// record installed. The engine refuses to load a game that calls a builtin
// it does not register, and ends the process; so GameRun first asks a plain
// engine start on the same file which of the game's builtin names are
// unregistered, and fails the test naming them instead of starting.
//
// EngineRun starts the engine on the same file without the game's code and
// binds the rows of the game's link tables with the engine's own binding by
// name. Scripts called directly then run against the real engine (its
// builtins, instances and variables); a row whose builtin is unregistered
// binds to -1, and a call through it is the runtime's error.
//
// Both record runtime errors in `errors` instead of ending the process.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/object/runtime_services.h"
#include "engine/core/system/qb_error.h"
#include "engine/runner/testing/test_harness.h"
#include "game/link/zal.h"

namespace game_test {

// build/bin/data.win.
std::string DataFile();

// The names of the game's builtin table that the engine registers under no
// id, in table order (asked once per process).
const std::vector<std::string>& UnregisteredBuiltins();

class RunBase : public ::testing::Test {
  protected:
    void TearDown() override;
    // Records runtime errors from here on.
    void CatchErrors();

    // Calls a script with self and other `self` and returns its result.
    static zal::Value Call(CompiledScriptFn fn, CInstance* self, std::vector<zal::Value> args);
    // Calls the engine's builtin of that name (one the game calls directly,
    // for instance) with self and other `self`.
    static zal::Value Builtin(const char* name, std::vector<zal::Value> args, CInstance* self = nullptr);

    std::unique_ptr<RunnerHarness> harness;
    static inline std::vector<std::string> errors;

  private:
    QbErrorHandler m_previous = nullptr;
    bool m_catching = false;
};

class GameRun : public RunBase {
  protected:
    void SetUp() override;
};

class EngineRun : public RunBase {
  protected:
    void SetUp() override;
    CompiledGameLink record{};
};

// A context for a test's own calls through the game's rows.
class TestCode : public zal::Code {
  public:
    explicit TestCode(CInstance* self) : zal::Code("test", self, self) {}
};

} // namespace game_test
