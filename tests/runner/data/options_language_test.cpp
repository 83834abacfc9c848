// OPTN in both layouts with its constants, LANG, and "options.ini"
// [DEFAULT], written by datapack and read back by the engine.
#include <gtest/gtest.h>

#include "engine/core/system/timing.h"
#include "engine/core/text/ini_file.h"
#include "engine/runner/data/language.h"
#include "tests/runner/support/game_data_fixture.h"

namespace {

namespace optn = data_format::optn;

// The parameter picks the chunk's layout: true writes the older one, false the newer. Both must
// give the same fields.
class OptionsRoundTrip : public GameDataTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OptionsRoundTrip, FieldsAndConstantsComeBack) {
    datapack::GameDescription game = MinimalGame();
    game.header.major_version = 1; // version-2 data would force the spatial index on
    datapack::Options& o = game.options;
    o.older_layout = GetParam();
    // The two bare bits have no option of their own in the runner; they are expected back in
    // ignored_flags. The cursor flag is left out on purpose, since that option is on by default
    // and must be turned off by the chunk.
    o.flags = optn::kFullScreen | optn::kNewAudio | optn::kChangeDisplayMode | optn::kFreezeInactive |
              optn::kAbortOnError | 0x2 | 0x20000;
    o.window_colour = 0x123456;
    o.colour_depth = 2;
    o.resolution = 3;
    o.frequency = 4;
    o.ignored_words = {7, 8, 9};
    o.ignored_switch = true;
    // "VersionMinor" stands between two ordinary constants to show that it stays in the list at
    // its place although it also sets version_minor.
    o.constants = {{"first", "1"}, {"VersionMinor", "7"}, {"last", "text with blanks"}};

    ASSERT_TRUE(Load(game));
    const GameOptions& r = g_GameOptions;
    EXPECT_TRUE(r.full_screen);
    EXPECT_TRUE(r.new_audio);
    EXPECT_FALSE(r.show_cursor);
    EXPECT_FALSE(r.alt_enter_full_screen);
    EXPECT_TRUE(r.change_display_mode);
    EXPECT_TRUE(r.freeze_inactive);
    EXPECT_TRUE(r.abort_on_error);
    EXPECT_TRUE(g_AbortOnError);
    EXPECT_EQ(r.window_colour, 0x123456u);
    EXPECT_EQ(r.colour_depth, 2);
    EXPECT_EQ(r.resolution, 3);
    EXPECT_EQ(r.frequency, 4);
    EXPECT_EQ(r.ignored_words[0], 7);
    EXPECT_EQ(r.ignored_words[2], 9);
    EXPECT_EQ(r.ignored_switch, 1);
    EXPECT_EQ(r.ignored_flags & 0x2, 0x2u);
    EXPECT_EQ(r.ignored_flags & 0x20000, 0x20000u);
    EXPECT_EQ(r.ignored_flags & 0x400, 0u); // on by default, off in the chunk
    // Names and values are parallel lists, so entry 1 of one belongs to entry 1 of the other, and
    // both keep the order of the chunk.
    EXPECT_EQ(r.constant_names, (std::vector<std::string>{"first", "VersionMinor", "last"}));
    EXPECT_EQ(r.constant_values, (std::vector<std::string>{"1", "7", "text with blanks"}));
    EXPECT_EQ(r.version_minor, 7);
    // Only the newer layout carries the spatial-index switches.
    EXPECT_FALSE(r.spatial_index);
}

