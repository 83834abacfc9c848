// A game whose code is bytecode, written with the assembler and packed by
// datapack, run in-process through the harness: object events, a script
// call, a builtin call, a string constant and a `with` block run through the
// engine's own loading, binding and event dispatch.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/object/instance.h"
#include "engine/core/object/variable_access.h"
#include "engine/core/object/variables.h"
#include "engine/core/value/ref_array.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/testing/test_harness.h"
#include "tools/datapack/bytecode_entries.h"
#include "tools/datapack/datapack.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kHeroA = 100001, kHeroB = 100002, kBoss = 100003;

// oHero: create sets hp and a name; each step adds scr_add(1, 2) and the
// absolute value of -4.
const char* kHeroCreate = R"(
        push.e 10
        conv.i.v
        pop.v.v self.hp
        push.s "hero"
        conv.s.v
        pop.v.v self.title
)";
const char* kHeroStep = R"(
        push.e 2
        conv.i.v
        push.e 1
        conv.i.v
        call.i scr_add 2
        push.v self.hp
        add.v.v
        push.e -4
        conv.i.v
        call.i abs 1
        add.v.v
        pop.v.v self.hp
)";
const char* kScrAdd = R"(
        push.v arg.0
        push.v arg.1
        add.v.v
        ret.v
)";
// oBoss: with (oHero) bonus = 5 + hp.
const char* kBossCreate = R"(
        push.i 0
        pushenv done
    body:
        push.e 5
        conv.i.v
        push.v self.hp
        add.v.v
        pop.v.v self.bonus
    done:
        popenv body
)";

class BytecodeGameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunnerHooks_Reset();
        g_GameDataHooks = GameDataHooks{};
        file = (fs::temp_directory_path() / ("zr_bytecode_game_" + std::to_string(getpid()) + ".win")).string();
    }
    void TearDown() override {
        harness.reset();
        fs::remove(file);
        RunnerHooks_Reset();
    }

    int32_t Code(const std::string& name, const char* source) {
        game.code.push_back(datapack::CodeEntry{name, {}, 0, 0});
        const int32_t index = int32_t(game.code.size()) - 1;
        std::string error;
        EXPECT_TRUE(datapack::Bytecode_Attach(game, index, source, &error)) << error;
        return index;
    }

    void Write() {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(datapack::Datapack_Write(game, &bytes, &error)) << error;
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    RValue Variable(int32_t id, const char* name) {
        CInstance* i = Instance_FindById(id);
        RValue v;
        RValue_SetUnset(&v);
        if (i != nullptr)
            Variable_GetValue_Direct(i, kVariableIdBase + Variable_InstanceSlotFromName(name), ARRAY_INDEX_NONE, &v);
        return v;
    }

    datapack::GameDescription game;
    std::string file;
    std::unique_ptr<RunnerHarness> harness;
};

TEST_F(BytecodeGameTest, ObjectEventsInBytecodeRunAndLeaveTheirVariables) {
    game.header.game_name = "bytecode";
    game.header.display_name = "Bytecode";
    game.header.config_name = "Default";
    const int32_t add = Code("zal_Script_scr_add", kScrAdd);
    game.scripts.push_back({"scr_add", add});
    game.objects.push_back({"oHero", -1, true, false, 0, false, -1, -1,
                            {{ev_create, 0, Code("zal_Object_oHero_Create_0", kHeroCreate)},
                             {ev_step, 0, Code("zal_Object_oHero_Step_0", kHeroStep)}}});
    game.objects.push_back(
        {"oBoss", -1, true, false, 0, false, -1, -1, {{ev_create, 0, Code("zal_Object_oBoss_Create_0", kBossCreate)}}});
    auto place = [](int32_t object, int32_t id) {
        datapack::RoomInstance i;
        i.object = object;
        i.id = id;
        return i;
    };
    datapack::Room room;
    room.name = "rmStart";
    room.instances = {place(0, kHeroA), place(0, kHeroB), place(1, kBoss)};
    game.rooms = {room};
    Write();

    harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{file, {}, 1, 1000000});
    ASSERT_TRUE(harness->Start());
    ASSERT_EQ(harness->StepFrames(3), 3);
    for (int32_t hero : {kHeroA, kHeroB}) {
        EXPECT_EQ(Variable(hero, "hp").real, 10 + 3 * (3 + 4)) << hero;
        RValue title = Variable(hero, "title");
        ASSERT_EQ(title.Kind(), VALUE_STRING);
        EXPECT_STREQ(RValue_GetRefString(&title), "hero");
        RValue_Free(&title);
        EXPECT_EQ(Variable(hero, "bonus").real, 15) << "the boss's with block ran for every hero";
    }
    EXPECT_EQ(Variable(kBoss, "bonus").Kind(), VALUE_UNSET) << "not for the boss itself";
}

} // namespace
