// A game run past its start-up (oInit has made its controllers and the
// game has gone on; the test is in the spare room, an empty 320 x 180 room) with block and tile grids in
// place, where a test builds its own scene from the game's objects and
// drives the heroine through the engine's keyboard input.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/input/state/input_state.h"
#include "engine/runner/instances/instance_commands.h"
#include "game/link/link_rows.h"
#include "tests/game/support/game_run.h"

namespace game_test {

// Keys of the default bindings.
constexpr int32_t kKeyLeft = 37;
constexpr int32_t kKeyRight = 39;
constexpr int32_t kKeyDown = 40;
constexpr int32_t kKeySpace = 32;

class ActorRun : public LenientGameRun {
  protected:
    void SetUp() override {
        LenientGameRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        harness->StepFrames(2); // oInit's alarm leaves the first room; rmGo's code sends a heroine on
        // The scene is built in the spare room, without the heroine of rmGo.
        Builtin("instance_destroy", {game_manifest::kObject_oChar}, Instance_GlobalSelf());
        Builtin("room_goto", {game_manifest::kRoom_rmSpare}, Instance_GlobalSelf());
        harness->StepFrames(1);
        ASSERT_EQ(g_CurrentRoom, game_manifest::kRoom_rmSpare);
        TestCode code(Instance_GlobalSelf());
        code.global(game_manifest::kVar_block_grid) = Builtin("ds_grid_create", {64, 64});
        code.global(game_manifest::kVar_tile_grid) = Builtin("ds_grid_create", {64, 64});
        ASSERT_TRUE(errors.empty()) << errors.front();
    }

    static CInstance* Make(int32_t object, double x, double y) {
        CInstance* instance = Command_CreateInstance(object, float(x), float(y));
        EXPECT_NE(instance, nullptr);
        return instance;
    }

    // A block of w x h cells with its top-left corner at (x, y), its Create
    // run with those scales (as a placed block's runs).
    static CInstance* Block(double x, double y, double w, double h,
                            int32_t object = game_manifest::kObject_oBlock) {
        CInstance* block = Make(object, -64, -64); // its first Create writes outside the grids
        TestCode code(block);
        code.bvar(game_manifest::kBuiltinVar_x) = x;
        code.bvar(game_manifest::kBuiltinVar_y) = y;
        code.bvar(game_manifest::kBuiltinVar_image_xscale) = w;
        code.bvar(game_manifest::kBuiltinVar_image_yscale) = h;
        zal_Object_oBlock_Create_0(block, block);
        return block;
    }

    static zal::Value Get(CInstance* instance, int32_t builtin_row) {
        TestCode code(instance);
        return code.bvar(builtin_row).get();
    }
    static void Set(CInstance* instance, int32_t builtin_row, const zal::Value& v) {
        TestCode code(instance);
        code.bvar(builtin_row) = v;
    }
    static zal::Value Var(CInstance* instance, int32_t slot) {
        TestCode code(instance);
        return code.var(slot).get();
    }
    static void SetVar(CInstance* instance, int32_t slot, const zal::Value& v) {
        TestCode code(instance);
        code.var(slot) = v;
    }
    static zal::Value Global(int32_t slot) {
        TestCode code(Instance_GlobalSelf());
        return code.global(slot).get();
    }
    static void SetGlobal(int32_t slot, const zal::Value& v) {
        TestCode code(Instance_GlobalSelf());
        code.global(slot) = v;
    }
    static double X(CInstance* i) { return Get(i, game_manifest::kBuiltinVar_x).real(); }
    static double Y(CInstance* i) { return Get(i, game_manifest::kBuiltinVar_y).real(); }

    // Keys go down and up as window messages; the next frame's input update
    // takes them.
    static void Press(std::initializer_list<int32_t> keys) {
        for (int32_t k : keys)
            IO_OnKeyDown(k, false);
    }
    static void Release(std::initializer_list<int32_t> keys) {
        for (int32_t k : keys)
            IO_OnKeyUp(k);
    }
};

} // namespace game_test
