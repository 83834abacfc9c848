// The external_ builtins in runs of tool-built games: registered unless
// external calls are off.
#include <gtest/gtest.h>

#include "engine/core/object/script.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/data/data_format.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/compiled_probe_game.h"
#include "tests/support/scoped_hooks.h"

namespace {

// Through a run of a tool-built game: the header's option flag 0x1000
// leaves the external_ builtins out, as Steam mode does; without it they
// are there.
TEST(ExternalCallsRunTest, TheHeadersNoExternalCallsFlagLeavesThemOut) {
    ScopedHooks kept(g_GameDataHooks); // the probe game's link record
    for (const bool flagged : {false, true}) {
        SCOPED_TRACE(flagged ? "flag set" : "flag clear");
        probe_game::Game game("rodoro_external_calls");
        if (flagged) game.description.header.option_flags |= data_format::gen8::kFlagNoExternalCalls;
        datapack::Room room;
        room.name = "rmOnly";
        game.description.rooms.push_back(room);
        game.Write();
        RunnerHarness harness({game.file, {}});
        ASSERT_TRUE(harness.Start());
        int32_t id = -1;
        EXPECT_EQ(Code_Function_Find("external_call", &id), !flagged);
        EXPECT_EQ(Code_Function_Find("external_define", &id), !flagged);
        EXPECT_TRUE(Code_Function_Find("event_user", &id));
        harness.End();
        g_SteamMode = false;
    }
}

} // namespace
