// A game run past its start-up on the fixed frame time of 16,667 us, with
// helpers to make the bosses' objects, run their events and count what they
// create.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/frame_state.h"
#include "tests/game/actors/actor_run.h"

namespace game_test {

class BossRun : public ActorRun {
  protected:
    static constexpr int64_t kFrameTime = 16667;

    void SetUp() override {
        ActorRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        g_DeltaTime = kFrameTime;
    }

    // A new instance made as game code makes it (its Create has run), or
    // null when it destroyed itself there.
    static CInstance* Spawn(int32_t object, double x = 0, double y = 0, double depth = 0) {
        zal::Value made = Builtin("instance_create_depth", {x, y, depth, object}, Instance_GlobalSelf());
        return Alive(made) ? InstanceOf(made) : nullptr;
    }
    // The heroine at (x, y), alive, with 3 hit points.
    void AddPlayer(double x, double y) {
        player = Spawn(game_manifest::kObject_oChar, x, y);
        ASSERT_NE(player, nullptr);
        SetVar(player, game_manifest::kVar_hp, 3);
    }
    static bool Alive(const zal::Value& id) {
        return Builtin("instance_exists", {id}, Instance_GlobalSelf()).truth();
    }
    static int32_t Count(int32_t object) {
        return Builtin("instance_number", {object}, Instance_GlobalSelf()).i32();
    }
    // The active instances of the object and its descendants.
    static std::vector<CInstance*> Instances(int32_t object) {
        TestCode code(Instance_GlobalSelf());
        std::vector<CInstance*> out;
        for (CInstance* i : code.with(object))
            out.push_back(i);
        return out;
    }
    static double Alarm(CInstance* instance, int32_t n) {
        TestCode code(instance);
        return code.bvar(game_manifest::kBuiltinVar_alarm, n).get().real();
    }
    static void SetAlarm(CInstance* instance, int32_t n, double steps) {
        TestCode code(instance);
        code.bvar(game_manifest::kBuiltinVar_alarm, n) = steps;
    }

    static void Perform(CInstance* instance, int32_t type, int32_t subtype) {
        TestCode code(instance);
        code.event_perform(type, subtype);
    }
    static void BeginStep(CInstance* instance) { Perform(instance, ev_step, ev_step_begin); }
    static void Step(CInstance* instance) { Perform(instance, ev_step, ev_step_normal); }
    static void UserEvent(CInstance* instance, int32_t n) { Perform(instance, ev_other, ev_user0 + n); }

    static bool Playing(double sound) { return Builtin("audio_is_playing", {sound}).truth(); }

    CInstance* player = nullptr;
};

} // namespace game_test