// Names the two runs in the test output after their layout instead of numbering them.
INSTANTIATE_TEST_SUITE_P(Layouts, OptionsRoundTrip, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Older" : "Newer"; });

// Constants whose names begin with "@@" are carried out and then left out of the list, so one name
// remains of three. "VersionMajor" acts too but stays. The sleep margin lives outside the options,
// so its old value is kept here and put back at the end.
TEST_F(GameDataTest, ReservedConstantsActAndDoNotCount) {
    const int32_t margin = Timing_GetSleepMargin();
    datapack::GameDescription game = MinimalGame();
    game.options.constants = {{"@@SleepMargin", "5"}, {"VersionMajor", "2"}, {"@@DrawColour", "0xFF0000"}};
    ASSERT_TRUE(Load(game));
    EXPECT_EQ(Timing_GetSleepMargin(), 5);
    EXPECT_EQ(g_GameOptions.constant_names, std::vector<std::string>{"VersionMajor"});
    EXPECT_EQ(g_GameOptions.version_major, 2);
    // The text is read as hexadecimal because of its "0x", and the result goes to the current and
    // the default drawing colour alike.
    EXPECT_EQ(g_GameOptions.draw_colour, 0x00FF0000u);
    EXPECT_EQ(g_GameOptions.default_draw_colour, 0x00FF0000u);
    Timing_SetSleepMargin(margin);
}

// An unknown layout version is no error: loading succeeds and the chunk's contents are passed
// over. The full-screen flag and the constant written here must therefore leave no trace, while
// the cursor stays on, as it is by default.
TEST_F(GameDataTest, OptionsOfAnotherLayoutVersionKeepTheDefaults) {
    datapack::GameDescription game = MinimalGame();
    game.options.layout_version = 3;
    game.options.flags = optn::kFullScreen;
    game.options.constants = {{"ignored", "1"}};
    g_NoErrorDialogs = true; // "-noerrors" holds only until the data is read
    ASSERT_TRUE(Load(game));
    EXPECT_FALSE(g_GameOptions.full_screen);
    EXPECT_TRUE(g_GameOptions.show_cursor);
    EXPECT_TRUE(g_GameOptions.constant_names.empty());
    EXPECT_FALSE(g_NoErrorDialogs);
}

// No flag is set in the chunk, so the switches can only come from the data's version. They must
// also reach g_SpatialIndex, which holds its own copies.
TEST_F(GameDataTest, VersionTwoDataAlwaysHasTheSpatialIndex) {
    datapack::GameDescription game = MinimalGame();
    game.options.flags = 0;
    ASSERT_TRUE(Load(game));
    EXPECT_TRUE(g_GameOptions.spatial_index);
    EXPECT_TRUE(g_GameOptions.spatial_index_boxes);
    EXPECT_TRUE(g_SpatialIndex.enabled);
    EXPECT_TRUE(g_SpatialIndex.second_option);
}

TEST_F(GameDataTest, InAWindowKeepsTheOptionsOutOfFullScreen) {
    datapack::GameDescription game = MinimalGame();
    game.options.flags = optn::kFullScreen;
    // Set before Load, because the options are settled while the data is read and the command line
    // has to win over the chunk there.
    g_CommandLine.in_a_window = true;
    ASSERT_TRUE(Load(game));
    EXPECT_FALSE(g_GameOptions.full_screen);
}

// The entries of a language are in step with the identifiers, so entry 0 of the second language is
// its text for "hello". The table holds pointers into the loaded image and not copies, so they are
// good only as long as that image is.
TEST_F(GameDataTest, LanguagesComeBackAsReferencesIntoTheFile) {
    datapack::GameDescription game = MinimalGame();
    game.languages.identifiers = {"hello", "bye"};
    game.languages.languages = {{"English", "GB", {"Hello", "Bye"}}, {"Deutsch", "DE", {"Hallo", "Tschuss"}}};
    ASSERT_TRUE(Load(game));
    ASSERT_EQ(g_Languages.identifiers.size(), 2u);
    ASSERT_EQ(g_Languages.languages.size(), 2u);
    EXPECT_STREQ(g_Languages.identifiers[1], "bye");
    EXPECT_STREQ(g_Languages.languages[1].name, "Deutsch");
    EXPECT_STREQ(g_Languages.languages[1].region, "DE");
    EXPECT_STREQ(g_Languages.languages[1].entries[0], "Hallo");
    EXPECT_STREQ(g_Languages.languages[0].entries[1], "Bye");
    EXPECT_TRUE(image.Contains(g_Languages.languages[0].entries[1]));
    EXPECT_EQ(g_Languages.current, 0);
}

// Identifiers without a language to give them a text are dropped, and -1 stands for no current
// language.
TEST_F(GameDataTest, NoLanguagesLeaveTheTableEmpty) {
    datapack::GameDescription game = MinimalGame();
    game.languages.identifiers = {"orphan"}; // entries without languages
    ASSERT_TRUE(Load(game));
    EXPECT_TRUE(g_Languages.identifiers.empty());
    EXPECT_EQ(g_Languages.current, -1);
}

// Zero is a count of its own and is kept, while a negative one becomes -1, the same value that is
// expected when the section is missing.
TEST_F(GameDataTest, OptionsIniGraphicsSectionGivesTheRendererThreads) {
    const struct {
        const char* text;
        int32_t threads;
    } cases[] = {
        {"[Graphics]\nRendererThreads=2\n", 2},
        {"[Graphics]\nRendererThreads=0\n", 0},
        {"[Graphics]\nRendererThreads=-5\n", -1},
        {"[DEFAULT]\nDebug=0\n", -1},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.ParseText(c.text);
        Options_LoadIni(ini);
        EXPECT_EQ(g_GameOptions.renderer_threads, c.threads) << c.text;
    }
}

// Covers how the texts become switches: "True" and "False" are known words, and other text is read
// as a number of which only zero or not zero counts, so "7x" gives 1. Debug=1 also raises the
// output level to 2, and a negative sleep margin is raised to 0.
TEST_F(GameDataTest, OptionsIniDefaultSection) {
    const int32_t margin = Timing_GetSleepMargin();
    IniFile ini;
    ini.ParseText("[DEFAULT]\nOrientLandscape=False\nOrientPortrait=True\nOrientPortraitFlipped=0\n"
                  "OrientLandscapeFlipped=7x\nDebug=1\nTrace=0\n[Windows]\nSleepMargin=-4\n");
    Options_LoadIni(ini);
    // A reference to the global options, so the checks after the second file see its effect
    // without fetching them again.
    const GameOptions& o = g_GameOptions;
    EXPECT_EQ(o.orient_landscape, 0);
    EXPECT_EQ(o.orient_portrait, 1);
    EXPECT_EQ(o.orient_portrait_flipped, 0);
    EXPECT_EQ(o.orient_landscape_flipped, 1);
    EXPECT_TRUE(o.debug_mode);
    EXPECT_EQ(o.debug_output_level, 2);
    EXPECT_FALSE(o.trace);
    EXPECT_EQ(Timing_GetSleepMargin(), 0);

    IniFile other;
    other.ParseText("[DEFAULT]\nOrientLandscape=true\n"); // case matters: a text read as 0
    Options_LoadIni(other);
    EXPECT_EQ(o.orient_landscape, 0);
    EXPECT_EQ(o.orient_portrait, 1); // missing keys keep their values
    EXPECT_TRUE(o.debug_mode);
    Timing_SetSleepMargin(margin);
}

} // namespace

