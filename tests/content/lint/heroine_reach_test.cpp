// The heroine's reach on small maps: gaps, ledges, tunnels and spikes are
// crossed with exactly the abilities her step allows, and the search
// follows exits into the next room.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/datapack/lint/heroine_reach.h"
#include "tools/datapack/manifest.h"

namespace {

using namespace datapack;

int32_t ObjectIndex(const GameDescription& g, const char* name) {
    for (size_t i = 0; i < g.objects.size(); ++i)
        if (g.objects[i].name == name) return int32_t(i);
    return -1;
}

class HeroineReachTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_game = new GameDescription;
        std::string error;
        ASSERT_TRUE(Manifest_LoadFile(std::string(ZR_SOURCE_DIR) + "/content/manifest.txt", s_game, &error))
            << error;
    }
    static void TearDownTestSuite() {
        delete s_game;
        s_game = nullptr;
    }

    // Room r becomes the map: '#' a block cell, '^' a hazard, one string a
    // cell row; its width and height are the map's.
    static void SetMap(GameDescription& g, size_t r, const std::vector<std::string>& rows) {
        Room& room = g.rooms[r];
        room.instances.clear();
        room.width = int32_t(rows[0].size()) * 16;
        room.height = (int32_t(rows.size()) * 16) / 180 * 180;
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x) {
                RoomInstance n;
                n.x = int32_t(x) * 16;
                n.y = int32_t(y) * 16;
                if (rows[y][x] == '#') n.object = ObjectIndex(g, "oBlock");
                if (rows[y][x] == '^') n.object = ObjectIndex(g, "oHazard");
                if (n.object >= 0) room.instances.push_back(n);
            }
    }
    static void AddExit(GameDescription& g, size_t r, const std::string& record) {
        RoomInstance n;
        n.object = ObjectIndex(g, "oExitControl");
        n.creation_code = 1000 + int32_t(r);
        g.rooms[r].instances.push_back(n);
        g.instance_assignments.push_back({n.creation_code, "exit", record, false});
    }

    // A map of one screen across and two down: a floor (cell rows 10-11)
    // with `upper` drawn over rows 0-11, and a pit floor at rows 21-22 she
    // cannot climb back from.
    static std::vector<std::string> TwoStorey(const std::vector<std::string>& upper) {
        std::vector<std::string> rows(23, std::string(20, '.'));
        rows[21] = rows[22] = std::string(20, '#');
        for (size_t y = 0; y < upper.size(); ++y)
            rows[y] = upper[y];
        return rows;
    }

    // She stands somewhere in room r with x in [x0, x1) and y as given.
    static bool Stands(const ReachResult& found, int32_t r, int32_t x0, int32_t x1, int32_t y) {
        for (const ReachPoint& p : found.standing)
            if (p.room == r && p.x >= x0 && p.x < x1 && p.y == y) return true;
        return false;
    }

    static GameDescription* s_game;
};

GameDescription* HeroineReachTest::s_game = nullptr;

constexpr size_t kTitle = 8, kFinal = 7;
const HeroineAbilities kNone{}, kFast{true}, kDuck{false, true}, kHigh{false, false, true},
    kAll{true, true, true};

