/*
 * Checks that objects and timelines written to a data file come back with their parents, flags,
 * merged handlers and code, and that broken input is refused with a telling error. Each test edits
 * the fixture's game description, loads it, and reads the global object and timeline tables. The
 * fixture installs a compiled link with four code rows before any load, because handlers get their
 * code entries through it, and frees the global tables afterwards.
 */
#include <gtest/gtest.h>

#include "tests/runner/support/event_test_world.h"
#include "tests/runner/support/game_data_fixture.h"

namespace {

namespace df = data_format;

// Reads objects and timelines written by the data-file tool.
class ObjectLoaderTest : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        game = MinimalGame();
        for (int i = 0; i < 4; ++i)
            game.code.push_back(datapack::CodeEntry{"code" + std::to_string(i), {}, 0, 0});
        // The compiled game: its code rows give handlers their code entries.
        link.function_count = 4;
        // The link points into this fixture's own array, so TearDown has to clear it before the
        // fixture goes away.
        link.code_table = rows;
        Code_SetCompiledLink(&link);
    }
    void TearDown() override {
        Code_SetCompiledLink(nullptr);
        Object_Free();
        Object_FreeEventLists();
        TimeLine_Free();
        GameDataTest::TearDown();
    }

    // oBase(0) <- oMiddle(1) <- oLeaf(2): three levels.
    void AddChain() {
        datapack::Object base, middle, leaf;
        base.name = "oBase";
        // Each event is type, subtype and code index: a collision with object 1 runs code 3. Every
        // code index is used once in the chain, so a result names its handler.
        base.events = {{ev_step, ev_step_normal, 0}, {ev_collision, 1, 3}};
        middle.name = "oMiddle";
        middle.parent = 0;
        middle.depth = -7;
        middle.solid = true;
        middle.events = {{ev_create, 0, 1}, {ev_keyboard, 200, 2}};
        leaf.name = "oLeaf";
        leaf.parent = 1;
        leaf.visible = false;
        game.objects = {base, middle, leaf};
    }

    events_test::ScopedEventsInstall install;
    datapack::GameDescription game;
    CompiledCodeEntry rows[4] = {};
    CompiledGameLink link{};
};

// Returns the handler's code index, -1 for a handler without code, or -2 for no handler at all.
// The definer is written only when a handler is found; otherwise it keeps its old value.
int32_t CodeOf(int32_t object, int32_t type, int32_t subtype, int32_t* definer = nullptr) {
    const EventHandler* handler = Object_Get(object)->GetEvent(type, subtype);
    if (handler == nullptr) return -2;
    if (definer != nullptr) *definer = handler->object_index;
    return handler->event.code != nullptr ? handler->event.code->index : -1;
}

TEST_F(ObjectLoaderTest, ThreeLevelParentChainLoadsWithMergedTables) {
    AddChain();
    std::string error;
    ASSERT_TRUE(Load(game, &error)) << error;
    ASSERT_EQ(g_ObjectCount, 3);
    EXPECT_EQ(Object_Find("oLeaf"), 2);
    EXPECT_EQ(Object_Get(2)->parent, Object_Get(1));
    EXPECT_EQ(Object_Get(1)->parent, Object_Get(0));
    EXPECT_EQ(Object_Get(1)->depth, -7);
    // Limits the comparison to these four flags, so bits set while objects are prepared, such as
    // kObjectInCollisionPair, do not disturb it.
    const uint32_t loaded_flags =
        kObjectSolid | kObjectVisible | kObjectPersistent | kObjectCollisionsEnabled;
    EXPECT_EQ(Object_Get(1)->flags & loaded_flags, kObjectVisible | kObjectSolid | kObjectCollisionsEnabled);
    // The leaf's parent is solid but the leaf is not: flags, unlike handlers, are not inherited.
    EXPECT_EQ(Object_Get(2)->flags & loaded_flags, kObjectCollisionsEnabled);

    int32_t definer = -1;
    EXPECT_EQ(CodeOf(2, ev_step, 0, &definer), 0);
    EXPECT_EQ(definer, 0);
    EXPECT_EQ(CodeOf(2, ev_create, 0, &definer), 1);
    EXPECT_EQ(definer, 1);
    EXPECT_EQ(CodeOf(2, ev_keyboard, 200), 2);
    EXPECT_EQ(CodeOf(0, ev_collision, 2), 3) << "the handler for oMiddle widened to its child";
    // Handlers pass down only: oMiddle's create event does not reach its parent.
    EXPECT_EQ(CodeOf(0, ev_create, 0), -2);
}

TEST_F(ObjectLoaderTest, AnEventListedTwiceKeepsItsLastHandler) {
    AddChain();
    // The chain already gives oBase code 0 for this event, so the result 2 shows that the later
    // entry replaced it.
    game.objects[0].events.push_back({ev_step, ev_step_normal, 2});
    std::string error;
    ASSERT_TRUE(Load(game, &error)) << error;
    EXPECT_EQ(CodeOf(0, ev_step, 0), 2); // the first handler is released (the sanitizer build checks)
}

TEST_F(ObjectLoaderTest, CyclicParentChainIsRefused) {
    AddChain();
    // Closes the chain into a loop: 0 to 2 to 1 and back to 0. A refused load must leave no object
    // behind.
    game.objects[0].parent = 2;
    std::string error;
    EXPECT_FALSE(Load(game, &error));
    EXPECT_NE(error.find("cyclic parent chain"), std::string::npos) << error;
    EXPECT_FALSE(Object_Exists(0));
}

TEST_F(ObjectLoaderTest, RecordOutsideTheFileIsRefused) {
    AddChain();
    file = WriteGame(game);
    const uint32_t objt = FindChunk(file, df::kTagOBJT);
    ASSERT_NE(objt, 0u);
    DataImage image{file.data(), file.size()};
    // Patches the written bytes, not the description: the new offset lies far past the end of this
    // small file, and the loader must notice before reading there.
    image.PutU32(objt + 8, 0xFFFFFF00u); // object 1's record
    std::string error;
    EXPECT_FALSE(LoadBytes(&error));
    EXPECT_NE(error.find("object record"), std::string::npos) << error;
}

TEST_F(ObjectLoaderTest, TimelinesRoundTrip) {
    // Each moment is a time and a code index; -1 stands for no code. Such a moment still loads
    // with an event, whose code is null.
    game.timelines.push_back({"tlIntro", {{0, 1}, {10, 2}, {20, -1}}});
    game.timelines.push_back({"tlOther", {}});
    std::string error;
    ASSERT_TRUE(Load(game, &error)) << error;
    ASSERT_EQ(TimeLine_Number(), 2);
    EXPECT_EQ(TimeLine_Find("tlOther"), 1);
    const CTimeLine* intro = TimeLine_Get(0);
    ASSERT_NE(intro, nullptr);
    ASSERT_EQ(intro->MomentCount(), 3);
    EXPECT_EQ(intro->MomentTime(1), 10);
    EXPECT_EQ(intro->MomentCode(1)->event->code->index, 2);
    EXPECT_EQ(intro->MomentCode(2)->event->code, nullptr);

    // Time 5 after time 10 is refused by the writer itself, so no bytes reach the loader.
    game.timelines[0].moments = {{10, 1}, {5, 2}};
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(datapack::Datapack_Write(game, &bytes, &error));
    EXPECT_NE(error.find("out of time order"), std::string::npos) << error;
}

} // namespace
