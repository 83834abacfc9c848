// A game run with the input controller oInput created in the running room,
// and the keyboard and pads driven through the engine's input state: keys
// go in as window messages and become this step's edges at the input
// update; pads are the engine's gamepad slots, their values set as a poll
// sets them (each update makes the last values the previous step's).
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/input/gamepad/gamepad.h"
#include "engine/input/gamepad/gamepad_slots.h"
#include "engine/input/state/input_state.h"
#include "engine/runner/instances/instance_commands.h"
#include "game/link/link_rows.h"
#include "tests/game/support/game_run.h"

namespace game_test {

// The bindings of action a of the input controller `input` as
// "kind,input[,direction]" texts.
inline std::vector<std::string> BindingsOf(CInstance* input, double a) {
    TestCode code(input);
    std::vector<std::string> out;
    zal::Value list =
        code.call(game_manifest::kBuiltin_ds_map_find_value, code.var(game_manifest::kVar_actions),
                  code.call(game_manifest::kBuiltin_string, a));
    const int32_t n = code.call(game_manifest::kBuiltin_ds_list_size, list).i32();
    for (int32_t i = 0; i < n; ++i) {
        zal::Value b = code.call(game_manifest::kBuiltin_ds_list_find_value, list, i);
        std::string text;
        const int32_t m = code.call(game_manifest::kBuiltin_ds_list_size, b).i32();
        for (int32_t j = 0; j < m; ++j) {
            zal::Value e = code.call(game_manifest::kBuiltin_ds_list_find_value, b, j);
            text += (j ? "," : "") + code.call(game_manifest::kBuiltin_string, e).text();
        }
        out.push_back(text);
    }
    return out;
}

class InputRun : public LenientGameRun {
  protected:
    void SetUp() override {
        LenientGameRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (int32_t slot = 0; slot < Gamepad_Count(); ++slot)
            Gamepad_Get(slot)->SetConnected(false);
        // The tests make their own controller: the one the game's start-up
        // made goes, and a frame removes it from the room.
        Instance_DestroyMatching(nullptr, nullptr, game_manifest::kObject_oInput, false);
        harness->StepFrames(1);
        IO_Update(); // the first update takes the engine's state as the pending input
        // What the game's initialisation sets before it creates oInput.
        TestCode code(Instance_GlobalSelf());
        code.global(game_manifest::kVar_game_save_file) = "save.rodoro";
        code.global(game_manifest::kVar_options_save_file) = "options.rodoro";
        code.global(game_manifest::kVar_game_save_map) = code.call(game_manifest::kBuiltin_ds_map_create);
        code.global(game_manifest::kVar_options_save_map) = code.call(game_manifest::kBuiltin_ds_map_create);
        code.global(game_manifest::kVar_present_list) = code.call(game_manifest::kBuiltin_ds_list_create);
        input = MakeInput();
        ASSERT_NE(input, nullptr);
    }

    // A new oInput instance (its create event has run).
    CInstance* MakeInput() {
        return InstanceOf(Builtin("instance_create_depth", {0, 0, 0, game_manifest::kObject_oInput},
                                  Instance_GlobalSelf()));
    }

    // One input update: the keys of `down` go down and those of `up` come
    // up before it.
    static void Keys(std::initializer_list<double> down, std::initializer_list<double> up = {}) {
        for (double k : down)
            IO_OnKeyDown(int32_t(k), false);
        for (double k : up)
            IO_OnKeyUp(int32_t(k));
        IO_Update();
    }

    // Slot `slot` connected with every button up, sticks centred and, with
    // `hats`, that many centred hats (a previous poll included).
    static CGamepad* Pad(int32_t slot, int32_t hats = 0) {
        CGamepad* pad = Gamepad_Get(slot);
        pad->ResizeWithHats(kStandardPadButtons, kStandardPadAxes, hats);
        pad->SetConnected(true);
        Poll(slot);
        Poll(slot);
        return pad;
    }

    // One poll of the slot, in gp_ constants: the buttons listed down, the
    // axes listed at their values (the others centred), the hats as given.
    static void Poll(int32_t slot, std::initializer_list<double> buttons = {},
                     std::initializer_list<std::pair<double, float>> axes = {},
                     std::vector<double> hat_values = {}) {
        float b[kStandardPadButtons] = {};
        float a[kStandardPadAxes] = {};
        for (double gp : buttons)
            b[Gamepad_TranslateButton(slot, int32_t(gp))] = 1;
        for (const auto& [gp, value] : axes) {
            const uint32_t bits = uint32_t(Gamepad_TranslateAxis(slot, int32_t(gp)));
            a[bits & ~kPadNegateAxis] = (bits & kPadNegateAxis) != 0 ? -value : value;
        }
        CGamepad* pad = Gamepad_Get(slot);
        std::vector<int32_t> hats(size_t(pad->HatCount()), 0);
        for (size_t i = 0; i < hats.size() && i < hat_values.size(); ++i)
            hats[i] = int32_t(hat_values[i]);
        pad->UpdateWithHats(b, a, hats.data());
    }

    // input_read(action, mode, extra...) as a number.
    double Read(double action, double mode, std::vector<zal::Value> extra = {}) {
        std::vector<zal::Value> args = {action, mode};
        for (zal::Value& v : extra)
            args.push_back(std::move(v));
        return Call(zal_Script_input_read, input, std::move(args)).real();
    }

    // The oInput events the frame runs around the game's step.
    void BeginStep() { zal_Object_oInput_Step_1(input, input); }
    void EndStep() { zal_Object_oInput_Step_2(input, input); }

    // The bindings of action a as "kind,input[,direction]" texts.
    std::vector<std::string> Bindings(double a) { return BindingsOf(input, a); }

    CInstance* input = nullptr;
};

} // namespace game_test
