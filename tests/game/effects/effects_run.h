// The game on its data file with an instance that shows a 16 x 16 sprite
// (origin at its centre) and the scratch cache initialised.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/runner/instances/instance_commands.h"
#include "game/link/link_rows.h"
#include "tests/game/support/game_run.h"

namespace effects_test {

// Gives each test one actor to draw with. SetUp creates it, and Show and Place then change it
// through its builtin variables, so both need SetUp to have run to its end. Pixel reads the
// pictures that result.
class EffectsRun : public game_test::LenientGameRun {
  protected:
    void SetUp() override {
        LenientGameRun::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that call, so it is checked
        // again before the engine is used.
        if (IsSkipped() || HasFatalFailure()) return;
        game_test::TestCode code(Instance_GlobalSelf());
        heart = code.call(game_manifest::kBuiltin_asset_get_index, "sHeartPresent");
        ASSERT_GE(heart.real(), 0);
        actor = Command_CreateInstance(game_manifest::kObject_oBounds, 0, 0);
        ASSERT_NE(actor, nullptr);
        Show(heart);
        Call(zal_Script_init_outline, actor, {});
    }
    void Show(const zal::Value& sprite) {
        game_test::TestCode code(actor);
        code.bvar(game_manifest::kBuiltinVar_sprite_index) = sprite;
        code.bvar(game_manifest::kBuiltinVar_image_index) = 0;
    }
    // Angle, blend and alpha are left as they were, so a test that changes them must restore them
    // itself.
    void Place(double x, double y, double xscale = 1, double yscale = 1) {
        game_test::TestCode code(actor);
        code.bvar(game_manifest::kBuiltinVar_x) = x;
        code.bvar(game_manifest::kBuiltinVar_y) = y;
        code.bvar(game_manifest::kBuiltinVar_image_xscale) = xscale;
        code.bvar(game_manifest::kBuiltinVar_image_yscale) = yscale;
    }
    static const uint8_t* Pixel(const std::vector<uint8_t>& rgba, int32_t w, int32_t x, int32_t y) {
        // Four bytes per pixel, rows from the top: with w = 32, (10, 12) starts at byte (12 * 32 +
        // 10) * 4 = 1576. The coordinates are not checked.
        return &rgba[(static_cast<size_t>(y) * w + x) * 4];
    }

    zal::Value heart;
    CInstance* actor = nullptr;
};

} // namespace effects_test