// Uses no fixture, so the globals it changes are saved first and put back by hand at the end.
TEST(OptionsIniTest, WindowsSection) {
    const int32_t margin = Timing_GetSleepMargin();
    const bool from_command_line = g_SleepMarginFromCommandLine;
    IniFile ini;
    ini.ParseText("[Windows]\nSleepMargin=-5\nVertexBufferMethod=2\n");
    // Lets the file's margin through; with this flag set, as in the second half, the file's value
    // is ignored.
    g_SleepMarginFromCommandLine = false;
    Options_LoadWindowsIni(ini);
    EXPECT_EQ(Timing_GetSleepMargin(), 0);
    EXPECT_EQ(g_VertexBufferMethod, 2);

    IniFile other;
    other.ParseText("[Windows]\nSleepMargin=4\n");
    g_SleepMarginFromCommandLine = true;
    // Plays the part of the command line: 25 is in force before the file offers 4, and must still
    // be there afterwards.
    Timing_SetSleepMargin(25);
    Options_LoadWindowsIni(other);
    EXPECT_EQ(Timing_GetSleepMargin(), 25) << "the command line's value is kept";

    Timing_SetSleepMargin(margin);
    g_SleepMarginFromCommandLine = from_command_line;
    g_VertexBufferMethod = 0;
}
