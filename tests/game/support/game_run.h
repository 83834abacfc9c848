// The game on the data file the build makes from content/, run in-process by
// the engine's harness with the compiled game's link record installed, as
// the executable runs it.
//
// GameRun starts it exactly so. The engine refuses to load a game that
// calls a builtin it does not register, and ends the process; so GameRun
// first asks a plain engine start on the same file which of the game's
// builtin names are unregistered, and skips the test naming them instead of
// starting (the engine's other subsystems register them as they land).
//
// LenientGameRun starts it the same way except that only the builtin rows
// the engine registers are handed over, and the engine binds those by name
// before the first room's code runs; a builtin the engine does not register
// yet leaves its row at -1 (a call through it is the runtime's error)
// instead of refusing the game. Everything else (variables, code rows,
// events, scripts by index) is the engine's own binding. The first room's
// start-up controller runs as in the game.
//
// Both record runtime errors in `errors` instead of ending the process.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object/runtime_services.h"
#include "engine/core/system/qb_error.h"
#include "engine/testing/test_harness.h"
#include "game/link/zal.h"

namespace game_test {

// build/bin/data.win.
std::string DataFile();

// How often `part` stands in `text` (the lines a console printed, say).
size_t Count(const std::string& text, const std::string& part);

// The names of the game's builtin table that the engine registers under no
// id, in table order (asked once per process).
const std::vector<std::string>& UnregisteredBuiltins();

class RunBase : public ::testing::Test {
  protected:
    void TearDown() override;
    // Gives the run a save area of its own: a fresh folder named by
    // XDG_DATA_HOME until the test ends.
    void IsolateSaveArea();
    // Records runtime errors from here on.
    void CatchErrors();
    // The path of a file of the save area.
    static std::string SaveFile(const std::string& name);

    // Calls a script with self and other `self` and returns its result.
    static zal::Value Call(CompiledScriptFn fn, CInstance* self, std::vector<zal::Value> args);
    // The instance a builtin answered: an instance value (what the creation
    // builtins answer while the collector is on) or an id; null for noone or
    // an instance that is gone.
    static CInstance* InstanceOf(const zal::Value& answer);
    // Calls the engine's builtin of that name (one the game calls directly,
    // for instance) with self and other `self`.
    static zal::Value Builtin(const char* name, std::vector<zal::Value> args, CInstance* self = nullptr);
    // Draws into a new w x h surface cleared to the colour at alpha 1 and
    // returns its pixels, RGBA rows from the top; the surface is freed.
    static std::vector<uint8_t> Picture(int32_t w, int32_t h, double clear,
                                        const std::function<void()>& draw);

    std::unique_ptr<RunnerHarness> harness;
    static inline std::vector<std::string> errors;

  private:
    QbErrorHandler m_previous = nullptr;
    bool m_catching = false;
    std::string m_scratch;
    std::string m_oldXdg;
    bool m_hadXdg = false;
};

class GameRun : public RunBase {
  protected:
    void SetUp() override;
};

class LenientGameRun : public RunBase {
  protected:
    void SetUp() override;
};

// A context for a test's own calls through the game's rows.
class TestCode : public zal::Code {
  public:
    explicit TestCode(CInstance* self) : zal::Code("test", self, self) {}
};

} // namespace game_test
