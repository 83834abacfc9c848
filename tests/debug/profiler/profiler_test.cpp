// The profiler on a fake clock: the call tree, the totals and the dump text,
// the debugger's record with its sample stream, the timed dumps, and a whole
// run through the engine's wiring with "-profiledump".
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/debug/profiler/profiler.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/profiler_scope.h"
#include "engine/runner/host/game_folders.h"
#include "engine/testing/fake_clock.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/compiled_probe_game.h"
#include "tests/sprites/support/sprite_fixtures.h"
#include "tests/support/scoped_hooks.h"

namespace {

constexpr int32_t kPhase = kProfilerKindPhase;
constexpr int32_t kDoAStep = int32_t(ProfilerPhase::DoAStep);
constexpr int32_t kHandleStep = int32_t(ProfilerPhase::HandleStep);
constexpr int32_t kDrawRoom = int32_t(ProfilerPhase::DrawRoom);
constexpr int32_t kSpriteDraw = int32_t(ProfilerPhase::SpriteDraw);

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One frame of 4 ms, 3.5 ms of it in the step: a sprite drawn in the step
// events (0.5 ms of 1.5) and in the draw pipeline (2 ms), then 6 ms of wait.
void ProfiledFrame(Profiler& p, FakeClock& clock) {
    p.BeginFrame();
    p.BeginStep();
    p.BeginScope(kPhase, kHandleStep);
    clock.Advance(1000);
    p.BeginScope(kPhase, kSpriteDraw);
    clock.Advance(500);
    p.EndScope();
    p.EndScope();
    p.BeginScope(kPhase, kDrawRoom);
    p.BeginScope(kPhase, kSpriteDraw);
    clock.Advance(2000);
    p.EndScope();
    p.EndScope();
    p.EndStep();
    clock.Advance(500);
    p.EndFrame();
    clock.Advance(6000);
}

struct GameFileName {
    explicit GameFileName(const std::string& name) : saved(g_GameFileName) { g_GameFileName = name; }
    ~GameFileName() { g_GameFileName = saved; }
    std::string saved;
};

TEST(Profiler, TheTreeKeepsEachCallerAndTheDumpMergesThemLargestFirst) {
    FakeClock clock(1000000);
    GameFileName game("/games/probe.win");
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zr_profiler_tree";
    std::filesystem::create_directories(dir);
    Profiler p;
    p.Init((dir / "profile.txt").c_str(), 0);
    EXPECT_EQ(p.DumpPath(), (dir / "profile.txt").string());
    ProfiledFrame(p, clock);
    ProfiledFrame(p, clock);

    // root, the step, the step events with their sprite, the draw pipeline
    // with its own sprite node.
    const auto& n = p.Nodes();
    ASSERT_EQ(n.size(), 6u);
    struct Row {
        uint32_t key;
        uint64_t calls, total;
        int32_t child, sibling;
    };
    const Row rows[] = {
        {0, 0, 0, 1, -1},
        {6u << 28 | 21, 2, 7000, 2, -1},
        {6u << 28 | 4, 2, 3000, 3, 4},
        {6u << 28 | 15, 2, 1000, -1, -1},
        {6u << 28 | 12, 2, 4000, 5, -1},
        {6u << 28 | 15, 2, 4000, -1, -1},
    };
    for (size_t i = 0; i < n.size(); ++i) {
        SCOPED_TRACE("node " + std::to_string(i));
        EXPECT_EQ(n[i].key, rows[i].key);
        EXPECT_EQ(n[i].call_count, rows[i].calls);
        EXPECT_EQ(n[i].total_time, rows[i].total);
        EXPECT_EQ(n[i].first_child, rows[i].child);
        EXPECT_EQ(n[i].next_sibling, rows[i].sibling);
    }

    EXPECT_EQ(p.DumpText(),
              "/games/probe.win (Linux)\n"
              "\n"
              "Frame Count:                   2\n"
              "Frame total ms:                8\n"
              "Average frame time(ms):        4.00\n"
              "Average step time(ms):         3.50\n"
              "\n"
              "CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME\n"
              "[DoAStep]                                          3.500        3.500        1.000\n"
              "[SpriteDraw]                                       2.500        1.250        2.000\n"
              "[DrawRoom]                                         2.000        2.000        1.000\n"
              "[HandleStep]                                       1.500        1.500        1.000\n");
    p.DumpIfConfigured();
    EXPECT_EQ(ReadFile(dir / "profile.txt"), p.DumpText());
    std::filesystem::remove_all(dir);
}

TEST(Profiler, NamesOutsideTheTablesAndARunWithoutFramesDumpSafely) {
    FakeClock clock(1000000);
    GameFileName game("g.win");
    Profiler p;
    p.Init("/nonexistent-folder/zr/profile.txt", 0);
    p.BeginFrame();
    p.BeginScope(kPhase, 99);
    p.BeginScope(3, 1);
    p.EndScope();
    p.EndScope();
    p.EndScope(); // nothing open: nothing happens
    // Before any frame has ended every average is 0.
    const std::string text = p.DumpText();
    EXPECT_NE(text.find("Frame Count:                   0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Average frame time(ms):        0.00\n"), std::string::npos) << text;
    EXPECT_NE(
        text.find("<?>                                                0.000        0.000        0.000\n"),
        std::string::npos)
        << text;
    EXPECT_FALSE(p.DumpToFile());
}

// The debugger's record: a single 0 inside a frame, then the totals, the
// nodes and the sample stream; reading resets the tree.
TEST(Profiler, TheDebuggerReadsTotalsNodesAndSamplesThenTheTreeIsReset) {
    // Samples stream only for games of the first format; a game run earlier
    // in the process may have left the flag set.
    ScopedHooks format(g_Version2Mode);
    g_Version2Mode = false;
    FakeClock clock(1000000);
    Profiler p;
    p.Init(nullptr, 0);
    EXPECT_FALSE(p.Active()); // not enabled without a dump file
    p.BeginFrame();
    EXPECT_FALSE(p.Active());
    p.SetDebuggerEnabled(true);
    p.BeginFrame();
    ASSERT_TRUE(p.Active());
    {
        std::string reply;
        p.WriteToDebugger(&reply);
        EXPECT_EQ(reply, std::string(4, '\0'));
    }
    p.BeginStep();
    p.BeginScope(kProfilerKindBuiltin, 7);
    clock.Advance(300);
    p.EndScope();
    p.EndStep();
    clock.Advance(100);
    p.EndFrame();

    ASSERT_GE(p.Samples().size(), 3u);
    EXPECT_EQ(p.Samples()[0], 400u); // busy
    EXPECT_EQ(p.Samples()[1], 300u); // step
    EXPECT_EQ(p.Samples()[2], 3u);   // nodes
    const std::vector<uint32_t> nodes(p.Samples().begin() + 3, p.Samples().end());
    EXPECT_EQ(nodes,
              (std::vector<uint32_t>{0, 0, 0xFFFF0001u, 600021, 300, 0xFFFF0002u, 7, 300, 0xFFFFFFFFu}));

    std::string bytes;
    p.WriteToDebugger(&bytes);
    auto word = [&](size_t i) {
        uint32_t w;
        std::memcpy(&w, bytes.data() + 4 * i, 4);
        return w;
    };
    auto real = [&](size_t i) {
        float f;
        std::memcpy(&f, bytes.data() + 4 * i, 4);
        return f;
    };
    ASSERT_EQ(bytes.size(), 4u * (5 + 3 * 5 + 1 + 12));
    EXPECT_EQ(word(0), 1u);
    EXPECT_FLOAT_EQ(real(1), 0.4f);
    EXPECT_FLOAT_EQ(real(2), 0.3f);
    EXPECT_FLOAT_EQ(real(3), 0.0f);
    EXPECT_EQ(word(4), 3u);
    // The builtin's node: id, calls, total, first child, next sibling.
    EXPECT_EQ(word(15), 7u);
    EXPECT_EQ(word(16), 1u);
    EXPECT_EQ(word(17), 300u);
    EXPECT_EQ(int32_t(word(18)), -1);
    EXPECT_EQ(word(20), 1u); // samples follow
    EXPECT_EQ(word(21), 400u);
    EXPECT_TRUE(p.Samples().empty());
    EXPECT_EQ(p.Nodes().size(), 1u);
    EXPECT_EQ(p.FrameCount(), 0);

    // Paused, a frame is not profiled. A frame without a step samples a
    // step time of 0 and the root alone.
    p.SetPaused(true);
    p.BeginFrame();
    EXPECT_FALSE(p.Active());
    p.SetPaused(false);
    p.BeginFrame();
    p.EndFrame();
    EXPECT_EQ(p.Samples(), (std::vector<uint32_t>{0, 0, 1}));
}

// With an interval of 5 s the dump is written after the first frame that
// ends more than 5 s after the first profiled one.
TEST(Profiler, TimedDumpsFollowTheInterval) {
    FakeClock clock(1000000);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zr_profiler_interval";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "p.txt";
    Profiler p;
    p.Init(file.c_str(), 5);
    auto frame = [&](int64_t length) {
        p.BeginFrame();
        clock.Advance(length);
        p.EndFrame();
    };
    frame(1000); // the first dump time is taken at its end
    frame(5000000);
    EXPECT_FALSE(std::filesystem::exists(file));
    frame(1);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_NE(ReadFile(file).find("Frame Count:                   3\n"), std::string::npos);
    std::filesystem::remove(file);
    frame(5000000);
    EXPECT_FALSE(std::filesystem::exists(file));
    frame(1);
    EXPECT_TRUE(std::filesystem::exists(file));
    std::filesystem::remove_all(dir);
}

// A run with "-profiledump" and a bare file name: the dump lands in the save
// area at the end of the run, with the step, its phases and the game's code.
TEST(Profiler, AProfiledRunDumpsIntoTheSaveAreaAtItsEnd) {
    static std::string save_area;
    probe_game::Game game("rodoro_profiler");
    game.description.header.game_name = "profiled";
    const int32_t step = game.Code("zal_oProbe_Step_0", [](CInstance*) { save_area = GetSavePrePend(); });
    game.description.objects.push_back(
        datapack::ObjectWithEvents("oProbe", {{ev_step, ev_step_normal, step}}));
    datapack::Room room;
    room.name = "rmOnly";
    room.instances = {datapack::RoomInstance{0, 0, 0, 100001}};
    game.description.rooms.push_back(room);
    game.Write();

    RunnerHarness harness({game.file, {"-profiledump", "zr_profile_dump.txt", "0"}});
    ASSERT_TRUE(harness.Start());
    ASSERT_EQ(harness.StepFrames(4), 4);
    ASSERT_FALSE(save_area.empty());
    const std::filesystem::path file = save_area + "zr_profile_dump.txt";
    std::filesystem::remove(file);
    harness.End();
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    const std::string text = ReadFile(file);
    std::filesystem::remove(file);
    EXPECT_EQ(text.rfind(game.file + " (Linux)\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("Frame Count:                   4\n"), std::string::npos) << text;
    for (const char* name : {"[DoAStep]", "[HandleStep]", "[HandleInstanceMovement]", "[DrawRoom]",
                             "[DrawTheRoom]", "zal_probe"})
        EXPECT_NE(text.find(std::string("\n") + name + " "), std::string::npos) << name << "\n" << text;
}

// Whether the tree holds the phases of `path` nested in that order, each
// somewhere below the one before it (the first below the root).
bool TreeNests(const std::vector<ProfilerNode>& nodes, std::initializer_list<ProfilerPhase> path) {
    std::vector<int32_t> level = {0};
    for (ProfilerPhase phase : path) {
        const uint32_t key = uint32_t(kPhase) << 28 | uint32_t(phase);
        std::vector<int32_t> found, open;
        for (int32_t parent : level)
            open.push_back(nodes[size_t(parent)].first_child);
        while (!open.empty()) {
            const int32_t c = open.back();
            open.pop_back();
            if (c < 0) continue;
            if (nodes[size_t(c)].key == key && nodes[size_t(c)].call_count > 0) found.push_back(c);
            open.push_back(nodes[size_t(c)].first_child);
            open.push_back(nodes[size_t(c)].next_sibling);
        }
        if (found.empty()) return false;
        level = found;
    }
    return true;
}

// Two precise squares that overlap, one with a collision event for the
// other, both moved by their step events so that their boxes are stale at
// each collision pass: the pass computes the boxes and opens a scope per
// instance pair tested, which holds the mask test.
TEST(Profiler, TheCollisionPassShowsPairTestsBoxesAndMaskTests) {
    ScopedHooks kept(g_GameDataHooks); // the probe game's link record
    static int32_t collisions = 0;
    collisions = 0;
    probe_game::Game game("rodoro_profiler_collisions");
    datapack::Sprite square{"sSquare", 8, 8};
    square.collision_kind = 1;
    square.bbox_mode = 1;
    square.bbox_right = square.bbox_bottom = 7;
    square.frames = {sprite_test::Frame(8, 8, 9)};
    square.masks = {std::vector<uint8_t>(64, 1)};
    game.description.sprites = {square};
    const int32_t hit = game.Code("zal_oMover_Collision_oStill", [](CInstance*) { ++collisions; });
    const int32_t move =
        game.Code("zal_oMover_Step_0", [](CInstance* self) { self->SetPosition(self->x + 0.5f, self->y); });
    datapack::Object mover =
        datapack::ObjectWithEvents("oMover", {{ev_step, ev_step_normal, move}, {ev_collision, 1, hit}});
    mover.sprite = 0;
    datapack::Object still = datapack::ObjectWithEvents("oStill", {{ev_step, ev_step_normal, move}});
    still.sprite = 0;
    game.description.objects = {mover, still};
    datapack::Room room;
    room.name = "rmOnly";
    room.instances = {datapack::RoomInstance{10, 10, 0, 100001}, datapack::RoomInstance{14, 12, 1, 100002}};
    game.description.rooms.push_back(room);
    game.Write();

    RunnerHarness harness({game.file, {"-profiledump", "zr_profile_collisions.txt", "0"}});
    ASSERT_TRUE(harness.Start());
    ASSERT_EQ(harness.StepFrames(3), 3);
    EXPECT_EQ(collisions, 3);
    const std::vector<ProfilerNode>& nodes = g_Profiler.Nodes();
    using P = ProfilerPhase;
    EXPECT_TRUE(
        TreeNests(nodes, {P::DoAStep, P::HandleCollision, P::CollisionInstance, P::PreciseCollision}));
    EXPECT_TRUE(TreeNests(nodes, {P::DoAStep, P::HandleCollision, P::ComputeBoundingBox}));
    const std::string text = g_Profiler.DumpText();
    for (const char* name :
         {"[HandleCollision]", "[Collision_Instance]", "[Compute_BoundingBox]", "[PreciseCollision]"})
        EXPECT_NE(text.find(std::string("\n") + name + " "), std::string::npos) << name << "\n" << text;
    harness.End();
    std::filesystem::remove(GetSavePrePend() + "zr_profile_collisions.txt");
}

TEST(Profiler, ThePhaseTableNamesEveryPhase) {
    EXPECT_EQ(Profiler_PhaseNameCount(), kProfilerPhaseCount);
    EXPECT_STREQ(Profiler_PhaseName(kDoAStep), "DoAStep");
    EXPECT_STREQ(Profiler_PhaseName(int32_t(ProfilerPhase::EndFrame)), "End_Frame");
    EXPECT_EQ(Profiler_PhaseName(kProfilerPhaseCount), nullptr);
}

} // namespace
