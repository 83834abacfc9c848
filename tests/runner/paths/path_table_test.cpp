/*
 * Tests the table that holds paths by slot, and the PATH chunk loader that fills it. The table
 * tests start from Path_Init and go through adding, deleting, finding, copying and the installed
 * hooks. The chunk tests write a game description to bytes, load it with Path_LoadChunk registered
 * for the tag, and inspect the table; the damage tests overwrite single words in those bytes
 * first. Table, hooks and loader are global, so the fixtures and tests put them back.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/object/path_hooks.h"
#include "engine/core/system/error_report.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/motion/motion_commands_game.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/paths/path_loader.h"
#include "engine/runner/resources/resource_libraries.h"
#include "tests/runner/support/game_data_fixture.h"

namespace {

// The table outlives a single test, so it is set up and emptied around each one to make slot
// numbers start at 0.
class PathTable : public ::testing::Test {
  protected:
    void SetUp() override { Path_Init(); }
    void TearDown() override { Path_FreeAll(); }
};

TEST_F(PathTable, AddedPathsAreNamedBySlotAndStartEmpty) {
    EXPECT_EQ(Path_Add(), 0);
    EXPECT_EQ(Path_Add(), 1);
    EXPECT_STREQ(Path_Name(1), "__newpath1");
    const CPath* p = Path_Data(1);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->GetClosed());
    EXPECT_EQ(p->GetKind(), 0);
    EXPECT_EQ(p->GetPrecision(), 4);
    EXPECT_EQ(p->GetLength(), 0.0f);
    EXPECT_EQ(Path_Number(), 2);
}

// A deleted slot answers just like an index out of range, which is why 0 is checked beside -1 and
// 2. Later paths keep their index, unlike timelines, which move down.
TEST_F(PathTable, DeletedSlotsStayEmpty) {
    Path_Add();
    Path_Add();
    EXPECT_TRUE(Path_Delete(0));
    EXPECT_FALSE(Path_Delete(0));
    for (int32_t index : {-1, 0, 2}) {
        EXPECT_FALSE(Path_Delete(index)) << index;
        EXPECT_FALSE(Path_Exists(index)) << index;
        EXPECT_EQ(Path_Data(index), nullptr) << index;
        EXPECT_STREQ(Path_Name(index), "<undefined>") << index;
    }
    // The slot is not reused.
    EXPECT_EQ(Path_Add(), 2);
    EXPECT_EQ(Path_Number(), 3);
    EXPECT_TRUE(Path_Exists(1));
}

TEST_F(PathTable, FindTakesTheLowestLiveSlotWithTheExactName) {
    Path_Set(0, new CPath, "pthA");
    Path_Set(1, new CPath, "pthB");
    Path_Set(2, new CPath, "pthA");
    // A slot with a name but no path isn't live, so Path_Find skips it.
    Path_Set(3, nullptr, "pthC");
    EXPECT_EQ(Path_Find("pthA"), 0);
    EXPECT_EQ(Path_Find("pthB"), 1);
    EXPECT_EQ(Path_Find("PTHA"), -1);
    EXPECT_EQ(Path_Find("pthC"), -1);
    EXPECT_EQ(Path_Find(nullptr), -1);
    Path_Delete(0);
    EXPECT_EQ(Path_Find("pthA"), 2);
    Path_Delete(2);
    EXPECT_EQ(Path_Find("pthA"), -1);
}

TEST_F(PathTable, DuplicateAndAssignCopyThePath) {
    const int32_t a = Path_Add();
    Path_Data(a)->SetKind(1);
    Path_Data(a)->AddPoint(0, 0, 100);
    Path_Data(a)->AddPoint(40, 0, 100);
    const int32_t copy = Path_Duplicate(a);
    ASSERT_EQ(copy, 1);
    // The copy is named after its own slot, not after its source.
    EXPECT_STREQ(Path_Name(copy), "__newpath1");
    EXPECT_EQ(Path_Data(copy)->GetKind(), 1);
    EXPECT_EQ(Path_Data(copy)->GetNumber(), 2);
    EXPECT_EQ(Path_Data(copy)->GetLength(), Path_Data(a)->GetLength());
    // The copy is its own path.
    Path_Data(copy)->AddPoint(9, 9, 100);
    EXPECT_EQ(Path_Data(a)->GetNumber(), 2);
    EXPECT_EQ(Path_Duplicate(7), -1);

    // Assigning into an empty slot makes a path there; the name stays the slot's.
    Path_Add();
    // Leaves slot 2 empty but still within the table. Slot 5 below lies past the end, and there
    // assigning fails.
    Path_Delete(2);
    EXPECT_TRUE(Path_Assign(2, copy));
    ASSERT_TRUE(Path_Exists(2));
    // The two copied points and the one added to the copy alone.
    EXPECT_EQ(Path_Data(2)->GetNumber(), 3);
    EXPECT_FALSE(Path_Assign(5, copy));
    EXPECT_FALSE(Path_Assign(0, 5));

    ErrorCaptureScope capture;
    // Clears any earlier message, so that the text found below must come from this call.
    Error_SetLastMessage("");
    EXPECT_FALSE(Path_Assign(0, 0));
    EXPECT_NE(Error_LastMessage().find("ERROR: Can not assign a path to itself!"), std::string::npos);
}

TEST_F(PathTable, InstalledHooksReachTheTable) {
    Path_Install();
    const int32_t p = Path_Add();
    Path_Data(p)->AddPoint(0, 0, 100);
    Path_Data(p)->AddPoint(0, 80, 100);
    Path_Data(p)->SetClosed(false);
    EXPECT_FLOAT_EQ(Path_Data(p)->GetLength(), 80.0f);
    EXPECT_FLOAT_EQ(Path_Data(p)->YPosition(0.5f), 40.0f);
    EXPECT_EQ(Path_Data(p)->GetPoint(5).speed, 1.0f);

    const CPath* path = g_PathHooks.path_data(p);
    // The hook hands out the table's own pointer, not a copy.
    ASSERT_EQ(path, Path_Data(p));
    EXPECT_EQ(g_PathHooks.path_data(p + 1), nullptr);
    float x, y, speed;
    g_PathHooks.get_point(path, 0.25f, &x, &y, &speed);
    EXPECT_FLOAT_EQ(y, 20.0f);
    EXPECT_FLOAT_EQ(g_PathHooks.get_length(path), 80.0f);

    Path_Add();
    Path_Delete(0);
    // Path_CountUsed leaves out the deleted slot, which Path_Number would still count.
    EXPECT_EQ(Path_CountUsed(), 1);
    Path_FreeAll();
    EXPECT_EQ(Path_Number(), 0);

    // The fixture's teardown frees paths and nothing else, so the test itself clears the
    // libraries, hooks and chunk loader before another test can meet them.
    ResourceLibraries_Reset();
    g_PathHooks = {};
    ChunkDispatch_SetLoader(data_format::kTagPATH, nullptr);
}

// ---- The PATH chunk --------------------------------------------------------------------------

class PathChunk : public GameDataTest {
  protected:
    // The base fixture is set up first and torn down last, so the loader and the table come and go
    // while its state is in place.
    void SetUp() override {
        GameDataTest::SetUp();
        Path_Init();
        ChunkDispatch_SetLoader(data_format::kTagPATH, Path_LoadChunk);
    }
    void TearDown() override {
        ChunkDispatch_SetLoader(data_format::kTagPATH, nullptr);
        Path_FreeAll();
        GameDataTest::TearDown();
    }

    // Three slots: a smooth open path, an absent one, and one whose kind and precision lie outside
    // what the setters accept.
    static datapack::GameDescription WithPaths() {
        datapack::GameDescription game = MinimalGame();
        datapack::Path smooth;
        smooth.name = "pthSmooth";
        smooth.kind = 1;
        smooth.closed = false;
        smooth.precision = 4;
        smooth.points = {{0, 0, 100}, {100, 0, 50}, {100, 100, 100}};
        datapack::Path odd;
        odd.name = "pthOdd";
        odd.kind = 7;
        odd.precision = 30;
        odd.points = {{5, 5, 100}, {25, 5, 100}};
        datapack::Path absent;
        absent.present = false;
        game.paths = {smooth, absent, odd};
        return game;
    }
};

// Copies the bytes because the offset need not be aligned for a uint32_t. There is no range check,
// so the offset must leave four bytes in the file.
uint32_t Word(const std::vector<uint8_t>& file, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, file.data() + at, 4);
    return v;
}
// Overwrites four bytes in place; the file keeps its size, so the other offsets stay valid.
void Put(std::vector<uint8_t>& file, uint32_t at, uint32_t value) {
    std::memcpy(file.data() + at, &value, 4);
}
uint32_t PathBody(const std::vector<uint8_t>& file) {
    return FindChunk(file, data_format::kTagPATH);
}
// File offset of path i's record.
uint32_t RecordOf(const std::vector<uint8_t>& file, uint32_t i) {
    // The body starts with the entry count, followed by one 4-byte file offset per path: the one
    // for path 2 is at body + 12.
    return Word(file, PathBody(file) + 4 + 4 * i);
}

TEST_F(PathChunk, LoadsEverySlotAsStored) {
    std::string error;
    ASSERT_TRUE(Load(WithPaths(), &error)) << error;
    ASSERT_EQ(Path_Number(), 3);
    EXPECT_EQ(Path_Find("pthSmooth"), 0);
    // The absent path keeps its slot, so the next one is still found at 2.
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_EQ(Path_Find("pthOdd"), 2);

    const CPath* smooth = Path_Data(0);
    EXPECT_EQ(smooth->GetKind(), 1);
    EXPECT_FALSE(smooth->GetClosed());
    ASSERT_EQ(smooth->GetNumber(), 3);
    EXPECT_EQ(smooth->GetPoint(1).speed, 50.0f);
    EXPECT_EQ(smooth->GetComputedNumber(), 17);

    // Kind and precision are kept as stored; an unknown kind is straight.
    const CPath* odd = Path_Data(2);
    // The loader bypasses the clamping of SetKind and SetPrecision, which would give 0 and 8 here,
    // so code that reads these fields must cope with other values.
    EXPECT_EQ(odd->GetKind(), 7);
    EXPECT_EQ(odd->GetPrecision(), 30);
    EXPECT_TRUE(odd->GetClosed());
    // Closed, so 20 px out and 20 px back.
    EXPECT_FLOAT_EQ(odd->GetLength(), 40.0f);
}

TEST_F(PathChunk, StoredPrecisionOutsideTheRangeStillEndsTheCurve) {
    datapack::GameDescription game = MinimalGame();
    datapack::Path wild;
    wild.name = "pthWild";
    wild.kind = 1;
    wild.precision = 1000000;
    // Legs this long don't become short enough to stop the splitting, which leaves the depth limit
    // alone to end it.
    wild.points = {{-1e30f, 0, 100}, {1e30f, 0, 100}, {1e30f, 1e30f, 100}};
    datapack::Path negative = wild;
    negative.name = "pthNegative";
    negative.precision = -5;
    game.paths = {wild, negative};
    std::string error;
    ASSERT_TRUE(Load(game, &error)) << error;
    // At most 2^8 - 1 points per piece, three pieces, and the closing point.
    EXPECT_LE(Path_Data(0)->GetComputedNumber(), 3 * 255 + 1);
    // More than one point per piece shows that the curve was really refined, not dropped.
    EXPECT_GT(Path_Data(0)->GetComputedNumber(), 3);
    EXPECT_EQ(Path_Data(1)->GetComputedNumber(), 0);
}

TEST_F(PathChunk, DamagedRecordsAreRefused) {
    using File = std::vector<uint8_t>;
    // The offsets used here show the record layout: the name offset at 0, the point count at 16,
    // and the points from 20 on, 12 bytes each.
    struct Case {
        const char* what;
        void (*damage)(File& f);
    } cases[] = {
        {"point count past the file", [](File& f) { Put(f, RecordOf(f, 0) + 16, 0x7FFFFFF0u); }},
        {"points ending just past the file",
         [](File& f) {
             const uint32_t record = RecordOf(f, 2);
             // The smallest count that no longer fits: with 100 bytes left after the header, 100 /
             // 12 + 1 = 9 points would need 108.
             Put(f, record + 16, uint32_t((f.size() - record - 20) / 12 + 1));
         }},
        {"record offset past the file", [](File& f) { Put(f, PathBody(f) + 4, 0xFFFFFFF0u); }},
        {"record header past the file", [](File& f) { Put(f, PathBody(f) + 4, uint32_t(f.size() - 8)); }},
        {"name offset past the file", [](File& f) { Put(f, RecordOf(f, 2), 0xFFFFFF00u); }},
        {"entry count past the body", [](File& f) { Put(f, PathBody(f), 1000000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The damage is done in place, so each case needs a freshly written file.
        file = WriteGame(WithPaths());
        c.damage(file);
        std::string error;
        EXPECT_FALSE(LoadBytes(&error));
        EXPECT_NE(error.find("path"), std::string::npos) << error;
        // A refused chunk leaves no paths behind, even when the damage is in the last record and
        // the first one is sound.
        EXPECT_EQ(Path_Number(), 0);
        // The cases share one fixture, so the state left by a failed load is cleared before the
        // next.
        GameDataTest::ResetState();
    }
}

} // namespace
