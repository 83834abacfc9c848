// The game on its data file with the dialogue's helpers: instances placed in
// the running room, expressions evaluated on a speaker, and the messages the
// dialogue reports through show_error.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/runner/instances/instance_commands.h"
#include "game/link/link_rows.h"
#include "tests/game/support/game_run.h"

namespace dialogue_test {

class DialogueRun : public game_test::LenientGameRun {
  protected:
    void SetUp() override {
        LenientGameRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Error_SetLastMessage("");
        speaker = Place(game_manifest::kObject_oBounds, 0, 0);
    }

    CInstance* Place(int32_t object, float x, float y) {
        CInstance* instance = Command_CreateInstance(object, x, y);
        EXPECT_NE(instance, nullptr);
        return instance;
    }
    // An instance that answers to the object's index without running any of
    // its events (a stand-in for an object whose events are not the test's).
    CInstance* StandIn(int32_t object, float x, float y) {
        CInstance* instance = Place(game_manifest::kObject_oBounds, x, y);
        Command_ChangeInstance(instance, object, false);
        return instance;
    }
    zal::Value Eval(const std::string& expression) {
        return Call(zal_Script_expression_process, speaker, {expression});
    }
    // The message of the last report shown through show_error since the
    // previous call ("" for none). The run goes on as if the report had not
    // ended it, so the next case may report again.
    std::string TakeReport() {
        std::string report = Error_LastMessage();
        Error_SetLastMessage("");
        if (Error_IsAborting()) {
            Error_ClearAborting();
            g_NewRoom = -1;
        }
        return report;
    }
    // A variable of an instance, by name.
    zal::Value Get(CInstance* instance, const char* name) {
        return Builtin("variable_instance_get", {static_cast<double>(instance->id), name});
    }
    void Set(CInstance* instance, const char* name, const zal::Value& value) {
        Builtin("variable_instance_set", {static_cast<double>(instance->id), name, value});
    }

    CInstance* speaker = nullptr;
};

} // namespace dialogue_test
