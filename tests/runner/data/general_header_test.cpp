// The general header written by datapack and read back by both passes, for
// every layout the data version selects; the room order and the game-speed
// clock it feeds.
#include <gtest/gtest.h>

#include "engine/runner/base/game_speed.h"
#include "engine/runner/host/save_folder.h"
#include "tests/runner/support/game_data_fixture.h"

namespace {

namespace gen8 = data_format::gen8;

// Selects a layout. The data version decides which fields the header holds; the major version
// matters in just two places, where version-2 mode needs version 8 and the game speed needs
// version 14 as well.
struct HeaderCase {
    int32_t version;
    int32_t major;
};

class GeneralHeaderRoundTrip : public GameDataTest, public ::testing::WithParamInterface<HeaderCase> {};

// Sets the fields whatever the version is, then works out from the version which of them can come
// back. A field newer than the layout must read as its default and not as the value given here.
TEST_P(GeneralHeaderRoundTrip, EveryFieldOfTheVersionIsReadBack) {
    const HeaderCase c = GetParam();
    datapack::GameDescription game = MinimalGame();
    // The room order below names indices 0 to 2, so rooms are appended to those MinimalGame
    // supplies.
    for (const char* name : {"rmA", "rmB"}) {
        game.rooms.push_back(datapack::Room{});
        game.rooms.back().name = name;
    }
    datapack::Header& h = game.header;
    h.data_version = c.version;
    h.major_version = c.major;
    h.debug_flag = 1;
    h.game_id = -77;
    h.last_instance_id = 100123;
    h.last_tile_id = 10000456;
    h.window_width = 320;
    h.window_height = 200;
    h.option_flags = gen8::kFlagResizable | gen8::kFlagCollector;
    // The bytes all differ and the feature flags use the top and a low bit, so a 64-bit value cut
    // to 32 bits or read with its halves swapped would not compare equal.
    h.value64 = 0x1122334455667788ull;
    h.feature_flags = 0x8000000000000004ull;
    h.steam_app_id = 4242;
    h.game_speed = 45.5f;
    h.room_order = {2, 0, 1};
    // The rate is a global, so it is cleared before loading. Otherwise a 45.5 left by an earlier
    // case would still be there for a layout that carries no speed and expects 0.
    GameSpeed_SetFPS(0.0);

    ASSERT_TRUE(Load(game));
    const GeneralHeader& r = g_GeneralHeader;
    EXPECT_EQ(r.data_version, c.version);
    EXPECT_EQ(r.debug_flag, 1);
    EXPECT_EQ(r.game_id, -77);
    EXPECT_EQ(r.config_name, "Default");
    EXPECT_EQ(r.last_instance_id, 100123);
    EXPECT_EQ(g_LastInstanceId, 100123);
    EXPECT_EQ(g_LastTileId, 10000456);
    EXPECT_EQ(g_RoomOrder, (std::vector<int32_t>{2, 0, 1}));
    EXPECT_EQ(r.new_format, c.version >= 15);
    // Both conditions count: {8, 2} turns the mode on, while {9, 1} and {7, 1} leave it off.
    EXPECT_EQ(g_Version2Mode, c.version >= 8 && c.major >= 2);

    const bool v8 = c.version >= 8;
    EXPECT_EQ(r.has_game_name, v8);
    EXPECT_EQ(r.game_name, v8 ? "fixture" : "");
    EXPECT_EQ(r.window_width, v8 ? 320 : 0);
    EXPECT_EQ(r.option_flags, v8 ? h.option_flags : 0u);
    EXPECT_EQ(r.collector_enabled, v8);
    EXPECT_EQ(r.has_display_name, c.version >= 10);
    EXPECT_EQ(r.value64, c.version >= 11 ? h.value64 : 0u);
    // The one default here that is not zero: a layout without feature flags reads as all bits set.
    EXPECT_EQ(r.feature_flags, c.version >= 12 ? h.feature_flags : ~uint64_t{0});
    EXPECT_EQ(r.steam_app_id, c.version >= 13 ? 4242 : 0);
    // The pair {14, 1} and {14, 2} differs only in the major version, and only the second yields
    // 45.5. That number is exact in a float, so it can be compared with a double.
    const bool speed = c.version >= 14 && c.major >= 2;
    EXPECT_EQ(r.game_speed, speed ? 45.5 : 0.0);
    EXPECT_EQ(g_GameSpeed.fps, speed ? 45.5 : 0.0);
}

// The versions stand on both sides of each limit tested above, such as 7 and 8, 9 and 10, or 14
// and 17 for the new format that begins at 15.
INSTANTIATE_TEST_SUITE_P(Versions, GeneralHeaderRoundTrip,
                         ::testing::Values(HeaderCase{7, 1}, HeaderCase{8, 2}, HeaderCase{9, 1},
                                           HeaderCase{10, 2}, HeaderCase{11, 2}, HeaderCase{12, 2},
                                           HeaderCase{13, 2}, HeaderCase{14, 1}, HeaderCase{14, 2},
                                           HeaderCase{17, 2}));

// Without a display name the caption falls back to the game name. The header and the caption keep
// the text as written; only the folder name is changed, with both leading dots and both slashes
// turned into underscores.
TEST_F(GameDataTest, HeaderNamesCaptionAndSaveFolder) {
    datapack::GameDescription game = MinimalGame();
    game.header.game_name = "../evil/name";
    game.header.display_name.reset();
    ASSERT_TRUE(Load(game));
    EXPECT_EQ(g_GeneralHeader.game_name, "../evil/name");
    EXPECT_FALSE(g_GeneralHeader.has_display_name);
    EXPECT_EQ(g_GameDisplayName, "../evil/name"); // the game name captions the boxes
    EXPECT_EQ(g_SaveFolderName, "___evil_name");
}

TEST_F(GameDataTest, InAWindowClearsFullScreenAndExternalCallFlagSetsSteamMode) {
    datapack::GameDescription game = MinimalGame();
    game.header.option_flags = gen8::kFlagFullScreen | gen8::kFlagNoExternalCalls;
    g_CommandLine.in_a_window = true;
    ASSERT_TRUE(Load(game));
    // The whole word is compared, so the command line may remove the full-screen bit but must
    // leave the other one set.
    EXPECT_EQ(g_GeneralHeader.option_flags, gen8::kFlagNoExternalCalls);
    EXPECT_TRUE(g_SteamMode);
}

// Separators, colons and control characters become underscores, and so do leading dots, while dots
// further in stay: "a/../../b" gives "a_.._.._b". Blanks at the ends are dropped, and a name with
// nothing left becomes "game". Bytes of UTF-8 characters pass unchanged.
TEST(SaveFolderName, IsOnePlainPathPart) {
    const struct {
        const char* game_name;
        const char* folder;
    } cases[] = {
        {"rodoro", "rodoro"},
        {"My Game", "My Game"},
        {"..", "__"},
        {".", "_"},
        {".hidden", "_hidden"},
        {"a/../../b", "a_.._.._b"},
        {"C:\\Windows", "C__Windows"},
        {"  padded  ", "padded"},
        {"tab\tand\nline", "tab_and_line"},
        {"", "game"},
        {"   ", "game"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveArea_FolderName(c.game_name), c.folder) << c.game_name;
    // A long name is cut to 255 bytes, and never inside a character.
    const std::string long_name = std::string(254, 'x') + "\xC3\xA9" + "tail";
    // The two-byte character fills bytes 255 and 256, so a cut at 255 would split it; the name
    // ends at 254 instead.
    EXPECT_EQ(SaveArea_FolderName(long_name), std::string(254, 'x'));
    EXPECT_EQ(SaveArea_FolderName(std::string(300, 'y')), std::string(255, 'y'));
}

// Rooms are looked up by their index and not by their place in the list: room 3 stands first, so
// its successor is room 1. The answer is -1 past either end, for a room not in the order and for
// an empty order.
TEST(RoomOrder, NextAndPreviousFollowTheOrder) {
    g_RoomOrder = {3, 1, 2};
    EXPECT_EQ(Room_First(), 3);
    EXPECT_EQ(Room_Last(), 2);
    EXPECT_EQ(Room_Next(3), 1);
    EXPECT_EQ(Room_Next(2), -1);
    EXPECT_EQ(Room_Next(5), -1);
    EXPECT_EQ(Room_Previous(1), 3);
    EXPECT_EQ(Room_Previous(3), -1);
    RoomOrder_SetLength(0);
    EXPECT_EQ(Room_First(), -1);
    EXPECT_EQ(Room_Next(3), -1);
}

// With no rate set, the speed comes from the last frame time: 1000000 / 20000 = 50, or 30 while no
// frame has been timed.
TEST(GameSpeedClock, FollowsTheSetRateExactly) {
    GameSpeed_SetFPS(0.0);
    EXPECT_EQ(GameSpeed_GetFPS(), 30.0);
    g_GameSpeed.last_time = 1000;
    g_GameSpeed.last_frame_time = 20000;
    EXPECT_EQ(GameSpeed_GetFPS(), 50.0);

    GameSpeed_SetFPS(60.0);
    const int64_t start = g_GameSpeed.last_time;
    for (int i = 0; i < 3; ++i)
        GameSpeed_Tick();
    // With a rate set, a tick advances the time by the whole microseconds of one frame, 1000000 /
    // 60 = 16666, so the sum is exact however long the loop really takes. The speed reported is
    // the set 60 and not a value worked back from 16666.
    EXPECT_EQ(g_GameSpeed.last_time, start + 3 * 16666);
    EXPECT_EQ(g_GameSpeed.last_frame_time, 16666);
    EXPECT_EQ(GameSpeed_GetFPS(), 60.0);
    GameSpeed_SetFPS(0.0);
}

} // namespace
