// A room file's background layer with a colour and a tiled backdrop sprite,
// built by the data-file tool and drawn by the engine's own frame: the
// backdrop shows in its own colours (not tinted by the room's colour) and the
// room's colour shows through its clear pixels, over the whole view.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/runner/data/game_data.h"
#include "engine/testing/test_harness.h"

namespace {

namespace fs = std::filesystem;

// 4 x 4: 'w' warm orange, 'g' pale green, '.' clear.
constexpr const char* kBackdrop = R"(sprite sBack
size 4 4
origin 0 0
palette
  w #c08040
  g #a0e0b0
frame 0
  ww..
  w...
  ....
  ...g
)";

constexpr const char* kRoom = R"(room rmBack
screens 1 1
speed 60
blocks oBlock
layer Background background 1000 colour #204060 sprite sBack tiled
layer Instances instances 0
code none
map
  |....................|  0
  |....................|  1
  |....................|  2
  |....................|  3
  |....................|  4
  |....................|  5
  |....................|  6
  |....................|  7
  |....................|  8
  |....................|  9
  |....................| 10
  |....................| 11
end
instances
end
)";

TEST(RoomBackdropTest, TheBackdropKeepsItsColoursOverTheRoomColour) {
    const fs::path dir = fs::temp_directory_path() / ("room_backdrop_" + std::to_string(::getpid()));
    fs::create_directories(dir / "rooms");
    fs::create_directories(dir / "sprites");
    std::ofstream(dir / "sprites/sBack.spr") << kBackdrop;
    std::ofstream(dir / "rooms/rmBack.room") << kRoom;
    std::ofstream(dir / "manifest.txt") << "game\n    name backdrop\n    window 320 180\nend\n"
                                           "sprite sBack file sprites/sBack.spr\n"
                                           "object oBlock\nend\n"
                                           "room rmBack file rooms/rmBack.room\n";
    const std::string file = (dir / "backdrop.win").string();
    const std::string command =
        std::string(ZR_BIN_DIR) + "/datapack " + (dir / "manifest.txt").string() + " -o " + file;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    g_GameDataHooks.get_link_record = nullptr; // the engine alone, no game code
    RunnerHarness harness({file, {}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    ASSERT_EQ(harness.StepFrames(1), 1);
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> frame = RunnerHarness::FramePixels(&w, &h);
    ASSERT_EQ((std::vector<int32_t>{w, h}), (std::vector<int32_t>{320, 180}));
    ASSERT_EQ(frame.size(), size_t(w) * size_t(h) * 4);

    // The backdrop's cell at (x mod 4, y mod 4), or the room's colour.
    const char* const rows[] = {"ww..", "w...", "....", "...g"};
    auto expected = [&](int32_t x, int32_t y) -> uint32_t {
        switch (rows[y % 4][x % 4]) {
        case 'w':
            return 0xc08040;
        case 'g':
            return 0xa0e0b0;
        default:
            return 0x204060;
        }
    };
    int32_t wrong = 0;
    std::string first;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = &frame[(size_t(y) * size_t(w) + size_t(x)) * 4];
            const uint32_t got = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            if (got == expected(x, y) && p[3] == 255) continue;
            if (wrong++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d,%d) is #%06x alpha %d, not #%06x", x, y, got, p[3],
                              expected(x, y));
                first = text;
            }
        }
    EXPECT_EQ(wrong, 0) << "pixels unlike the backdrop over the room colour; first " << first;
    harness.End();
    fs::remove_all(dir);
}

} // namespace
