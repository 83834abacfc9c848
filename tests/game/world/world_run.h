// A game run set up as the start-up object leaves it (one screen of 320 x 180,
// no music, a new game's progress, the sound ledger and the present list),
// with helpers to place instances, change rooms, press keys and read the
// game's variables.
#pragma once

#include <initializer_list>
#include <string>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/input/state/input_state.h"
#include "engine/runner/base/event_numbering.h"
#include "game/link/link_rows.h"
#include "tests/game/support/game_run.h"

namespace game_test {

class WorldRun : public LenientGameRun {
  protected:
    void SetUp() override {
        UnregisteredBuiltins(); // asked by a plain engine start, which must come before the run's
        LenientGameRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        IO_Update();
        using namespace game_manifest;
        SetGlobal(kVar_view_width, 320);
        SetGlobal(kVar_view_height, 180);
        SetGlobal(kVar_bgm, -1);
        for (int32_t slot : {kVar_finalboss, kVar_megapresent, kVar_megaslimey, kVar_megawigglis,
                             kVar_megaflowerfluff, kVar_fast, kVar_hi, kVar_can_duck})
            SetGlobal(slot, 0);
        SetGlobal(kVar_char_max_hp, 3);
        SetGlobal(kVar_zevi_font, -1);
        SetGlobal(kVar_played_this_frame, Builtin("ds_map_create", {}));
        SetGlobal(kVar_present_list, Builtin("ds_list_create", {}));
    }

    static zal::Value Global(int32_t slot) {
        TestCode code(Instance_GlobalSelf());
        return code.global(slot).get();
    }
    static void SetGlobal(int32_t slot, const zal::Value& v) {
        TestCode code(Instance_GlobalSelf());
        code.global(slot) = v;
    }
    static zal::Value Var(CInstance* instance, int32_t slot) {
        TestCode code(instance);
        return code.var(slot).get();
    }
    static void SetVar(CInstance* instance, int32_t slot, const zal::Value& v) {
        TestCode code(instance);
        code.var(slot) = v;
    }
    static zal::Value BuiltinVar(CInstance* instance, int32_t row, int32_t index = ARRAY_INDEX_NONE) {
        TestCode code(instance);
        return code.bvar(row, index).get();
    }
    static void SetBuiltinVar(CInstance* instance, int32_t row, const zal::Value& v) {
        TestCode code(instance);
        code.bvar(row) = v;
    }

    // A new instance of the object (its Create has run), or null.
    static CInstance* Make(int32_t object, double x = 0, double y = 0, double depth = 0) {
        return InstanceOf(Builtin("instance_create_depth", {x, y, depth, object}, Instance_GlobalSelf()));
    }
    // The instance id (or object) names a live instance.
    static bool Alive(const zal::Value& id) {
        return Builtin("instance_exists", {id}, Instance_GlobalSelf()).truth();
    }
    static int32_t Count(int32_t object) {
        return Builtin("instance_number", {object}, Instance_GlobalSelf()).i32();
    }
    // Runs one event of the instance as the engine would.
    static void Perform(CInstance* instance, int32_t type, int32_t subtype) {
        TestCode code(instance);
        code.event_perform(type, subtype);
    }

    // A saved game at (x, y) in `room`, as rmGo reads it: the heroine is
    // gone until rmGo makes her there again.
    void SaveAt(int32_t room, double x, double y) {
        Builtin("instance_destroy", {game_manifest::kObject_oChar}, Instance_GlobalSelf());
        SetGlobal(game_manifest::kVar_char_x, x);
        SetGlobal(game_manifest::kVar_char_y, y);
        SetGlobal(game_manifest::kVar_char_room, room);
    }

    // Goes to the room and runs the frame that enters it.
    void Goto(int32_t room) {
        Builtin("room_goto", {room}, Instance_GlobalSelf());
        harness->StepFrames(1);
    }

    // Removes the room's placed actors (everything of the hazard family),
    // for tests of the room and its controllers alone.
    static void ClearActors() {
        Builtin("instance_destroy", {game_manifest::kObject_oHazard}, Instance_GlobalSelf());
    }

    // Keys go down (and up) as window messages; the next frame's input update
    // makes them this step's edges.
    static void Keys(std::initializer_list<int32_t> down, std::initializer_list<int32_t> up = {}) {
        for (int32_t k : down)
            IO_OnKeyDown(k, false);
        for (int32_t k : up)
            IO_OnKeyUp(k);
    }

    // Which of these builtins of the game's table the engine does not
    // register yet (their subsystems land separately), for a test to skip
    // naming them.
    static std::string Unregistered(std::initializer_list<const char*> names) {
        std::string missing;
        for (const char* name : names) {
            for (const std::string& m : UnregisteredBuiltins())
                if (m == name) missing += (missing.empty() ? "" : ", ") + m;
        }
        return missing;
    }

    static double SoundIndex(const char* name) { return Builtin("asset_get_index", {name}).real(); }
    static bool Playing(double sound) { return Builtin("audio_is_playing", {sound}).truth(); }
};

} // namespace game_test