TEST_F(HeroineReachTest, GapsLedgesTunnelsAndSpikesNeedTheirAbilities) {
    const std::string open(20, '.'), floor(20, '#');
    auto with = [&](std::string row, size_t from, size_t count, char c) {
        for (size_t x = from; x < from + count; ++x)
            row[x] = c;
        return row;
    };
    const std::string gap7 = with(floor, 6, 7, '.'), gap10 = with(floor, 4, 10, '.');
    // Upper rows 0-11 of each case; she starts at (24, 152) on the floor.
    auto ledge = [&](int height) {
        std::vector<std::string> upper(10, open);
        for (int y = 10 - height; y < 10; ++y)
            upper[size_t(y)] = with(open, 10, 10, '#');
        upper.push_back(floor);
        upper.push_back(floor);
        return upper;
    };
    std::vector<std::string> tunnel(10, with(open, 8, 5, '#'));
    tunnel[9] = open;
    tunnel.push_back(floor);
    tunnel.push_back(floor);
    auto spikes = [&](size_t count) {
        std::vector<std::string> upper(9, open);
        upper.push_back(with(open, 5, count, '^'));
        upper.push_back(floor);
        upper.push_back(floor);
        return upper;
    };
    std::vector<std::string> gap_a(10, open), gap_b(10, open);
    gap_a.push_back(gap7), gap_a.push_back(gap7);
    gap_b.push_back(gap10), gap_b.push_back(gap10);

    struct Case {
        const char* what;
        std::vector<std::string> upper;
        HeroineAbilities can;
        int32_t x0, x1, y; // where she must (or must not) come to stand
        bool reached;
        int spikes = 0;
    };
    const Case cases[] = {
        {"a 7-cell gap at running speed", gap_a, kNone, 13 * 16, 320, 152, true},
        {"a 10-cell gap at running speed", gap_b, kNone, 14 * 16, 320, 152, false},
        {"a 10-cell gap with the speed shoes", gap_b, kFast, 14 * 16, 320, 152, true},
        {"a 3-cell ledge", ledge(3), kNone, 168, 320, 104, true},
        {"a 4-cell ledge", ledge(4), kNone, 168, 320, 88, false},
        {"a 5-cell ledge without the high jump", ledge(5), HeroineAbilities{true, true}, 168, 320, 72, false},
        {"a 5-cell ledge with the high jump", ledge(5), kHigh, 168, 320, 72, true},
        {"a 6-cell ledge with the high jump", ledge(6), kHigh, 168, 320, 56, true},
        {"a 1-cell tunnel standing", tunnel, kFast, 13 * 16, 320, 152, false},
        {"a 1-cell tunnel ducking", tunnel, kDuck, 13 * 16, 320, 152, true},
        {"3 cells of spikes", spikes(3), kNone, 8 * 16, 320, 152, true, 3},
        {"10 cells of spikes at running speed", spikes(10), kNone, 15 * 16, 320, 152, false, 10},
        {"10 cells of spikes with the speed shoes", spikes(10), kFast, 15 * 16, 320, 152, true, 10},
    };
    for (const Case& c : cases) {
        GameDescription g = *s_game;
        SetMap(g, kTitle, TwoStorey(c.upper));
        const HeroineReach reach(g);
        const ReachResult found = reach.Fill({{int32_t(kTitle), 24, 152}}, c.can, true);
        EXPECT_EQ(Stands(found, int32_t(kTitle), c.x0, c.x1, c.y), c.reached)
            << c.what << " with " << c.can.Text();
        // She never stands with her box (x - 4 .. x + 3) on a spike (columns
        // 5 on, their boxes 1 pixel in from the cell sides).
        for (const ReachPoint& p : found.standing)
            EXPECT_TRUE(c.spikes == 0 || p.x + 3 < 81 || p.x - 4 > (5 + c.spikes) * 16 - 2)
                << c.what << ": (" << p.x << ", " << p.y << ")";
    }
}

TEST_F(HeroineReachTest, ExitsLeadIntoTheMatchingScreenOfTheNextRoom) {
    GameDescription g = *s_game;
    std::vector<std::string> a(12, std::string(20, '.')), b = a;
    a[10] = a[11] = std::string(20, '#');
    b[10] = b[11] = std::string(20, '#');
    // Room A's floor runs out through its right edge.
    SetMap(g, kTitle, a);
    SetMap(g, kFinal, b);
    AddExit(g, kTitle, "0,0=7,0,0,0");
    {
        // Across: the right edge leads to the left edge of the next room,
        // whose own record leads back.
        GameDescription across = g;
        AddExit(across, kFinal, "0,0=8,0,0,0");
        const HeroineReach reach(across);
        const ReachResult found = reach.Fill({{int32_t(kTitle), 120, 152}}, kNone, true);
        EXPECT_TRUE(Stands(found, int32_t(kFinal), 0, 40, 152))
            << "arrives at the left edge of the next room";
        bool right = false;
        for (const ReachPoint& e : found.exits_out)
            right = right || (e.room == int32_t(kTitle) && e.x >= 316);
        EXPECT_TRUE(right) << "left through the right edge";
        EXPECT_EQ(reach.Fill({{int32_t(kTitle), 120, 152}}, kNone, false).exits_out.size(), 0u)
            << "kept in her room, the edge is a wall";
    }
    // Down: with a hole at columns 2-3 and the record made vertical, the
    // right edge is a wall and the hole drops her through the top of the
    // next room onto its floor.
    a[10][2] = a[10][3] = a[11][2] = a[11][3] = '.';
    SetMap(g, kTitle, a);
    AddExit(g, kTitle, "0,0=7,0,0,1");
    AddExit(g, kFinal, "0,0=8,0,0,1");
    const HeroineReach reach(g);
    const ReachResult found = reach.Fill({{int32_t(kTitle), 120, 152}}, kNone, true);
    for (const ReachPoint& e : found.exits_out)
        if (e.room == int32_t(kTitle))
            EXPECT_TRUE(e.x >= 32 && e.x < 64) << "leaves through the hole, not an edge";
    EXPECT_TRUE(Stands(found, int32_t(kFinal), 24, 72, 152)) << "lands under the hole";
}

} // namespace
