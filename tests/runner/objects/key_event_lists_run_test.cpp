// Keyboard, key press and key release handlers by key code, in a game built
// by the data-file tool: the game presses and releases keys through the
// keyboard builtins, the engine's input layer and step passes deliver them.
// The event object lists of these types end at key code 128, so handlers for
// codes 129 to 255 never run, while the any-key events still see those keys.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_data.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"

namespace {

std::vector<std::string> s_log;
int32_t s_key = 0;
int32_t s_steps = 0;

void Key(const char* builtin, CInstance* self) {
    RValue result = test_support::CallBuiltin(builtin, {RValue::Real(s_key)}, self);
    RValue_Free(&result);
}

struct KeyCase {
    int32_t key;
    bool handlers_run;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << "key " << c.key;
}

class KeyEventListsRunTest : public ::testing::TestWithParam<KeyCase> {
  protected:
    void SetUp() override {
        RunnerHooks_Reset();
        g_GameDataHooks = GameDataHooks{};
        s_log.clear();
        s_steps = 0;
    }
    void TearDown() override {
        g_GameDataHooks = GameDataHooks{};
        RunnerHooks_Reset();
    }
};

TEST_P(KeyEventListsRunTest, HandlersRunOnlyForKeyCodesUpTo128) {
    const KeyCase& c = GetParam();
    s_key = c.key;
    probe_game::Game game("zr_key_lists");
    game.description.header.game_name = "keys";
    auto note = [&game](const std::string& what) {
        return game.Code("zal_" + what, [what](CInstance*) { s_log.push_back(what); });
    };
    // The game presses the key in its first step and lets go in its third.
    const int32_t step = game.Code("zal_step", [](CInstance* self) {
        ++s_steps;
        if (s_steps == 1) Key("keyboard_key_press", self);
        if (s_steps == 3) Key("keyboard_key_release", self);
    });
    game.description.objects.push_back(
        datapack::ObjectWithEvents("oKeys", {{ev_step, ev_step_normal, step},
                                             {ev_keyboard, c.key, note("held")},
                                             {ev_keypress, c.key, note("pressed")},
                                             {ev_keyrelease, c.key, note("released")},
                                             {ev_keypress, vk_anykey, note("any pressed")},
                                             {ev_keyrelease, vk_anykey, note("any released")}}));
    probe_game::PlaceOnOneLayer(&game.description.rooms.emplace_back(), 0);
    game.description.rooms[0].name = "rmKeys";
    game.Write();

    RunnerHarness harness({game.file, {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    ASSERT_EQ(harness.StepFrames(5), 5);
    harness.End();
    const std::vector<std::string> expected =
        c.handlers_run
            ? std::vector<std::string>{"held", "pressed", "any pressed", "held", "released", "any released"}
            : std::vector<std::string>{"any pressed", "any released"};
    EXPECT_EQ(s_log, expected) << "key " << c.key;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyEventListsRunTest,
                         ::testing::Values(KeyCase{65, true}, KeyCase{128, true}, KeyCase{129, false},
                                           KeyCase{200, false}, KeyCase{255, false}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                             return "Key" + std::to_string(info.param.key);
                         });

} // namespace
