// A bytecode game run through the engine with the script runtime: the
// Runner's hook tables are reset around each test and the game is started on
// the fake clock at one frame a second.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_data.h"
#include "engine/testing/test_harness.h"
#include "tests/support/bytecode_game.h"
#include "tools/zalasm/zalasm.h"

// The id of the one instance these games place in their room.
inline constexpr int32_t kTester = 100001;

// With the collector on, every script's top-level code runs once at load
// without arguments. A script's bytecode that starts with this jumps to its
// "end" label then.
inline const std::string kSkipWithoutArgument = R"(
        push.v arg.0
        call.i @@typeof@@ 1
        push.s "undefined"
        conv.s.v
        set.v.v eq
        bt end
)";

// The source with `marker` replaced by the byte offset of its `label`.
inline std::string WithLabelOffset(std::string source, const char* marker, const char* label) {
    const size_t at = source.find(marker);
    std::string probe = source;
    probe.replace(at, std::strlen(marker), "0");
    zalasm::Program program;
    zalasm::Error error;
    EXPECT_TRUE(zalasm::Assemble(probe, &program, &error)) << zalasm::Describe(error);
    source.replace(at, std::strlen(marker), std::to_string(program.labels[label]));
    return source;
}

class ScriptGameTest : public ::testing::Test {
  protected:
    explicit ScriptGameTest(const char* stem) : data{stem} {}

    void SetUp() override {
        RunnerHooks_Reset();
        g_GameDataHooks = GameDataHooks{};
    }
    void TearDown() override {
        harness.reset();
        RunnerHooks_Reset();
        g_GameDataHooks = GameDataHooks{};
    }

    // Writes the data file and starts the engine on it.
    bool WriteAndStart() {
        data.Write();
        harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{data.file, {}, 1, 1000000});
        return harness->Start();
    }

    BytecodeGame data;
    datapack::GameDescription& game = data.game;
    std::unique_ptr<RunnerHarness> harness;
};
